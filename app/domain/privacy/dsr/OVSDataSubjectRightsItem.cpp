/*
 * Fetches one file of a data copy from the encrypted file store, moves it into its profile's
 * folder and hands it on to a zip archive. A download runs fetch on a background queue and reports
 * on the main queue; fetch records localURL_ as its last step, and both isDownloaded and archiving
 * go by that path. The mutex covers localURL_ alone, so groupDirectoryURL_ has to be set before a
 * download starts.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"

#include <atomic>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"
#include "app/domain/privacy/dsr/OVZipArchiver.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

namespace orv {

namespace dsr_item_detail {

// A function-local static is set up on first use, thread-safely, whatever the order of other
// globals.
std::atomic<double>& downloadSecondsSetting() {
    static std::atomic<double> seconds{OVSDataSubjectRightsItem::kDefaultDownloadSeconds};
    return seconds;
}

// The longest file name the file systems take.
constexpr size_t kLongestFileName = 255;

}  // namespace dsr_item_detail

fnd::Error dataSubjectRightsFileNotFoundError() {
    return GeneralErrors::ovErrorWithCode(
        INT64_MAX, {{fnd::kLocalizedDescriptionKey, fnd::Value("File Not Found")}});
}

double OVSDataSubjectRightsItem::downloadSeconds() {
    return dsr_item_detail::downloadSecondsSetting().load();
}

void OVSDataSubjectRightsItem::setDownloadSeconds(double seconds) {
    // NaN fails the comparison too and so brings back the default. A fetch reads the setting once
    // at its start, so a change leaves running fetches as they are.
    dsr_item_detail::downloadSecondsSetting().store(seconds > 0 ? seconds : kDefaultDownloadSeconds);
}

std::optional<std::string> OVSDataSubjectRightsItem::fileNameOfUID(const std::string& fileUID) {
    if (fileUID.find('\\') != std::string::npos || fileUID.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::string last;
    size_t start = 0;
    while (true) {
        const size_t slash = fileUID.find('/', start);
        // Without a further slash the count is npos minus start, which substr cuts at the end of
        // the string. For "u/x.csv" the components are "u" and then "x.csv"; "a/../../b" is
        // refused at its second one, and "u/" ends with an empty last name.
        const std::string component = fileUID.substr(start, slash - start);
        if (component == "." || component == "..") {
            return std::nullopt;
        }
        if (slash == std::string::npos) {
            last = component;
            break;
        }
        start = slash + 1;
    }
    if (last.empty() || last.size() > dsr_item_detail::kLongestFileName) {
        return std::nullopt;
    }
    return last;
}

OVSDataSubjectRightsItem::OVSDataSubjectRightsItem(
    std::string name, std::shared_ptr<OVDataSubjectRightsAPIFile> remoteFile)
    : name_(std::move(name)), remoteFile_(std::move(remoteFile)) {}

std::optional<std::filesystem::path> OVSDataSubjectRightsItem::localURL() const {
    std::lock_guard lock(mutex_);
    return localURL_;
}

void OVSDataSubjectRightsItem::setLocalURL(std::optional<std::filesystem::path> url) {
    std::lock_guard lock(mutex_);
    localURL_ = std::move(url);
}

bool OVSDataSubjectRightsItem::isDownloaded() const {
    // The path is copied out first, so the lock is not held during the file system check. A file
    // deleted since its download counts as missing again.
    const auto url = localURL();
    return url && fnd::FileManager::defaultManager().fileExists(*url);
}

bool OVSDataSubjectRightsItem::fetch(std::optional<fnd::Error>* error) {
    const OVSyncAPIEncryptedDownloadURL none;
    const auto& address = remoteFile_ && remoteFile_->downloadURL() ? *remoteFile_->downloadURL() : none;
    const double deadline = downloadSeconds();
    OVCFileRemoteStore::TransferLimits limits = OVCFileRemoteStore::transferLimits();
    // A stall limit above the deadline is lowered to it: with a deadline of 1 second neither limit
    // exceeds 1.
    limits.stallSeconds = std::min(limits.stallSeconds, deadline);
    limits.transferSeconds = deadline;
    std::optional<fnd::Error> failure;
    const auto fetched =
        OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(address, nullptr, &failure, limits);
    if (!fetched) {
        // The error is dereferenced below, so a store that returns neither a file nor an error
        // needs this one.
        if (!failure) {
            failure = dataSubjectRightsFileNotFoundError();
        }
        OV_LOG_ERROR("OVSDataSubjectRightsItem: Failed to download file '" + name_ +
                     "'. Error: " + GeneralErrors::descriptionOfError(*failure));
        *error = failure;
        return false;
    }
    auto& files = fnd::FileManager::defaultManager();
    const auto destination = groupDirectoryURL_ / name_;
    fnd::Status moved = files.createDirectory(groupDirectoryURL_, true);
    if (moved) {
        moved = files.moveItem(*fetched, destination);
    }
    // The fetched file would otherwise stay behind where the store put it; the removal's own
    // result is dropped because the move's error is the one to report.
    if (!moved) {
        (void)files.removeItem(*fetched);
        OV_LOG_ERROR("OVSDataSubjectRightsItem: Failed to move downloaded file '" + name_ +
                     "'. Error: " + GeneralErrors::descriptionOfError(moved.error()));
        *error = moved.error();
        return false;
    }
    // Set after the move, so a first download does not count as done while the file is still on
    // its way.
    setLocalURL(destination);
    return true;
}

void OVSDataSubjectRightsItem::downloadWithNetworkService(
    const std::shared_ptr<OVNetworkServiceProtocol>& /*networkService*/,
    OVSDataSubjectRightsCompletion completion) {
    if (isDownloaded()) {
        completion(true, std::nullopt);
        return;
    }
    // The fetch keeps the item alive: a screen closed meanwhile still gets its file in place.
    auto self = std::static_pointer_cast<OVSDataSubjectRightsItem>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
        .async([self, completion = std::move(completion)] {
            std::optional<fnd::Error> error;
            const bool success = self->fetch(&error);
            // The main queue has to be served for the completion to run; a caller that blocks the
            // main thread to wait for it would wait for ever.
            fnd::DispatchQueue::main().async(
                [completion, success, error] { completion(success, error); });
        });
}

void OVSDataSubjectRightsItem::archiveWithZipArchiver(OVZipArchiver& zipArchiver,
                                                      OVSDataSubjectRightsCompletion completion) {
    if (!isDownloaded()) {
        completion(false, dataSubjectRightsFileNotFoundError());
        return;
    }
    const fnd::Status added = zipArchiver.addFileAtURL(*localURL());
    if (!added) {
        completion(false, added.error());
        return;
    }
    completion(true, std::nullopt);
}

std::string OVSDataSubjectRightsItem::debugDescription() const {
    return "<OVSDataSubjectRightsItem: " + addressText(this) + ", Name: " + name_ +
           ", IsDownloaded: " + (localURL() ? "1" : "0") + ">";
}

}  // namespace orv
