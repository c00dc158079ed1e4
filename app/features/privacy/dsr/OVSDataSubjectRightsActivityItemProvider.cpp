/*
 * Gives the share sheet a zip of a file or a profile, turning the archiver's callback into a
 * returned value. item() starts the archive and blocks its own thread until the callback has
 * filled a shared record. The activity callback uses item() directly off the main thread; on the
 * main thread it sends item() to a global queue and turns the main run loop until the result is
 * in. A build without a result comes back as an empty path and reaches the sheet as no item.
 */
#include "app/features/privacy/dsr/OVSDataSubjectRightsActivityItemProvider.h"

#include <condition_variable>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsArchiver.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVNetworkService.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv {

OVSDataSubjectRightsActivityItemProvider::OVSDataSubjectRightsActivityItemProvider(
    std::shared_ptr<OVSDataSubjectRightsItemProtocol> item)
    : OVSDataSubjectRightsActivityItemProvider(
          std::move(item), std::make_shared<OVSDataSubjectRightsArchiver>(
                               std::make_shared<OVNetworkService>(OVCFileRemoteStore::sharedURLSession()))) {}

OVSDataSubjectRightsActivityItemProvider::OVSDataSubjectRightsActivityItemProvider(
    std::shared_ptr<OVSDataSubjectRightsItemProtocol> item, std::shared_ptr<OVSDataSubjectRightsArchiver> archiver)
    : dsrItem_(std::move(item)), archiver_(std::move(archiver)) {}

std::optional<std::filesystem::path> OVSDataSubjectRightsActivityItemProvider::item() {
    if (fnd::isMainThread()) {
        OV_LOG_ERROR("OVSDataSubjectRightsActivityItemProvider: the archive is never built on the main thread");
        return std::nullopt;
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::filesystem::path> url;
    };
    // Held by this frame and by the callback, so the record stays valid whichever of them lets go
    // last.
    auto wait = std::make_shared<Wait>();
    archiver_->archiveItem(dsrItem_, [wait](const auto& url, const auto&) {
        std::lock_guard lock(wait->mutex);
        // An archive that could not be built leaves url empty; finished is what tells that from a
        // build still running.
        wait->url = url;
        wait->finished = true;
        wait->done.notify_all();
    });
    std::unique_lock lock(wait->mutex);
    // The predicate covers a callback that ran before this wait began, as well as spurious
    // wake-ups.
    wait->done.wait(lock, [&] { return wait->finished; });
    return wait->url;
}

ui::ActivityItem OVSDataSubjectRightsActivityItemProvider::activityViewControllerPlaceholderItem(
    ui::ActivityViewController&) {
    // Just a name is needed here and nothing is built: a profile whose safe name is Home gives
    // Home.zip in the temporary folder.
    const auto group = std::dynamic_pointer_cast<OVSDataSubjectRightsItemGroup>(dsrItem_);
    const std::string name = group ? group->safeName() : dataSubjectRightsSafeName(dsrItem_->name(), "file");
    return ui::ActivityItem::fileURL(BaseProvider::tmpPath() / (name + ".zip"));
}

ui::ActivityItem OVSDataSubjectRightsActivityItemProvider::activityViewControllerItemForActivityType(
    ui::ActivityViewController&, const std::string&) {
    if (!fnd::isMainThread()) {
        const auto url = item();
        return url ? ui::ActivityItem::fileURL(*url) : ui::ActivityItem::none();
    }
    struct Built {
        std::mutex mutex;
        bool finished = false;
        std::optional<std::filesystem::path> url;
    };
    auto built = std::make_shared<Built>();
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated).async([this, built] {
        const auto url = item();
        std::lock_guard lock(built->mutex);
        built->url = url;
        built->finished = true;
    });
    // The fetches end at their deadlines, so this wait ends too; the day is only a bound.
    fnd::RunLoop::main().runUntil(
        [&] {
            std::lock_guard lock(built->mutex);
            return built->finished;
        },
        kLongestArchiveWaitSeconds);
    // The lock is needed here too, since the worker may still be writing if the wait ended at its
    // bound.
    std::lock_guard lock(built->mutex);
    return built->url ? ui::ActivityItem::fileURL(*built->url) : ui::ActivityItem::none();
}

}  // namespace orv
