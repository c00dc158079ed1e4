/*
 * Builds the body of a pull request and reads the answer to it. The request side sends the
 * modification dates this device knows, keyed by profile and user id, next to the full JSON of the
 * current profile and the device. The response side lets the base class parse first and takes the
 * lists, the chain states and the queue flag only from a successful answer. The request names the
 * response type through responseClass().
 */
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"

namespace orv {

namespace sync_api_pull_detail {

// An unset number becomes a default-built value, so the id and its date key still appear in the
// request.
fnd::Value numberOrNull(const std::optional<int64_t>& number) {
    return number ? fnd::Value::integer(*number) : fnd::Value();
}

std::string numberText(const std::optional<int64_t>& number) {
    return number ? std::to_string(*number) : std::string("(null)");
}

template <typename T>
std::vector<std::shared_ptr<T>> objectsForKey(const OVJSON& json, const std::string& key) {
    // A list that can't be read becomes an empty one, so callers can't tell it from a list that
    // was sent empty.
    return json.arrayOfObjectClass<T>(key).value_or(std::vector<std::shared_ptr<T>>{});
}

}  // namespace sync_api_pull_detail

namespace spd = sync_api_pull_detail;

fnd::Value::Dictionary OVSyncAPIPullRequest::parameters() const {
    fnd::Value::Dictionary parameters;
    // Without a current profile both keys are left out, even when profiles_ has entries.
    if (currentProfile_) {
        parameters.emplace("Profile", fnd::Value(currentProfile_->json()->jsonObject()));
        fnd::Value::Dictionary profiles;
        for (const auto& profile : profiles_) {
            if (profile && profile->profileID()) {
                // The id is the key, so a profile without one can't be sent. Assignment through []
                // lets the last of two profiles with the same id win, where emplace would keep the
                // first.
                profiles[*profile->profileID()] = fnd::Value(fnd::Value::Dictionary{
                    {"ServerModificationDate", spd::numberOrNull(profile->serverModificationDate())}});
            }
        }
        parameters.emplace("Profiles", fnd::Value(std::move(profiles)));
    }
    fnd::Value::Dictionary users;
    for (const auto& user : users_) {
        if (user && user->userId()) {
            users[*user->userId()] = fnd::Value(fnd::Value::Dictionary{
                {"LocalModificationDate", spd::numberOrNull(user->localModificationDate())}});
        }
    }
    parameters.emplace("Users", fnd::Value(std::move(users)));
    if (device_) {
        parameters.emplace("Device", fnd::Value(device_->json()->jsonObject()));
    } else {
        OV_LOG_WARN("OVSyncAPIPullRequest:Don't has device");
    }
    return parameters;
}

OVAPIResponseClass OVSyncAPIPullRequest::responseClass() const {
    return responseClassOf<OVSyncAPIPullResponse>();
}

std::string OVSyncAPIPullRequest::description() const {
    if (!currentProfile_) {
        return {};
    }
    return "profileID = " + currentProfile_->profileID().value_or("(null)") +
           ", lastReceivedObjectServerModificationDate = " +
           spd::numberText(currentProfile_->lastReceivedObjectServerModificationDate()) +
           ", localModificationDate = " +
           spd::numberText(currentProfile_->localModificationDate()) +
           ", localRestoreDate = " + spd::numberText(currentProfile_->localRestoreDate());
}

void OVSyncAPIPullResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Cleared before the base class parses and before the early return, so a failed answer can't
    // leave the data of an earlier one behind.
    users_.clear();
    profiles_.clear();
    profileSyncInfoByProfileId_.clear();
    items_.clear();
    itemsQueued_ = false;
    OVAPIResponse::initWithJSON(json);
    // These are asked after the base class has parsed the same JSON; a non-zero status counts as
    // no data.
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    const OVJSON& payload = *responseJSON();
    users_ = spd::objectsForKey<OVSyncAPIUser>(payload, "Users");
    profiles_ = spd::objectsForKey<OVSyncAPIProfile>(payload, "Profiles");
    items_ = spd::objectsForKey<OVSyncAPIObject>(payload, "Items");
    if (const auto states = payload.jsonForKey("SyncStates")) {
        for (const std::string& profileId : states->allKeys()) {
            // An entry that doesn't yield an object is skipped, so a profile id may be missing
            // from the map.
            if (auto info = states->objectOfClass<OVSyncAPIProfileSyncInfo>(profileId)) {
                // The info's own JSON holds no id, so it is set from the key here. This has to
                // precede the move below, which leaves info empty.
                info->setProfileId(profileId);
                profileSyncInfoByProfileId_.emplace(profileId, std::move(info));
            }
        }
    }
    // Without a number here the flag keeps the false set above.
    if (const auto queued = payload.numberForKey("ItemsQueued")) {
        itemsQueued_ = queued->boolValue();
    }
}

std::string OVSyncAPIPullResponse::description() const {
    std::string states;
    // The map is ordered by profile id, so the text lists the states in the same order whatever
    // their order in the JSON.
    for (const auto& [profileId, info] : profileSyncInfoByProfileId_) {
        states += (states.empty() ? "" : ", ") + profileId + " = " + info->description();
    }
    return "users = " + std::to_string(users_.size()) +
           ", profiles = " + std::to_string(profiles_.size()) +
           ", items = " + std::to_string(items_.size()) +
           ", itemsQueued = " + (itemsQueued_ ? "YES" : "NO") + ", syncStates = {" + states + "}";
}

}  // namespace orv
