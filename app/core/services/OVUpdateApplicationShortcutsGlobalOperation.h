#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/core/services/ApplicationShortcutUpdating.h"
#include "app/core/storage/OVGlobalOperation.h"

namespace orv {

// Rebuilds the dynamic home-screen quick actions on the global operation queue, then hands
// whether they changed to the completion handler when one is set.
class OVUpdateApplicationShortcutsGlobalOperation : public OVGlobalOperation {
public:
    using CompletionHandler = std::function<void(bool updated)>;

    explicit OVUpdateApplicationShortcutsGlobalOperation(
        std::shared_ptr<ApplicationShortcutUpdating> applicationShortcutController = nullptr);

    const std::shared_ptr<ApplicationShortcutUpdating>& applicationShortcutController() const {
        return applicationShortcutController_;
    }
    // Set before the operation is queued.
    void setCompletionHandler(CompletionHandler handler) {
        completionHandler_ = std::move(handler);
    }

    int64_t queuePriority() const override { return fnd::kOperationQueuePriorityLow; }

protected:
    void main() override;

private:
    std::shared_ptr<ApplicationShortcutUpdating> applicationShortcutController_;
    CompletionHandler completionHandler_;
};

}  // namespace orv
