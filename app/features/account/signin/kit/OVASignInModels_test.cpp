/*
 * Checks the small value objects that the sign-in and sign-up steps pass on, and the one decision
 * that turns a session error into such a value. The first three tests call factories and
 * constructors directly and compare the getters, mostly over tables of input and expected output.
 * The last one sends a table of errors through OVAAuthenticationService::handleSignInError and
 * looks at the result its callback receives, first without stored credentials and then with them.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/account/federated/SocialUserProfile.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"
#include "app/features/account/signin/kit/OVACodeDeliveryDetails.h"
#include "app/features/account/signin/kit/OVASignInResult.h"
#include "app/features/account/signin/kit/OVASignUpData.h"
#include "platform/aws/CognitoIdentityUserPool.h"

namespace orv {
namespace {

TEST(OVASignInResult, EachFactoryGivesItsTypeAndOnlyItsFields) {
    const fnd::Error error(kOrvaneMessageErrorDomain, 20);
    const auto failed = OVASignInResult::failedWithError(error, std::string("a@b.cd"));
    EXPECT_EQ(failed->type(), 0u);
    EXPECT_EQ(failed->error()->code, 20);
    EXPECT_EQ(failed->email(), "a@b.cd");
    EXPECT_EQ(failed->deviceLimit(), 0);
    // The limit of 7 goes in through the third factory alone, so the other two rows must still
    // read 0, along with no error and no e-mail.
    for (const auto& [result, type] : {std::pair{OVASignInResult::signedIn(), 1u},
                                       std::pair{OVASignInResult::multiFactorAuthenticationRequires(), 2u},
                                       std::pair{OVASignInResult::resolveDeviceLimitRequires(7), 3u}}) {
        EXPECT_EQ(result->type(), type);
        EXPECT_FALSE(result->error());
        EXPECT_FALSE(result->email());
        EXPECT_EQ(result->deviceLimit(), type == 3u ? 7 : 0);
    }
    // Type 3 by itself brings no limit: the constructor leaves it at 0, and
    // resolveDeviceLimitRequires is what fills it in.
    const OVASignInResult plain(3);
    EXPECT_EQ(plain.deviceLimit(), 0);
    EXPECT_FALSE(plain.email());
}

TEST(OVASignUpData, AnAddressGivesTheLowerCasedEmailAndTheNameBeforeTheAt) {
    struct Case {
        const char* typed;
        const char* email;
        const char* userName;
    };
    const Case cases[] = {
        {"Pat.Doe@Example.COM", "pat.doe@example.com", "Pat.Doe"},
        {"NoAtSign", "noatsign", "NoAtSign"},
        {"first@second@Host.de", "first@second@host.de", "first"},
        {"@Host.de", "@host.de", ""},
        {"Ärger@Beispiel.de", "ärger@beispiel.de", "Ärger"},
    };
    for (const Case& c : cases) {
        const auto data = OVASignUpData::signUpDataWithEmail(c.typed);
        EXPECT_EQ(data->signUpOption(), OVASignUpData::kSignUpWithEmail) << c.typed;
        EXPECT_EQ(data->email(), c.email) << c.typed;
        // An optional without a value never equals a string, so the "" expected for "@Host.de"
        // also proves that the name was set.
        EXPECT_EQ(data->userName(), c.userName) << c.typed;
        EXPECT_EQ(data->password(), "") << c.typed;
        EXPECT_FALSE(data->userImage()) << c.typed;
    }
    SocialUserProfile profile;
    profile.setEmail("Robin@Gmail.com");
    profile.setUsername("Robin Roe");
    // The user name here is the profile's own and is not cut from the address; only the e-mail
    // changes case.
    const auto google = OVASignUpData::signUpDataWithGoogleProfile(profile);
    EXPECT_EQ(google->signUpOption(), OVASignUpData::kSignUpWithGoogle);
    EXPECT_EQ(google->email(), "robin@gmail.com");
    EXPECT_EQ(google->userName(), "Robin Roe");
    const OVASignUpData made(1);
    EXPECT_FALSE(made.email());
    EXPECT_FALSE(made.userName());
    EXPECT_EQ(made.password(), "");
}

TEST(OVACodeDeliveryDetails, ThePoolsMediumIsMappedAndAMissingDestinationIsEmpty) {
    struct Case {
        const char* medium;
        const char* destination;
        uint64_t type;
    };
    // "VOICE" is expected to count as a text message just as "SMS" does, while the empty medium is
    // the row that gives the unknown type.
    const Case cases[] = {
        {"EMAIL", "p***@e***.com", OVACodeDeliveryDetails::kEmail},
        {"SMS", "+*******1234", OVACodeDeliveryDetails::kTextMessage},
        {"VOICE", "", OVACodeDeliveryDetails::kTextMessage},
        {"", "", OVACodeDeliveryDetails::kUnknown},
    };
    for (const Case& c : cases) {
        aws::CognitoIdentityCodeDeliveryDetails pool;
        pool.deliveryMedium = c.medium;
        pool.destination = c.destination;
        const OVACodeDeliveryDetails details(pool);
        EXPECT_EQ(details.type(), c.type) << c.medium;
        EXPECT_EQ(details.destination(), c.destination) << c.medium;
    }
    // This constructor takes the type number as it is, with no medium to map.
    const OVACodeDeliveryDetails given(1, "x");
    EXPECT_EQ(given.type(), 1u);
    EXPECT_EQ(given.destination(), "x");
}

// Only -2 of "OrvaneErrorDomain" is the device limit; the failures carry the stored e-mail.
TEST(OVAAuthenticationService, AFailureBecomesADeviceLimitOnlyForItsOwnCode) {
    struct Case {
        std::optional<fnd::Error> error;
        uint64_t type;
        int64_t limit;
    };
    // The rows differ by one thing at a time: -2 with a limit of 3, -2 without one (still type 3,
    // limit 0), the same limit under code -1, another code, -2 under another domain, and no error
    // at all, which still counts as a failure.
    const Case cases[] = {
        {fnd::Error(kOrvaneMessageErrorDomain, -2, {{"DevicesLimit", fnd::Value(int64_t{3})}}), 3, 3},
        {fnd::Error(kOrvaneMessageErrorDomain, -2), 3, 0},
        {fnd::Error(kOrvaneMessageErrorDomain, -1, {{"DevicesLimit", fnd::Value(int64_t{3})}}), 0, 0},
        {fnd::Error(kOrvaneMessageErrorDomain, -4), 0, 0},
        {fnd::Error(kGeneralErrorDomain, -2, {{"DevicesLimit", fnd::Value(int64_t{3})}}), 0, 0},
        {std::nullopt, 0, 0},
    };
    const auto service = OVAAuthenticationService::initWithAPIClient(nullptr, nullptr);
    // The pass without credentials has to come first: one service serves both passes, and nothing
    // removes the credentials once they are set.
    for (const bool withCredentials : {false, true}) {
        if (withCredentials) service->setCredentials(OVASignInCredentials("pat@example.com", "secret"));
        for (const Case& c : cases) {
            // A new empty pointer for each case makes ASSERT_TRUE fail if the callback has not run
            // by the time the call returns; a result left from the case before cannot stand in for
            // it.
            std::shared_ptr<OVASignInResult> result;
            service->handleSignInError(c.error, [&](const std::shared_ptr<OVASignInResult>& r) { result = r; });
            ASSERT_TRUE(result);
            EXPECT_EQ(result->type(), c.type) << (c.error ? c.error->code : 0);
            EXPECT_EQ(result->deviceLimit(), c.limit);
            // The error and e-mail checks below apply to failures only, so device-limit rows stop
            // here.
            if (c.type != 0) continue;
            EXPECT_EQ(result->error().has_value(), c.error.has_value());
            EXPECT_EQ(result->email(), withCredentials ? std::optional<std::string>("pat@example.com") : std::nullopt);
        }
    }
}

}  // namespace
}  // namespace orv
