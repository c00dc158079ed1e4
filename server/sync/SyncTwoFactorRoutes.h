#pragma once

// The interface's two-factor routes: the recovery key of an account whose authenticator is on
// (GET "/sync/mfa/recoverycode") and turning the authenticator off with it during a sign-in
// (POST "/sync/mfa/disable").

#include <cstdint>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class SyncContext;
class UserPoolService;

class SyncTwoFactorRoutes {
public:
    // Characters of a recovery key and its length.
    static constexpr const char* kKeyAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::size_t kKeyLength = 12;
    // How old the sign-in's code challenge may be when the key is presented.
    static constexpr std::int64_t kSessionSeconds = 180;
    static constexpr std::int64_t kFailureWindowSeconds = 3600;

    SyncTwoFactorRoutes(SyncContext& context, UserPoolService& userPool)
        : context_(context), userPool_(userPool) {}

    // GET "/sync/mfa/recoverycode": for a caller signed in with the user pool whose
    // authenticator is on, a new key {"RecoveryCode"}; the earlier key no longer counts and the
    // store keeps only a salted digest. Anyone else: "Auth/NotAuthorized".
    HttpResponse recoveryCode(HttpRequest& request);
    // POST "/sync/mfa/disable" {"Email", "RecoveryCode", "Session"}: "Session" must be the
    // pool's code challenge of a sign-in of the user of "Email", at most kSessionSeconds old,
    // and the key that user's; then the authenticator is off and the key used up. Every
    // refusal answers "MFA/ResetFailed" alike; past the hourly failures of the user or of the
    // source address, "MFA/LimitTryPerHour" without looking at anything else.
    HttpResponse disable(HttpRequest& request);

    // A new key: kKeyLength characters of kKeyAlphabet from the secure source, unbiased.
    static std::string newKey();

private:
    SyncContext& context_;
    UserPoolService& userPool_;
};

}  // namespace orvc
