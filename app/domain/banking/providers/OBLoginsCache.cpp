/*
 * Answers bank connection ids from an in-memory map and falls back to the login store on a miss. A
 * lookup tries the map directly first; when a change is pending or the map has no entry, it runs a
 * block on the serial queue that looks again and then reads the store. Changes and fills both go
 * through updateConnectionId, which counts each one before queueing it and uncounts it once the
 * map holds the result.
 */
#include "app/domain/banking/providers/OBLoginsCache.h"

#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {

OBLoginsCache::OBLoginsCache(std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                             std::shared_ptr<CloudAccountSession> ovcAuth,
                             std::string profilePrimaryKey)
    : loginsDataManager_(std::move(loginsDataManager)),
      ovcAuth_(std::move(ovcAuth)),
      profilePrimaryKey_(std::move(profilePrimaryKey)),
      synchronizeDispatchQueue_(fnd::DispatchQueue::makeSerial(kQueueLabel)) {}

std::optional<std::string> OBLoginsCache::connectionId(const std::optional<std::string>& bankCode) {
    if (!bankCode) {
        return std::nullopt;
    }
    // The acquire load pairs with the decrement that follows each map write, so a zero read here
    // means the changes counted earlier are already in the map.
    if (entries_->queuedChanges.load(std::memory_order_acquire) == 0) {
        const std::lock_guard<std::mutex> lock(entries_->mutex);
        if (const auto found = entries_->ids.find(*bankCode); found != entries_->ids.end()) {
            return found->second;
        }
    }
    // The question and its answer in one place, so the block holds two pointers and needs no
    // allocation of its own.
    struct Lookup {
        const std::string& bankCode;
        std::optional<std::string> answer;
    } lookup{*bankCode, std::nullopt};
    synchronizeDispatchQueue_->sync([this, &lookup] {
        {
            // Looked up again because the first try may have been skipped, or a fill queued by an
            // earlier lookup may have landed since. The lock is dropped before the store is read,
            // so a slow read does not hold up hits.
            const std::lock_guard<std::mutex> lock(entries_->mutex);
            if (const auto found = entries_->ids.find(lookup.bankCode); found != entries_->ids.end()) {
                lookup.answer = found->second;
                return;
            }
        }
        const auto session = ovcAuth_ ? ovcAuth_ : CloudAccountSession::shared();
        const std::string userId = session ? session->userId().value_or("") : std::string();
        lookup.answer = loginsDataManager_->connectionId(lookup.bankCode, profilePrimaryKey_, userId);
        if (lookup.answer) {
            // Queued behind this block: a synchronous change from inside the queue could never run.
            updateConnectionId(lookup.bankCode, lookup.answer);
        }
    });
    // A member of a local is not moved implicitly on return; without the move the text would be
    // copied.
    return std::move(lookup.answer);
}

void OBLoginsCache::updateConnectionId(const std::optional<std::string>& bankCode,
                                       const std::optional<std::string>& connectionId) {
    if (!bankCode) {
        return;
    }
    // Counted before it is queued: a lookup after this call then waits for it.
    entries_->queuedChanges.fetch_add(1, std::memory_order_acq_rel);
    // The block owns a share of the entries instead of capturing this, since nobody waits for it
    // and it may run after the cache is gone.
    synchronizeDispatchQueue_->async([entries = entries_, code = *bankCode, connectionId] {
        {
            const std::lock_guard<std::mutex> lock(entries->mutex);
            if (connectionId) {
                entries->ids[code] = *connectionId;
            } else {
                entries->ids.erase(code);
            }
        }
        entries->queuedChanges.fetch_sub(1, std::memory_order_acq_rel);
    });
}

}  // namespace orv
