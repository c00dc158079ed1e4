#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/backup/OVBackupProfileInfo.h"

namespace orv {

class UserAccount;

// The order given to the profile backup writer: which profile, where the work folder and the
// finished file go, whether the database copy is migrated, whether an info entry is written and
// how entry paths begin.
class OVBackupSettings {
public:
    explicit OVBackupSettings(std::shared_ptr<UserAccount> profile);

    bool needsUpdateDatabase() const { return needsUpdateDatabase_; }
    void setNeedsUpdateDatabase(bool needs) { needsUpdateDatabase_ = needs; }

    bool includesProfileDirectoryNameInEntryPath() const {
        return includesProfileDirectoryNameInEntryPath_;
    }
    void setIncludesProfileDirectoryNameInEntryPath(bool includes);

    const std::shared_ptr<UserAccount>& profile() const { return profile_; }

    const std::optional<std::filesystem::path>& temporaryDirectoryURL() const {
        return temporaryDirectoryURL_;
    }
    void setTemporaryDirectoryURL(std::optional<std::filesystem::path> url) {
        temporaryDirectoryURL_ = std::move(url);
    }

    const std::optional<std::filesystem::path>& destinationURL() const { return destinationURL_; }
    void setDestinationURL(std::optional<std::filesystem::path> url) {
        destinationURL_ = std::move(url);
    }

    const OVBackupProfileInfoPtr& profileInfo() const { return profileInfo_; }
    void setProfileInfo(OVBackupProfileInfoPtr info) { profileInfo_ = std::move(info); }

    // "/." followed by the profile's key, or "/" without the profile folder.
    const std::string& rootEntryPath() const { return rootEntryPath_; }
    // The root joined with `relativePath`, one "/" between them.
    std::string appropriateEntryPath(const std::string& relativePath) const;

private:
    void updateRootEntryPath();

    bool needsUpdateDatabase_ = false;
    bool includesProfileDirectoryNameInEntryPath_ = true;
    std::shared_ptr<UserAccount> profile_;
    std::optional<std::filesystem::path> temporaryDirectoryURL_;
    std::optional<std::filesystem::path> destinationURL_;
    OVBackupProfileInfoPtr profileInfo_;
    std::string rootEntryPath_;
};

}  // namespace orv
