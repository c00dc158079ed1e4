#pragma once

#include <memory>
#include <string>

#include "platform/aws/Region.h"

namespace aws {

// What a user pool is reached with: its app client and pool id.
struct CognitoIdentityUserPoolConfiguration {
    std::string clientId;
    std::string clientSecret;  // "" for an app client without one
    std::string poolId;
};

// A user pool of cloud accounts, registered by key: registering a key again replaces the pool
// kept under it (holders of the earlier pool keep theirs). Sign-in and the pool's operations
// are not here yet: a pool has no signed-in user.
class CognitoIdentityUserPool {
public:
    CognitoIdentityUserPool(RegionType region, CognitoIdentityUserPoolConfiguration configuration);

    static void registerCognitoIdentityUserPoolWithConfiguration(
        RegionType region, const CognitoIdentityUserPoolConfiguration& configuration,
        const std::string& key);
    // The pool registered under `key`, or null.
    static std::shared_ptr<CognitoIdentityUserPool> CognitoIdentityUserPoolForKey(
        const std::string& key);
    static void removeCognitoIdentityUserPoolForKey(const std::string& key);

    RegionType regionType() const { return region_; }
    const CognitoIdentityUserPoolConfiguration& configuration() const { return configuration_; }
    // Whether a user of the pool is signed in on this device.
    bool isSignedIn() const { return false; }

private:
    RegionType region_;
    CognitoIdentityUserPoolConfiguration configuration_;
};

}  // namespace aws
