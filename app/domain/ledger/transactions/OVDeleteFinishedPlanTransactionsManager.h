#pragma once

#include <functional>
#include <memory>

#include "app/core/storage/OVDatabaseProviderObserver.h"

namespace orv {

class AccountDataProvider;
class GlobalExecutionManaging;
class OVGlobalOperation;
class ProfileBackupServices;
class TransactionLogic;

// Decides when the clean-up of finished plans runs: after a profile was loaded or restored
// (the database-provider observer calls notify on the main thread), when the last clean-up of
// the open profile finished more than 30 days ago, or never. The operation itself backs the
// profile up and marks as deleted the plans with nothing left to occur; it is made through the
// registered factory and runs on the global operation queue. Only an operation that went
// through every transaction calls its completion, which stores the day of the run, so a
// cancelled or failed one is tried again at the next load.
class OVDeleteFinishedPlanTransactionsManager : public OVDatabaseProviderObserverProtocol {
public:
    // Seconds that must have passed, strictly, since the last completed clean-up.
    static constexpr double kCleanUpInterval = 2592000;

    // Makes the clean-up operation over the open profile's transactions; `completion` is to run
    // only when the operation has gone through all of them. The operation's layer registers it
    // at start-up; until then nothing is scheduled.
    using OperationFactory = std::function<std::shared_ptr<OVGlobalOperation>(
        const std::shared_ptr<TransactionLogic>& transactionLogic,
        const std::shared_ptr<AccountDataProvider>& accountDataProvider,
        const std::shared_ptr<ProfileBackupServices>& backuper, std::function<void()> completion)>;
    static void setOperationFactory(OperationFactory factory);
    static OperationFactory operationFactory();

    OVDeleteFinishedPlanTransactionsManager(
        std::shared_ptr<GlobalExecutionManaging> globalExecutionManager,
        std::shared_ptr<AccountDataProvider> accountDataProvider,
        std::shared_ptr<ProfileBackupServices> backuper);

    // Schedules the clean-up when it is due for the open profile; nothing without one.
    void notify() override;

    const std::shared_ptr<GlobalExecutionManaging>& globalExecutionManager() const {
        return globalExecutionManager_;
    }
    const std::shared_ptr<AccountDataProvider>& accountDataProvider() const {
        return accountDataProvider_;
    }
    const std::shared_ptr<ProfileBackupServices>& backuper() const { return backuper_; }

private:
    std::shared_ptr<GlobalExecutionManaging> globalExecutionManager_;
    std::shared_ptr<AccountDataProvider> accountDataProvider_;
    std::shared_ptr<ProfileBackupServices> backuper_;
};

}  // namespace orv
