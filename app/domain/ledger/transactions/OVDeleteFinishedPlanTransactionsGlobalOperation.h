#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "app/core/storage/OVGlobalOperation.h"

namespace orv {

class AccountDataProvider;
class ProfileBackupServices;
class TransactionLogic;

// Marks deleted the finished plans of the open profile: planned and automatic transactions
// with no occurrence left open up to now and none to come (once-only, or ended). A silent
// backup of the profile comes first; without it nothing changes. It runs on the global
// operation queue (at low priority) and stops at once when cancelled, between plans; plans
// marked by then stay marked. The completion handler is called only after a run that went
// through every plan.
class OVDeleteFinishedPlanTransactionsGlobalOperation : public OVGlobalOperation {
public:
    OVDeleteFinishedPlanTransactionsGlobalOperation(
        std::shared_ptr<TransactionLogic> transactionLogic,
        std::shared_ptr<AccountDataProvider> accountDataProvider,
        std::shared_ptr<ProfileBackupServices> backuper);

    // Makes the finished-plan manager create this operation, with the completion it gives
    // (called at start-up).
    static void registerWithFinishedPlanManager();

    void main() override;
    int64_t queuePriority() const override { return fnd::kOperationQueuePriorityLow; }

    const std::shared_ptr<TransactionLogic>& transactionLogic() const { return transactionLogic_; }
    const std::shared_ptr<AccountDataProvider>& accountDataProvider() const {
        return accountDataProvider_;
    }
    const std::shared_ptr<ProfileBackupServices>& backuper() const { return backuper_; }
    std::function<void()> completionHandler() const;
    void setCompletionHandler(std::function<void()> handler);

private:
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<AccountDataProvider> accountDataProvider_;
    std::shared_ptr<ProfileBackupServices> backuper_;
    mutable std::mutex completionMutex_;
    std::function<void()> completionHandler_;
};

}  // namespace orv
