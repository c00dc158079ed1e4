/*
 * Downloads and archives the files of one profile as a unit, and makes the file names used for it.
 * A download walks the items in order through downloadFrom, where one item's completion starts the
 * next, so one file is fetched at a time; archiving needs all of them present and runs through on
 * the calling thread. setGroupDirectoryURL must come before the download, since the items take
 * their target folder from it.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVZipArchiver.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// Sanitizing comes before the cut, and the test for an unusable name comes last, because either
// step may leave nothing. The fallback is returned as it is, neither sanitized nor cut.
std::string dataSubjectRightsSafeName(const std::string& name, const std::string& fallback,
                                      size_t limit) {
    std::string safe = OVStringUtils::sanitizeFileNameString(name);
    if (safe.size() > limit) {
        // With limit 4, "abc€" has 6 bytes: safe[4] is a continuation byte and safe[3] the lead
        // byte, so the cut lands at 3 and "abc" is left.
        size_t cut = limit;
        // Back to the first byte of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        safe.resize(cut);
    }
    if (safe.empty() || safe == "." || safe == "..") {
        return fallback;
    }
    return safe;
}

OVSDataSubjectRightsItemGroup::OVSDataSubjectRightsItemGroup(
    std::string identifier, std::string name,
    std::vector<std::shared_ptr<OVSDataSubjectRightsItem>> items,
    std::shared_ptr<UserAccount> localProfile)
    : identifier_(std::move(identifier)),
      name_(std::move(name)),
      items_(std::move(items)),
      localProfile_(std::move(localProfile)) {}

void OVSDataSubjectRightsItemGroup::setGroupDirectoryURL(std::filesystem::path url) {
    groupDirectoryURL_ = std::move(url);
    for (const auto& item : items_) {
        item->setGroupDirectoryURL(groupDirectoryURL_);
    }
}

bool OVSDataSubjectRightsItemGroup::isDownloaded() const {
    for (const auto& item : items_) {
        if (!item->isDownloaded()) {
            return false;
        }
    }
    return true;
}

void OVSDataSubjectRightsItemGroup::downloadWithNetworkService(
    const std::shared_ptr<OVNetworkServiceProtocol>& networkService,
    OVSDataSubjectRightsCompletion completion) {
    downloadFrom(0, networkService, std::move(completion));
}

void OVSDataSubjectRightsItemGroup::downloadFrom(
    size_t index, std::shared_ptr<OVNetworkServiceProtocol> networkService,
    OVSDataSubjectRightsCompletion completion) {
    // Files already here pass at once, without a turn of any queue.
    while (index < items_.size() && items_[index]->isDownloaded()) {
        ++index;
    }
    // Also reached at once by a group without items. After a fetch this runs on the main queue,
    // otherwise on the caller's thread.
    if (index == items_.size()) {
        completion(true, std::nullopt);
        return;
    }
    // The callback holds the group until the walk ends, and index is its whole progress. A
    // repeated call after a failure passes over the files already here and resumes at the missing
    // one.
    auto self = std::static_pointer_cast<OVSDataSubjectRightsItemGroup>(shared_from_this());
    items_[index]->downloadWithNetworkService(
        networkService, [self, index, networkService, completion](
                            bool success, const std::optional<fnd::Error>& error) {
            if (!success) {
                completion(false, error);
                return;
            }
            self->downloadFrom(index + 1, networkService, completion);
        });
}

void OVSDataSubjectRightsItemGroup::archiveWithZipArchiver(
    OVZipArchiver& zipArchiver, OVSDataSubjectRightsCompletion completion) {
    // Checked before the archiver is touched, so a file missing at this point adds no entries.
    if (!isDownloaded()) {
        completion(false, dataSubjectRightsFileNotFoundError());
        return;
    }
    // Saved here and restored after the loop, on failure too, so that the completion finds the
    // archiver in the directory it had before.
    zipArchiver.saveCurrentDirectoryInZip();
    zipArchiver.setCurrentDirectoryInZip(zipArchiver.filePathInZipWithName(safeName()));
    bool success = true;
    std::optional<fnd::Error> failure;
    for (const auto& item : items_) {
        // Each item completes on this thread before the next starts.
        item->archiveWithZipArchiver(zipArchiver,
                                     [&](bool ok, const std::optional<fnd::Error>& error) {
                                         // Writing to locals by reference relies on that; a
                                         // deferred completion would outlive them.
                                         success = ok;
                                         failure = error;
                                     });
        if (!success) {
            break;
        }
    }
    zipArchiver.restoreCurrentDirectoryInZip();
    completion(success, failure);
}

bool OVSDataSubjectRightsItemGroup::isPasswordProtected() const {
    return localProfile_ && localProfile_->hasPassword();
}

bool OVSDataSubjectRightsItemGroup::validatePassword(const std::string& password) {
    // The unprotected case is decided first, which keeps a null localProfile_ from being
    // dereferenced.
    return !isPasswordProtected() || localProfile_->isValidPassword(password);
}

std::string OVSDataSubjectRightsItemGroup::safeName() const {
    return dataSubjectRightsSafeName(name_, identifier_);
}

std::string OVSDataSubjectRightsItemGroup::debugDescription() const {
    std::string text = "<OVSDataSubjectRightsItemGroup: " + addressText(this) +
                       ", identifier: " + identifier_ + ", name: " + name_ +
                       ", hasPassword: " + (isPasswordProtected() ? "1" : "0") + ">";
    if (items_.empty()) {
        return text;
    }
    text += "(\n\t";
    for (size_t i = 0; i < items_.size(); ++i) {
        text += (i == 0 ? "" : ",\n\t") + items_[i]->debugDescription();
    }
    return text + "\n)";
}

}  // namespace orv
