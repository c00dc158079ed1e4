/*
 * Writes transactions to the ledger database and keeps the account figures in step with the rows.
 * Saves pass through saveSteps, which prepares each record, takes the previous values off the
 * figures, writes the rows in one savepoint, then puts the new values on, or the previous ones
 * back if the write failed. Changes to a recurring entry become such saves too: one occurrence is
 * stored by itself, or the master's series is ended early. The cleared flag has its own route: the
 * sums move at once while the flag is written in the background, and clearedWrites_, guarded by
 * its mutex, lets an edit run a waiting write first.
 */
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionSavingSupport.h"
#include "app/core/model/Attachment.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace transaction_saving {

// Null gives null. Callers copy before changing a record, so that the value the figures were built
// from survives the change.
std::shared_ptr<Transaction> deepCopy(const std::shared_ptr<Transaction>& transaction) {
    return transaction ? std::dynamic_pointer_cast<Transaction>(transaction->copyObject())
                       : nullptr;
}

// Decides both what a save takes off the figures and what it puts on. Marking a registered expense
// as deleted therefore takes the old value off and puts nothing back, while a deleted opening
// balance or balance adjustment still counts.
bool countsOnFigures(const Transaction& transaction) {
    if (!transaction.isRegistered()) {
        return false;
    }
    const int32_t type = transaction.transactionTypeIdentifier();
    return !transaction.isDeleted() || type == Transaction::kOpeningBalance ||
           type == Transaction::kBalanceAdjustment;
}

// A record without a currency is rounded to two places.
int decimalPlacesOf(const std::shared_ptr<Currency>& currency) {
    return currency ? static_cast<int>(currency->decimalPlaces()) : 2;
}

// Images are compared by bare file name, so the same file under two directories counts as one. An
// object that is not an attachment, or has no path, yields an empty name.
std::string fileNameOf(const fnd::ObjectPtr& image) {
    auto attachment = std::dynamic_pointer_cast<Attachment>(image);
    if (!attachment || !attachment->path()) {
        return {};
    }
    return std::filesystem::path(*attachment->path()).filename().string();
}

std::vector<fnd::ObjectPtr> imagesMissingFrom(const std::vector<fnd::ObjectPtr>& images,
                                              const std::vector<fnd::ObjectPtr>& others) {
    std::set<std::string> names;
    for (const auto& other : others) {
        names.insert(fileNameOf(other));
    }
    std::vector<fnd::ObjectPtr> missing;
    for (const auto& image : images) {
        if (names.count(fileNameOf(image)) == 0) {
            missing.push_back(image);
        }
    }
    return missing;
}

std::vector<fnd::ObjectPtr> imagesOf(const std::shared_ptr<Transaction>& transaction) {
    return transaction && transaction->imageArray() ? *transaction->imageArray()
                                                    : std::vector<fnd::ObjectPtr>{};
}

// Whether the master's first occurrence is this one: the same day in UTC.
bool isFirstOccurrence(const Transaction& master, const Transaction& occurrence) {
    // If either date is missing the answer is no, and the callers go on to shorten the series
    // instead.
    return master.date() && occurrence.planDate() &&
           OVDateTexts::GMTDateString(*master.date()) ==
               OVDateTexts::GMTDateString(*occurrence.planDate());
}

// A copy of the master whose series ends the day before the occurrence's planned day.
std::shared_ptr<Transaction> seriesEndingBefore(const std::shared_ptr<Transaction>& master,
                                                const Transaction& occurrence) {
    // The change is made on a copy, so the master keeps its end date and can still serve as the
    // old value of the save.
    auto shortened = deepCopy(master);
    if (!shortened || !occurrence.planDate()) {
        return nullptr;
    }
    // A master without a recurrence rule has no series to shorten; the callers treat the null as
    // failure.
    auto rule = shortened->periodicity();
    if (!rule) {
        return nullptr;
    }
    // An occurrence planned for 15 March moves the end to 14 March, so that occurrence and the
    // later ones drop out of the series.
    rule->setEndDate(OVDateBounds::endOfPreviousDay(*occurrence.planDate()));
    shortened->setPeriodicity(rule);
    return shortened;
}

}  // namespace transaction_saving

namespace tsave = transaction_saving;

// MARK: Saving

