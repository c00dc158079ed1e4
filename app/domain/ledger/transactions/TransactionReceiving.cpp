// TransactionLogic: applying a transaction change received from another device (the journal's
// merge hands it over once the received entry wins), the records a received transaction
// needs before it can be applied, and the look-ups the merge uses to find the local
// transaction that stands for a received one.

#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace transaction_receiving {

bool isSystemType(const Transaction& transaction) {
    const int32_t type = transaction.transactionTypeIdentifier();
    return type == Transaction::kOpeningBalance || type == Transaction::kBalanceAdjustment;
}

// Whether the transaction counts on the balances as stored: registered, and live unless it is
// an opening balance or an adjustment.
bool countsOnBalances(const Transaction& transaction) {
    return transaction.isRegistered() && (!transaction.isDeleted() || isSystemType(transaction));
}

std::vector<std::string> accountKeysOf(const Transaction& transaction) {
    std::vector<std::string> keys;
    for (const std::string& key :
         {transaction.cashFlowPrimaryKey(), transaction.secondCashFlowPrimaryKey(),
          transaction.assetsPrimaryKey(), transaction.liabilitiesPrimaryKey()}) {
        if (!key.empty()) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Asks for the accounts' sums to be computed again from their rows.
void markForRecount(BaseProvider* owner, const std::vector<const Transaction*>& transactions) {
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return;
    }
    for (const Transaction* transaction : transactions) {
        if (!transaction) {
            continue;
        }
        for (const auto& key : accountKeysOf(*transaction)) {
            if (auto account = balances->sharedAccount(key)) {
                account->setNeedRecalculateSum(true);
            }
        }
    }
}

}  // namespace transaction_receiving

namespace treceive = transaction_receiving;

fnd::Status TransactionLogic::writeSyncObject(const std::shared_ptr<Transaction>& received,
                                              const std::shared_ptr<Transaction>& exist,
                                              const SyncPtr& sync, SyncLogic& syncLogic,
                                              bool sendiCloud) {
    // Kept for the rollback: the logic's own link to the provider is what a closing profile
    // cuts, and every step below checks it.
    const std::shared_ptr<BaseProvider> owner = provider();
    if (!owner || !sync) {
        return fnd::Error(kErrorDomain, owner ? kErrorNoRecord : kErrorClosed);
    }
    const uint64_t action = sync->action();
    const bool writesRow = action == Sync::kActionAdd || action == Sync::kActionEdit;
    // Nothing to write: a deletion of a transaction this device does not have, or an add or
    // edit that brought no transaction.
    if ((action == Sync::kActionDelete && !exist) || (writesRow && !received)) {
        return {};
    }
    const Transaction* before = exist.get();
    // What the accounts hold is uncertain once a stop rolls the change back after some
    // figures moved elsewhere: they are computed again from their rows.
    auto stop = [&]() -> fnd::Status {
        owner->rollbackTransaction();
        treceive::markForRecount(owner.get(), {before, received.get()});
        return fnd::Error(kErrorDomain, kErrorClosed);
    };
    auto fail = [&](fnd::Status status) {
        owner->rollbackTransaction();
        return status;
    };
    if (!beginTransaction()) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // Registration inside the savepoint waits for the outermost commit: the local transaction
    // as read now comes off and the received one goes on once its row is written, and a
    // rollback drops both.
    const bool registerReceived =
        received && action != Sync::kActionDelete && treceive::countsOnBalances(*received);

    std::shared_ptr<Transaction> existing = exist;
    if (existing) {
        reloadObject(existing);
        if (received && received->imageArrayDecoded()) {
            existing->clearImageArray();
        }
        if (treceive::countsOnBalances(*existing)) {
            unregisterTransaction(existing, sendiCloud);
        }
        if (!provider()) {
            return stop();
        }
        if (received && received->primaryKey() != existing->primaryKey()) {
            OV_LOG_DEBUG("replaceTransaction old=" + existing->primaryKey() +
                         " new=" + received->primaryKey());
            fnd::Status replaced =
                replaceTransactionRows(existing->primaryKey(), received->primaryKey());
            if (!replaced.ok()) {
                return fail(replaced);
            }
            // The local record lives on under the received key: an entry of its old key would
            // stand for a record that no longer exists (no channel sends it, and every side
            // would keep it). Removed, not marked deleted: another device holding the old key
            // replaces it by the same look-up, while a deletion would take its record away.
            if (SyncPtr stale = syncLogic.getSync(existing->primaryKey())) {
                fnd::Status removed = syncLogic.deleteObject(stale);
                if (!removed.ok()) {
                    return fail(removed);
                }
            }
            owner->setObject(received, received->primaryKey());
            checkRemoveObject(existing);
            existing = received;
        }
    }
    if (!provider()) {
        return stop();
    }
    if (received) {
        if (registerReceived) {
            registerTransaction(received, sendiCloud);
        }
        if (received->imageArrayDecoded()) {
            writeAttachment(received);
        }
    }
    if (!provider()) {
        return stop();
    }
    // After a key replacement `existing` is the received record itself, which the write
    // below caches and files: taking it out after the commit would drop it again.
    if (existing && existing != received) {
        checkRemoveObject(existing);
    }
    if (!provider()) {
        return stop();
    }
    fnd::Status written;
    if (writesRow) {
        if (existing) {
            written = editObject(
                received, {.syncFromICloud = sync, .perform = false, .sendICloud = sendiCloud});
            if (written.ok()) {
                reloadObject(existing);
            }
        } else {
            written = addObject(
                received, {.syncFromICloud = sync, .perform = false, .sendICloud = sendiCloud});
        }
    } else if (action == Sync::kActionDelete) {
        written = deleteObject(
            existing, {.syncFromICloud = sync, .perform = false, .sendICloud = sendiCloud});
    }
    if (!provider()) {
        return stop();
    }
    if (!written.ok()) {
        return fail(written);
    }
    if (!commitTransaction()) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    recountNotedAssets();
    if (received && !sendiCloud) {
        refreshListsForReceived(received, existing, action);
    }
    return {};
}

