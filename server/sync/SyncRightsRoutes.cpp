/*
 * Serves four actions for one caller: a copy of the data in the profiles they own, in one step or
 * as a prepare and get pair, and the deletion of their account. The entry method settles who the
 * caller is in a short transaction and hands only the user id, plus the request for a deletion, to
 * the private methods. The copy is read in a single read-only transaction. The deletion changes
 * its database rows in one transaction and touches stored contents, the user pool and the identity
 * only after that has gone through.
 */
#include "server/sync/SyncRightsRoutes.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "server/identity/IdentityService.h"
#include "server/identity/UserPoolService.h"
#include "server/objects/ObjectService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncAccountRoutes.h"
#include "server/sync/SyncContext.h"
#include "server/sync/SyncEnvelope.h"

namespace orvc {

namespace sync_rights_detail {

using nlohmann::json;

// Parsing runs with exceptions off, so malformed JSON gives a value that is no object and ends as
// "", like a missing name or one that is not a string.
std::string profileName(const std::string& profileJson) {
    const json profile = json::parse(profileJson, nullptr, false);
    if (profile.is_object() && profile.contains("name") && profile["name"].is_string()) {
        return profile["name"].get<std::string>();
    }
    return "";
}

// The key begins with the uploader's id, not the profile owner's; deleteAccount relies on this
// when it lists a user's uploads by prefix.
std::string objectKey(const std::string& ownerId, const std::string& uid) {
    return ownerId + "/" + uid;
}

// 16 random bytes give 32 hex digits, cut 8-4-4-4-12; the last piece starts at digit 20 and uses
// up the rest.
std::string newRequestId() {
    const std::string hex = hexLower(randomBytes(16));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace sync_rights_detail

namespace srd = sync_rights_detail;
using nlohmann::json;

HttpResponse SyncRightsRoutes::handle(HttpRequest& request) {
    return syncGuarded([&] {
        const json body = syncObjectBody(request);
        const std::string action = syncTextOf(body, "Action");
        std::string userId;
        // The caller is resolved before the action is looked at, so even an unknown action fails
        // first on a caller that cannot be resolved.
        context_.store().transaction([&](SqlTransaction& tx) {
            userId = context_.caller(tx, request, body).userId;
        });
        if (action == "Copy") {
            return syncEnvelope({{"Data", copyOf(userId)}});
        }
        // Preparing starts no work: the data is gathered when "Copy_Get" asks for it.
        if (action == "Copy_Prepare") {
            return syncEnvelope({{"RequestId", srd::newRequestId()}});
        }
        if (action == "Copy_Get") {
            const std::string requestId = syncTextOf(body, "RequestId");
            if (requestId.empty()) {
                throw SyncBadRequest("Missing required request parameters: [RequestId]");
            }
            return syncEnvelope({{"Data", copyOf(userId)}, {"RequestId", requestId}});
        }
        if (action == "Delete") {
            deleteAccount(request, userId);
            return syncEnvelope(json::object());
        }
        throw SyncBadRequest("Action must be Copy, Copy_Prepare, Copy_Get or Delete");
    });
}

json SyncRightsRoutes::copyOf(const std::string& userId) {
    json data = json::object();
    const std::string& bucket = context_.peers().bucket;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            // Assigning the whole object, not adding to it, means a repeated run of this body
            // starts afresh. "Common" is present even when the caller owns no profile.
            data = {{"Common", {{"EncryptedFiles", json::array()}}}};
            // Each profile under the caller's own id of it (the server's may differ).
            const SqlRows profiles = tx.query(
                "SELECT p.profile_id, p.profile_json, p.backup_uid, p.backup_owner_id, n.local_id "
                "FROM sync_profiles p JOIN sync_profile_names n ON n.profile_id = p.profile_id "
                "AND n.user_id = p.owner_id AND n.owned = 1 WHERE p.owner_id = $1 "
                "ORDER BY n.local_id",
                {userId});
            for (const SqlRow& row : profiles) {
                const std::string profileId = sqlText(row[0]);
                const std::string name = sqlText(row[4]);
                json files = json::array();
                // Without a file key no file is listed, but the profile still appears with its
                // name and an empty list.
                const auto key = context_.existingFileKey(tx, profileId);
                // A file is listed when the store holds it: every address in the copy answers.
                const auto add = [&](const std::string& ownerId, const std::string& uid,
                                     const std::string& name) {
                    // The cheap checks come first, so the store is asked only about a well-formed
                    // uid with an owner.
                    if (!key || !isFileUid(uid) || ownerId.empty() ||
                        !ObjectService::hasObject(tx, bucket, srd::objectKey(ownerId, uid))) {
                        return;
                    }
                    json file = context_.downloadURL(ownerId, uid, *key);
                    // The address uses the bare uid, while the listed name may differ: a backup
                    // "f1" of owner "u1" is fetched from "u1/f1" but listed as "u1/f1.back".
                    file["FileUID"] = ownerId + "/" + name;
                    files.push_back(std::move(file));
                };
                // The backup goes in ahead of the items, which follow by server modification date.
                add(sqlText(row[3]), sqlText(row[2]), sqlText(row[2]) + ".back");
                const SqlRows items = tx.query(
                    "SELECT data_uid, data_owner_id FROM sync_items WHERE profile_id = $1 AND "
                    "data_uid <> '' AND sync_action <> 3 ORDER BY server_modification_date",
                    {profileId});
                for (const SqlRow& item : items) {
                    add(sqlText(item[1]), sqlText(item[0]), sqlText(item[0]));
                }
                data[name] = {{"Name", srd::profileName(sqlText(row[1]))},
                                   {"EncryptedFiles", std::move(files)}};
            }
        },
        SqlStore::Isolation::ReadOnly);
    return data;
}

void SyncRightsRoutes::deleteAccount(const HttpRequest& request, const std::string& userId) {
    const SyncPeers& peers = context_.peers();
    // The closing slash matters: "u1/" does not match the keys of user "u10".
    const std::string prefix = userId + "/";
    std::vector<std::string> blobIds;
    context_.store().transaction([&](SqlTransaction& tx) {
        // Emptied at the start so that a repeated run of this body keeps no ids from an earlier
        // one.
        blobIds.clear();
        // The files of the caller's profiles, whoever uploaded them, and the caller's own
        // uploads that no profile of another owner still names.
        std::set<std::string> keys;
        // Used as a subquery in two statements below; its $1 is the same user id that the outer
        // statement binds.
        const char* owned = "SELECT profile_id FROM sync_profiles WHERE owner_id = $1";
        for (const SqlRow& row : tx.query(
                 "SELECT backup_owner_id, backup_uid FROM sync_profiles WHERE owner_id = $1", {userId})) {
            if (isFileUid(sqlText(row[1]))) keys.insert(srd::objectKey(sqlText(row[0]), sqlText(row[1])));
        }
        for (const SqlRow& row :
             tx.query(std::string("SELECT data_owner_id, data_uid FROM sync_items WHERE profile_id IN (") +
                          owned + ")",
                      {userId})) {
            if (isFileUid(sqlText(row[1]))) keys.insert(srd::objectKey(sqlText(row[0]), sqlText(row[1])));
        }
        // Uploads of the caller that other owners' profiles still name. If "u1" has "u1/f2" in a
        // profile of "u2" and "u1/f3" named nowhere, the sweep below spares the first and takes
        // the second.
        std::set<std::string> keptByOthers;
        for (const SqlRow& row : tx.query(
                 "SELECT backup_uid FROM sync_profiles WHERE owner_id <> $1 AND backup_owner_id = $1",
                 {userId})) {
            // No uid check is needed, since this set only holds keys back: an empty uid gives
            // "u1/", which adds nothing to the removal.
            keptByOthers.insert(prefix + sqlText(row[0]));
        }
        for (const SqlRow& row : tx.query(
                 std::string("SELECT data_uid FROM sync_items WHERE data_owner_id = $1 AND profile_id "
                             "NOT IN (") + owned + ")",
                 {userId})) {
            keptByOthers.insert(prefix + sqlText(row[0]));
        }
        for (const std::string& key : ObjectService::keysWithPrefix(tx, peers.bucket, prefix)) {
            if (!keptByOthers.count(key)) keys.insert(key);
        }
        // Must follow the queries above, which find the files through the profile and item rows of
        // this user.
        if (!SyncAccountRoutes::deleteUserRecords(tx, userId)) {
            throw SyncRefusal("Sync/UserNotFound", "The user was not found");
        }
        // Nothing of the person stays on the deleted user's row, and the address may sign up
        // again.
        tx.exec("UPDATE sync_users SET email = '', email_key = $2, name = '', cognito_user_id = '', "
                "tips_and_recommendations = 0, sales_and_promotions = 0 WHERE user_id = $1",
                {userId, "deleted:" + userId});
        // The subject belongs to the user pool only when the caller signed in through it. Codes
        // are stored by user name, so the account is looked up here, before the pool user is
        // removed below.
        if (peers.userPool != nullptr && request.caller.provider == peers.userPool->providerName()) {
            if (const auto account = peers.userPool->accountOfSubject(request.caller.subject)) {
                tx.exec("DELETE FROM sync_recovery_codes WHERE user_name = $1", {account->userName});
            }
        }
        blobIds = ObjectService::removeObjectRows(
            tx, peers.bucket, std::vector<std::string>(keys.begin(), keys.end()));
    });
    // Contents go only after the transaction: had it thrown, the rows would still name these
    // files.
    peers.objects->removeBlobs(blobIds);
    if (peers.userPool != nullptr && request.caller.provider == peers.userPool->providerName()) {
        peers.userPool->removeUserOfSubject(request.caller.subject);
    }
    // Unlike the pool user, the identity is deleted for a login of whichever provider.
    if (peers.identity != nullptr) {
        peers.identity->deleteIdentityOfLogin(request.caller.provider, request.caller.subject);
    }
}

}  // namespace orvc
