/*
 * Packs a single file or a whole profile into a zip, downloading it first when it is not here. The
 * end of the download, good or bad, queues writeArchive on a global queue, and the same block then
 * calls the caller's completion. Item and completion are captured by value, so both live until
 * that block has run.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsArchiver.h"

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/privacy/dsr/OVZipArchiver.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace dsr_archiver_detail {

// Gives the zip's path, or none after storing the failure in *error, so error must not be null.
std::optional<std::filesystem::path> writeArchive(OVSDataSubjectRightsItemProtocol& item,
                                                  std::optional<fnd::Error>* error) {
    const auto group = dynamic_cast<OVSDataSubjectRightsItemGroup*>(&item);
    const std::string name = group ? group->safeName() : dataSubjectRightsSafeName(item.name(), "file");
    // A folder of its own, so archives of equal names never meet.
    auto& files = fnd::FileManager::defaultManager();
    const auto folder = BaseProvider::tmpPath() / fnd::makeUUIDString();
    if (fnd::Status made = files.createDirectory(folder, true); !made) {
        *error = made.error();
        return std::nullopt;
    }
    const auto url = folder / (name + ".zip");
    OVZipArchiver archiver(url);
    bool success = false;
    // The lambda writes to locals by reference and success is read right below, so the item must
    // call it before archiveWithZipArchiver returns.
    item.archiveWithZipArchiver(archiver, [&](bool ok, const std::optional<fnd::Error>& failure) {
        success = ok;
        *error = failure;
    });
    // Closed after a failure too, but its own error counts only when packing succeeded, so the
    // earlier error is not overwritten.
    const fnd::Status closed = archiver.close();
    if (success && !closed) {
        success = false;
        *error = closed.error();
    }
    // Removes the whole folder, since a zip cut short and its new folder are of no use to the
    // caller.
    if (!success) {
        (void)files.removeItem(folder);
        return std::nullopt;
    }
    return url;
}

}  // namespace dsr_archiver_detail

void OVSDataSubjectRightsArchiver::downloadItemIfNeeded(
    const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item,
    OVSDataSubjectRightsCompletion completion) {
    if (item->isDownloaded()) {
        completion(true, std::nullopt);
        return;
    }
    item->downloadWithNetworkService(networkService_, std::move(completion));
}

void OVSDataSubjectRightsArchiver::archiveItem(
    const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item, ArchiveCompletion completion) {
    downloadItemIfNeeded(item, [item, completion](bool, const std::optional<fnd::Error>&) {
        // A failed fetch shows as "File Not Found" when the item is archived.
        fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
            .async([item, completion] {
                std::optional<fnd::Error> error;
                const auto url = dsr_archiver_detail::writeArchive(*item, &error);
                completion(url, url ? std::nullopt : error);
            });
    });
}

}  // namespace orv