struct TransactionLogic::SaveStep {
    // Prepared in place before the write: the caller's own object gets the rounded sums and the
    // cleared fields.
    TransactionPtr transaction;
    // What the figures hold for this record now. Null means nothing is taken off them.
    TransactionPtr oldValue;
    // The old value's row must still be there (saveEditedTransaction).
    bool oldRowRequired = false;
    // The account and its sum as they stood before the change, kept for
    // updateBalanceAdjustmentIfNeeded after the commit.
    std::shared_ptr<Balance> onlineAccount;
    double balanceBefore = 0;
    // Decided inside the savepoint, where it is known whether the row existed, and acted on only
    // after the commit.
    bool registerAfter = false;
};

bool TransactionLogic::saveTransaction(const TransactionPtr& transaction,
                                       const TransactionPtr& oldValue) {
    if (!transaction) {
        return false;
    }
    return saveSteps({SaveStep{transaction, oldValue}});
}

// Differs from saveTransaction only when there is an old value: its row must then still exist and
// not be marked deleted, or nothing is written.
bool TransactionLogic::saveEditedTransaction(const TransactionPtr& transaction,
                                             const TransactionPtr& oldValue) {
    if (!transaction) {
        return false;
    }
    return saveSteps({SaveStep{transaction, oldValue, oldValue != nullptr}});
}

bool TransactionLogic::isDeletedElsewhere(const Transaction& stored) {
    // Frequent records are exempt from the check.
    if (stored.isFrequent()) {
        return false;
    }
    // An occurrence is generated from its master and may have no row of its own, so the master's
    // row is looked up in its place.
    const std::optional<std::string> key =
        stored.isOccurrence() ? stored.planPrimaryKey() : std::optional(stored.primaryKey());
    auto row = getObjectFromBase(key);
    return !row || row->isDeleted();
}

// All steps are committed together or none is. Each stage runs over every step before the next
// begins, so no row is written until every record is prepared and every old value is off the
// figures.
bool TransactionLogic::saveSteps(std::vector<SaveStep> steps) {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    // The previous values come off before the rows change and the new ones go on after the
    // commit (or the previous ones back after a rollback): recounts wait until then.
    const auto change = BalanceLogic::beginFiguresChange(owner);
    for (SaveStep& step : steps) {
        OV_OB_LOG_INFO("ImportTransactionsLogic: saveTransaction: oldValue:");
        // Read before any old value comes off the figures; taken later, the sum would already
        // include part of this change.
        step.onlineAccount = step.transaction->sourceBalanceWithOnlineAccount();
        step.balanceBefore = getSumForBalance(step.onlineAccount);
        prepareDataBeforeSavingTransaction(step.transaction, step.oldValue);
    }
    // The previous values come off the figures before the rows change (account locks rank
    // before the connection lock); the observers hear once, at the end.
    std::vector<TransactionPtr> takenOff;
    for (const SaveStep& step : steps) {
        if (step.oldValue && tsave::countsOnFigures(*step.oldValue)) {
            // The copy holds exactly what came off, so a rollback can put the same values back.
            takenOff.push_back(tsave::deepCopy(step.oldValue));
            unregisterTransaction(takenOff.back(), false);
        }
    }
    const fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        for (SaveStep& step : steps) {
            // Read under the write's lock: a delete by another writer cannot slip in between.
            if (step.oldRowRequired && isDeletedElsewhere(*step.oldValue)) {
                OV_LOG_INFO(
                    "TransactionLogic: the edited transaction was deleted elsewhere; "
                    "nothing is written");
                // An error from any step ends the savepoint as failed, which also undoes the rows
                // written by earlier steps.
                return fnd::Status(fnd::Error(className(), SQLITE_NOTFOUND));
            }
            // The row itself, not the old value, decides between edit and add: a single occurrence
            // comes without an old value whether or not it was stored before.
            const bool stored = getObjectFromBase(step.transaction->primaryKey()) != nullptr;
            TransactionChangeFlags flags;
            const fnd::Status written = stored ? editTransaction(step.transaction, flags)
                                               : addTransaction(step.transaction, flags);
            if (!written.ok()) {
                return written;
            }
            // Without a previous value an existing row was never taken off: it stays as it is
            // on the figures.
            step.registerAfter =
                (step.oldValue || !stored) && tsave::countsOnFigures(*step.transaction);
        }
        return fnd::Status();
    });
    auto balances = owner->getLogic<BalanceLogic>();
    // Runs after success and failure alike, since the cache can disagree with the rows in both
    // cases.
    for (const SaveStep& step : steps) {
        // A record cached under the key other than the one saved is stale now; after a
        // rollback the cached rule may be the one that was not stored.
        const std::string& key = step.transaction->primaryKey();
        if (!status.ok() || owner->getObject(key, objectClass()) != step.transaction) {
            owner->removeObjectForKey(key);
        }
        if (!status.ok() && !step.transaction->periodicityPrimaryKey().empty()) {
            owner->removeObjectForKey(step.transaction->periodicityPrimaryKey());
        }
    }
    if (!status.ok()) {
        // The rows are as they were, so the figures must get back what was taken off before the
        // write.
        for (const TransactionPtr& old : takenOff) {
            registerTransaction(old, false);
        }
        return false;
    }
    bool told = false;
    for (const SaveStep& step : steps) {
        // A new registered record goes on here, and so does an edited one whose old value came off
        // above. A record that is only planned stays off.
        if (step.registerAfter) {
            registerTransaction(step.transaction, false);
            told = true;
        }
    }
    // Reached when values came off and none went on, as when a registered expense is marked
    // deleted. The loop above then registered nothing, so the recount has to be started here.
    if (!told && !takenOff.empty() && balances) {
        recountNotedAssets();
    }
    bool planned = false;
    bool automatic = false;
    for (const SaveStep& step : steps) {
        // Must follow the registration above, because the sum from before the save is set against
        // the account as it stands now.
        updateBalanceAdjustmentIfNeeded(step.onlineAccount, step.transaction, step.balanceBefore);
        // The old value counts too: a plan that has just become a registered transaction also has
        // to lose its notification.
        planned = planned || step.transaction->isPlanned() ||
                  (step.oldValue && step.oldValue->isPlanned());
        automatic = automatic || step.transaction->isAutomatic();
    }
    if (planned) {
        reloadNotificationsIfNeed();
    }
    // One automatic record among the steps is enough to choose registration over the overdue
    // recount for the whole save.
    if (automatic) {
        queueAutomaticRegistration();
    } else {
        queueOverdueRecount();
    }
    return true;
}

