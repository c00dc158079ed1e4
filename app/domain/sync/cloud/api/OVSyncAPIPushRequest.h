#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVAPIDevice;
class OVSyncAPIObject;
class OVSyncAPIProfile;
class OVSyncAPIUser;

// POST "/sync/push": this device's changes. "User" when set; "Profiles" always (an array);
// with a current profile and items "ProfileId", "ProfileChainToken" and "Items", else "EMPTY",
// 0 and []; "UploadedFiles" ([] when none is set); "Client" with both the identifier and the
// version; "Device".
class OVSyncAPIPushRequest : public OVAPIRequest {
public:
    using UploadedFiles = std::map<std::string, std::vector<std::string>>;

    OVSyncAPIPushRequest(std::optional<std::string> clientId, std::optional<std::string> appVersion,
                         std::shared_ptr<OVAPIDevice> device);

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/push"; }
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::optional<std::string>& clientId() const { return clientId_; }
    void setClientId(std::optional<std::string> value) { clientId_ = std::move(value); }
    const std::optional<std::string>& appVersion() const { return appVersion_; }
    void setAppVersion(std::optional<std::string> value) { appVersion_ = std::move(value); }
    const std::shared_ptr<OVAPIDevice>& device() const { return device_; }
    const std::shared_ptr<OVSyncAPIUser>& user() const { return user_; }
    void setUser(std::shared_ptr<OVSyncAPIUser> user) { user_ = std::move(user); }
    const std::vector<std::shared_ptr<OVSyncAPIProfile>>& profiles() const { return profiles_; }
    void setProfiles(std::vector<std::shared_ptr<OVSyncAPIProfile>> profiles) {
        profiles_ = std::move(profiles);
    }
    const std::shared_ptr<OVSyncAPIProfile>& currentProfile() const { return currentProfile_; }
    void setCurrentProfile(std::shared_ptr<OVSyncAPIProfile> profile) {
        currentProfile_ = std::move(profile);
    }
    const std::optional<int64_t>& currentProfileChainToken() const {
        return currentProfileChainToken_;
    }
    void setCurrentProfileChainToken(std::optional<int64_t> token) {
        currentProfileChainToken_ = token;
    }
    const std::vector<std::shared_ptr<OVSyncAPIObject>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<OVSyncAPIObject>> items) { items_ = std::move(items); }
    // Profile id → the uids of the files uploaded for it in this iteration; empty after the
    // initialiser, none when set so.
    const std::optional<UploadedFiles>& uploadedFiles() const { return uploadedFiles_; }
    void setUploadedFiles(std::optional<UploadedFiles> files) { uploadedFiles_ = std::move(files); }

private:
    std::optional<std::string> clientId_;
    std::optional<std::string> appVersion_;
    std::shared_ptr<OVAPIDevice> device_;
    std::shared_ptr<OVSyncAPIUser> user_;
    std::vector<std::shared_ptr<OVSyncAPIProfile>> profiles_;
    std::shared_ptr<OVSyncAPIProfile> currentProfile_;
    std::optional<int64_t> currentProfileChainToken_;
    std::vector<std::shared_ptr<OVSyncAPIObject>> items_;
    std::optional<UploadedFiles> uploadedFiles_ = UploadedFiles{};
};

// The profiles the server took, as the member names of "PushedProfiles" (none when that is not
// an object).
class OVSyncAPIPushResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::optional<fnd::Value::Dictionary>& pushedProfiles() const { return pushedProfiles_; }

private:
    std::optional<fnd::Value::Dictionary> pushedProfiles_;
};

}  // namespace orv