void TransactionLogic::refreshListsForReceived(const std::shared_ptr<Transaction>& received,
                                               const std::shared_ptr<Transaction>& existing,
                                               uint64_t action) {
    // The change is written: a profile closing from here on only ends the refresh.
    checkRemoveObject(received);
    if (received->hasPlanTransaction()) {
        if (auto master = getTransaction(*received->planPrimaryKey())) {
            reloadObject(master);
            if (!master->isDeleted()) {
                checkRemoveChildTransaction(master);
                checkAddChildTransaction(master);
            }
        }
    }
    if (!provider()) {
        return;
    }
    if (!received->isDeleted() && action != Sync::kActionDelete) {
        if (existing) {
            reloadObject(existing);
        }
        if (received->isRegistered()) {
            checkContainsObject(existing ? existing : received);
        } else if (received->isPlanned()) {
            checkAddChildTransaction(received);
        }
    }
    auto owner = provider();
    if (!owner) {
        return;
    }
    // Taking the record out of the lists also took it out of the cache: a live one stays the
    // record its key names, unless another was read under the key since.
    if (!received->isDeleted() && action != Sync::kActionDelete &&
        !owner->getObject(received->primaryKey(), "Transaction")) {
        owner->setObject(existing ? existing : received, received->primaryKey());
    }
    if (auto categories = owner->getLogic<CategoryLogic>()) {
        for (const auto& line : received->splitArray()) {
            if (line && line->category()) {
                categories->reloadObject(line->category());
                if (!categories->checkForGeneralCategory(line->category()).ok()) {
                    OV_LOG_WARN("TransactionLogic: no general subcategory for '" +
                                line->category()->primaryKey() + "'");
                }
            }
        }
    }
    treceive::markForRecount(owner.get(), {received.get()});
}

