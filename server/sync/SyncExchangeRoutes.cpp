#include "server/sync/SyncExchangeRoutes.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>

#include "server/objects/ObjectService.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncAccountRoutes.h"
#include "server/sync/SyncContext.h"
#include "server/sync/SyncEnvelope.h"

namespace orvc {

namespace sync_exchange_detail {

using nlohmann::json;

// The profiles the caller may use, owned or joined as a member, each with the caller's name
// for it. "$1" is the caller.
constexpr const char* kUsableProfiles =
    "SELECT n.profile_id, n.local_id FROM sync_profile_names n JOIN sync_profiles p ON "
    "p.profile_id = n.profile_id WHERE n.user_id = $1 AND (p.owner_id = $1 OR EXISTS "
    "(SELECT 1 FROM sync_members x WHERE x.profile_id = n.profile_id AND x.user_id = $1))";

constexpr const char* kProfileColumns =
    "p.profile_id, p.owner_id, p.profile_json, p.backup_uid, p.backup_key_id, "
    "p.backup_owner_id, p.local_modification_date, p.local_restore_date, p.sync_action, "
    "p.version, p.server_modification_date, p.chain_token";

constexpr const char* kItemColumns =
    "i.object_uid, i.data_type, i.object_id, i.object_json, i.data_uid, i.data_key_id, "
    "i.data_owner_id, i.local_modification_date, i.local_restore_date, i.sync_action, "
    "i.version, i.server_modification_date, i.last_user_id, i.last_device_id, u.name";

std::optional<std::int64_t> numberOf(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->is_number_float() ? static_cast<std::int64_t>(found->get<double>())
                                    : found->get<std::int64_t>();
}

// The date a request sends for an id under `key` of its object (`sent`), if it sends one.
std::optional<std::int64_t> sentDate(const json& sent, const std::string& id, const char* key) {
    const auto entry = sent.find(id);
    if (entry == sent.end() || !entry->is_object()) return std::nullopt;
    return numberOf(*entry, key);
}

// The change fields every profile record and item carries, in this order: its local
// modification and restore dates, its action and its format version.
void appendChangeFields(SqlParams& params, const json& record) {
    params.push_back(numberOf(record, "LocalModificationDate").value_or(0));
    params.push_back(numberOf(record, "LocalRestoreDate").value_or(0));
    params.push_back(numberOf(record, "SyncAction").value_or(0));
    params.push_back(numberOf(record, "Version").value_or(1));
}

// {"UID", "KeyId"}, or {} without a uid.
json encryptedUid(const std::string& uid, const std::string& keyId) {
    if (uid.empty()) return json::object();
    return {{"UID", uid}, {"KeyId", keyId}};
}

// The uid and key id of an encrypted-file object the request sends ({} and others: none).
std::pair<std::string, std::string> sentFile(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object()) return {};
    return {syncTextOf(*found, "UID"), syncTextOf(*found, "KeyId")};
}

// An object's uid begins with its profile's id ("<profile>.<data type>.<object id>"): the
// server keeps it with its own id of the profile, so that the owner's and each member's uids
// of one object are one, and gives it back with the caller's.
std::string renamedUid(const std::string& uid, const std::string& from, const std::string& to) {
    if (from == to || uid.size() <= from.size() || uid.compare(0, from.size(), from) != 0 ||
        uid[from.size()] != '.') {
        return uid;
    }
    return to + uid.substr(from.size());
}

}  // namespace sync_exchange_detail

namespace sxd = sync_exchange_detail;
using nlohmann::json;

