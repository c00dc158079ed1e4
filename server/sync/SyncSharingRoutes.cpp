#include "server/sync/SyncSharingRoutes.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/identity/IdentityService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncContext.h"
#include "server/sync/SyncEnvelope.h"
#include "server/sync/SyncService.h"

namespace orvc {

namespace sync_sharing_detail {

using nlohmann::json;

// Codes are kept as their digest: the store never holds one that would let a reader in.
std::string codeDigest(const std::string& code) { return hexLower(sha256(code)); }

// Eight digits, each drawn without bias from the secure source.
std::string newCode() {
    std::string code;
    while (code.size() < SyncSharingRoutes::kCodeLength) {
        for (unsigned char byte : randomBytes(16)) {
            // 250 is the largest multiple of 10 a byte holds.
            if (byte < 250 && code.size() < SyncSharingRoutes::kCodeLength) {
                code.push_back(SyncSharingRoutes::kCodeDigits[byte % 10]);
            }
        }
    }
    return code;
}

}  // namespace sync_sharing_detail

namespace ssh = sync_sharing_detail;
using nlohmann::json;

SyncSharingRoutes::SyncSharingRoutes(SyncContext& context)
    : context_(context), codeSource_(&ssh::newCode) {}

HttpResponse SyncSharingRoutes::encryptionKeys(HttpRequest& request) {
    return syncGuarded([&] {
        const json body = syncObjectBody(request);
        if (!body.contains("ProfileIds") || !body["ProfileIds"].is_array()) {
            throw SyncBadRequest("ProfileIds must be an array");
        }
        json keys;
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                keys = json::object();
                const SyncCaller caller = context_.caller(tx, request, body);
                for (const json& entry : body["ProfileIds"]) {
                    if (!entry.is_string() || entry.get<std::string>().empty()) continue;
                    // The caller's id; a profile still to come is claimed by its first asker.
                    const std::string name = entry.get<std::string>();
                    const std::string profileId =
                        SyncContext::claimProfile(tx, caller.userId, name);
                    const bool exists =
                        !tx.query("SELECT 1 FROM sync_profiles WHERE profile_id = $1", {profileId})
                             .empty();
                    if (exists && !SyncContext::mayUse(tx, caller.userId, profileId)) continue;
                    const SyncFileKey key = context_.fileKey(tx, profileId, caller.userId);
                    if (!exists) {
                        // Whoever asked first has the key of a profile still to come.
                        const SqlRows made = tx.query(
                            "SELECT made_by FROM sync_keys WHERE profile_id = $1", {profileId});
                        if (made.empty() || sqlText(made[0][0]) != caller.userId) continue;
                    }
                    keys[name] = {{"KeyId", key.keyId},
                                       {"KeyData", base64Encode(key.key)},
                                       {"KeyMD5", key.md5Base64}};
                }
            });
        return syncEnvelope(std::move(keys));
    });
}

HttpResponse SyncSharingRoutes::makeCode(HttpRequest& request) {
    return syncGuarded([&] {
        const auto profileId = request.queryValue("ProfileId");
        if (!profileId || profileId->empty()) {
            throw SyncBadRequest("Missing required request parameters: [ProfileId]");
        }
        std::string code;
        context_.store().transaction([&](SqlTransaction& tx) {
            const SyncCaller caller = context_.caller(tx, request, json::object());
            const auto named = SyncContext::profileNamed(tx, caller.userId, *profileId);
            if (!named ||
                tx.query("SELECT 1 FROM sync_profiles WHERE profile_id = $1 AND owner_id = $2",
                         {*named, caller.userId})
                    .empty()) {
                throw SyncRefusal("Sync/ProfileNotFound", "The caller owns no such profile");
            }
            // The code makers of one profile take turns, so one live code is left.
            SyncContext::lockProfile(tx, *named);
            const std::int64_t now = context_.clock().nowSeconds();
            // One live code a profile: the new code replaces the earlier ones still unused.
            tx.exec("DELETE FROM sync_share_codes WHERE profile_id = $1 AND used_at = 0",
                    {*named});
            // Drawn again while it meets a live code of any profile; a used or expired code of
            // the same digits makes way for it (the row is taken over, so that two drawers of
            // one code at once cannot both have it).
            for (int draw = 0;; ++draw) {
                if (draw == kMostDraws) {
                    throw std::runtime_error("No free invitation code was drawn");
                }
                code = codeSource_();
                if (code.size() != kCodeLength ||
                    code.find_first_not_of(kCodeDigits) != std::string::npos) {
                    throw std::runtime_error("The code source gave no code of eight digits");
                }
                const std::int64_t taken = tx.exec(
                    "INSERT INTO sync_share_codes (code_digest, profile_id, owner_id, expires_at) "
                    "VALUES ($1, $2, $3, $4) ON CONFLICT (code_digest) DO UPDATE SET "
                    "profile_id = excluded.profile_id, owner_id = excluded.owner_id, "
                    "expires_at = excluded.expires_at, used_at = 0 "
                    "WHERE sync_share_codes.used_at <> 0 OR sync_share_codes.expires_at <= $5",
                    {ssh::codeDigest(code), *named, caller.userId, now + kCodeSeconds, now});
                if (taken == 1) break;
            }
        });
        return syncEnvelope({{"Code", code}});
    });
}