// Saves an edited occurrence for the chosen span. A span that is neither of the two handled ones
// writes nothing and returns true.
bool TransactionLogic::saveTransaction(const TransactionPtr& occurrence, uint64_t span) {
    if (!occurrence) {
        return false;
    }
    if (span == kSpanThisOccurrence) {
        // Kept under its occurrence key, plan key and plan date: it replaces the generated one.
        makeOnceOnly(*occurrence);
        return saveTransaction(occurrence, nullptr);
    }
    if (span != kSpanFollowingOccurrences) {
        return true;
    }
    // The recurrence rule belongs to the master, so a change to the following occurrences has to
    // start from its record.
    auto master = getTransaction(occurrence->planPrimaryKey().value_or(std::string()));
    if (!master) {
        return false;
    }
    // No earlier days are left to keep, so the edited record takes over the master's row instead
    // of splitting the series. Taking the master's key and dropping the plan key and date turns it
    // from an occurrence into the master.
    if (tsave::isFirstOccurrence(*master, *occurrence)) {
        occurrence->setPlanPrimaryKey(std::nullopt);
        occurrence->setPlanDate(std::nullopt);
        occurrence->setPrimaryKey(master->primaryKey());
        return saveTransaction(occurrence, tsave::deepCopy(master));
    }
    // Has to come before the plan date is cleared below, as the new end is derived from it.
    // Failing here also leaves the occurrence unchanged.
    auto shortened = tsave::seriesEndingBefore(master, *occurrence);
    if (!shortened) {
        return false;
    }
    occurrence->setPlanPrimaryKey(std::nullopt);
    occurrence->setPlanDate(std::nullopt);
    // A fresh key makes the edited record the master of its own series. If a monthly plan is
    // changed from 10 April on, the old series ends on 9 April and the new record carries on from
    // there.
    occurrence->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    // The shortened series and the new one are one change.
    return saveSteps({SaveStep{shortened, tsave::deepCopy(master)}, SaveStep{occurrence, nullptr}});
}

// MARK: Deleting

