/*
 * Checks on each notify whether the open profile is due for a clean-up of finished plans and, if
 * so, puts one operation on the global queue. The operation comes from a factory kept in a
 * process-wide slot behind a mutex, so this code needs no knowledge of its concrete class.
 * Scheduling does not touch the stored date; that changes only when the operation runs the
 * completion it was given.
 */
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsManager.h"

#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "app/core/storage/OVGlobalOperation.h"

namespace orv {

namespace finished_plan_cleanup {

// Built on first use, so a registration made during static initialisation elsewhere still finds a
// ready mutex.
std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

OVDeleteFinishedPlanTransactionsManager::OperationFactory& factorySlot() {
    static OVDeleteFinishedPlanTransactionsManager::OperationFactory factory;
    return factory;
}

}  // namespace finished_plan_cleanup

void OVDeleteFinishedPlanTransactionsManager::setOperationFactory(OperationFactory factory) {
    std::lock_guard lock(finished_plan_cleanup::factoryMutex());
    finished_plan_cleanup::factorySlot() = std::move(factory);
}

OVDeleteFinishedPlanTransactionsManager::OperationFactory
OVDeleteFinishedPlanTransactionsManager::operationFactory() {
    std::lock_guard lock(finished_plan_cleanup::factoryMutex());
    // Returns a copy made under the lock. The caller then runs the factory with the mutex
    // released, so a factory that registers another one cannot deadlock.
    return finished_plan_cleanup::factorySlot();
}

OVDeleteFinishedPlanTransactionsManager::OVDeleteFinishedPlanTransactionsManager(
    std::shared_ptr<GlobalExecutionManaging> globalExecutionManager,
    std::shared_ptr<AccountDataProvider> accountDataProvider,
    std::shared_ptr<ProfileBackupServices> backuper)
    : globalExecutionManager_(std::move(globalExecutionManager)),
      accountDataProvider_(std::move(accountDataProvider)),
      backuper_(std::move(backuper)) {}

void OVDeleteFinishedPlanTransactionsManager::notify() {
    if (!accountDataProvider_ || !accountDataProvider_->lastAccount()) {
        return;
    }
    auto provider =
        std::dynamic_pointer_cast<DatabaseProvider>(accountDataProvider_->dataProvider());
    auto settings = provider
                        ? std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler())
                        : nullptr;
    if (!settings) {
        return;
    }
    const std::optional<fnd::Date> last = settings->lastOptimizePlanTransactionsDate();
    // Without a stored date the clean-up is due at once. A gap of exactly 2592000 seconds still
    // waits, 2592001 does not, and a stored date in the future gives a negative gap and waits too.
    if (last && fnd::Date::now().timeIntervalSinceDate(*last) <= kCleanUpInterval) {
        return;
    }
    const OperationFactory factory = operationFactory();
    auto transactions = provider->getLogic<TransactionLogic>();
    if (!factory || !transactions || !globalExecutionManager_) {
        return;
    }
    // The day is stored in the settings of the profile the run was made for.
    auto operation = factory(transactions, accountDataProvider_, backuper_, [settings] {
        // The time is read when the completion runs, so the interval counts from the end of the
        // clean-up and not from its scheduling.
        settings->setLastOptimizePlanTransactionsDate(fnd::Date::now());
    });
    if (!operation) {
        return;
    }
    OV_LOG_INFO("OVDeleteFinishedPlanTransactionsManager: Schedule the clean-up of finished plans");
    globalExecutionManager_->addOperation(operation);
}

}  // namespace orv