HttpResponse SyncSharingRoutes::acceptCode(HttpRequest& request) {
    const json body = [&] {
        try {
            return syncObjectBody(request);
        } catch (const SyncBadRequest&) {
            return json();
        }
    }();
    if (!body.is_object()) return syncBadRequest("Invalid request body");
    const std::string code = syncTextOf(body, "Code");
    // The id the member's devices will know the profile by.
    const std::string name = syncTextOf(body, "ProfileId");
    if (name.empty() || name == "EMPTY") {
        return syncBadRequest("Missing required request parameters: [ProfileId]");
    }
    // Only a user whose address is verified joins a profile: the owner knows whom it invites
    // by the address. A login whose provider keeps no account (a test login) has none to
    // verify.
    // Asked before the transaction: the provider reads its own store. A wrong code is refused
    // (and counted) before the address is looked at.
    bool verified = true;
    if (const IdentityService* identity = context_.peers().identity) {
        const auto account = identity->accountOf(request.caller.provider, request.caller.subject);
        verified = !account || account->emailVerified == "true";
    }
    const std::int64_t limit = context_.usersPerProfileLimit();
    enum class Outcome { Joined, AlreadyIn, OwnCode, NotVerified, NotFound, Full, Throttled, NameTaken };
    Outcome outcome = Outcome::NotFound;
    try {
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                const SyncCaller caller = context_.caller(tx, request, body);
                const std::int64_t now = context_.clock().nowSeconds();
                // A caller's tries take turns (its refusals are counted whole), so do the
                // takers of one code and the joiners of one profile (its members are counted
                // whole): each lock is a row's, held until the end.
                tx.exec("UPDATE sync_users SET deleted = deleted WHERE user_id = $1",
                        {caller.userId});
                tx.exec("UPDATE sync_share_codes SET used_at = used_at WHERE code_digest = $1",
                        {ssh::codeDigest(code)});
                tx.exec("DELETE FROM sync_share_failures WHERE user_id = $1 AND failed_at <= $2",
                        {caller.userId, now - 3600});
                const SqlRows failures = tx.query(
                    "SELECT COUNT(*) FROM sync_share_failures WHERE user_id = $1", {caller.userId});
                if (sqlInt(failures[0][0]) >= kFailedTriesPerHour) {
                    outcome = Outcome::Throttled;
                    return;
                }
                const SqlRows found = tx.query(
                    "SELECT c.profile_id, c.expires_at, c.used_at, p.owner_id FROM "
                    "sync_share_codes c JOIN sync_profiles p ON p.profile_id = c.profile_id "
                    "WHERE c.code_digest = $1",
                    {ssh::codeDigest(code)});
                if (found.empty() || sqlInt(found[0][2]) != 0 || sqlInt(found[0][1]) <= now) {
                    // Kept: the failure counts although the refusal is answered as a reply.
                    tx.exec("INSERT INTO sync_share_failures (user_id, failed_at) VALUES ($1, $2)",
                            {caller.userId, now});
                    outcome = Outcome::NotFound;
                    return;
                }
                const std::string profileId = sqlText(found[0][0]);
                SyncContext::lockProfile(tx, profileId);
                if (sqlText(found[0][3]) == caller.userId) {
                    // Not counted as a wrong code, and the code stays for the one it was for.
                    outcome = Outcome::OwnCode;
                    return;
                }
                if (!verified) {
                    outcome = Outcome::NotVerified;
                    return;
                }
                if (SyncContext::mayUse(tx, caller.userId, profileId)) {
                    // A member taking another code of its profile stays in under the name it
                    // knows the profile by; the code was made for it and is spent, so it lets
                    // nobody else in later.
                    tx.exec("UPDATE sync_share_codes SET used_at = $1 WHERE code_digest = $2",
                            {now, ssh::codeDigest(code)});
                    outcome = Outcome::AlreadyIn;
                    return;
                }
                const auto named = SyncContext::profileNamed(tx, caller.userId, name);
                if (named && *named != profileId) {
                    outcome = Outcome::NameTaken;
                    return;
                }
                const SqlRows members = tx.query(
                    "SELECT COUNT(*) FROM sync_members WHERE profile_id = $1", {profileId});
                // The owner counts as one of the profile's users.
                if (sqlInt(members[0][0]) + 1 >= limit) {
                    outcome = Outcome::Full;
                    return;
                }
                tx.exec("INSERT INTO sync_members (profile_id, user_id, joined_at) VALUES ($1, $2, $3)",
                        {profileId, caller.userId, now});
                // One name a profile and user: a member joining again names it anew (the
                // earlier name, if any, is the one it knew before it left).
                tx.exec("DELETE FROM sync_profile_names WHERE profile_id = $1 AND user_id = $2",
                        {profileId, caller.userId});
                tx.exec("INSERT INTO sync_profile_names (user_id, local_id, profile_id, owned) "
                        "VALUES ($1, $2, $3, 0)",
                        {caller.userId, name, profileId});
                tx.exec("UPDATE sync_share_codes SET used_at = $1 WHERE code_digest = $2",
                        {now, ssh::codeDigest(code)});
                // The owner's devices see the new member in their next pull.
                const SqlRows date = tx.query(
                    "SELECT server_modification_date FROM sync_profiles WHERE profile_id = $1",
                    {profileId});
                tx.exec("UPDATE sync_profiles SET server_modification_date = $1 WHERE profile_id = $2",
                        {context_.nextTime(sqlInt(date[0][0])), profileId});
                outcome = Outcome::Joined;
            });
    } catch (const SyncRefusal& refusal) {
        return syncErrorEnvelope(refusal.type(), refusal.what(),
                                 json::parse(refusal.fieldsJson(), nullptr, false));
    }
    switch (outcome) {
    case Outcome::Joined:
    case Outcome::AlreadyIn:
        return syncEnvelope(json::object());
    case Outcome::Full:
        return syncErrorEnvelope("Sync/ShareLimitUsersPerProfile",
                                 "The profile has the most users allowed",
                                 json{{"UsersLimit", limit}});
    case Outcome::Throttled:
        return errorReply(ErrorShape::ApiGateway, 429, "TooManyRequestsException",
                          api_gateway::kTooManyRequests, 3600);
    case Outcome::NameTaken:
        return syncBadRequest("ProfileId names another profile of the caller");
    case Outcome::NotVerified:
        return syncErrorEnvelope("Auth/EmailNotVerified",
                                 "The caller's e-mail address is not verified", json::object());
    case Outcome::OwnCode:
        return syncErrorEnvelope("Sync/ShareCodeNotFound",
                                 "The invitation code is one of the caller's own profile",
                                 json::object());
    case Outcome::NotFound:
        break;
    }
    return syncErrorEnvelope("Sync/ShareCodeNotFound", "The invitation code is not valid",
                             json::object());
}

