/*
 * Merges a received transaction entry into the open profile. syncTransaction first syncs the
 * import entries the transaction carries, then has its categories, accounts and plan resolved to
 * local objects, then looks for the local transaction it corresponds to, and writes only if the
 * dates allow it. The received object is changed along the way, so the resolving steps must come
 * before the lookup and the write. Entries that cannot be resolved yet go to the caller's list; a
 * null list means there is no later pass. The profile can close between steps, so it is checked
 * again after lookups.
 */
#include "app/core/journal/SyncTransactionMerge.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/ReceivedAmounts.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseLogic.h"

namespace orv {
namespace {

// Answers -1 for a transaction without a type, so callers can compare kinds without testing for
// null.
int32_t mergedTypeIdentifier(const Transaction& transaction) {
    auto type = transaction.transactionType();
    return type ? type->identifier() : -1;
}

// Appends the entry to the caller's list of deferred entries, once.
void deferTransactionEntry(const SyncPtr& entry, std::vector<SyncPtr>* list) {
    // Without a list there is no later pass to keep the entry for.
    if (!list) {
        return;
    }
    const bool held = std::any_of(list->begin(), list->end(), [&](const SyncPtr& other) {
        // Held means the same instance or an equal entry, so an entry met again in a later pass is
        // not queued twice. Null elements are passed over.
        return other == entry || (other && other->isEqualToSync(*entry));
    });
    if (!held) {
        list->push_back(entry);
    }
}

// The account references of a transaction, in the order they are resolved.
struct MergedAccountReference {
    // The key can be set while the embedded account is null, so the two are read separately; the
    // setter puts the local account in place of the embedded one.
    std::function<std::string(const Transaction&)> key;
    std::function<std::shared_ptr<Balance>(const Transaction&)> embedded;
    std::function<void(Transaction&, const std::shared_ptr<Balance>&)> set;
};

const std::vector<MergedAccountReference>& mergedAccountReferences() {
// The key getter is formed by pasting: cashFlow gives cashFlowPrimaryKey(). A new reference
// therefore needs a getter, a matching PrimaryKey getter and a setter.
#define ORV_MERGED_ACCOUNT(getter, setter)                                                     \
    MergedAccountReference {                                                                   \
        [](const Transaction& t) { return t.getter##PrimaryKey(); },                           \
            [](const Transaction& t) { return t.getter(); },                                   \
            [](Transaction& t, const std::shared_ptr<Balance>& account) { t.setter(account); } \
    }
    // The cash flow account must stay first, as checkCompletePartTransaction treats the first
    // entry as the main account. The list is built once, on the first call.
    static const std::vector<MergedAccountReference> references = {
        ORV_MERGED_ACCOUNT(cashFlow, setCashFlow),
        ORV_MERGED_ACCOUNT(secondCashFlow, setSecondCashFlow),
        ORV_MERGED_ACCOUNT(assets, setAssets),
        ORV_MERGED_ACCOUNT(liabilities, setLiabilities),
        ORV_MERGED_ACCOUNT(obCashFlow, setObCashFlow),
        ORV_MERGED_ACCOUNT(obSecondCashFlow, setObSecondCashFlow),
    };
#undef ORV_MERGED_ACCOUNT
    return references;
}

}  // namespace

// The journal is held by reference and must outlive this object. The lookup interface is cast from
// the member, since the parameter has been moved from by then; so transactions_ must be declared
// before lookups_. It is null if the logic does not implement TransactionMergeLogic.
SyncTransactionMerge::SyncTransactionMerge(SyncLogic& journal,
                                           std::shared_ptr<BaseLogic> transactions,
                                           std::shared_ptr<BaseLogic> accounts,
                                           std::shared_ptr<BaseLogic> categories)
    : journal_(journal),
      transactions_(std::move(transactions)),
      accounts_(std::move(accounts)),
      categories_(std::move(categories)),
      lookups_(dynamic_cast<TransactionMergeLogic*>(transactions_.get())) {}

bool SyncTransactionMerge::profileOpen() const {
    return journal_.provider() != nullptr;
}

// Applied means written, RefusedByDate that the local state wins, Deferred that something the
// transaction refers to is not here yet. The caller may pass a known local transaction in
// existing; otherwise it is searched for.
MergeOutcome SyncTransactionMerge::syncTransaction(const SyncPtr& entry,
                                                   std::shared_ptr<Transaction> existing,
                                                   bool sendiCloud,
                                                   std::vector<SyncPtr>* arrayForPartlyObject,
                                                   bool strongDateCheck) {
    if (!lookups_) {
        return MergeOutcome::Failed;
    }
    auto received = std::dynamic_pointer_cast<Transaction>(entry->object());
    // A deletion may arrive without its record, as the item id is enough; for other actions there
    // would be nothing to write.
    if (!received && entry->action() != Sync::kActionDelete) {
        return MergeOutcome::NotApplied;
    }
    if (received) {
        // The import records the transaction came from go first; their results do not count.
        for (const SyncPtr& source :
             {received->ofxForSync(), received->csvForSync(), received->onlineCategoryForSync()}) {
            if (source) {
                journal_.syncObject(source, arrayForPartlyObject, sendiCloud, strongDateCheck);
            }
        }
        std::shared_ptr<Transaction> planMaster;
        // planMaster is filled here and used by getExistTransaction below. The last argument is
        // true when no list was given: no later pass can bring a missing category then, so it is
        // made from the embedded copy.
        MergeOutcome complete =
            checkCompletePartTransaction(received, planMaster, arrayForPartlyObject == nullptr);
        if (complete != MergeOutcome::Applied) {
            if (complete == MergeOutcome::NotApplied) {
                deferTransactionEntry(entry, arrayForPartlyObject);
                // Deferred is also the answer when the list is null and the entry was not kept.
                return MergeOutcome::Deferred;
            }
            return complete;
        }
        // False tells that the profile closed, not that no local match was found; a missing match
        // leaves existing null and the transaction is written as new.
        if (!getExistTransaction(received, existing, planMaster)) {
            deferTransactionEntry(entry, arrayForPartlyObject);
            return MergeOutcome::Deferred;
        }
    }
    if (!profileOpen()) {
        return MergeOutcome::Failed;
    }
    // A match can have another key than the entry: if received "B" corresponds to local "A", it is
    // the journal row of "A" whose date counts.
    const std::string localKey = existing ? existing->primaryKey() : entry->itemId();
    SyncPtr local = journal_.getSync(localKey);
    bool write = true;
    // Dates matter when there is a local transaction or a local deletion to protect. A journal row
    // that is no deletion and has no match does not hold the write back. With a match but no row,
    // the comparison gets a null local entry.
    if ((local && local->action() == Sync::kActionDelete) || existing) {
        write = SyncLogic::checkReceivedSyncIsNewer(*entry, local.get(), strongDateCheck);
        // A bank's final copy replaces a local pending one whatever the dates.
        if (!write && existing && existing->isPending() && received && !received->isPending()) {
            write = true;
        }
    }
    if (!write) {
        return MergeOutcome::RefusedByDate;
    }
    if (existing && received && mergedTypeIdentifier(*existing) == Transaction::kOpeningBalance &&
        accounts_) {
        // A received opening balance stays with the local account.
        std::shared_ptr<Balance> account;
        if (auto* journaled = dynamic_cast<BaseSyncLogic*>(accounts_.get())) {
            account = std::dynamic_pointer_cast<Balance>(
                journaled->getObject(existing->cashFlowPrimaryKey(), false));
        } else {
            account = std::dynamic_pointer_cast<Balance>(
                accounts_->getObject(existing->cashFlowPrimaryKey()));
        }
        // If the local account is not found, the received transaction keeps its own deleted flag
        // and account key.
        if (account) {
            received->setIsDeleted(account->isDeleted());
            received->setCashFlowPrimaryKey(account->primaryKey());
        }
    }
    if (received) {
        // Done after the date check and just before the write, so the stored amounts are the
        // rounded ones.
        ReceivedAmounts::roundToCurrencyPlaces(*received);
    }
    // For a deletion without a record received is null here, and existing is null if nothing local
    // matched; writeSyncObject has to handle both.
    if (!lookups_->writeSyncObject(received, existing, entry, journal_, sendiCloud).ok()) {
        return MergeOutcome::Failed;
    }
    return MergeOutcome::Applied;
}

// Replaces the categories and accounts embedded in the received transaction with the local ones
// and finds its plan. NotApplied means a part is missing for now, Failed that a category could not
// be written. Parts replaced before such an answer stay replaced.
MergeOutcome SyncTransactionMerge::checkCompletePartTransaction(
    const std::shared_ptr<Transaction>& received, std::shared_ptr<Transaction>& existPlanObject,
    bool lastIteration) {
    if (!profileOpen() || !accounts_) {
        return MergeOutcome::NotApplied;
    }
    for (const auto& split : received->splitArray()) {
        if (!split) {
            continue;
        }
        std::shared_ptr<Categories> carried = split->category();
        if (!carried) {
            continue;
        }
        auto local = categories_ ? std::dynamic_pointer_cast<Categories>(
                                       categories_->getObject(carried->primaryKey()))
                                 : nullptr;
        if (!local) {
            // The category may still arrive with its own entry, so it is made from the copy in the
            // last pass only.
            if (!lastIteration) {
                return MergeOutcome::NotApplied;
            }
            // Made from the embedded copy with a journal row of 1970 that any later entry beats.
            auto* categoryLogic = dynamic_cast<BaseSyncLogic*>(categories_.get());
            if (!categoryLogic) {
                return MergeOutcome::NotApplied;
            }
            SyncPtr made = Sync::create();
            made->setAction(Sync::kActionEdit);
            made->setItemId(carried->primaryKey());
            made->setTableName(SyncLogic::tableNameByObject(carried.get()));
            made->setSystemDate(fnd::Date(0));
            made->setSourceID(Sync::appSourceID());
            made->setObject(carried);
            if (!categoryLogic
                     ->addObject(carried,
                                 {.syncFromICloud = made, .perform = false, .sendICloud = false})
                     .ok()) {
                return MergeOutcome::Failed;
            }
            added_.push_back(carried);
            // The copy has become the local category, so the exchange below is skipped for it.
            local = carried;
        }
        if (!profileOpen()) {
            return MergeOutcome::NotApplied;
        }
        // Compares instances, not keys: the embedded copy has the same key as the local category
        // but is a separate object. categories_ cannot be null inside, because a local that
        // differs from the copy was found through it.
        if (carried != local) {
            carried->clearCategory();
            split->setCategory(local);
            categories_->reloadObject(local);
        }
    }
    const auto type = received->transactionType();
    const bool systemKind = type && type->isSystemTransactionType();
    bool first = true;
    for (const MergedAccountReference& reference : mergedAccountReferences()) {
        const bool mainAccount = first;
        // Cleared before the test for an empty key, so a transaction without a cash flow account
        // does not pass the main role on to its second account.
        first = false;
        const std::string key = reference.key(*received);
        if (key.empty()) {
            continue;
        }
        auto account = std::dynamic_pointer_cast<Balance>(accounts_->getObject(key));
        if (!profileOpen()) {
            return MergeOutcome::NotApplied;
        }
        if (account) {
            reference.set(*received, account);
            continue;
        }
        // A system transaction whose main account is gone cannot wait for it if the account or the
        // transaction was deleted. It is marked deleted and resolving goes on, so the deletion is
        // still merged.
        if (mainAccount && systemKind) {
            std::shared_ptr<Balance> embedded = reference.embedded(*received);
            if ((embedded && embedded->isDeleted()) || received->isDeleted()) {
                received->setIsDeleted(true);
                continue;
            }
        }
        return MergeOutcome::NotApplied;
    }
    if (!received->hasPlanTransaction()) {
        return MergeOutcome::Applied;
    }
    const std::string planKey = received->planPrimaryKey().value_or("");
    existPlanObject = std::dynamic_pointer_cast<Transaction>(transactions_->getObject(planKey));
    if (!existPlanObject) {
        // A registered transaction can stand without its plan; one of another class has to wait
        // until the plan is here.
        return received->transactionClassType() == Transaction::kClassRegistered
                   ? MergeOutcome::Applied
                   : MergeOutcome::NotApplied;
    }
    return existPlanObject->primaryKey() == planKey ? MergeOutcome::Applied
                                                    : MergeOutcome::NotApplied;
}

// Tries one way of matching after another, each only while nothing has been found, so a
// transaction given by the caller is kept and the earlier rules win.
bool SyncTransactionMerge::getExistTransaction(
    const std::shared_ptr<Transaction>& received, std::shared_ptr<Transaction>& existTransaction,
    const std::shared_ptr<Transaction>& existPlanObject) {
    if (!profileOpen() || !lookups_) {
        return false;
    }
    const int32_t identifier = mergedTypeIdentifier(*received);
    if (!existTransaction && received->hasPlanTransaction()) {
        int32_t classType = received->transactionClassType();
        // The match is sought in the class opposite to the plan object's: a registered one leads
        // to a planned one, any other to a registered one. Without a plan object the received
        // class is used.
        if (existPlanObject) {
            classType = existPlanObject->transactionClassType() == Transaction::kClassRegistered
                            ? Transaction::kClassPlanned
                            : Transaction::kClassRegistered;
        }
        existTransaction = lookups_->planTransactionsByPlanPrimaryKey(
            received->planPrimaryKey().value_or(""), received->planDate(), classType);
    }
    if (!existTransaction && identifier == Transaction::kBalanceAdjustment &&
        !received->balanceAdjasmentPK().empty()) {
        existTransaction = lookups_->getObjectByBalanceAdjasmentPK(received->balanceAdjasmentPK(),
                                                                   received->cashFlowPrimaryKey());
    }
    // The account alone identifies an opening balance, so one made on another device under a
    // different key is matched here.
    if (!existTransaction && identifier == Transaction::kOpeningBalance) {
        existTransaction = lookups_->openingTransaction(received->cashFlowPrimaryKey());
    }
    if (!existTransaction && received->transactionClassType() == Transaction::kClassImported) {
        const SyncPtr& statementEntry = received->ofxForSync();
        const std::string importId = received->importId().value_or("");
        // The statement record is preferred; the import id serves if the entry is missing or
        // carries no object.
        if (statementEntry && statementEntry->object()) {
            existTransaction = lookups_->getTransactionByOfx(statementEntry->object());
        } else if (!importId.empty()) {
            if (received->importType() == Transaction::kImportCSV) {
                existTransaction = lookups_->getTransactionByCsvId(importId);
            } else if (received->importType() == Transaction::kImportOFX) {
                existTransaction = lookups_->getTransactionByOfxId(importId);
            } else {
                const SyncPtr& bankCategory = received->onlineCategoryForSync();
                // For an incoming transfer the import id is looked up with the second cash flow
                // account, in the other cases with the first.
                const std::string accountKey =
                    received->isIncomeImport() && identifier == Transaction::kTransfer
                        ? received->secondCashFlowPrimaryKey()
                        : received->cashFlowPrimaryKey();
                existTransaction = lookups_->getTransactionByImportId(
                    importId, received->importType(),
                    bankCategory ? bankCategory->object() : nullptr, accountKey);
            }
        }
    }
    // Whether a match was found shows in existTransaction alone. If the profile closed during the
    // lookups, the result must not be used.
    return profileOpen();
}

}  // namespace orv
