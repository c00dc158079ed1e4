/*
 * Builds the body of a push request and reads which profiles the server reports as pushed. Changed
 * items travel together with the id and chain token of the current profile; without a profile or
 * without items, fixed placeholders take the place of all three. User, client and device are added
 * only when set, while Profiles, ProfileId, Items and UploadedFiles are present in every request.
 * The response keeps the reported profiles only from a successful answer.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"

namespace orv {

namespace sync_api_push_detail {

// Each object's JSON dictionary, moved out of the wrapper the object made for it when nothing
// else holds that wrapper or its storage (a page's items are not copied once more), copied
// otherwise.
template <typename T>
fnd::Value jsonArray(const std::vector<std::shared_ptr<T>>& objects) {
    fnd::Value::Array array;
    array.reserve(objects.size());
    for (const auto& object : objects) {
        // Null objects and objects without JSON are dropped, so the array can be shorter than the
        // list and positions need not match.
        if (!object) {
            continue;
        }
        std::shared_ptr<OVJSON> json = object->json();
        if (!json) {
            continue;
        }
        const auto& storage = json->internalStorage();
        // Both counts must be 1, since moving the dictionary out empties it for any other holder
        // of the wrapper or the storage. The wrapper is a local here and is discarded after the
        // move.
        if (json.use_count() == 1 && storage.use_count() == 1) {
            array.emplace_back(std::move(*storage));
        } else {
            array.emplace_back(json->jsonObject());
        }
    }
    return fnd::Value(std::move(array));
}

}  // namespace sync_api_push_detail

OVSyncAPIPushRequest::OVSyncAPIPushRequest(std::optional<std::string> clientId,
                                           std::optional<std::string> appVersion,
                                           std::shared_ptr<OVAPIDevice> device)
    : clientId_(std::move(clientId)),
      appVersion_(std::move(appVersion)),
      device_(std::move(device)) {}

fnd::Value::Dictionary OVSyncAPIPushRequest::parameters() const {
    fnd::Value::Dictionary parameters;
    if (user_) {
        parameters.emplace("User", fnd::Value(user_->json()->jsonObject()));
    }
    parameters.emplace("Profiles", sync_api_push_detail::jsonArray(profiles_));
    // Both are needed: with a profile and a token of 7 but no items, the else branch sends a token
    // of 0 and the empty id, not the profile's own.
    if (currentProfile_ && !items_.empty()) {
        parameters.emplace("ProfileId", currentProfile_->profileID()
                                            ? fnd::Value(*currentProfile_->profileID())
                                            : fnd::Value());
        // Items with no known token go out without this key, unlike the 0 sent when there are no
        // items.
        if (currentProfileChainToken_) {
            parameters.emplace("ProfileChainToken", fnd::Value::integer(*currentProfileChainToken_));
        }
        parameters.emplace("Items", sync_api_push_detail::jsonArray(items_));
    } else {
        parameters.emplace("ProfileId", fnd::Value(OVStringUtils::emptyValue()));
        parameters.emplace("ProfileChainToken", fnd::Value::integer(0));
        parameters.emplace("Items", fnd::Value(fnd::Value::Array{}));
    }
    // Set but empty gives an empty dictionary; unset gives an empty array, so the two differ in
    // the JSON.
    if (uploadedFiles_) {
        fnd::Value::Dictionary files;
        for (const auto& [profileId, uids] : *uploadedFiles_) {
            fnd::Value::Array list;
            for (const std::string& uid : uids) {
                list.emplace_back(uid);
            }
            files.emplace(profileId, fnd::Value(std::move(list)));
        }
        parameters.emplace("UploadedFiles", fnd::Value(std::move(files)));
    } else {
        parameters.emplace("UploadedFiles", fnd::Value(fnd::Value::Array{}));
    }
    // Sent only as a pair: an id without a version, or the reverse, leaves out the whole Client
    // entry.
    if (clientId_ && appVersion_) {
        parameters.emplace("Client", fnd::Value(fnd::Value::Dictionary{
                                         {"Identifier", fnd::Value(*clientId_)},
                                         {"Version", fnd::Value(*appVersion_)}}));
    }
    if (device_) {
        parameters.emplace("Device", fnd::Value(device_->json()->jsonObject()));
    }
    return parameters;
}

OVAPIResponseClass OVSyncAPIPushRequest::responseClass() const {
    return responseClassOf<OVSyncAPIPushResponse>();
}

void OVSyncAPIPushResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Reset before parsing, so after a failed answer or one without this key the result is none,
    // not the profiles of an earlier answer.
    pushedProfiles_.reset();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    if (const auto pushed = responseJSON()->jsonForKey("PushedProfiles")) {
        pushedProfiles_ = pushed->jsonObject();
    }
}

}  // namespace orv
