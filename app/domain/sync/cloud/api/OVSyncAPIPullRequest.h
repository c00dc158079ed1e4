#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVAPIDevice;
class OVSyncAPIObject;
class OVSyncAPIProfile;
class OVSyncAPIProfileSyncInfo;
class OVSyncAPIUser;

// POST "/sync/pull": what changed on the server since this device last looked. With a current
// profile: "Profile" (its JSON) and "Profiles" ({id: {"ServerModificationDate"}} of `profiles`);
// always "Users" ({id: {"LocalModificationDate"}}, {} without users); "Device" when set (its
// absence is logged as a warning).
class OVSyncAPIPullRequest : public OVAPIRequest {
public:
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/pull"; }
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;
    // "profileID = ..., lastReceivedObjectServerModificationDate = ..., localModificationDate =
    // ..., localRestoreDate = ..." of the current profile; "" without one.
    std::string description() const override;

    const std::shared_ptr<OVSyncAPIProfile>& currentProfile() const { return currentProfile_; }
    void setCurrentProfile(std::shared_ptr<OVSyncAPIProfile> profile) {
        currentProfile_ = std::move(profile);
    }
    const std::vector<std::shared_ptr<OVSyncAPIProfile>>& profiles() const { return profiles_; }
    void setProfiles(std::vector<std::shared_ptr<OVSyncAPIProfile>> profiles) {
        profiles_ = std::move(profiles);
    }
    const std::vector<std::shared_ptr<OVSyncAPIUser>>& users() const { return users_; }
    void setUsers(std::vector<std::shared_ptr<OVSyncAPIUser>> users) { users_ = std::move(users); }
    const std::shared_ptr<OVAPIDevice>& device() const { return device_; }
    void setDevice(std::shared_ptr<OVAPIDevice> device) { device_ = std::move(device); }

private:
    std::shared_ptr<OVSyncAPIProfile> currentProfile_;
    std::vector<std::shared_ptr<OVSyncAPIProfile>> profiles_;
    std::vector<std::shared_ptr<OVSyncAPIUser>> users_;
    std::shared_ptr<OVAPIDevice> device_;
};

// Users, profiles, the chain state of each profile ("SyncStates", by profile id) and the
// changed objects of the current profile, with "ItemsQueued" when the server holds more.
class OVSyncAPIPullResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;
    // "users = N, profiles = N, items = N, itemsQueued = YES|NO, syncStates = {...}".
    std::string description() const override;

    const std::vector<std::shared_ptr<OVSyncAPIUser>>& users() const { return users_; }
    const std::vector<std::shared_ptr<OVSyncAPIProfile>>& profiles() const { return profiles_; }
    const std::map<std::string, std::shared_ptr<OVSyncAPIProfileSyncInfo>>&
    profileSyncInfoByProfileId() const {
        return profileSyncInfoByProfileId_;
    }
    const std::vector<std::shared_ptr<OVSyncAPIObject>>& items() const { return items_; }
    bool itemsQueued() const { return itemsQueued_; }

private:
    std::vector<std::shared_ptr<OVSyncAPIUser>> users_;
    std::vector<std::shared_ptr<OVSyncAPIProfile>> profiles_;
    std::map<std::string, std::shared_ptr<OVSyncAPIProfileSyncInfo>> profileSyncInfoByProfileId_;
    std::vector<std::shared_ptr<OVSyncAPIObject>> items_;
    bool itemsQueued_ = false;
};

}  // namespace orv