HttpResponse SyncExchangeRoutes::pull(HttpRequest& request) {
    return syncGuarded([&] {
        const json body = syncObjectBody(request);
        const json none = json::object();
        const json& profileDates =
            body.contains("Profiles") && body["Profiles"].is_object() ? body["Profiles"] : none;
        const json& userDates =
            body.contains("Users") && body["Users"].is_object() ? body["Users"] : none;
        const json& current =
            body.contains("Profile") && body["Profile"].is_object() ? body["Profile"] : none;
        json reply;
        SyncCaller caller;
        context_.store().transaction([&](SqlTransaction& tx) {
            caller = context_.caller(tx, request, body, true);
            // The chain tokens are read before the items: a push between the two only makes
            // the token older than the items, which the next push meets as a chain guard.
            // The profiles with their members in one reading: a row a member, or one with a
            // null member for a profile nobody joined.
            // Rows carry the server's id (column 0) and the caller's (column 13); the reply
            // speaks only of the caller's.
            std::vector<SqlRow> profiles;
            std::map<std::string, std::vector<std::string>> members;
            for (SqlRow& row : tx.query(std::string("SELECT ") + sxd::kProfileColumns +
                                            ", m.user_id, u.local_id FROM sync_profiles p JOIN (" +
                                            sxd::kUsableProfiles +
                                            ") u ON u.profile_id = p.profile_id LEFT JOIN "
                                            "sync_members m ON m.profile_id = p.profile_id "
                                            "ORDER BY p.profile_id, m.joined_at, m.user_id",
                                        {caller.userId})) {
                const std::string id = sqlText(row[0]);
                if (!isNull(row[12])) members[id].push_back(sqlText(row[12]));
                if (profiles.empty() || sqlText(profiles.back()[0]) != id) {
                    profiles.push_back(std::move(row));
                }
            }
            json states = json::object();
            json changedProfiles = json::array();
            std::map<std::string, std::optional<SyncFileKey>> keys;
            const auto keyOf = [&](const std::string& profileId) -> const std::optional<SyncFileKey>& {
                auto found = keys.find(profileId);
                if (found == keys.end()) {
                    found = keys.emplace(profileId, context_.existingFileKey(tx, profileId)).first;
                }
                return found->second;
            };
            std::map<std::string, std::string> serverIds;  // the caller's id -> the server's
            for (const SqlRow& row : profiles) {
                const std::string serverId = sqlText(row[0]);
                const std::string id = sqlText(row[13]);
                serverIds[id] = serverId;
                const std::string owner = sqlText(row[1]);
                states[id] = {{"ChainToken", sqlInt(row[11])}};
                // Profiles travel only with a current profile, as its request sends them.
                if (current.empty()) continue;
                const std::int64_t serverDate = sqlInt(row[10]);
                if (const auto known = sxd::sentDate(profileDates, id, "ServerModificationDate");
                    known && *known >= serverDate) {
                    continue;
                }
                json profile = {{"ProfileId", id},
                                {"Profile", sqlText(row[2])},
                                {"EncryptedBackupUID", sxd::encryptedUid(sqlText(row[3]), sqlText(row[4]))},
                                {"LocalModificationDate", sqlInt(row[6])},
                                {"LocalRestoreDate", sqlInt(row[7])},
                                {"SyncAction", sqlInt(row[8])},
                                {"Version", sqlInt(row[9])},
                                {"ServerModificationDate", serverDate},
                                {"SharedUsers", members[serverId]}};
                // Only a member is told whose the profile is: an owner's own profile is no
                // shared one on its devices.
                if (owner != caller.userId) {
                    profile["SharedRoot"] = json{{"UserId", owner}}.dump();
                }
                if (const std::string backupUid = sqlText(row[3]); isFileUid(backupUid)) {
                    const auto& key = keyOf(serverId);
                    if (key && key->keyId == sqlText(row[4])) {
                        profile["EncryptedBackupDownloadURL"] =
                            context_.downloadURL(sqlText(row[5]), backupUid, *key);
                    }
                }
                changedProfiles.push_back(std::move(profile));
            }

            // The users the reply may carry are the caller and the owners and members of the
            // profiles just read (the same snapshot): read by their keys, not by running the
            // profile and membership subqueries again; the caller alone is the row its own
            // reading gave.
            std::set<std::string> userIds = {caller.userId};
            for (const SqlRow& row : profiles) userIds.insert(sqlText(row[1]));
            for (const auto& [id, joined] : members) userIds.insert(joined.begin(), joined.end());
            SqlRows userRows;
            if (userIds.size() == 1) {
                userRows.push_back(caller.user);
            } else {
                std::string userList;
                SqlParams userParams;
                for (const std::string& id : userIds) {
                    userParams.push_back(id);
                    userList += (userList.empty() ? "$" : ", $") + std::to_string(userParams.size());
                }
                userRows = tx.query(std::string("SELECT ") + SyncAccountRoutes::userColumns() +
                                        " FROM sync_users WHERE deleted = 0 AND user_id IN (" +
                                        userList + ") ORDER BY user_id",
                                    userParams);
            }
            json users = json::array();
            for (const SqlRow& row : userRows) {
                const std::string id = sqlText(row[0]);
                if (const auto known = sxd::sentDate(userDates, id, "LocalModificationDate");
                    known && *known >= sqlInt(row[7])) {
                    continue;
                }
                users.push_back(SyncAccountRoutes::userJson(row, id == caller.userId));
            }

            json items = json::array();
            bool queued = false;
            const std::string currentId = syncTextOf(current, "ProfileId");
            if (const auto named = serverIds.find(currentId); named != serverIds.end()) {
                const std::string& serverId = named->second;
                const std::int64_t since =
                    sxd::numberOf(current, "LastReceivedObjectServerModificationDate").value_or(0);
                // This device's own last changes are left out before the page is counted, so a
                // page of them never stops the device from reaching the others' later ones.
                const SqlRows rows = tx.query(
                    std::string("SELECT ") + sxd::kItemColumns +
                        " FROM sync_items i LEFT JOIN sync_users u ON u.user_id = i.last_user_id "
                        "WHERE i.profile_id = $1 AND i.server_modification_date > $2 AND NOT "
                        "(i.last_user_id = $3 AND i.last_device_id = $4) "
                        "ORDER BY i.server_modification_date LIMIT " +
                        std::to_string(kItemsPerPull + 1),
                    {serverId, since, caller.userId, caller.deviceId});
                queued = static_cast<std::int64_t>(rows.size()) > kItemsPerPull;
                for (size_t i = 0; i < rows.size() && static_cast<std::int64_t>(i) < kItemsPerPull; ++i) {
                    const SqlRow& row = rows[i];
                    const std::string dataUid = sqlText(row[4]);
                    json item = {{"ObjectUID", sxd::renamedUid(sqlText(row[0]), serverId, currentId)},
                                 {"ProfileId", currentId},
                                 {"DataType", sqlText(row[1])},
                                 {"ObjectId", sqlText(row[2])},
                                 {"Object", sqlText(row[3])},
                                 {"EncryptedDataUID", sxd::encryptedUid(dataUid, sqlText(row[5]))},
                                 {"LocalModificationDate", sqlInt(row[7])},
                                 {"LocalRestoreDate", sqlInt(row[8])},
                                 {"SyncAction", sqlInt(row[9])},
                                 {"Version", sqlInt(row[10])},
                                 {"ServerModificationDate", sqlInt(row[11])},
                                 {"LastModifiedUserId", sqlText(row[12])},
                                 {"LastModifiedUserName", sqlText(row[14])},
                                 {"LastModifiedDeviceId", sqlText(row[13])}};
                    if (isFileUid(dataUid)) {
                        const auto& key = keyOf(serverId);
                        if (key && key->keyId == sqlText(row[5])) {
                            item["EncryptedDataDownloadURL"] =
                                context_.downloadURL(sqlText(row[6]), dataUid, *key);
                        }
                    }
                    items.push_back(std::move(item));
                }
            }
            reply = {{"Users", std::move(users)},
                     {"Profiles", std::move(changedProfiles)},
                     {"SyncStates", std::move(states)},
                     {"Items", std::move(items)},
                     {"ItemsQueued", queued}};
        }, SqlStore::Isolation::ReadOnly);
        // The pull itself only reads; a device's new push token (rare: once after it learns
        // it) is written on its own afterwards.
        if (const std::string token = SyncContext::sentPushToken(body);
            !token.empty() && token != caller.pushToken) {
            context_.store().transaction(
                [&](SqlTransaction& tx) { SyncContext::recordPushToken(tx, caller, token); });
        }
        return syncEnvelope(std::move(reply));
    });
}