std::vector<std::string> TransactionLogic::unresolvedDependenciesOfObject(
    const std::shared_ptr<BaseObject>& record) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction) {
        return {};
    }
    std::set<std::string> names;
    auto account = [&](const std::string& key, const std::shared_ptr<Balance>& resolved) {
        if (!key.empty() && !resolved) {
            names.insert("balance." + key);
        }
    };
    account(transaction->cashFlowPrimaryKey(), transaction->cashFlow());
    switch (transaction->transactionTypeIdentifier()) {
        case Transaction::kTransfer:
            account(transaction->secondCashFlowPrimaryKey(), transaction->secondCashFlow());
            break;
        case Transaction::kAssetIn:
        case Transaction::kAssetOut:
            account(transaction->assetsPrimaryKey(), transaction->assets());
            break;
        case Transaction::kLiabilityGrows:
        case Transaction::kLiabilityPayment:
            account(transaction->liabilitiesPrimaryKey(), transaction->liabilities());
            break;
        default:
            break;
    }
    for (const auto& line : transaction->splitArray()) {
        const std::string key = line ? line->categoryPrimaryKey().value_or("") : "";
        if (!key.empty() && !line->category()) {
            names.insert("category." + key);
        }
    }
    const std::string planKey = transaction->planPrimaryKey().value_or("");
    if (transaction->isDetached() && !planKey.empty() && !getObject(planKey, true)) {
        names.insert("transactions." + planKey);
    }
    return {names.begin(), names.end()};
}

// MARK: Look-ups of the merge

fnd::Status TransactionLogic::saveWithoutJournal(const std::shared_ptr<Transaction>& transaction) {
    return editObject(transaction, {.editSync = false, .perform = false, .sendICloud = false});
}

std::shared_ptr<Transaction> TransactionLogic::planTransactionsByPlanPrimaryKey(
    const std::string& planKey, const std::optional<fnd::Date>& planDate,
    int32_t transactionClassType) {
    return planDate ? planTransactionsByPlanPrimaryKey(planKey, *planDate, transactionClassType)
                    : nullptr;
}

// MARK: Moving a transaction's rows to a new key

fnd::Status TransactionLogic::replaceTransactionRows(const std::string& oldKey,
                                                     const std::string& newKey) {
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    if (oldKey.empty() || newKey.empty()) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    const std::string domain = className() + ".replaceTransaction";
    // The keys of the row, its occurrences' links and its split lines change together or not
    // at all.
    return ledger_statements::inSavepoint(owner, domain, [&] {
        const std::vector<fnd::Value> keys{fnd::Value(newKey), fnd::Value(oldKey)};
        for (const char* sql :
             {"UPDATE `transactions` SET `planPrimaryKey`=? WHERE `planPrimaryKey`=?",
              "UPDATE `transactions` SET `primaryKey`=? WHERE `primaryKey`=?",
              "UPDATE `splitTransaction` SET `transactionsPrimaryKey`=? WHERE "
              "`transactionsPrimaryKey`=?"}) {
            fnd::Status step = ledger_statements::run(owner, domain, sql, keys);
            if (!step.ok()) {
                return step;
            }
        }
        return fnd::Status();
    });
}

fnd::Status TransactionLogic::replaceTransaction(const std::string& oldKey,
                                                 const std::string& newKey) {
    // The rows are read so that they are cached and filed.
    transactionsOf("SELECT * FROM `transactions` WHERE `planPrimaryKey`=?", {fnd::Value(oldKey)},
                   true);
    fnd::Status status = replaceTransactionRows(oldKey, newKey);
    if (!status.ok()) {
        return status;
    }
    transactionsOf("SELECT * FROM `transactions` WHERE `planPrimaryKey`=?", {fnd::Value(newKey)},
                   true);
    transactionsOf("SELECT * FROM `transactions` WHERE `primaryKey`=?", {fnd::Value(newKey)}, true);
    return status;
}

void TransactionLogic::replaceFitId(const std::optional<std::string>& oldImportId,
                                    const std::optional<std::string>& newImportId) {
    if (!oldImportId || !newImportId || *oldImportId == *newImportId) {
        return;
    }
    // Import ids of OFX statements only: other sources' ids are not statement ids.
    (void)ledger_statements::run(
        provider(), className(),
        "UPDATE `transactions` SET `importId`=? WHERE `importId`=? AND `importType`=?",
        {fnd::Value(*newImportId), fnd::Value(*oldImportId), fnd::Value(Transaction::kImportOFX)});
}

}  // namespace orv
