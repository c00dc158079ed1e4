/*
 * Turns the parsed reply into groups of items in a single pass of the constructor, which touches
 * neither the network nor the disk itself. Each profile passes a key check, each of its files a
 * name check, and what fails is recorded through one helper that both logs and returns the error.
 * The device's own profile is looked up by the same key and handed to the group.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"

#include <set>

#include "app/core/foundation/files/OVZipArchive.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/UserAccountStore.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace dsr_data_detail {

fnd::Error leftOut(const std::string& message) {
    OV_LOG_ERROR("OVSDataSubjectRightsData: " + message);
    return GeneralErrors::ov_invalidParameterErrorWithDescription(message);
}

// A text from the reply as a log line may show it: control characters as "?", at most 80 bytes.
std::string printable(const std::string& text) {
    // The cut counts bytes, not characters: a 302-byte text gives its first 80 bytes and "...",
    // one of exactly 80 is shown whole.
    std::string shown;
    for (const char c : text.substr(0, 80)) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would compare below
        // 0x20; the cast keeps it from turning into "?".
        const auto byte = static_cast<unsigned char>(c);
        shown.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    return text.size() > 80 ? shown + "..." : shown;
}

}  // namespace dsr_data_detail

OVSDataSubjectRightsData::OVSDataSubjectRightsData(const OVDataSubjectRightsAPIData& apiObject,
                                                   const std::filesystem::path& localURL,
                                                   const OVSLocalProfileLookup& localProfiles) {
    for (const auto& profile : apiObject.profilesData()) {
        const std::string& key = profile->primaryKey();
        // Must come before the key is used as a folder name below: joining a path with "../x" or
        // an absolute path would lead out of localURL.
        if (!fnd::isUUIDString(key)) {
            errors_.push_back(dsr_data_detail::leftOut("Left out the profile '" +
                                                       dsr_data_detail::printable(key) +
                                                       "': its key is not a UUID"));
            // Skips the profile with its files, so a bad key costs one error however many files it
            // lists.
            continue;
        }
        std::vector<std::shared_ptr<OVSDataSubjectRightsItem>> items;
        // Two files of one name ("a/x.csv", "b/x.csv") would share one place in the folder.
        std::set<std::string> used;
        for (const auto& file : profile->files()) {
            // A file without a UID goes through the same name check as the others, as an empty
            // text.
            const std::string uid = file->fileUID().value_or(std::string());
            const auto name = OVSDataSubjectRightsItem::fileNameOfUID(uid);
            if (!name) {
                errors_.push_back(dsr_data_detail::leftOut(
                    "Left out the file '" + dsr_data_detail::printable(uid) + "' of the profile '" +
                    key + "': its name would leave the profile's folder"));
                continue;
            }
            // The set starts empty for each profile, so equal names in two profiles both stay as
            // they are.
            items.push_back(std::make_shared<OVSDataSubjectRightsItem>(
                OVZipArchive::uniqueEntryName(*name, used), file));
        }
        // An empty lookup is allowed and counts as finding no profile; calling an empty
        // std::function would throw.
        auto group = std::make_shared<OVSDataSubjectRightsItemGroup>(
            key, profile->name().value_or(std::string()), std::move(items),
            localProfiles ? localProfiles(key) : nullptr);
        group->setGroupDirectoryURL(localURL / key);
        groups_.push_back(std::move(group));
    }
}

OVSLocalProfileLookup OVSDataSubjectRightsData::deviceProfiles() {
    // The provider is fetched at each call, not when the lookup is made, so a lookup kept for long
    // sees the store of that moment.
    return [](const std::string& key) -> std::shared_ptr<UserAccount> {
        const auto provider = AccountDataProvider::sharedProvider();
        UserAccountStore* store = provider ? provider->accountStore() : nullptr;
        if (store == nullptr) {
            return nullptr;
        }
        for (const auto& record : store->allAccountForList()) {
            // The comparison is exact: a key that differs only in letter case finds nothing.
            if (record && record->primaryKey() == key) {
                return std::dynamic_pointer_cast<UserAccount>(record);
            }
        }
        return nullptr;
    };
}

}  // namespace orv