HttpResponse SyncExchangeRoutes::push(HttpRequest& request) {
    return syncGuarded([&] {
        const json body = syncObjectBody(request);
        for (const char* key : {"Profiles", "Items"}) {
            if (body.contains(key) && !body[key].is_array()) {
                throw SyncBadRequest(std::string(key) + " must be an array");
            }
        }
        json pushed;
        std::vector<std::string> changed;
        SyncCaller caller;
        // Read committed, with each profile's row locked before it is read: pushes of one
        // profile take turns (the second one then meets the moved chain token), pushes of
        // different profiles do not meet.
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                pushed = json::object();
                changed.clear();
                caller = context_.caller(tx, request, body);
                SyncContext::recordPushToken(tx, caller, SyncContext::sentPushToken(body));
                if (body.contains("User") && body["User"].is_object()) {
                    pushUser(tx, caller, body["User"]);
                }
                if (body.contains("Profiles")) {
                    for (const json& profile : body["Profiles"]) {
                        if (!profile.is_object()) continue;
                        if (std::string changedId = pushProfile(tx, caller, profile, pushed);
                            !changedId.empty()) {
                            changed.push_back(std::move(changedId));
                        }
                    }
                }
                if (std::string changedId = pushItems(tx, caller, body); !changedId.empty()) {
                    changed.push_back(std::move(changedId));
                }
            });
        context_.notifyDevices(changed, caller);
        return syncEnvelope({{"PushedProfiles", pushed}});
    });
}

