#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

class OVSyncAPIEncryptedDownloadURL;

// One encrypted file of a copy reply: "FileUID" (a path whose last component names the file)
// and, in the same object, the download address with its customer key ("URL", "KeyData",
// "KeyMD5").
class OVDataSubjectRightsAPIFile : public OVAPIObject {
public:
    void initWithJSON(const OVJSON& json) override;

    const std::optional<std::string>& fileUID() const { return fileUID_; }
    // None when the object carries none of the three address fields.
    const std::shared_ptr<OVSyncAPIEncryptedDownloadURL>& downloadURL() const { return downloadURL_; }

private:
    std::optional<std::string> fileUID_;
    std::shared_ptr<OVSyncAPIEncryptedDownloadURL> downloadURL_;
};

// One profile of a copy reply: {"Name", "EncryptedFiles": [...]} under the profile's key. A
// "PasswordHash" the reply may carry is not read: whether a profile is protected is this
// device's to say (OVSDataSubjectRightsItemGroup).
class OVDataSubjectRightsAPIProfileData : public OVAPIObject {
public:
    void initWithJSON(const OVJSON& json) override;

    const std::string& primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::string key) { primaryKey_ = std::move(key); }
    const std::optional<std::string>& name() const { return name_; }
    // Elements of "EncryptedFiles" that are not objects are skipped.
    const std::vector<std::shared_ptr<OVDataSubjectRightsAPIFile>>& files() const { return files_; }

private:
    std::string primaryKey_;
    std::optional<std::string> name_;
    std::vector<std::shared_ptr<OVDataSubjectRightsAPIFile>> files_;
};

// The "Data" object of a copy reply: "Common" {"EncryptedFiles"} (the user's own files) and one
// member per profile, named by the profile's key. Members whose value is not an object are
// skipped; the profiles follow the dictionary's order of keys.
class OVDataSubjectRightsAPIData : public OVAPIObject {
public:
    void initWithJSON(const OVJSON& json) override;

    const std::vector<std::shared_ptr<OVDataSubjectRightsAPIFile>>& commonFiles() const {
        return commonFiles_;
    }
    const std::vector<std::shared_ptr<OVDataSubjectRightsAPIProfileData>>& profilesData() const {
        return profilesData_;
    }

private:
    std::vector<std::shared_ptr<OVDataSubjectRightsAPIFile>> commonFiles_;
    std::vector<std::shared_ptr<OVDataSubjectRightsAPIProfileData>> profilesData_;
};

}  // namespace orv
