#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace transaction_conducting {

// A transaction that stands for one date of a plan.
bool isPlanOccurrence(const Transaction& transaction) {
    return transaction.hasPlanTransaction() && transaction.planDate().has_value();
}

int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// One overdue transaction less; the count never goes below zero (the recount sets it right).
void lowerOverdueCount(std::atomic<int>& count) {
    int current = count.load();
    while (current > 0 && !count.compare_exchange_weak(current, current - 1)) {
    }
}

}  // namespace transaction_conducting

namespace tcond = transaction_conducting;

// MARK: Conducting

TransactionLogic::TransactionPtr TransactionLogic::prepareConductTransaction(
    const TransactionPtr& transaction) {
    if (!transaction) {
        return transaction;
    }
    if (tcond::isPlanOccurrence(*transaction)) {
        // An automatic occurrence was never counted as overdue.
        if (transaction->transactionClassType() == Transaction::kClassPlanned &&
            transaction->date() && *transaction->date() < fnd::Date::now()) {
            tcond::lowerOverdueCount(overdueTransactionsCount);
        }
        makeOnceOnly(*transaction);
        transaction->setTransactionClassType(Transaction::kClassRegistered);
    }
    // Answered only for a shared profile with a signed-in user.
    if (const AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
        hooks.currentProfileUserKey) {
        if (std::optional<std::string> user = hooks.currentProfileUserKey()) {
            transaction->setUserId(*user);
        }
    }
    return transaction;
}

TransactionLogic::TransactionPtr TransactionLogic::conductTransactionAfterPrepare(
    const TransactionPtr& transaction) {
    if (!transaction || !tcond::isPlanOccurrence(*transaction)) {
        return transaction;
    }
    if (planTransactionsByPlanPrimaryKey(*transaction->planPrimaryKey(), *transaction->planDate(),
                                         Transaction::kClassRegistered)) {
        return transaction;
    }
    if (addWithRegisteredObject(transaction, true).ok()) {
        reloadNotificationsIfNeed();
    }
    return transaction;
}

TransactionLogic::TransactionPtr TransactionLogic::conductTransaction(
    const TransactionPtr& transaction) {
    return conductTransactionAfterPrepare(prepareConductTransaction(transaction));
}

// MARK: Rolling back

TransactionLogic::TransactionPtr TransactionLogic::prepareRollbackTransaction(
    const TransactionPtr& transaction) {
    if (transaction && tcond::isPlanOccurrence(*transaction)) {
        transaction->setTransactionClassType(Transaction::kClassPlanned);
    }
    return transaction;
}

TransactionLogic::TransactionPtr TransactionLogic::rollbackTransactionAfterPrepare(
    const TransactionPtr& transaction) {
    if (!transaction) {
        return transaction;
    }
    OV_LOG_DEBUG("TransactionLogic: Rollback " + transaction->transactionLogString());
    if (!tcond::isPlanOccurrence(*transaction)) {
        return transaction;
    }
    const fnd::Date planDate = *transaction->planDate();
    const std::string paidKey = transaction->primaryKey();
    const std::string planKey = *transaction->planPrimaryKey();
    reloadObject(transaction);
    const TransactionPtr plan = getObjectFromBase(planKey);
    if (!plan || !plan->isPlanned()) {
        return transaction;
    }
    // Only a live registered row counts on the figures: anything else has nothing to undo.
    const TransactionPtr paid = getObjectFromBase(paidKey);
    if (!paid || !paid->isRegistered() || paid->isDeleted()) {
        return transaction;
    }
    const bool automatic = plan->isAutomatic();
    const auto rule = plan->periodicity();
    const std::optional<fnd::Date> end = rule ? rule->endDate() : std::nullopt;
    // A planned occurrence of a series still running at its date is generated again; any
    // other stays as a once-only planned transaction of its own.
    const bool generatedAgain =
        !automatic && (!end || tcond::wholeSeconds(*end) >= tcond::wholeSeconds(planDate));

    // Account locks rank before the connection lock: the figures move before the savepoint.
    const auto change = BalanceLogic::beginFiguresChange(provider());
    const TransactionPtr takenOff = std::dynamic_pointer_cast<Transaction>(paid->copyObject());
    unregisterTransaction(paid, true);

    // The object carries the plan's stored fields from here on.
    transaction->setPrimaryKey(planKey);
    reloadObject(transaction);
    transaction->setPrimaryKey(Transaction::generateNewPrimaryKey());
    transaction->setDate(planDate);
    if (generatedAgain) {
        transaction->setPlanPrimaryKey(planKey);
        transaction->setPlanDate(planDate);
        // Its rule is a copy of the plan's (which other records may share), never to be saved
        // over the plan's own.
        if (auto rule = transaction->periodicity()) {
            if (auto own = std::dynamic_pointer_cast<Periodicity>(rule->copyObject())) {
                own->setPrimaryKey(Periodicity::generateNewPrimaryKey());
                transaction->setPeriodicity(own);
            }
        }
    } else {
        auto once = Periodicity::create();
        once->setOnce();
        transaction->setPeriodicity(once);
        transaction->setIsDeleted(false);
        transaction->setTransactionClassType(Transaction::kClassPlanned);
        transaction->setPlanPrimaryKey(paidKey);
    }

    const fnd::Status written = ledger_statements::inSavepoint(provider(), className(), [&] {
        fnd::Status status;
        if (automatic) {
            // The kept row makes the automatic registration pass this date over for good.
            paid->setIsDeleted(true);
            status = editObject(paid, {.perform = false});
        } else {
            status = deleteObject(paid, {.perform = false});
        }
        if (status.ok() && !generatedAgain) {
            status = addObject(transaction, {.perform = false});
        }
        return status;
    });
    if (!written.ok()) {
        OV_LOG_WARN("TransactionLogic: Rollback of " + paidKey +
                    " failed: " + written.error().localizedDescription());
        if (takenOff) {
            registerTransaction(takenOff, true);
        }
        transaction->setPrimaryKey(paidKey);
        reloadObject(transaction);
        return nullptr;
    }
    recountNotedAssets();
    if (auto owner = provider()) {
        // A cached record of the paid row is this object, which now stands for another.
        if (owner->getObject(paidKey, objectClass()) == transaction) {
            owner->removeObjectForKey(paidKey);
        }
    }
    if (generatedAgain) {
        checkAddChildTransaction(plan);
    } else {
        transaction->setPlanPrimaryKey(transaction->primaryKey());
        checkContainsObject(transaction);
    }
    if (planDate < fnd::Date::now()) {
        overdueTransactionsCount.fetch_add(1);
    }
    reloadNotificationsIfNeed();
    perform();
    OV_LOG_DEBUG("TransactionLogic: Rolled back " + transaction->transactionLogString());
    return transaction;
}

TransactionLogic::TransactionPtr TransactionLogic::rollbackTransaction(
    const TransactionPtr& transaction) {
    return rollbackTransactionAfterPrepare(prepareRollbackTransaction(transaction));
}

}  // namespace orv