void SyncExchangeRoutes::pushUser(SqlTransaction& tx, const SyncCaller& caller, const json& user) {
    // The record is the caller's whatever "UserId" it names.
    if (const auto found = user.find("HasAvatar"); found != user.end() && found->is_boolean()) {
        tx.exec("UPDATE sync_users SET has_avatar = $1 WHERE user_id = $2",
                {std::int64_t{found->get<bool>()}, caller.userId});
    }
    if (user.contains("HasAvatar") || user.contains("AvatarData")) {
        tx.exec("UPDATE sync_users SET avatar_data = $1 WHERE user_id = $2",
                {syncTextOf(user, "AvatarData"), caller.userId});
    }
    for (const auto& [key, column] :
         {std::pair{"LocalModificationDate", "local_modification_date"}, std::pair{"Version", "version"}}) {
        if (const auto number = sxd::numberOf(user, key)) {
            tx.exec(std::string("UPDATE sync_users SET ") + column + " = $1 WHERE user_id = $2",
                    {*number, caller.userId});
        }
    }
    if (const std::string type = syncTextOf(user, "authenticationType"); !type.empty()) {
        tx.exec("UPDATE sync_users SET authentication_type = $1 WHERE user_id = $2",
                {type, caller.userId});
    }
    if (const auto notifications = user.find("notifications");
        notifications != user.end() && notifications->is_object()) {
        for (const auto& [key, column] :
             {std::pair{"tipsAndRecommendations", "tips_and_recommendations"},
              std::pair{"salesAndPromotions", "sales_and_promotions"}}) {
            const auto flag = notifications->find(key);
            if (flag != notifications->end() && flag->is_boolean()) {
                tx.exec(std::string("UPDATE sync_users SET ") + column + " = $1 WHERE user_id = $2",
                        {std::int64_t{flag->get<bool>()}, caller.userId});
            }
        }
    }
}

