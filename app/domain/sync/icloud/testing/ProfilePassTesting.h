#pragma once

// Test support: what a profile pass starts, seen (and, when asked, taken over) by a test.

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/sync/icloud/CloudKitSyncManager.h"

namespace orv {

// Sets the manager's observer of the per-profile operations its passes start.
struct ProfilePassTestAccess {
    using Observer = CloudKitSyncManager::ProfilePassObserver;
    static void setObserver(CloudKitSyncManager& manager, Observer observer) {
        std::lock_guard lock(manager.profilePassObserverMutex_);
        manager.profilePassObserver_ = std::move(observer);
    }
};

namespace testing {

// One operation a pass was about to start.
struct StartedProfileOperation {
    CloudKitSyncManager::ProfileOperation operation;
    std::string primaryKey;
    friend bool operator==(const StartedProfileOperation&,
                           const StartedProfileOperation&) = default;
    friend void PrintTo(const StartedProfileOperation& started, std::ostream* out) {
        *out << "{" << static_cast<int>(started.operation) << ", " << started.primaryKey << "}";
    }
};

// Records every per-profile operation of the manager's passes in the order they were started.
// `takeOver` decides which of them the test takes over (true: the pass does not start it); by
// default every one but the removal of a deleted-profile marker, which is the pass's own.
class StartedProfileOperations {
public:
    using Operation = CloudKitSyncManager::ProfileOperation;
    using Reaction = std::function<void(const StartedProfileOperation&,
                                        const CloudKitSyncManager::CompletionOperation&,
                                        const CloudKitSyncManager::OperationContext&)>;

    using TakeOver = std::function<bool(const StartedProfileOperation&)>;

    void attach(CloudKitSyncManager& manager, Reaction reaction = {}, TakeOver takeOver = {}) {
        ProfilePassTestAccess::setObserver(
            manager,
            [this, reaction, takeOver](Operation operation, const std::string& primaryKey,
                                       const CloudKitSyncManager::CompletionOperation& completion,
                                       const CloudKitSyncManager::OperationContext& context) {
                const StartedProfileOperation started{operation, primaryKey};
                {
                    std::lock_guard lock(mutex_);
                    started_.push_back(started);
                }
                if (reaction) {
                    reaction(started, completion, context);
                }
                return takeOver ? takeOver(started) : operation != Operation::RemoveDeletedProfile;
            });
    }
    static void detach(CloudKitSyncManager& manager) {
        ProfilePassTestAccess::setObserver(manager, {});
    }
    void clear() {
        std::lock_guard lock(mutex_);
        started_.clear();
    }
    std::vector<StartedProfileOperation> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<StartedProfileOperation> started_;
};

}  // namespace testing
}  // namespace orv
