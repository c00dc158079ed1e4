/*
 * Holds the newest report of each profile in a map and tells listeners of changes. The setters
 * store first and call notify after the lock is released; the posting itself happens later on the
 * main queue, so a listener fetches whatever is newest by then. The tracker replaces a report and
 * does not edit it, so each transfer it is told of starts with a fresh progress.
 */
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"

#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

// notify needs shared ownership: outside a shared_ptr, weak_from_this() is empty and nothing would
// be posted.
std::shared_ptr<OVProfileSyncProgressTracker> OVProfileSyncProgressTracker::create() {
    return std::make_shared<OVProfileSyncProgressTracker>();
}

std::shared_ptr<OVProfileSyncProgress>
OVProfileSyncProgressTracker::fetchProfileSyncProgressForProfileId(
    const std::string& profileId) const {
    std::lock_guard lock(mutex_);
    // A lookup with find adds nothing, where operator[] would leave an empty entry for an unknown
    // profile.
    const auto found = storage_.find(profileId);
    return found == storage_.end() ? nullptr : found->second;
}

void OVProfileSyncProgressTracker::store(const std::string& profileId,
                                         std::shared_ptr<OVProfileSyncProgress> progress) {
    std::lock_guard lock(mutex_);
    storage_[profileId] = std::move(progress);
}

std::shared_ptr<OVProfileSyncProgress> OVProfileSyncProgressTracker::internalSetProgressKind(
    uint64_t kind, const std::string& profileId) {
    auto progress = OVProfileSyncProgress::normalProgressOfKind(kind);
    // The map and the caller share one report, so progress the caller makes shows in a later
    // fetch.
    store(profileId, progress);
    return progress;
}

std::shared_ptr<OVProfileSyncProgress> OVProfileSyncProgressTracker::setProgressKind(
    uint64_t kind, const std::string& profileId) {
    auto progress = internalSetProgressKind(kind, profileId);
    notify();
    return progress;
}

void OVProfileSyncProgressTracker::setProgressKind(uint64_t kind,
                                                   const std::vector<std::string>& profileIds) {
    // Three profiles give three separate reports and one announcement; an empty list still
    // announces once.
    for (const auto& profileId : profileIds) {
        internalSetProgressKind(kind, profileId);
    }
    notify();
}

void OVProfileSyncProgressTracker::setFailedWithError(const fnd::Error& error,
                                                      const std::string& profileId) {
    store(profileId, OVProfileSyncProgress::failedWithError(error));
    notify();
}

void OVProfileSyncProgressTracker::notify() {
    // The tracker lives as long as the engine, for the process; a weak reference still keeps a
    // late announcement from reviving it.
    std::weak_ptr<fnd::Object> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) {
            fnd::NotificationCenter::defaultCenter().post(kDidChangeNotification, self);
        }
    });
}

}  // namespace orv