std::string SyncExchangeRoutes::fileOwner(SqlTransaction& tx, const SyncCaller& caller,
                                          const std::string& uid, const std::string& earlierUid,
                                          const std::string& earlierOwner) const {
    if (!isFileUid(uid)) return {};
    if (uid == earlierUid && !earlierOwner.empty()) return earlierOwner;
    if (!ObjectService::hasObject(tx, context_.peers().bucket, caller.userId + "/" + uid)) {
        throw SyncRefusal("Sync/FileNotFound", "The file " + uid + " is not one of the caller's");
    }
    return caller.userId;
}

std::string SyncExchangeRoutes::pushProfile(SqlTransaction& tx, const SyncCaller& caller,
                                            const json& profile, json& pushed) {
    // `name` is the caller's id of the profile, `id` the server's.
    const std::string name = syncTextOf(profile, "ProfileId");
    if (name.empty() || name == "EMPTY") return {};
    const std::string id = SyncContext::claimProfile(tx, caller.userId, name);
    SyncContext::lockProfile(tx, id);
    const SqlRows rows = tx.query(
        "SELECT owner_id, backup_uid, backup_owner_id, server_modification_date FROM "
        "sync_profiles WHERE profile_id = $1",
        {id});
    const bool exists = !rows.empty();
    std::string earlierUid;
    std::string earlierOwner;
    std::int64_t earlierDate = 0;
    if (exists) {
        const std::string owner = sqlText(rows[0][0]);
        if (owner != caller.userId && !SyncContext::mayUse(tx, caller.userId, id)) {
            return {};  // not the caller's to change (any more): dropped without an error
        }
        earlierUid = sqlText(rows[0][1]);
        earlierOwner = sqlText(rows[0][2]);
        earlierDate = sqlInt(rows[0][3]);
        if (owner != caller.userId && sxd::numberOf(profile, "SyncAction").value_or(0) == 3) {
            // A member deleting a shared profile leaves it; the owner's profile stays.
            const std::int64_t now = context_.nextTime(earlierDate);
            tx.exec("DELETE FROM sync_members WHERE profile_id = $1 AND user_id = $2",
                    {id, caller.userId});
            tx.exec("UPDATE sync_profiles SET server_modification_date = $1 WHERE profile_id = $2",
                    {now, id});
            pushed[name] = {{"ServerModificationDate", now}};
            return id;
        }
    } else {
        const SqlRows key = tx.query("SELECT made_by FROM sync_keys WHERE profile_id = $1", {id});
        if (!key.empty() && sqlText(key[0][0]) != caller.userId) {
            return {};  // another user's key waits for this id
        }
    }
    const auto [uid, keyId] = sxd::sentFile(profile, "EncryptedBackupUID");
    const std::string backupOwner = fileOwner(tx, caller, uid, earlierUid, earlierOwner);
    const std::int64_t now = context_.nextTime(earlierDate);
    SqlParams fields{id, syncTextOf(profile, "Profile"), uid, keyId, backupOwner};
    sxd::appendChangeFields(fields, profile);
    fields.push_back(now);
    if (exists) {
        tx.exec("UPDATE sync_profiles SET profile_json = $2, backup_uid = $3, backup_key_id = $4, "
                "backup_owner_id = $5, local_modification_date = $6, local_restore_date = $7, "
                "sync_action = $8, version = $9, server_modification_date = $10 "
                "WHERE profile_id = $1",
                fields);
    } else {
        fields.push_back(caller.userId);
        // Another push may make the same profile meanwhile: the whole push then runs again and
        // finds it.
        if (tx.exec("INSERT INTO sync_profiles (profile_id, profile_json, backup_uid, "
                    "backup_key_id, backup_owner_id, local_modification_date, local_restore_date, "
                    "sync_action, version, server_modification_date, owner_id) "
                    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
                    "ON CONFLICT (profile_id) DO NOTHING",
                    fields) == 0) {
            throw SqlConflict("the profile was made by another push meanwhile");
        }
    }
    pushed[name] = {{"ServerModificationDate", now}};
    return id;
}