bool TransactionLogic::deleteTransaction(const TransactionPtr& transaction, uint64_t span) {
    if (!transaction) {
        return false;
    }
    // Spans matter only for occurrences; other records take the plain delete.
    if (!transaction->isOccurrence()) {
        return deleteTransaction(transaction);
    }
    if (span == kSpanThisOccurrence) {
        // A generated occurrence cannot simply be removed, since the master would produce it
        // again. A row marked deleted is stored under its key and stands in for it.
        makeOnceOnly(*transaction);
        transaction->setIsDeleted(true);
        if (!saveTransaction(transaction, nullptr)) {
            // Nothing was stored, so the caller's record must not go on looking deleted.
            transaction->setIsDeleted(false);
            return false;
        }
        return true;
    }
    if (span != kSpanFollowingOccurrences) {
        return true;
    }
    auto master = getTransaction(transaction->planPrimaryKey().value_or(std::string()));
    if (!master) {
        return false;
    }
    // Deleting from the first occurrence on leaves nothing of the series, so the master itself is
    // marked deleted, on a copy.
    if (tsave::isFirstOccurrence(*master, *transaction)) {
        auto deleted = tsave::deepCopy(master);
        deleted->setIsDeleted(true);
        return saveTransaction(deleted, nullptr);
    }
    // The days before this occurrence stay: only the master's end date moves, and no row is
    // written for the occurrence itself.
    auto shortened = tsave::seriesEndingBefore(master, *transaction);
    return shortened && saveTransaction(shortened, tsave::deepCopy(master));
}

// Without an explicit choice the bank balance is kept, so the account's adjustment is updated
// after the delete.
bool TransactionLogic::deleteTransaction(const TransactionPtr& transaction) {
    return deleteTransaction(transaction, BankBalanceAdjustment::Keep);
}

