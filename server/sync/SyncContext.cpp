/*
 * Gives the data routes their shared steps, mostly run inside a transaction the route supplies. A
 * route starts with caller, whose result carries the user id, device id and stored push token that
 * recordPushToken and notifyDevices later compare against. Profile names are turned into server
 * ids by profileNamed or claimProfile, and those ids key the row lock, the access check and the
 * file keys. File keys are stored sealed and opened on each read, and downloadURL pairs an opened
 * key with a presigned address. setServer has to come before downloadURL, or the address is built
 * on an empty base.
 */
#include "server/sync/SyncContext.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "server/common/CloudServer.h"
#include "server/common/ServerClock.h"
#include "server/identity/SecretSealer.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncAccountRoutes.h"
#include "server/sync/SyncEnvelope.h"
#include "server/sync/SyncService.h"

namespace orvc {

namespace sync_context_detail {

// Lays 32 random hex digits out as a version 4 UUID. The digits at positions 12 and 16 are skipped
// and replaced by the fixed "4" (version) and "a" (variant), so the text keeps its 8-4-4-4-12
// shape.
std::string uuidText() {
    const std::string hex = hexLower(randomBytes(16));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-a" +
           hex.substr(17, 3) + "-" + hex.substr(20, 12);
}

// Sealing in fileKey and opening in existingFileKey must pass the same text, so a change to this
// prefix would also affect keys already stored.
std::string keyContext(const std::string& profileId) { return "sync-file-key/" + profileId; }

}  // namespace sync_context_detail

namespace scd = sync_context_detail;

bool isFileUid(const std::string& uid) { return !uid.empty() && uid != "EMPTY"; }

SyncContext::SyncContext(SqlStore& store, const ServerClock& clock, const SyncSettings& settings,
                         SyncPeers peers)
    : store_(store),
      clock_(clock),
      settings_(settings),
      devicesLimit_(settings.devicesLimit),
      usersPerProfileLimit_(settings.usersPerProfileLimit),
      peers_(std::move(peers)) {
    // Reads the path from the member, because the parameter was moved from in the initializer
    // list.
    sealer_ = std::make_unique<SecretSealer>(peers_.dataDir);
}

// Defined here, where SecretSealer is a complete type; the header only forward-declares it, and
// the unique_ptr needs the full type to delete it.
SyncContext::~SyncContext() = default;

// Takes the user id from the request and the device id from the body, then checks both against one
// joined row. A body without a string "Id" in "Device" counts as naming no device: the device
// checks are skipped and deviceId and pushToken stay empty.
SyncCaller SyncContext::caller(SqlTransaction& tx, const HttpRequest& request,
                               const nlohmann::json& body, bool withUser) const {
    SyncCaller caller;
    caller.userId = request.caller.identityId;
    if (caller.userId.empty()) {
        throw SyncRefusal("Sync/UserNotFound", "The user was not found");
    }
    const auto device = body.find("Device");
    const bool namesDevice = device != body.end() && device->is_object() &&
                             device->contains("Id") && (*device)["Id"].is_string();
    if (namesDevice) caller.deviceId = (*device)["Id"].get<std::string>();
    // The user and the device in one reading (a device the user never had reads as null).
    static const std::string userColumns = [] {
        std::string columns = SyncAccountRoutes::userColumns();
        // Qualifies each column after the first, the first being done in the return below: "a, b,
        // c" becomes ", u.a, u.b, u.c". Stepping by 4 passes over the inserted ", u." so that the
        // same separator is not found again. This relies on userColumns separating its names with
        // exactly ", ".
        for (size_t at = 0; (at = columns.find(", ", at)) != std::string::npos; at += 4) {
            columns.replace(at, 2, ", u.");
        }
        return ", u." + columns;
    }();
    // The LEFT JOIN keeps the user's row when no device matches, which lets an unknown user and an
    // unknown device get different refusals.
    SqlRows rows = tx.query(
        "SELECT u.deleted, d.removed, d.push_token" + (withUser ? userColumns : std::string()) +
            " FROM sync_users u LEFT JOIN sync_devices d ON d.user_id = u.user_id AND "
            "d.device_id = $2 WHERE u.user_id = $1",
        {caller.userId, caller.deviceId});
    if (rows.empty()) throw SyncRefusal("Sync/UserNotFound", "The user was not found");
    if (sqlInt(rows[0][0]) != 0) throw SyncRefusal("Auth/UserDeleted", "The user was deleted");
    // The null test comes first because a device the user never had has no "removed" value to
    // convert.
    if (namesDevice && (isNull(rows[0][1]) || sqlInt(rows[0][1]) != 0)) {
        throw SyncRefusal("Auth/DeviceNotAuthorized", "The device is not authorized");
    }
    if (namesDevice) caller.pushToken = sqlText(rows[0][2]);
    if (withUser) {
        // The first 3 columns are the fixed ones selected above; a column added there must change
        // this offset too. The values are moved out, so rows[0] must not be read for them
        // afterwards.
        caller.user.assign(std::make_move_iterator(rows[0].begin() + 3),
                           std::make_move_iterator(rows[0].end()));
    }
    return caller;
}

std::string SyncContext::sentPushToken(const nlohmann::json& body) {
    const auto device = body.find("Device");
    if (device == body.end() || !device->is_object()) return {};
    const auto token = device->find("PushToken");
    // A token of another type, such as null, reads the same as a missing one.
    if (token == device->end() || !token->is_string()) return {};
    return token->get<std::string>();
}

bool SyncContext::recordPushToken(SqlTransaction& tx, const SyncCaller& caller,
                                  const std::string& token) {
    // Compares with the token read by caller, so an unchanged token costs no write.
    if (caller.deviceId.empty() || token.empty() || token == caller.pushToken) return false;
    // The device is the one the caller's signature and its user name, read again here: it may
    // have been removed since the call's first reading.
    if (tx.exec("UPDATE sync_devices SET push_token = $3 WHERE user_id = $1 AND device_id = $2 "
                "AND removed = 0",
                {caller.userId, caller.deviceId, token}) == 0) {
        return false;
    }
    // Runs only after the update above has matched, so a removed device cannot take the token away
    // from the device that holds it.
    tx.exec("UPDATE sync_devices SET push_token = '' WHERE push_token = $1 AND "
            "NOT (user_id = $2 AND device_id = $3)",
            {token, caller.userId, caller.deviceId});
    return true;
}

// Membership is tested inside the profile's own row, so a name that is claimed but has no
// sync_profiles row yet gives false, even for the user who claimed it.
bool SyncContext::mayUse(SqlTransaction& tx, const std::string& userId,
                         const std::string& profileId) {
    return !tx.query("SELECT 1 FROM sync_profiles WHERE profile_id = $1 AND (owner_id = $2 OR "
                     "EXISTS (SELECT 1 FROM sync_members WHERE sync_members.profile_id = $1 AND "
                     "sync_members.user_id = $2))",
                     {profileId, userId})
                .empty();
}

std::optional<std::string> SyncContext::profileNamed(SqlTransaction& tx, const std::string& userId,
                                                    const std::string& localId) {
    const SqlRows rows = tx.query(
        "SELECT profile_id FROM sync_profile_names WHERE user_id = $1 AND local_id = $2",
        {userId, localId});
    if (rows.empty()) return std::nullopt;
    return sqlText(rows[0][0]);
}

// Tries the user's local id as the server id first. If user A claims "1" it gets "1"; when user B
// then claims "1", the insert conflicts, B has no such name yet, and B's "1" is mapped to a fresh
// UUID.
std::string SyncContext::claimProfile(SqlTransaction& tx, const std::string& userId,
                                      const std::string& localId) {
    if (auto named = profileNamed(tx, userId, localId)) return *named;
    constexpr const char* kClaim =
        "INSERT INTO sync_profile_names (user_id, local_id, profile_id, owned) "
        "VALUES ($1, $2, $3, 1) ON CONFLICT DO NOTHING";
    if (tx.exec(kClaim, {userId, localId, localId}) == 1) return localId;
    // Either this user's name was claimed meanwhile, or another profile has the id.
    if (auto named = profileNamed(tx, userId, localId)) return *named;
    const std::string made = scd::uuidText();
    // No row inserted means the new id was not stored, so it must not be returned.
    if (tx.exec(kClaim, {userId, localId, made}) == 0) {
        throw SqlConflict("the profile's name was claimed meanwhile");
    }
    return made;
}

// Assigning the column to itself changes no data but takes the row's write lock. Without a
// matching row nothing is locked.
void SyncContext::lockProfile(SqlTransaction& tx, const std::string& profileId) {
    tx.exec("UPDATE sync_profiles SET chain_token = chain_token WHERE profile_id = $1", {profileId});
}

// With previous 1000, a clock at 1500 gives 1500, while a clock at 990 gives 1001. Two writers
// starting from the same previous can get equal times, so it should be read under lockProfile.
std::int64_t SyncContext::nextTime(std::int64_t previous) const {
    return std::max(clock_.nowMillis(), previous + 1);
}

std::optional<SyncFileKey> SyncContext::existingFileKey(SqlTransaction& tx,
                                                        const std::string& profileId) const {
    const SqlRows rows = tx.query(
        "SELECT key_id, sealed_key, key_md5 FROM sync_keys WHERE profile_id = $1", {profileId});
    if (rows.empty()) return std::nullopt;
    auto key = sealer_->open(sqlBytes(rows[0][1]), scd::keyContext(profileId));
    if (!key) {
        // A stored key that fails to open is an error and not an empty result, so fileKey does not
        // treat it as a profile without a key.
        throw SqlError("a profile's file key does not open");
    }
    return SyncFileKey{sqlText(rows[0][0]), std::move(*key), sqlText(rows[0][2])};
}

SyncFileKey SyncContext::fileKey(SqlTransaction& tx, const std::string& profileId,
                                 const std::string& madeBy) const {
    if (auto existing = existingFileKey(tx, profileId)) return *existing;
    SyncFileKey made{scd::uuidText(), randomBytes(32), ""};
    made.md5Base64 = base64Encode(md5(made.key));
    // Two first requests at once: one key is kept, and both answer it.
    tx.exec("INSERT INTO sync_keys (profile_id, key_id, sealed_key, key_md5, made_by, created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (profile_id) DO NOTHING",
            {profileId, made.keyId, SqlBlob{sealer_->seal(made.key, scd::keyContext(profileId))},
             made.md5Base64, madeBy, clock_.nowSeconds()});
    // Reads the row back instead of returning the key made above: if another request's insert won,
    // that key was never stored, and data encrypted with it could not be read with the profile's
    // key.
    return existingFileKey(tx, profileId).value();
}

// Makes no access check of its own, and the result holds the opened key, so the caller's right to
// the profile, as mayUse tells it, has to be settled first.
nlohmann::json SyncContext::downloadURL(const std::string& ownerId, const std::string& uid,
                                        const SyncFileKey& key) const {
    const std::string base = server_ != nullptr ? server_->url() : std::string();
    return {{"URL", peers_.objects->presignedGetUrl(base, peers_.bucket, ownerId + "/" + uid,
                                                    kDownloadSeconds)},
            {"KeyData", base64Encode(key.key)},
            {"KeyMD5", key.md5Base64}};
}

// Collects the tokens in a transaction of its own and sends only after it has ended, so no
// transaction stays open during the push calls. Without a push service it does nothing.
void SyncContext::notifyDevices(const std::vector<std::string>& profileIds,
                                const SyncCaller& except) {
    if (peers_.push == nullptr || profileIds.empty()) return;
    std::set<std::string> tokens;
    store_.transaction([&](SqlTransaction& tx) {
        // Starts empty on each run of the body, so a repeated run would not keep tokens from an
        // earlier one.
        tokens.clear();
        // The set drops repeated profile ids, so each profile is queried once.
        for (const std::string& profileId : std::set<std::string>(profileIds.begin(), profileIds.end())) {
            const SqlRows rows = tx.query(
                "SELECT d.user_id, d.device_id, d.push_token FROM sync_devices d "
                "WHERE d.removed = 0 AND d.push_token <> '' AND d.user_id IN ("
                "SELECT owner_id FROM sync_profiles WHERE profile_id = $1 UNION "
                "SELECT user_id FROM sync_members WHERE profile_id = $1)",
                {profileId});
            for (const SqlRow& row : rows) {
                // Both ids must match, so the caller's other devices are still told. When the call
                // named no device, deviceId is empty and the user's listed devices all get the
                // push.
                if (sqlText(row[0]) == except.userId && sqlText(row[1]) == except.deviceId) {
                    continue;
                }
                // A device that sees several of the profiles appears once per profile; the set
                // reduces that to one push per token.
                tokens.insert(sqlText(row[2]));
            }
        }
    });
    for (const std::string& token : tokens) {
        // A token the push service does not know (the device never registered there) is passed
        // over: the device pulls when it next runs.
        (void)peers_.push->send(token, kSilentPush);
    }
}

}  // namespace orvc
