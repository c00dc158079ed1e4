/*
 * Maps one profile to and from JSON through two tables that pair a key with a member, one for
 * texts and one for numbers, so reading and writing share the same list. The backup id, download
 * address, shared users and owner don't fit the tables and are read by separate steps after them;
 * of these four only the backup id is written back.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"

#include <array>

#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIJSONFields.h"

namespace orv {

using sync_api_json::Direction;

// The profile declares this struct a friend, which lets the tables take pointers to its private
// members.
struct OVSyncAPIProfileFields {
    using Text = sync_api_json::TextField<OVSyncAPIProfile>;
    static const std::array<Text, 2>& texts() {
        static const std::array<Text, 2> fields{{
            {"ProfileId", &OVSyncAPIProfile::profileID_},
            {"Profile", &OVSyncAPIProfile::profileJSONString_},
        }};
        return fields;
    }
    using Number = sync_api_json::NumberField<OVSyncAPIProfile>;
    static const std::array<Number, 6>& numbers() {
        // ServerModificationDate is marked ReadOnly: it is taken from the server's JSON and left
        // out of what json() writes.
        static const std::array<Number, 6> fields{{
            {"LastReceivedObjectServerModificationDate",
             &OVSyncAPIProfile::lastReceivedObjectServerModificationDate_},
            {"LocalModificationDate", &OVSyncAPIProfile::localModificationDate_},
            {"LocalRestoreDate", &OVSyncAPIProfile::localRestoreDate_},
            {"SyncAction", &OVSyncAPIProfile::syncAction_},
            {"Version", &OVSyncAPIProfile::version_},
            {"ServerModificationDate", &OVSyncAPIProfile::serverModificationDate_,
             Direction::ReadOnly},
        }};
        return fields;
    }
};

namespace sync_api_profile_detail {

// "UserId" of the JSON text of "SharedRoot".
std::optional<std::string> ownerInSharedRoot(const OVJSON& json) {
    // The value is a string that itself holds JSON, so it is parsed a second time:
    // "{\"UserId\":\"u1\"}" gives u1.
    const auto text = json.stringForKey("SharedRoot");
    if (!text) {
        return std::nullopt;
    }
    const auto root = OVJSON::jsonWithJSONString(*text);
    return root ? (*root)->stringForKey("UserId") : std::nullopt;
}

}  // namespace sync_api_profile_detail

void OVSyncAPIProfile::initWithJSON(const OVJSON& json) {
    sync_api_json::readFields(*this, json, OVSyncAPIProfileFields::texts());
    sync_api_json::readFields(*this, json, OVSyncAPIProfileFields::numbers());
    // Tests presence, not value: a version of 0 stays 0.
    if (!version_) {
        version_ = 1;
    }
    encryptedBackupUID_ = OVSyncAPIEncryptedUID::forKey(json, "EncryptedBackupUID");
    encryptedBackupDownloadURL_ =
        OVSyncAPIEncryptedDownloadURL::forKey(json, "EncryptedBackupDownloadURL");
    // Cleared first, so a missing or non-array value leaves none, while an empty array gives an
    // empty list.
    sharedUserIDs_.reset();
    const fnd::Value::Dictionary& object = *json.internalStorage();
    if (const auto found = object.find("SharedUsers");
        found != object.end() && found->second.isArray()) {
        std::vector<std::string> ids;
        for (const fnd::Value& item : *found->second.array()) {
            // Other elements are skipped: ["a", 5, "b"] gives a and b.
            if (item.isString()) {
                ids.push_back(*item.string());
            }
        }
        sharedUserIDs_ = std::move(ids);
    }
    ownerUserID_ = sync_api_profile_detail::ownerInSharedRoot(json);
}

std::shared_ptr<OVJSON> OVSyncAPIProfile::json() const {
    auto json = std::make_shared<OVJSON>();
    sync_api_json::writeFields(*this, *json, OVSyncAPIProfileFields::texts());
    sync_api_json::writeFields(*this, *json, OVSyncAPIProfileFields::numbers());
    // Comes after the table so that an unset version still goes out as 1.
    sync_api_json::setInteger(*json, version_.value_or(1), "Version");
    OVSyncAPIEncryptedUID::setForKey(*json, encryptedBackupUID_, "EncryptedBackupUID");
    return json;
}

}  // namespace orv