// Detached records and occurrences keep a row marked deleted, written through the save. For the
// others the row goes, by a different call when the record is registered.
bool TransactionLogic::deleteTransaction(const TransactionPtr& transaction,
                                         BankBalanceAdjustment adjustment) {
    auto owner = provider();
    if (!transaction || !owner) {
        return false;
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: deleteTransaction");
    const auto account = transaction->sourceBalanceWithOnlineAccount();
    // The sum has to be read before the delete. When the balance is not kept it is never used, so
    // 0 stands in.
    const double before =
        adjustment == BankBalanceAdjustment::Keep ? getSumForBalance(account) : 0;
    if (transaction->isDetached() || transaction->isOccurrence()) {
        // The row stays, marked deleted; the save takes the previous value off the figures.
        auto previous = tsave::deepCopy(transaction);
        // Set after the copy above is taken: the copy must still count on the figures, or the save
        // would not take its amount off.
        transaction->setIsDeleted(true);
        if (!saveTransaction(transaction, previous)) {
            transaction->setIsDeleted(false);
            return false;
        }
        if (adjustment == BankBalanceAdjustment::Keep) {
            updateBalanceAdjustmentIfNeeded(account, transaction, before);
        }
        return true;
    }
    // Noted before the delete, while the record still has the state it was stored with.
    const bool overdue = transaction->isOverdue();
    const fnd::Status status =
        transaction->isRegistered()
            ? deleteWithUnregisteredObject(transaction, false)
            : deleteTransaction(std::static_pointer_cast<BaseObject>(transaction),
                                TransactionChangeFlags{});
    if (!status.ok()) {
        return false;
    }
    reloadNotificationsIfNeed();
    // Removing a record that was not overdue cannot change the overdue list, so the background
    // work is skipped.
    if (overdue) {
        queueOverdueRecount();
    }
    if (adjustment == BankBalanceAdjustment::Keep) {
        updateBalanceAdjustmentIfNeeded(account, transaction, before);
    }
    return true;
}

// MARK: Preparing the data

void TransactionLogic::prepareDataBeforeSavingTransaction(const TransactionPtr& transaction,
                                                          const TransactionPtr& oldValue) {
    if (!transaction) {
        return;
    }
    Transaction& t = *transaction;
    // Each amount is rounded to the places of its own currency: the second sums may need a
    // different number from the first.
    const int places = tsave::decimalPlacesOf(t.currency());
    const int secondPlaces = tsave::decimalPlacesOf(t.secondCurrency());
    // The lines are rounded first, so the sum taken from them adds up exactly.
    for (const auto& line : t.splitArray()) {
        if (line) {
            line->setSum(RoundingMethods::bankingRounding(line->sum(), places));
        }
    }
    // Three lines of 3.333 at two places are now 3.33 each and give 9.99. Added up unrounded they
    // would give 9.999, which rounds to 10.00 and no longer matches the lines.
    t.calculateSumFromSplit();
    t.setSum(RoundingMethods::bankingRounding(t.sum(), places));
    t.setObSum(RoundingMethods::bankingRounding(t.obSum(), places));
    t.setInterest(RoundingMethods::bankingRounding(t.interest(), places));
    t.setPrincipal(RoundingMethods::bankingRounding(t.principal(), places));
    t.setExtraPayment(RoundingMethods::bankingRounding(t.extraPayment(), places));
    t.setSecondSum(RoundingMethods::bankingRounding(t.secondSum(), secondPlaces));
    t.setObSecondSum(RoundingMethods::bankingRounding(t.obSecondSum(), secondPlaces));
    // The total of a liability payment is derived from its parts, replacing whatever was entered
    // or taken from the lines: interest 20, principal 80 and extra 10 give 110. The last line then
    // receives that total.
    if (t.transactionTypeIdentifier() == Transaction::kLiabilityPayment) {
        t.setSum(RoundingMethods::bankingRounding(t.interest() + t.principal() + t.extraPayment(),
                                                  places));
        if (!t.splitArray().empty() && t.splitArray().back()) {
            t.splitArray().back()->setSum(t.sum());
        }
    }
    const std::vector<fnd::ObjectPtr> images = tsave::imagesOf(transaction);
    if (t.isRegistered()) {
        const std::vector<fnd::ObjectPtr> previous = tsave::imagesOf(oldValue);
        // With a.jpg and b.jpg before and b.jpg and c.jpg now, a.jpg is deleted, c.jpg is added
        // and b.jpg is not touched. Without an old value every image counts as added.
        if (auto removed = tsave::imagesMissingFrom(previous, images); !removed.empty()) {
            AttachmentLogic::deleteAttachmentsAtObject(transaction, removed);
        }
        if (auto added = tsave::imagesMissingFrom(images, previous); !added.empty()) {
            AttachmentLogic::addAttachmentsAtObject(transaction, added);
        }
    } else if (!images.empty()) {
        // Plans, automatic plans and templates keep no attachment files.
        AttachmentLogic::deleteAttachmentsAtObject(transaction, images);
    }
    // Comes last because it drops fields read above, such as the lines of a transfer that have
    // already fed its sum.
    clearDataBeforeSavingTransaction(t);
}

// Empties the fields the type does not use, so that a record whose type was changed carries
// nothing over from the former one. A new type needs its own case here; unknown types keep all
// fields up to the checks after the switch.
void TransactionLogic::clearDataBeforeSavingTransaction(Transaction& t) {
    const int32_t type = t.transactionTypeIdentifier();
    const auto clearPayments = [&t] {
        t.setInterest(0);
        t.setPrincipal(0);
        t.setExtraPayment(0);
    };
    switch (type) {
        case Transaction::kExpense:
        case Transaction::kIncome:
            t.setSecondCashFlow(nullptr);
            t.setAssets(nullptr);
            t.setLiabilities(nullptr);
            clearPayments();
            t.setSecondSum(0);
            break;
        // The second account and second sum stay, as they are the receiving side.
        case Transaction::kTransfer:
            t.setSplitArray({});
            t.setAssets(nullptr);
            t.setLiabilities(nullptr);
            clearPayments();
            break;
        case Transaction::kAssetIn:
        case Transaction::kAssetOut:
            t.setSecondCashFlow(nullptr);
            t.setLiabilities(nullptr);
            clearPayments();
            t.setSecondSum(0);
            break;
        case Transaction::kLiabilityGrows:
            t.setSecondCashFlow(nullptr);
            t.setAssets(nullptr);
            clearPayments();
            t.setSecondSum(0);
            break;
        // Interest, principal and extra payment stay here alone among the listed types, since the
        // sum is built from them.
        case Transaction::kLiabilityPayment:
            t.setSecondCashFlow(nullptr);
            t.setAssets(nullptr);
            t.setSecondSum(0);
            break;
        case Transaction::kOpeningBalance:
        case Transaction::kBalanceAdjustment:
            t.setSplitArray({});
            clearPayments();
            break;
        default:
            break;
    }
    const auto reconciled = [](const std::shared_ptr<Balance>& account) {
        return account && account->useReconcile();
    };
    // Without a reconciled account there is nothing to tick off, so the record counts as cleared.
    // Tested after the switch, so accounts just dropped no longer matter.
    if (!reconciled(t.cashFlow()) && !reconciled(t.secondCashFlow()) &&
        !reconciled(t.liabilities())) {
        t.setIsCleared(true);
    }
    // Transfers leave before the checks below and keep both ob pairs as they are.
    if (type == Transaction::kTransfer) {
        return;
    }
    // Relies on the asset and liability types being numbered in one unbroken run; a type numbered
    // between the two ends would be taken for one of them.
    const bool assetOrLiability =
        type >= Transaction::kAssetIn && type <= Transaction::kLiabilityPayment;
    // The first ob pair survives only on an asset or liability record without a cash account. Once
    // cashFlowPrimaryKey is filled, the pair is emptied.
    if (!assetOrLiability || !t.cashFlowPrimaryKey().empty()) {
        t.setObSum(0);
        t.setObCashFlow(nullptr);
    }
    const bool liability =
        type == Transaction::kLiabilityGrows || type == Transaction::kLiabilityPayment;
    // The same rule for the second pair, which survives only on a liability record whose liability
    // account is not set.
    if (!liability || !t.liabilitiesPrimaryKey().empty()) {
        t.setObSecondSum(0);
        t.setObSecondCashFlow(nullptr);
    }
}

// Returns 0 without an account or a provider, which callers cannot tell from a real zero sum.
double TransactionLogic::getSumForBalance(const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    return account && balances ? balances->getSumForBalance(account) : 0;
}

// MARK: Cleared state

void TransactionLogic::saveChangeCleared(const TransactionPtr& transaction) {
    // Expects the flag to be toggled on the record already: the sums below are moved according to
    // its new state.
    auto owner = provider();
    if (!transaction || !owner) {
        return;
    }
    // From the first cleared sum moved below until the row holds the flag, figures and row
    // disagree: a recount in between would keep the one and lose the other (or count the
    // toggle twice), so recounts wait for this change to close.
    auto change =
        std::make_shared<BalanceLogic::FiguresChange>(BalanceLogic::beginFiguresChange(owner));
    // The background write stores the flag alone: the caller may save other changes of the
    // record before it runs, and those must stay as they were written.
    auto write = std::make_shared<ClearedWrite>();
    write->copy = tsave::deepCopy(transaction);
    if (write->copy) {
        // Listed before the job is queued, so an edit that comes first can find the write and run
        // it.
        std::lock_guard<std::mutex> guard(clearedWritesMutex_);
        clearedWrites_[transaction->primaryKey()].push_back(write);
    }
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .async([self, write, key = transaction->primaryKey(), record = transaction,
                change]() mutable {
            // Without a copy there is nothing to write, but the change must still be closed or
            // recounts would go on waiting.
            if (!write->copy) {
                change.reset();
                return;
            }
            // Whether the flag landed is read from `written`: an edit of the record may have
            // run the write first.
            (void)self->writeCleared(write);
            bool written = false;
            {
                std::lock_guard<std::mutex> guard(self->clearedWritesMutex_);
                auto found = self->clearedWrites_.find(key);
                if (found != self->clearedWrites_.end()) {
                    // Taken off the list only after the attempt, so that until then an edit can
                    // still find it. An emptied list is erased with its key, which keeps the map
                    // from growing.
                    std::erase(found->second, write);
                    if (found->second.empty()) {
                        self->clearedWrites_.erase(found);
                    }
                }
                // Read under the mutex because a rollback may set it back from another thread.
                written = write->written;
            }
            if (written) {
                change.reset();
                return;
            }
            OV_LOG_WARN("TransactionLogic: saving the cleared state failed");
            auto copy = write->copy;
            // The record and the figures go back to what the row holds, on the thread that
            // toggles, the change still open until they have.
            fnd::DispatchQueue::main().async([self, copy, record, change]() mutable {
                // The change is released only after the recount has been requested, so no recount
                // sees the half-restored state.
                self->undoClearedToggle(record, *copy);
                change.reset();
            });
        });
    // From here on the sums move on the calling thread, without waiting for the background write.
    auto balances = owner->getLogic<BalanceLogic>();
    if (!balances) {
        return;
    }
    // An expense of 40 on a reconciled cash account that becomes cleared adds 1 * -40, so a
    // cleared sum of 200 falls to 160. Clearing the flag again adds the 40 back.
    const double f = transaction->isCleared() ? 1 : -1;
    const auto shared = [&balances](const std::string& key) {
        return key.empty() ? nullptr : balances->sharedAccount(key);
    };
    // Adds `amount` (signed by the new state) to the reconciled account's cleared sum.
    const auto move = [&balances, f](const std::shared_ptr<Balance>& account, double amount) {
        // Accounts that are not reconciled, or not found, are passed over, so the cases below need
        // no checks of their own.
        if (!account || !account->useReconcile()) {
            return;
        }
        // Covers both the read and the write of the sum; otherwise a change made in between would
        // be lost.
        AccountFiguresLock lock(*balances, account.get());
        account->setClearedSum(account->clearedSum() + f * amount);
    };
    const Transaction& t = *transaction;
    const auto source = shared(t.cashFlowPrimaryKey());
    const int32_t sourceType = source ? source->balanceType() : Balance::kCashFlow;
    // These accounts hold what is owed, so money leaving them raises their sum instead of lowering
    // it.
    const bool sourceKeepsDebt =
        sourceType == Balance::kCreditCard || sourceType == Balance::kOtherLiability;
    switch (t.transactionTypeIdentifier()) {
        case Transaction::kExpense:
        case Transaction::kAssetIn:
            // For a source that is not a cash account the sign turns round: 40 spent on a card
            // owing 100 makes it owe 140.
            move(source, sourceType == Balance::kCashFlow ? -t.sum() : t.sum());
            break;
        case Transaction::kIncome:
        case Transaction::kAssetOut:
            move(source, sourceType == Balance::kCashFlow ? t.sum() : -t.sum());
            break;
        case Transaction::kTransfer: {
            move(source, sourceKeepsDebt ? t.sum() : -t.sum());
            const auto destination = shared(t.secondCashFlowPrimaryKey());
            const int32_t destinationType =
                destination ? destination->balanceType() : Balance::kCashFlow;
            const bool destinationKeepsDebt = destinationType == Balance::kCreditCard ||
                                              destinationType == Balance::kOtherLiability;
            // Paying 50 from cash to a credit card lowers both sums by 50. The second sum is used,
            // as the destination may be in another currency.
            move(destination, destinationKeepsDebt ? -t.secondSum() : t.secondSum());
            break;
        }
        case Transaction::kLiabilityGrows: {
            move(source, sourceType == Balance::kCashFlow ? t.sum() : -t.sum());
            const auto liability = shared(t.liabilitiesPrimaryKey());
            // The liability's own sum moves only when the record is a balance change, while the
            // source moves either way.
            if (t.isBalanceChange() && liability) {
                move(liability,
                     BalanceLogic::amountInAccountCurrency(t.sum(), t.currency(), *liability));
            }
            break;
        }
        case Transaction::kLiabilityPayment: {
            // With interest 20, principal 80 and extra 10, a cash source loses the full 110 while
            // the liability falls by 90.
            move(source, sourceType == Balance::kCashFlow ? -t.sum() : t.sum());
            // What registration takes off the liability: the principal and the extra payment,
            // never the interest.
            const auto liability = shared(t.liabilitiesPrimaryKey());
            if (liability) {
                move(liability, -BalanceLogic::amountInAccountCurrency(
                                    t.principal() + t.extraPayment(), t.currency(), *liability));
            }
            break;
        }
        case Transaction::kOpeningBalance:
        case Transaction::kBalanceAdjustment:
            // The sum carries its own sign, so it is added as it stands for every account type.
            move(source, t.sum());
            break;
        default:
            break;
    }
    perform();
    balances->litePerform();
}

// Undoes a toggle whose write failed. The copy holds the flag that never reached the row, so a
// record still showing that flag is turned back.
void TransactionLogic::undoClearedToggle(const TransactionPtr& record, const Transaction& unwritten) {
    // A toggle made again since stands as the row does.
    if (record && record->isCleared() == unwritten.isCleared()) {
        record->setIsCleared(!unwritten.isCleared());
    }
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return;
    }
    // Recounted from the rows once the open changes close.
    BalanceLogic::AccountList recount;
    for (const std::string& key : {unwritten.cashFlowPrimaryKey(),
                                   unwritten.secondCashFlowPrimaryKey(),
                                   unwritten.liabilitiesPrimaryKey()}) {
        auto account = key.empty() ? nullptr : balances->sharedAccount(key);
        // The sums are marked for a full recount instead of subtracting the amount again, since
        // the record may have been changed since the toggle.
        if (account && account->useReconcile()) {
            account->setNeedRecalculateSum(true);
            recount.push_back(account);
        }
    }
    balances->calcSumIfNeed(recount);
}

