/*
 * Issues one-time recovery keys and accepts one, during a sign-in, to turn an account's
 * authenticator off. The two routes meet in the sync_recovery_codes table: one writes a salt and
 * digest for a user name, the other recomputes the digest from the key presented and deletes the
 * row on a match. Turning off also needs a pending code challenge from the user pool for the same
 * user. Failed tries are rows counted per user key and per source, and the counts are checked
 * before the challenge or the key.
 */
#include "server/sync/SyncTwoFactorRoutes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "server/common/ServerClock.h"
#include "server/identity/UserPoolService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncContext.h"
#include "server/sync/SyncEnvelope.h"
#include "server/sync/SyncService.h"

namespace orvc {

namespace sync_two_factor_detail {

using nlohmann::json;

// Both routes must build the digest this way, or stored keys stop matching. The salt is hex, so
// the newline marks clearly where it ends.
std::string keyDigest(const std::string& salt, const std::string& key) {
    return hexLower(sha256(salt + "\n" + key));
}

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

HttpResponse resetFailed() {
    return syncErrorEnvelope("MFA/ResetFailed", "Two-factor authentication could not be turned off",
                             json::object());
}

}  // namespace sync_two_factor_detail

namespace stf = sync_two_factor_detail;
using nlohmann::json;

std::string SyncTwoFactorRoutes::newKey() {
    const std::size_t symbols = std::strlen(kKeyAlphabet);
    // Bytes past the last whole multiple of the alphabet are drawn again, so that every
    // character is equally likely.
    const unsigned limit = 256 - 256 % symbols;
    std::string key;
    while (key.size() < kKeyLength) {
        for (const unsigned char byte : randomBytes(kKeyLength)) {
            // With 36 symbols the limit is 252: byte 251 gives index 35, 'Z', while 252 to 255 are
            // skipped. The length test drops the surplus of a second batch, drawn when the first
            // had skipped bytes.
            if (byte >= limit || key.size() == kKeyLength) continue;
            key.push_back(kKeyAlphabet[byte % symbols]);
        }
    }
    return key;
}

HttpResponse SyncTwoFactorRoutes::recoveryCode(HttpRequest& request) {
    return syncGuarded([&] {
        const Caller& who = request.caller;
        std::optional<LoginAccount> account;
        // For a caller of another provider the account stays empty, and the check below refuses
        // it.
        if (!who.identityId.empty() && who.provider == userPool_.providerName()) {
            account = userPool_.accountOfSubject(who.subject);
        }
        if (!account || account->userName.empty() || account->mfa.empty()) {
            throw SyncRefusal("Auth/NotAuthorized",
                              "A recovery key needs a user signed in with the authenticator on");
        }
        const std::string key = newKey();
        const std::string salt = hexLower(randomBytes(16));
        context_.store().transaction([&](SqlTransaction& tx) {
            // One key a user: a new one voids the one before.
            tx.exec("DELETE FROM sync_recovery_codes WHERE user_name = $1", {account->userName});
            tx.exec("INSERT INTO sync_recovery_codes (user_name, salt, digest, created_at) "
                    "VALUES ($1, $2, $3, $4)",
                    {account->userName, salt, stf::keyDigest(salt, key),
                     context_.clock().nowSeconds()});
        });
        // The plain key leaves here once; it cannot be read back from the stored digest.
        return syncEnvelope({{"RecoveryCode", key}});
    });
}

HttpResponse SyncTwoFactorRoutes::disable(HttpRequest& request) {
    return syncGuarded([&] {
        const json body = syncObjectBody(request);
        const std::string email = syncTextOf(body, "Email");
        const std::string key = syncTextOf(body, "RecoveryCode");
        const std::string session = syncTextOf(body, "Session");
        const std::string source = request.peer;
        const SyncSettings& settings = context_.settings();
        // The outcome is carried out in flags instead of thrown, so the transaction ends normally
        // and keeps the failure row.
        bool limited = false;
        bool done = false;
        context_.store().transaction([&](SqlTransaction& tx) {
            // Set again inside the body, so that a repeated run would not inherit an earlier run's
            // outcome.
            limited = false;
            done = false;
            const std::int64_t now = context_.clock().nowSeconds();
            // The queries use a strict comparison: at now = 10000 a failure at 6400 has dropped
            // out and one at 6401 still counts.
            const std::int64_t since = now - kFailureWindowSeconds;
            const auto userName = email.empty() ? std::nullopt
                                                : userPool_.userNameOfSignInName(tx, email);
            // Failures count against the account an address names, and an unknown address
            // against itself, so that guessing cannot tell the two apart.
            const std::string userKey = userName ? *userName : stf::lowered(email);
            const SqlRows byUser = tx.query(
                "SELECT COUNT(*) FROM sync_mfa_disable_failures WHERE user_key = $1 AND "
                "failed_at > $2",
                {userKey, since});
            const SqlRows bySource = tx.query(
                "SELECT COUNT(*) FROM sync_mfa_disable_failures WHERE source = $1 AND "
                "failed_at > $2",
                {source, since});
            // With a limit of 3, three stored failures stop the fourth try. A stopped try adds no
            // row, so it does not prolong the wait.
            if (sqlInt(byUser[0][0]) >= settings.mfaDisableFailuresPerUser ||
                sqlInt(bySource[0][0]) >= settings.mfaDisableFailuresPerSource) {
                limited = true;
                return;
            }
            // The session proves the password step of this user's sign-in, lately.
            const auto challenge = userPool_.pendingCodeChallenge(tx, session);
            // The order guards the dereferences of userName and challenge. A challenge exactly 180
            // seconds old still passes.
            bool right = userName && challenge && challenge->userName == *userName &&
                         now - challenge->startedAt <= kSessionSeconds && !key.empty();
            if (right) {
                const SqlRows rows = tx.query(
                    "SELECT salt, digest FROM sync_recovery_codes WHERE user_name = $1", {*userName});
                right = !rows.empty() &&
                        constantTimeEquals(stf::keyDigest(sqlText(rows[0][0]), key), sqlText(rows[0][1]));
                // Taken by one call only, even when two present it at once.
                right = right && tx.exec("DELETE FROM sync_recovery_codes WHERE user_name = $1 AND "
                                         "digest = $2",
                                         {*userName, sqlText(rows[0][1])}) == 1;
            }
            if (!right) {
                // Recorded in this transaction, which then commits: the refusal is the reply.
                tx.exec("INSERT INTO sync_mfa_disable_failures (user_key, source, failed_at) "
                        "VALUES ($1, $2, $3)",
                        {userKey, source, now});
                return;
            }
            // Uses the transaction that deleted the key, so both changes are kept or dropped
            // together.
            userPool_.turnOffAuthenticator(tx, *userName);
            // These rows also carry a source, so removing them lowers that source's count too; its
            // failures under other user keys remain.
            tx.exec("DELETE FROM sync_mfa_disable_failures WHERE user_key = $1", {userKey});
            done = true;
        });
        if (limited) {
            return syncErrorEnvelope("MFA/LimitTryPerHour", "Too many attempts; try again later",
                                     json::object());
        }
        if (!done) return stf::resetFailed();
        return syncEnvelope(json::object());
    });
}

}  // namespace orvc