HttpResponse SyncSharingRoutes::removeMember(HttpRequest& request) {
    return syncGuarded([&] {
        const std::string unique = request.queryValue("UniqueId").value_or("");
        const size_t first = unique.find('.');
        const size_t last = unique.rfind('.');
        if (first == std::string::npos || last == first) {
            throw SyncBadRequest("UniqueId must be OWNER.PROFILE.USER");
        }
        const std::string ownerId = unique.substr(0, first);
        const std::string name = unique.substr(first + 1, last - first - 1);
        const std::string memberId = unique.substr(last + 1);
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                const SyncCaller caller = context_.caller(tx, request, json::object());
                // The profile as the caller names it, owner or member.
                const std::string profileId =
                    SyncContext::profileNamed(tx, caller.userId, name).value_or(std::string());
                SyncContext::lockProfile(tx, profileId);
                const SqlRows profile = tx.query(
                    "SELECT server_modification_date FROM sync_profiles WHERE profile_id = $1 AND "
                    "owner_id = $2",
                    {profileId, ownerId});
                const bool allowed =
                    !profile.empty() && memberId != ownerId &&
                    (caller.userId == ownerId || caller.userId == memberId);
                if (!allowed ||
                    tx.exec("DELETE FROM sync_members WHERE profile_id = $1 AND user_id = $2",
                            {profileId, memberId}) == 0) {
                    throw SyncRefusal("Sync/ShareNotFound", "No such share");
                }
                tx.exec("UPDATE sync_profiles SET server_modification_date = $1 WHERE profile_id = $2",
                        {context_.nextTime(sqlInt(profile[0][0])), profileId});
            });
        return syncEnvelope(json::object());
    });
}

}  // namespace orvc