// Runs the waiting flag writes of one record ahead of the background queue. The entries stay
// listed, as the queued job removes its own.
void TransactionLogic::flushClearedWrites(const std::string& primaryKey) {
    std::vector<std::shared_ptr<ClearedWrite>> waiting;
    {
        std::lock_guard<std::mutex> guard(clearedWritesMutex_);
        const auto found = clearedWrites_.find(primaryKey);
        if (found == clearedWrites_.end()) {
            return;
        }
        // Copied so the mutex is released before writing. writeCleared takes the connection first
        // and this mutex second; holding the mutex here would reverse that order and could
        // deadlock.
        waiting = found->second;
    }
    for (const auto& write : waiting) {
        // A failure is the background queue's to tell: it finds the flag not written.
        (void)writeCleared(write);
    }
}

// May be called twice for the same write: the second caller finds it written and returns success
// without touching the row.
fnd::Status TransactionLogic::writeCleared(const std::shared_ptr<ClearedWrite>& write) {
    auto owner = provider();
    if (!write || !write->copy || !owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    const TransactionPtr& transaction = write->copy;
    // The rollback handler holds only a weak reference, so it does not keep this object alive.
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    // Taken with the connection held, so the background queue and an edit's flush claim the
    // write one after the other.
    return ledger_statements::inSavepoint(owner, className(), [&]() -> fnd::Status {
        {
            std::lock_guard<std::mutex> guard(clearedWritesMutex_);
            if (write->written) {
                return fnd::Status();
            }
            // Claimed before the row is touched. The rollback handler registered next takes the
            // claim back, so a failure in any later step leaves the write marked as not done.
            write->written = true;
        }
        ledger_statements::onRollback(owner, [weak, write] {
            if (auto self = weak.lock()) {
                std::lock_guard<std::mutex> guard(self->clearedWritesMutex_);
                write->written = false;
            }
        });
        fnd::Status status = writeClearedFlag(*owner, *transaction);
        if (!status.ok()) {
            return status;
        }
        // A transaction deleted meanwhile keeps the journal entry of its delete.
        if (ledger_statements::firstInteger(owner, "SELECT changes()").value_or(0) == 0) {
            // No row was changed, yet the status is success: the write stays marked as done and
            // the caller does not undo the toggle.
            return status;
        }
        // Part of the same savepoint, so the flag and its journal entry are stored together or not
        // at all.
        status = editSyncForObject(transaction, Sync::kActionEdit, {});
        if (status.ok()) {
            // Told as nothing else: the toggle's screens have shown the flag already.
            LedgerChanges::shared().publish(owner, {LedgerChange::Object::transaction,
                                                    LedgerChange::Action::updated,
                                                    {transaction->primaryKey()},
                                                    profileKey()});
        }
        return status;
    });
}

// MARK: Saving by key

bool TransactionLogic::saveObject(const TransactionPtr& transaction) {
    auto owner = provider();
    if (!transaction || !owner) {
        return false;
    }
    // Looks for the row by key alone, so a row marked deleted also counts as stored and is edited,
    // where an insert would meet the existing key.
    const bool stored =
        ledger_statements::firstInteger(owner, "SELECT 1 FROM `transactions` WHERE `primaryKey`=?",
                                        {fnd::Value(transaction->primaryKey())})
            .has_value();
    return (stored ? editObject(transaction) : addObject(transaction)).ok();
}

// MARK: Work left to other queues

void TransactionLogic::queueOverdueRecount() {
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    // The job holds a strong reference to this object and asks for the provider only when it runs,
    // so a provider gone by then means no work.
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async([self] {
        auto database = std::dynamic_pointer_cast<DatabaseProvider>(self->provider());
        const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
        if (database && hooks.transactions) {
            hooks.transactions->recalculateOverdueTransactionArray(*database);
        }
    });
}

// Calls the hook directly on the current thread; whether work is put off further is up to the
// hook. Without a database provider or an installed hook nothing happens.
void TransactionLogic::queueAutomaticRegistration() {
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    if (database && hooks.transactions) {
        hooks.transactions->registerAutomaticTransactions(*database);
    }
}

}  // namespace orv
