/*
 * Looks up the cloud account's settings by key and assembles them into the nested dictionary that
 * configures the sign-in client. Each call of configuration reads the settings anew through value,
 * so a changed setting shows in the next tree but not in one already built.
 */
#include "app/domain/account/federated/AwsConfiguration.h"

#include "platform/aws/ServiceConfiguration.h"

namespace orv {

std::string AwsConfiguration::value(AwsBundleKeys key) {
    // rawValue gives a view, so the key is copied into a string for the lookup.
    return aws::CloudServices::value(std::string(rawValue(key)));
}

fnd::Value AwsConfiguration::configuration() {
    using fnd::Value;
    using K = AwsBundleKeys;
    // Reads the endpoint and the region on each call, so the two endpoints below differ in their
    // authorization type only.
    auto restEndpoint = [](const char* authorizationType) {
        return Value::dictionary({{"endpointType", "REST"},
                                  {"endpoint", value(K::endpointUrl)},
                                  {"region", value(K::region)},
                                  {"authorizationType", authorizationType}});
    };
    const Value api = Value::dictionary(
        {{"OVAPublic", restEndpoint("NONE")}, {"OVAPrivate", restEndpoint("AWS_IAM")}});
    const Value userPool = Value::dictionary({{"PoolId", value(K::userPoolId)},
                                              {"AppClientId", value(K::appClientId)},
                                              {"Region", value(K::region)},
                                              {"WebDomain", value(K::webDomain)}});
    // Named by the credentials provider alone; the OAuth part repeats the pool's id but carries no
    // region.
    const Value identityPool =
        Value::dictionary({{"PoolId", value(K::identityPoolId)}, {"Region", value(K::region)}});
    const Value oauth = Value::dictionary({{"PoolId", value(K::identityPoolId)},
                                           {"AppClientId", value(K::appClientId)},
                                           {"WebDomain", value(K::webDomain)},
                                           {"SignInRedirectURI", kSignInRedirectURI},
                                           {"SignOutRedirectURI", kSignOutRedirectURI}});
    // Each part keeps its settings under a "Default" entry, and the identity manager's stays
    // empty. The credentials provider has one level more, "CognitoIdentity", above its "Default".
    const Value auth = Value::dictionary(
        {{"IdentityManager", Value::dictionary({{"Default", Value::dictionary({})}})},
         {"CognitoUserPool", Value::dictionary({{"Default", userPool}})},
         {"CredentialsProvider",
          Value::dictionary({{"CognitoIdentity", Value::dictionary({{"Default", identityPool}})}})},
         {"Auth", Value::dictionary({{"Default", Value::dictionary({{"OAuth", oauth}})}})}});
    return Value::dictionary({{"api", api}, {"auth", auth}});
}

}  // namespace orv
