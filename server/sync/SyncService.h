#pragma once

// The maker's interface behind its gateway: routes under "/api", each signed for "execute-api"
// with identity-pool credentials, answering the envelope {"Status", "Response", "Error"}.
// Before a route runs, the version gate reads "X-App-Version" and "X-App-Platform" against the
// "sync" settings of DIR/orvane-cloud.json. Routes: GET "/api/test/error-deprecated-api",
// GET "/api/sync/verify-email", POST "/api/notifications/subscribe", and, with the services
// they reach (SyncPeers), the "/sync" data routes: signin, signout, pull, push,
// encryption-keys, share, devices, dsr and, with the user pool, mfa/recoverycode and mfa/disable
// (SyncAccountRoutes, SyncExchangeRoutes, SyncSharingRoutes, SyncTwoFactorRoutes). Every data route acts for the caller its signature names, never for an
// id the request sends. The control endpoint's fault action "api-error" makes the next matching
// call answer an error envelope; POST /control/v1/sync/users/ID/delete deletes a user.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/common/CloudServer.h"
#include "server/common/RateLimiter.h"
#include "server/store/Migrator.h"
#include "server/sync/SyncContext.h"

namespace orvc {

class SqlStore;
class SyncAccountRoutes;
class SyncExchangeRoutes;
class SyncRightsRoutes;
class SyncSharingRoutes;
class SyncTwoFactorRoutes;

const std::vector<Migration>& syncMigrations();

struct SyncSettings {
    // The lowest "X-App-Version" served ("1.2.0"); empty: every version.
    std::string minimumAppVersion;
    std::vector<std::string> platforms = {"iOS", "iPadOS"};
    // Devices a user may have signed in at once.
    std::int64_t devicesLimit = 5;
    // Users of one profile, its owner included.
    std::int64_t usersPerProfileLimit = 5;
    // Refused tries to turn two-factor sign-in off, in an hour, past which a user's or a
    // source address's tries are refused unread.
    std::int64_t mfaDisableFailuresPerUser = 5;
    std::int64_t mfaDisableFailuresPerSource = 20;

    // The "sync" object of DIR/orvane-cloud.json ({"sync": {"minimumAppVersion": "1.2",
    // "platforms": ["iOS", "iPadOS"], "devicesLimit": 5, "usersPerProfileLimit": 5,
    // "mfaDisableFailuresPerUser": 5, "mfaDisableFailuresPerSource": 20}}); throws
    // std::invalid_argument when it is malformed.
    static SyncSettings fromSettingsJson(const std::string& text);
};

// Compares dotted version texts number by number ("1.10" > "1.9", "1.0" == "1"); a part that
// is not a number counts as 0.
int compareVersions(const std::string& a, const std::string& b);

enum class AddUserResult { Added, EmailTaken, IdentityTaken };

class SyncService {
public:
    static constexpr const char* kPrefix = "/api";

    // Migrates the service's tables; throws StoreTooNew or SqlError. The data routes are served
    // when `peers` is complete.
    SyncService(SqlStore& store, const ServerClock& clock, SyncSettings settings = {},
                SyncPeers peers = {});
    ~SyncService();

    void registerWith(CloudServer& server);

    // Records the cloud user of an identity (the sign-in's write). An address is one user's,
    // compared without regard to case; answers why it was not added.
    AddUserResult addUser(const std::string& identityId, const std::string& email,
                          const std::string& provider);
    // Deletes a user and what it owns (the data routes' control delete); answers false when
    // there was no such user or the data routes are not served.
    bool deleteUser(const std::string& userId);

    // Replaces the source of invitation codes' digits (when the data routes are served):
    // tests give codes that meet live ones.
    void setShareCodeSource(std::function<std::string()> source);

    // Questions "/sync/verify-email" takes an hour from one identity and about one address.
    static constexpr double kVerifyEmailPerHour = 20;
    static constexpr const char* kVerifyEmailIdentityGroup = "verify-email-identity";
    static constexpr const char* kVerifyEmailAddressGroup = "verify-email-address";

private:
    HttpResponse verifyEmail(HttpRequest& request);
    HttpResponse subscribe(HttpRequest& request);
    HttpResponse deprecatedApi();
    // The version gate's error envelope, or nothing when the caller's version is served.
    std::optional<HttpResponse> gate(const HttpRequest& request) const;

    SqlStore& store_;
    const ServerClock& clock_;
    SyncSettings settings_;
    // "/sync/verify-email": 20 questions an hour per identity and per address.
    RateLimiter verifyEmailLimiter_;
    std::unique_ptr<SyncContext> context_;
    std::unique_ptr<SyncAccountRoutes> accounts_;
    std::unique_ptr<SyncExchangeRoutes> exchange_;
    std::unique_ptr<SyncSharingRoutes> sharing_;
    std::unique_ptr<SyncTwoFactorRoutes> twoFactor_;
    std::unique_ptr<SyncRightsRoutes> rights_;
};

}  // namespace orvc