std::string SyncExchangeRoutes::pushItems(SqlTransaction& tx, const SyncCaller& caller,
                                          const json& body) {
    const std::string name = syncTextOf(body, "ProfileId");
    if (name.empty() || name == "EMPTY" || !body.contains("Items") || body["Items"].empty()) {
        return {};
    }
    const auto named = SyncContext::profileNamed(tx, caller.userId, name);
    const std::string profileId = named.value_or(std::string());
    SqlRows rows;
    if (named) {
        SyncContext::lockProfile(tx, profileId);
        rows = tx.query("SELECT chain_token, last_item_date FROM sync_profiles WHERE profile_id = $1",
                        {profileId});
    }
    if (rows.empty()) {
        // Items of a profile the server does not hold yet are not dropped: the device sends
        // them again once its profile record arrived.
        throw SyncRefusal("Sync/ProfileNotFound", "The profile of the items is not on the server");
    }
    if (!SyncContext::mayUse(tx, caller.userId, profileId)) {
        return {};  // a member whose share was removed: dropped without an error
    }
    // A token that is absent counts as the first one (a profile no pull has named yet).
    const auto sent = body.find("ProfileChainToken");
    const bool tokenMatches =
        sent == body.end() || sent->is_null()
            ? sqlInt(rows[0][0]) == 0
            : sent->is_number_integer() && sent->get<std::int64_t>() == sqlInt(rows[0][0]);
    if (!tokenMatches) {
        throw SyncRefusal("Sync/ChainGuard",
                          "The profile changed since the device pulled; pull before pushing");
    }
    std::int64_t last = sqlInt(rows[0][1]);
    bool stored = false;
    for (const json& item : body["Items"]) {
        if (!item.is_object()) continue;
        const std::string objectUid = sxd::renamedUid(syncTextOf(item, "ObjectUID"), name, profileId);
        if (objectUid.empty()) continue;
        const auto [uid, keyId] = sxd::sentFile(item, "EncryptedDataUID");
        // The version before matters only to an item with a file (whose owner it may keep):
        // an item without one is not looked up before it is written.
        SqlRows earlier;
        if (isFileUid(uid)) {
            earlier = tx.query(
                "SELECT data_uid, data_owner_id FROM sync_items WHERE profile_id = $1 AND "
                "object_uid = $2",
                {profileId, objectUid});
        }
        const std::string owner =
            fileOwner(tx, caller, uid, earlier.empty() ? "" : sqlText(earlier[0][0]),
                      earlier.empty() ? "" : sqlText(earlier[0][1]));
        last = context_.nextTime(last);
        SqlParams fields{profileId,
                         objectUid,
                         syncTextOf(item, "DataType"),
                         syncTextOf(item, "ObjectId"),
                         syncTextOf(item, "Object"),
                         uid,
                         keyId,
                         owner};
        sxd::appendChangeFields(fields, item);
        fields.insert(fields.end(), {last, caller.userId, caller.deviceId});
        // The object's last version replaces the one before.
        tx.exec("INSERT INTO sync_items (profile_id, object_uid, data_type, object_id, object_json, "
                "data_uid, data_key_id, data_owner_id, local_modification_date, "
                "local_restore_date, sync_action, version, server_modification_date, "
                "last_user_id, last_device_id) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15) "
                "ON CONFLICT (profile_id, object_uid) DO UPDATE SET data_type = $3, "
                "object_id = $4, object_json = $5, data_uid = $6, data_key_id = $7, "
                "data_owner_id = $8, local_modification_date = $9, local_restore_date = $10, "
                "sync_action = $11, version = $12, server_modification_date = $13, "
                "last_user_id = $14, last_device_id = $15",
                fields);
        stored = true;
    }
    if (!stored) return {};
    tx.exec("UPDATE sync_profiles SET chain_token = chain_token + 1, last_item_date = $1 "
            "WHERE profile_id = $2",
            {last, profileId});
    return profileId;
}

}  // namespace orvc
