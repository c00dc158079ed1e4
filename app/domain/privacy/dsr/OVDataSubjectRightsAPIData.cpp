/*
 * Reads a copy reply level by level: the top object separates the common files from the profiles,
 * each profile reads its own file list, and each file its id and address. A list that cannot be
 * read becomes an empty vector.
 */
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"

namespace orv {

void OVDataSubjectRightsAPIFile::initWithJSON(const OVJSON& json) {
    fileUID_ = json.stringForKey("FileUID");
    downloadURL_ = OVSyncAPIEncryptedDownloadURL::withJSON(json);
}

void OVDataSubjectRightsAPIProfileData::initWithJSON(const OVJSON& json) {
    name_ = json.stringForKey("Name");
    files_ = json.arrayOfObjectClass<OVDataSubjectRightsAPIFile>("EncryptedFiles")
                 .value_or(std::vector<std::shared_ptr<OVDataSubjectRightsAPIFile>>{});
}

void OVDataSubjectRightsAPIData::initWithJSON(const OVJSON& json) {
    // The loop below appends, so without clearing, a second read would keep the profiles of the
    // first.
    commonFiles_.clear();
    profilesData_.clear();
    if (const auto common = json.jsonForKey("Common")) {
        commonFiles_ = common->arrayOfObjectClass<OVDataSubjectRightsAPIFile>("EncryptedFiles")
                           .value_or(std::vector<std::shared_ptr<OVDataSubjectRightsAPIFile>>{});
    }
    for (const auto& [key, value] : *json.internalStorage()) {
        // "Common" is a dictionary too and would otherwise pass as a profile.
        if (key == "Common" || !value.isDictionary()) {
            continue;
        }
        auto profile = OVJSON::objectOfClassWithData<OVDataSubjectRightsAPIProfileData>(value);
        if (!profile) {
            continue;
        }
        // The key is the member's name in the parent, which the profile's own initWithJSON does
        // not see.
        profile->setPrimaryKey(key);
        profilesData_.push_back(std::move(profile));
    }
}

}  // namespace orv
