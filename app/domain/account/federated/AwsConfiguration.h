#pragma once

#include <string>

#include "app/domain/account/federated/AwsBundleKeys.h"
#include "platform/foundation/Value.h"

namespace orv {

// The cloud account's keys and the federated sign-in client's configuration built from them.
// Nothing is kept: each value is read where it is used.
class AwsConfiguration {
public:
    // The key's string: the app-wide settings' value when set (so that two instances on one
    // machine differ in their settings only), else the information list's; "" when neither
    // holds a string.
    static std::string value(AwsBundleKeys key);
    // The client's tree: "api" with the two REST endpoints "OVAPublic" (no authorisation) and
    // "OVAPrivate" (signed), and "auth" with the identity manager, the user pool, the
    // identity pool's credentials and the hosted sign-in ("OAuth", whose "PoolId" is the
    // identity pool's). No client secret travels in it: the app client is public.
    static fnd::Value configuration();

    static constexpr const char* kSignInRedirectURI = "ova://callback";
    static constexpr const char* kSignOutRedirectURI = "ova://out";
};

}  // namespace orv
