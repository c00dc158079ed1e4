/*
 * Checks an edited transaction, copies it into the record to be stored, writes the row and brings
 * account figures, planner lists and observers up to date. The quick save ends in
 * saveToBaseTransaction, which adds a new row or hands an edit to saveOverOldValue; the series
 * methods first cut or move a series and then store the edited item the same way. Edits and series
 * changes write inside a savepoint, and work on the lists waits for the commit. When such a save
 * fails, the records changed in memory are dropped from the cache and an old value taken off the
 * figures goes back on.
 */
#include "app/domain/ledger/transactions/TransactionLogic.h"

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionSavingSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Money.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orv {

namespace save_pipeline {

// A series ends this long before the date it is cut at.
constexpr double kSeriesCut = 43200;

// What a split line's category stands for when saved: -1 for a category with subcategories
// (deleted ones counted, hidden ones not, as the tree lists them), else its flow type; none
// without a stored row. Read afresh from the table rather than into the shared record, which
// other threads may be reading.
constexpr const char* kCategoryUse =
    "SELECT CASE WHEN EXISTS (SELECT 1 FROM `category` AS `child` WHERE "
    "`child`.`parentPrimaryKey` = `category`.`primaryKey` AND `child`.`primaryKey` <> "
    "`category`.`primaryKey` AND `child`.`hidden` = 0) THEN -1 ELSE `flowType` END "
    "FROM `category` WHERE `primaryKey` = ?";
// The query returns this in the same column as a flow type, so it has to be tested before the
// value is read as one.
constexpr int64_t kParentCategory = -1;

// Seconds are rounded towards the past, so -0.5 becomes -1. A missing date gives 0, the same as
// the start of 1970.
int64_t wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

// The kinds whose sum is made up of category lines. Transfers, opening balances and balance
// adjustments keep a sum of their own and get no default line.
bool isSplitKind(int32_t type) {
    return type != Transaction::kTransfer && type != Transaction::kOpeningBalance &&
           type != Transaction::kBalanceAdjustment;
}

std::string keyOf(const std::optional<std::string>& key) {
    return key.value_or(std::string());
}

// Sums are doubles, so two amounts that differ by no more than kZeroAmount count as equal; an
// exact comparison would report rounding noise as an edit.
bool within(double a, double b) {
    return std::fabs(a - b) <= kZeroAmount;
}

// A copy of the rule under a key of its own (a new series, or a copy of a plan).
std::shared_ptr<Periodicity> ruleCopy(const std::shared_ptr<Periodicity>& rule) {
    auto copy =
        rule ? std::dynamic_pointer_cast<Periodicity>(rule->copyObject()) : Periodicity::create();
    // A missing rule or a failed cast ends in a newly created rule, so callers can set an end date
    // on the result without testing it.
    if (!copy) {
        copy = Periodicity::create();
    }
    copy->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    return copy;
}

// The repeat type and count, for comparing two rules. No rule gives -1 and 0, which keeps it apart
// from a rule of type 0. The end date is left out on purpose of the comparison: saveOverOldValue
// handles a changed end separately.
std::pair<int64_t, int32_t> ruleOf(const Transaction& transaction) {
    auto rule = transaction.periodicity();
    return rule ? std::pair<int64_t, int32_t>{rule->periodicityType(), rule->count()}
                : std::pair<int64_t, int32_t>{-1, 0};
}

// A transaction without a rule counts as one that happens once.
bool isOnceOnly(const Transaction& transaction) {
    auto rule = transaction.periodicity();
    return !rule || rule->isOnce();
}

// Whether the split lines agree by key, and by category for each edited line.
bool sameLines(const Transaction& stored, const Transaction& edited) {
    // Lines are matched by key, so their order does not matter. A stored line A under one category
    // and an edited line A under another makes the transactions differ, as does a key found on one
    // side alone.
    if (stored.splitArray().size() != edited.splitArray().size()) {
        return false;
    }
    std::map<std::string, std::string> editedCategories;
    for (const auto& line : edited.splitArray()) {
        if (line) {
            editedCategories[line->primaryKey()] = keyOf(line->categoryPrimaryKey());
        }
    }
    std::map<std::string, std::string> storedCategories;
    for (const auto& line : stored.splitArray()) {
        // An empty stored entry counts as a difference, while an empty edited entry was passed
        // over above.
        if (!line || editedCategories.count(line->primaryKey()) == 0) {
            return false;
        }
        storedCategories[line->primaryKey()] = keyOf(line->categoryPrimaryKey());
    }
    for (const auto& [key, category] : editedCategories) {
        auto found = storedCategories.find(key);
        if (found == storedCategories.end() || found->second != category) {
            return false;
        }
    }
    return true;
}

// After a rollback the records changed in memory, and their repeat rules, are dropped from the
// profile's object cache so that the next read takes the rows again.
void forgetRecords(BaseProvider& owner, const std::vector<std::shared_ptr<Transaction>>& records) {
    for (const auto& record : records) {
        // Callers pass records that a failed save may not have created yet, so null entries are
        // allowed.
        if (!record) {
            continue;
        }
        owner.removeObjectForKey(record->primaryKey());
        // The rule is cached under a key of its own; dropping the transaction alone would leave
        // the changed rule to be read again.
        if (!record->periodicityPrimaryKey().empty()) {
            owner.removeObjectForKey(record->periodicityPrimaryKey());
        }
    }
}

// The remembered choices are written on a serial queue of their own, in the order the saves
// committed: each setter writes the settings file, which a save does not wait for.
fnd::DispatchQueue& choicesQueue() {
    // Created on first use and kept from then on, so the returned reference stays valid for later
    // calls.
    static const std::shared_ptr<fnd::DispatchQueue> queue =
        fnd::DispatchQueue::makeSerial("TransactionChoicesQueue");
    return *queue;
}

// Stores the choices that differ from the remembered ones (each setter writes the file).
void rememberChoices(SettingsHandler& settings, const std::shared_ptr<TransactionType>& kind,
                     const std::shared_ptr<Balance>& account) {
    auto storedKind = settings.transactionType();
    // Choices are compared by key because the same type or account may be held in two different
    // objects. A null choice leaves the remembered one alone.
    if (kind && (!storedKind || storedKind->primaryKey() != kind->primaryKey())) {
        settings.setTransactionType(kind);
    }
    auto storedAccount = account ? settings.balance() : nullptr;
    if (account && (!storedAccount || storedAccount->primaryKey() != account->primaryKey())) {
        settings.setBalance(account);
    }
}

}  // namespace save_pipeline

namespace spipe = save_pipeline;
namespace tsave = transaction_saving;

// MARK: Checking

bool TransactionLogic::checkDataBeforeSaving(const TransactionPtr& transaction) {
    if (!transaction) {
        return false;
    }
    const Transaction& t = *transaction;
    // Transfers, assets and liabilities accept obCashFlow in place of cashFlow, while expenses and
    // income below insist on cashFlow itself.
    const bool source = t.cashFlow() || t.obCashFlow();
    switch (t.transactionTypeIdentifier()) {
        case Transaction::kExpense:
        case Transaction::kIncome:
            if (!t.cashFlow()) {
                return false;
            }
            break;
        case Transaction::kTransfer: {
            const bool destination = t.secondCashFlow() || t.obSecondCashFlow();
            // A statement may name only one side of a transfer.
            const bool imported = t.importType() != 0;
            // Transfers return here and skip the category check. An imported transfer with just a
            // destination passes; the same transfer entered by hand is refused.
            return (source && destination) || (imported && (source || destination));
        }
        case Transaction::kAssetIn:
        case Transaction::kAssetOut:
            if (!t.assets() || !source) {
                return false;
            }
            break;
        case Transaction::kLiabilityGrows:
        case Transaction::kLiabilityPayment:
            if (!t.liabilities() || !source) {
                return false;
            }
            break;
        default:
            // Kinds without an account rule above go straight on to the category check.
            break;
    }
    auto owner = provider();
    const bool income = t.isIncome();
    for (const auto& line : t.splitArray()) {
        const std::shared_ptr<Categories> category = line ? line->category() : nullptr;
        if (!category) {
            // A line without a category has nothing to check and is allowed.
            continue;
        }
        const std::optional<int64_t> use = ledger_statements::firstInteger(
            owner, spipe::kCategoryUse, {fnd::Value(category->primaryKey())});
        if (use && *use == spipe::kParentCategory) {
            // The alert needs a registered user interface; without one the save is still refused,
            // but silently.
            if (auto userInterface = DatabaseUserInterface::shared()) {
                userInterface->presentInfoAlert(
                    "", OVTextServices::shared()->localizedStringForKey("ParentCategoryUseError"));
            }
            return false;
        }
        // Without a stored row the category object's own flow type is used. An income with an
        // expense category is refused and so is the reverse, while a flow type that is neither
        // passes for both.
        const int64_t flowType = use.value_or(category->flowType());
        if ((income && flowType == Categories::kExpense) ||
            (!income && flowType == Categories::kIncome)) {
            return false;
        }
    }
    return true;
}

// MARK: Copying and comparing

void TransactionLogic::insertDataBeforeSaving(const TransactionPtr& target,
                                              const TransactionPtr& source) {
    // Fills the target in place. The primary key, plan key and plan date are not copied, so the
    // caller decides which row is written and whether it keeps its link to a series.
    if (!target || !source) {
        return;
    }
    Transaction& to = *target;
    Transaction& from = *source;
    to.setTransactionType(from.transactionType());
    const int32_t type = from.transactionTypeIdentifier();
    if (from.splitArray().empty() && spipe::isSplitKind(type)) {
        // The source itself gets the default line: no category and the whole sum. The loop below
        // then copies it like a line the user entered.
        from.addCategories(nullptr)->setSum(from.sum());
    }
    // The two sides of a transfer may be in different currencies, so each amount is rounded to the
    // decimal places of its own side.
    const int places = tsave::decimalPlacesOf(from.currency());
    const int secondPlaces = tsave::decimalPlacesOf(from.secondCurrency());
    // Each line is rounded on its own and the sum is their total, so the stored lines always
    // add up to the stored sum.
    to.setSplitArray({});
    double linesTotal = 0;
    for (const auto& line : from.splitArray()) {
        if (!line) {
            continue;
        }
        auto copy = to.addCategories(line->category());
        if (!line->category()) {
            // When the category object is not available, its key is carried over so that the line
            // keeps its category.
            copy->setCategoryPrimaryKey(line->categoryPrimaryKey());
        }
        // With two decimal places, lines of 10.004 and 5.004 become 10.00 and 5.00 and the sum
        // 15.00; rounding the total of 15.008 instead would give 15.01.
        copy->setSum(RoundingMethods::bankingRounding(line->sum(), places));
        linesTotal += copy->sum();
    }
    to.setCashFlow(from.cashFlow());
    to.setSecondCashFlow(from.secondCashFlow());
    to.setAssets(from.assets());
    to.setLiabilities(from.liabilities());
    to.setTransactionClassType(from.transactionClassType());
    const bool fromLines = spipe::isSplitKind(type) && !to.splitArray().empty();
    // The total is rounded once more because adding doubles can leave a tiny remainder. Kinds
    // without split lines take the source's own sum.
    to.setSum(RoundingMethods::bankingRounding(fromLines ? linesTotal : from.sum(), places));
    to.setInterest(RoundingMethods::bankingRounding(from.interest(), places));
    to.setPrincipal(RoundingMethods::bankingRounding(from.principal(), places));
    to.setExtraPayment(RoundingMethods::bankingRounding(from.extraPayment(), places));
    to.setSecondSum(RoundingMethods::bankingRounding(from.secondSum(), secondPlaces));
    if (type == Transaction::kLiabilityPayment) {
        // A liability payment is the total of its parts, whatever sum was set above: 30.00
        // interest, 200.00 principal and 20.00 extra store 250.00. The last line is then set to
        // the same sum.
        to.setSum(RoundingMethods::bankingRounding(
            to.interest() + to.principal() + to.extraPayment(), places));
        if (!to.splitArray().empty() && to.splitArray().back()) {
            to.splitArray().back()->setSum(to.sum());
        }
    }
    to.setDate(from.date());
    // The values go into the target's own rule object, so the target's rule keeps its key and the
    // two transactions do not share one rule. Without a source rule the target's stays untouched.
    if (auto rule = from.periodicity()) {
        auto own = to.periodicity();
        if (!own) {
            own = Periodicity::create();
            to.setPeriodicity(own);
        }
        own->setPeriodicityType(rule->periodicityType());
        own->setIsCustom(rule->isCustom());
        own->setCount(rule->count());
        own->setEndDate(rule->endDate());
    }
    to.setPayee(from.payee());
    to.setDescription(from.description());
    to.setClassType(from.classType());
    to.setIsBalanceChange(from.isBalanceChange());
    to.setIsCleared(from.isCleared());
    to.setCheckNumber(from.checkNumber());
    // This is asked after the class was copied, so it answers for the class being saved.
    // Attachments are changed for registered transactions alone.
    if (to.isRegistered()) {
        const std::vector<fnd::ObjectPtr> kept = tsave::imagesOf(target);
        const std::vector<fnd::ObjectPtr> wanted = tsave::imagesOf(source);
        // The two differences, taken in opposite directions, leave images found on both sides
        // untouched: kept {a, b} and wanted {b, c} removes a and adds c.
        if (auto removed = tsave::imagesMissingFrom(kept, wanted); !removed.empty()) {
            AttachmentLogic::deleteAttachmentsAtObject(target, removed);
        }
        if (auto added = tsave::imagesMissingFrom(wanted, kept); !added.empty()) {
            AttachmentLogic::addAttachmentsAtObject(target, added);
        }
    }
    to.setUserId(from.userId());
}

bool TransactionLogic::checkIsDataChangedTransaction(const TransactionPtr& stored,
                                                     const TransactionPtr& edited) {
    // A missing side counts as a change, so callers do not skip a save for want of something to
    // compare.
    if (!stored) {
        return true;
    }
    if (!edited) {
        return true;
    }
    const Transaction& a = *stored;
    const Transaction& b = *edited;
    // Sums are compared with a tolerance, keys and dates exactly. ruleOf leaves out the end date,
    // so a series whose end alone was moved is reported as unchanged, and saveOverOldValue relies
    // on that.
    if (a.transactionClassType() != b.transactionClassType() || !spipe::within(a.sum(), b.sum()) ||
        a.date() != b.date() || spipe::ruleOf(a) != spipe::ruleOf(b) ||
        a.classTypePrimaryKey() != b.classTypePrimaryKey() ||
        a.payeePrimaryKey() != b.payeePrimaryKey() || a.description() != b.description() ||
        a.cashFlowPrimaryKey() != b.cashFlowPrimaryKey()) {
        return true;
    }
    const int32_t type = a.transactionTypeIdentifier();
    if (type == Transaction::kTransfer) {
        // A transfer is told apart by its destination and second sum; the other kinds by their
        // split lines.
        if (a.secondCashFlowPrimaryKey() != b.secondCashFlowPrimaryKey() ||
            !spipe::within(a.secondSum(), b.secondSum())) {
            return true;
        }
    } else if (!spipe::sameLines(a, b)) {
        return true;
    }
    if ((type == Transaction::kAssetIn || type == Transaction::kAssetOut) &&
        a.assetsPrimaryKey() != b.assetsPrimaryKey()) {
        return true;
    }
    if ((type == Transaction::kLiabilityGrows || type == Transaction::kLiabilityPayment) &&
        a.liabilitiesPrimaryKey() != b.liabilitiesPrimaryKey()) {
        return true;
    }
    // The parts can move while the total stays the same: 200 principal with 50 interest and 210
    // with 40 both make 250.
    if (type == Transaction::kLiabilityPayment &&
        (!spipe::within(a.interest(), b.interest()) ||
         !spipe::within(a.extraPayment(), b.extraPayment()) ||
         !spipe::within(a.principal(), b.principal()))) {
        return true;
    }
    return a.isCleared() != b.isCleared() || a.checkNumber() != b.checkNumber();
}

// MARK: Storing with registration and choices

bool TransactionLogic::registerTransactionAndSaveSettigns(const TransactionPtr& transaction,
                                                          bool editing, bool withSendICloud) {
    if (!transaction || !provider()) {
        return false;
    }
    // perform is false on both paths; in the quick save, finishQuickSave tells the observers
    // instead. A failed write returns before the figures or the remembered choices are touched.
    const fnd::Status written =
        editing ? editObject(transaction, {.perform = false, .sendICloud = withSendICloud})
                : addObject(transaction, {.perform = false, .sendICloud = withSendICloud});
    if (!written.ok()) {
        return false;
    }
    // A row saved as deleted does not count; registration waits for the outermost commit.
    const bool registers =
        (editing || transaction->transactionClassType() == Transaction::kClassRegistered) &&
        tsave::countsOnFigures(*transaction);
    // An edited row goes on the figures whenever countsOnFigures accepts it. A new row must also
    // be of the registered class, so a new plan is stored without moving a balance.
    if (registers) {
        registerTransaction(transaction, withSendICloud);
    }
    saveTransactionSettings(transaction);
    return true;
}

bool TransactionLogic::registerTransactionAndSaveSettigns(const TransactionPtr& transaction,
                                                          bool editing) {
    return registerTransactionAndSaveSettigns(transaction, editing, true);
}

void TransactionLogic::saveTransactionSettings(const TransactionPtr& transaction) {
    // Imported rows, opening balances and balance adjustments leave the remembered type and
    // account as they were.
    if (!transaction || transaction->transactionClassType() == Transaction::kClassImported) {
        return;
    }
    const int32_t type = transaction->transactionTypeIdentifier();
    if (type == Transaction::kOpeningBalance || type == Transaction::kBalanceAdjustment) {
        return;
    }
    auto owner = provider();
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(owner);
    auto settings = database
                        ? std::dynamic_pointer_cast<SettingsHandler>(database->settingsHandler())
                        : nullptr;
    if (!settings) {
        return;
    }
    // Both objects are taken now, so the later block does not have to read the transaction, which
    // may have been changed by then.
    std::shared_ptr<TransactionType> kind = transaction->transactionType();
    std::shared_ptr<Balance> account = transaction->cashFlow();
    // Two steps: the commit puts the work on the choices queue, and that queue writes the
    // settings. A save that is rolled back leaves no choice behind.
    ledger_statements::afterCommit(owner, [settings, kind, account] {
        spipe::choicesQueue().async(
            [settings, kind, account] { spipe::rememberChoices(*settings, kind, account); });
    });
}

void TransactionLogic::waitForRememberedChoices() {
    // The empty block returns once the choices queued before it are written. Choices still waiting
    // for a commit are not on the queue yet and are not waited for.
    spipe::choicesQueue().sync([] {});
}

// MARK: The quick save

bool TransactionLogic::saveTransactionEditValue(const TransactionPtr& oldValue,
                                                const TransactionPtr& editValue) {
    if (!editValue || !checkDataBeforeSaving(editValue)) {
        return false;
    }
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!database) {
        return false;
    }
    // In test mode the save runs on the calling thread and its real result is returned.
    if (database->testMode()) {
        return saveToBaseTransaction(oldValue, editValue, true);
    }
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Default)
        .async([self, oldValue, editValue] {
            self->saveToBaseTransaction(oldValue, editValue, true);
        });
    // Here true means that the data passed the check and the save was queued, not that the row has
    // been stored.
    return true;
}

TransactionLogic::TransactionPtr TransactionLogic::storeAsNewTransaction(
    const TransactionPtr& editValue, bool withSendICloud, bool keepPlanLink) {
    // The values go into an empty record under the edited value's key, so the object the caller is
    // editing is not the one that gets stored.
    auto target = Transaction::createClear();
    target->setPrimaryKey(editValue->primaryKey());
    // insertDataBeforeSaving does not copy the plan link, so it has to be set here when a paid
    // occurrence should stay tied to its series.
    if (keepPlanLink) {
        target->setPlanPrimaryKey(editValue->planPrimaryKey());
        target->setPlanDate(editValue->planDate());
    }
    insertDataBeforeSaving(target, editValue);
    clearDataBeforeSavingTransaction(*target);
    // A null result is how callers learn that the write failed.
    return registerTransactionAndSaveSettigns(target, false, withSendICloud) ? target : nullptr;
}

void TransactionLogic::finishQuickSave(const TransactionPtr& stored,
                                       const std::vector<TransactionPtr>& leftLists, bool overdue,
                                       bool lite) {
    auto owner = provider();
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    // Waiting for the commit keeps lists and observers from showing a row that is rolled back
    // later. Records are captured by shared pointer and stay alive until then.
    ledger_statements::afterCommit(owner, [self, stored, leftLists, overdue, lite] {
        // Removal comes before adding because the old value and the stored one can be the same
        // record; in the opposite order the row just added would be taken out again.
        for (const auto& gone : leftLists) {
            self->checkRemoveChildTransaction(gone);
        }
        if (stored) {
            self->checkRemoveChildTransaction(stored);
            self->checkAddChildTransaction(stored);
            // Paying a planned date changes which occurrences its series still shows, so the plan
            // is added to the lists again. A plan that is itself registered is left out.
            if (stored->hasPlanTransaction()) {
                auto plan = self->getTransaction(*stored->planPrimaryKey());
                if (plan && !plan->isRegistered()) {
                    self->checkAddChildTransaction(plan);
                }
            }
        }
        // The light notification is for edits that leave sum, date, accounts and cleared state
        // alone; saveOverOldValue decides that.
        if (lite) {
            self->litePerform();
        } else {
            self->noticeObservers();
        }
        auto database = self->provider();
        const auto review = writeHooks().checkTransactionIfContainsLastImported;
        if (stored && database && review) {
            review(*database, stored);
        }
        // An automatic series may already have dates that are due, so their registration is queued
        // once the row is committed.
        if (stored && stored->isAutomatic()) {
            self->queueAutomaticRegistration();
        }
        if (overdue) {
            self->queueOverdueRecount();
        }
    });
}

bool TransactionLogic::saveToBaseTransaction(const TransactionPtr& oldValue,
                                             const TransactionPtr& editValue, bool withSendICloud) {
    if (!editValue || !provider()) {
        return false;
    }
    // An old value means an edit, which has figures to take back and perhaps a series to cut. The
    // rest of this method handles a new row.
    if (oldValue) {
        return saveOverOldValue(oldValue, editValue, withSendICloud);
    }
    const bool overdue = editValue->isOverdue();
    // Brings the sum in line with the split lines before the values are copied into the stored
    // record.
    editValue->calculateSumFromSplit();
    TransactionPtr stored = storeAsNewTransaction(editValue, withSendICloud, false);
    if (!stored) {
        return false;
    }
    finishQuickSave(stored, {}, overdue, false);
    return true;
}

bool TransactionLogic::saveOverOldValue(const TransactionPtr& oldValue,
                                        const TransactionPtr& editValue, bool withSendICloud) {
    auto owner = provider();
    // Either side is enough: moving an overdue bill into the future lowers the count, and moving
    // one into the past raises it.
    const bool overdue = oldValue->isOverdue() || editValue->isOverdue();
    editValue->calculateSumFromSplit();
    // What the light notification compares the stored row with.
    const double oldSum = oldValue->sum();
    const int64_t oldDate = spipe::wholeSeconds(oldValue->date());
    const std::string oldCashFlow = oldValue->cashFlowPrimaryKey();
    const std::string oldSecond = oldValue->secondCashFlowPrimaryKey();
    const bool oldCleared = oldValue->isCleared();
    const bool oldBalanceChange = oldValue->isBalanceChange();
    // Compared before the code below changes keys, links or values on either record.
    const bool changed = checkIsDataChangedTransaction(oldValue, editValue);

    // The old value comes off the figures before any row changes (account locks rank before
    // the connection lock) and goes back on when the save fails.
    const auto change = BalanceLogic::beginFiguresChange(owner);
    TransactionPtr takenOff;
    if (tsave::countsOnFigures(*oldValue)) {
        // The copy holds the amounts as they were. oldValue may be overwritten during the save and
        // could no longer be put back as it was.
        takenOff = tsave::deepCopy(oldValue);
        unregisterTransaction(takenOff, withSendICloud);
    }
    // kept is the record to overwrite, and null means that the edited value gets a row of its own.
    // The steps in the savepoint choose between the two by clearing it.
    TransactionPtr kept = oldValue;
    TransactionPtr stored;
    // Turns false when only the series' end date was written and no transaction row of the edit
    // itself is stored.
    bool storesRow = true;
    bool editing = true;
    bool keepPlanLink = false;
    std::vector<TransactionPtr> leftLists{oldValue};
    // Plans changed on the way. They are taken out of the planner lists after the commit and then
    // put back with their new dates.
    std::vector<TransactionPtr> refreshed;

    // The lambda answers with a status. A failed one undoes the writes made inside, so a series is
    // not cut without its replacement being stored.
    const fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        if (editValue->isPlanned()) {
            if (oldValue->transactionClassType() != Transaction::kClassRegistered) {
                // The old value is itself a plan row, so the edit is stored under its key instead
                // of beside it.
                editValue->setPrimaryKey(oldValue->primaryKey());
            } else if (auto plan = getObjectFromBase(oldValue->planPrimaryKey())) {
                // A registered transaction is being turned back into a planned one. What happens
                // to its row depends on the class of the series it belongs to.
                if (plan->transactionClassType() == Transaction::kClassPlanned) {
                    fnd::Status gone =
                        deleteObject(oldValue, {.perform = false, .sendICloud = withSendICloud});
                    if (!gone.ok()) {
                        return gone;
                    }
                    // A plan that is not linked to a further plan is shown again, because the date
                    // of the deleted row is open once more.
                    if (!plan->hasPlanTransaction()) {
                        refreshed.push_back(plan);
                    }
                    // If the edited value's plan is not stored there is no series to continue, so
                    // the edit becomes a new row.
                    if (!getObjectFromBase(editValue->planPrimaryKey())) {
                        kept = nullptr;
                    }
                } else if (plan->transactionClassType() == Transaction::kClassAutomatic) {
                    // For an automatic series the row is not removed but kept and marked as
                    // deleted, and the edited value is stored as a new row. The mark is set on a
                    // copy, so oldValue is unchanged if the write fails.
                    auto marked = tsave::deepCopy(oldValue);
                    marked->setIsDeleted(true);
                    fnd::Status saved =
                        editObject(marked, {.perform = false, .sendICloud = withSendICloud});
                    if (!saved.ok()) {
                        return saved;
                    }
                    kept = nullptr;
                }
            }
            if (!changed) {
                // Only the series' end may differ: it is copied into the old value's plan.
                auto plan = oldValue->hasPlanTransaction()
                                ? getObjectFromBase(oldValue->planPrimaryKey())
                                : tsave::deepCopy(oldValue);
                if (plan) {
                    auto rule = plan->periodicity() ? plan->periodicity() : Periodicity::create();
                    auto editedRule = editValue->periodicity();
                    // An edited rule without an end date clears the end of the stored series as
                    // well.
                    rule->setEndDate(editedRule ? editedRule->endDate() : std::nullopt);
                    plan->setPeriodicity(rule);
                    fnd::Status saved =
                        editObject(plan, {.perform = false, .sendICloud = withSendICloud});
                    if (!saved.ok()) {
                        return saved;
                    }
                    AttachmentLogic::clearTempAttachmentDirectory();
                    refreshed.push_back(plan);
                    stored = plan;
                }
                // finishQuickSave is then given no stored row; the plan reaches the lists through
                // refreshed instead.
                storesRow = false;
                return fnd::Status();
            }
            auto editedPlan = getObjectFromBase(editValue->planPrimaryKey());
            // In-place editing needs both values to happen once, to share a class and to still
            // have a record to overwrite. If one of these fails and the plan exists, the series
            // branch below applies.
            if (spipe::isOnceOnly(*editValue) && spipe::isOnceOnly(*oldValue) &&
                editValue->transactionClassType() == oldValue->transactionClassType() && kept) {
                // A one-time plan is edited in place, under its plan's key.
                const std::string planKey = spipe::keyOf(editValue->planPrimaryKey());
                if (!planKey.empty()) {
                    // The plan may itself be linked to another plan. That link is read here
                    // because the edit takes the plan's place and has to inherit it.
                    const std::optional<std::string> planOfPlan =
                        editedPlan ? editedPlan->planPrimaryKey() : std::nullopt;
                    if (editedPlan) {
                        leftLists.push_back(editedPlan);
                    }
                    leftLists.push_back(editValue);
                    // Both records take the plan's key and its link, so overwriting oldValue below
                    // writes to the plan's row. The cache entry is replaced too, so that a lookup
                    // by that key finds the record being written.
                    editValue->setPrimaryKey(planKey);
                    oldValue->setPrimaryKey(planKey);
                    editValue->setPlanPrimaryKey(planOfPlan);
                    oldValue->setPlanPrimaryKey(planOfPlan);
                    owner->setObject(oldValue, planKey);
                }
            } else if (editedPlan) {
                // The series ends before the earlier date; the edited value starts a new one.
                auto rule = spipe::ruleCopy(editValue->periodicity());
                // The old value is a single date of the series, so that one date is taken out of
                // the plan and the plan's end stays as it is.
                if (spipe::isOnceOnly(*oldValue)) {
                    fnd::Status marked =
                        deleteCurrentPlanTransactionOnBase(tsave::deepCopy(oldValue));
                    if (!marked.ok()) {
                        return marked;
                    }
                } else if (editValue->date() && oldValue->date()) {
                    auto ending = tsave::deepCopy(editedPlan);
                    auto endingRule =
                        ending->periodicity() ? ending->periodicity() : Periodicity::create();
                    // The earlier date decides, so neither the old nor the new position is left in
                    // the old series. Moving 10 March 00:00 to 15 March ends it on 9 March at
                    // 12:00; moving it to 5 March ends it on 4 March at 12:00.
                    const fnd::Date earlier = std::min(*editValue->date(), *oldValue->date());
                    endingRule->setEndDate(earlier.addingTimeInterval(-spipe::kSeriesCut));
                    ending->setPeriodicity(endingRule);
                    ending->setCreatedByAppAction(true);
                    fnd::Status saved =
                        editObject(ending, {.perform = false, .sendICloud = withSendICloud});
                    if (!saved.ok()) {
                        return saved;
                    }
                    refreshed.push_back(ending);
                }
                // A new key, no plan link and a rule of its own make the edit an independent
                // series. With kept cleared it goes through storeAsNewTransaction.
                editValue->setPrimaryKey(BaseObject::generateNewPrimaryKey());
                editValue->setPlanPrimaryKey(std::nullopt);
                editValue->setPlanDate(std::nullopt);
                editValue->setPeriodicity(rule);
                kept = nullptr;
            }
        } else if (editValue->transactionClassType() == Transaction::kClassRegistered &&
                   !oldValue->isRegistered() && editValue->hasPlanTransaction()) {
            // A planned occurrence is being paid: a row of its own, dated as paid, that keeps
            // its link so the series leaves the date out.
            kept = nullptr;
            // storeAsNewTransaction copies the plan key and plan date when this is set; without
            // them the series would go on showing the date as unpaid.
            keepPlanLink = true;
            editValue->setPlanDate(editValue->date());
        }
        if (kept) {
            // Overwrites the kept record in place, so other holders of that object see the new
            // values. This is why a failure has to drop it from the cache.
            insertDataBeforeSaving(kept, editValue);
            clearDataBeforeSavingTransaction(*kept);
            // The old row may be gone (deleted above, or never stored): then it is added.
            editing = getObjectFromBase(kept->primaryKey()) != nullptr;
            if (!registerTransactionAndSaveSettigns(kept, editing, withSendICloud)) {
                return fnd::Status(fnd::Error(kErrorDomain, kErrorNoRecord));
            }
            stored = kept;
            return fnd::Status();
        }
        // A null result is turned into an error status so that the savepoint is undone.
        stored = storeAsNewTransaction(editValue, withSendICloud, keepPlanLink);
        return stored ? fnd::Status() : fnd::Status(fnd::Error(kErrorDomain, kErrorNoRecord));
    });
    // The database is back to its earlier state, but the objects in memory are not. They are
    // dropped from the cache first, and then the copy of the old value is put back on the figures.
    if (!status.ok()) {
        spipe::forgetRecords(*owner, {oldValue, editValue, stored});
        spipe::forgetRecords(*owner, refreshed);
        if (takenOff) {
            registerTransaction(takenOff, withSendICloud);
        }
        return false;
    }
    if (takenOff && !(stored && storesRow && tsave::countsOnFigures(*stored))) {
        // Nothing went back on: the assets noted while taking it off are recounted.
        recountNotedAssets();
    }
    // True when a registered row without a plan kept its sum, date, accounts, cleared flag and
    // balance-change flag, for example after editing the description alone. The values remembered
    // at the top are used because stored may be oldValue itself.
    const bool lite =
        storesRow && stored && stored->isRegistered() && !stored->hasPlanTransaction() &&
        spipe::within(stored->sum(), oldSum) && spipe::wholeSeconds(stored->date()) == oldDate &&
        stored->cashFlowPrimaryKey() == oldCashFlow && stored->isCleared() == oldCleared &&
        stored->isBalanceChange() == oldBalanceChange &&
        stored->secondCashFlowPrimaryKey() == oldSecond;
    for (const auto& plan : refreshed) {
        leftLists.push_back(plan);
    }
    // Passing null when no row was stored skips the steps that need one, while the records in
    // leftLists still leave the planner lists.
    finishQuickSave(storesRow ? stored : nullptr, leftLists, overdue, lite);
    // The plans changed on the way go back into the planner lists with their occurrences.
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    ledger_statements::afterCommit(owner, [self, refreshed, storesRow] {
        for (const auto& plan : refreshed) {
            self->checkAddChildTransaction(plan);
            // finishQuickSave queues automatic registration for a stored row alone. When just the
            // series' end changed there is none, so it is queued here: a later end can bring
            // further due dates.
            if (!storesRow && plan->isAutomatic()) {
                self->queueAutomaticRegistration();
            }
        }
    });
    return true;
}

// MARK: Series

bool TransactionLogic::saveToBaseCurrentPlanTransaction(const TransactionPtr& occurrence,
                                                        const TransactionPtr& editingItem) {
    // Takes one occurrence out of its series and stores the edited item as a single transaction.
    // The series goes on from the following date.
    auto owner = provider();
    if (!occurrence || !editingItem || !owner || !occurrence->date()) {
        return false;
    }
    auto master = getObjectFromBase(occurrence->planPrimaryKey());
    // Without the stored series there is nothing to take the occurrence from, so the save is
    // refused before anything is written.
    if (!master) {
        return false;
    }
    const fnd::Date date = *occurrence->date();
    // The next date follows the occurrence's rule; without a rule it stays the occurrence's own
    // date.
    const fnd::Date nextDate =
        occurrence->periodicity() ? occurrence->periodicity()->nextDate(date) : date;
    std::vector<TransactionPtr> ended;
    TransactionPtr plan;
    const fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        // Dates are compared in whole seconds. For a monthly series from 10 January and the
        // occurrence of 10 March 00:00, the series ends on 9 March at 12:00 and a copy starts on
        // 10 April.
        if (spipe::wholeSeconds(master->date()) != spipe::wholeSeconds(date)) {
            // The series up to the occurrence, and a copy of it from one step after it on.
            auto rule = master->periodicity() ? master->periodicity() : Periodicity::create();
            rule->setEndDate(date.addingTimeInterval(-spipe::kSeriesCut));
            master->setPeriodicity(rule);
            fnd::Status saved = editObject(master, {.perform = false});
            if (!saved.ok()) {
                return saved;
            }
            ended.push_back(master);
            plan = tsave::deepCopy(master);
            // The copy gets its own key and its own rule; with a shared rule the end date of the
            // first part would also apply to the second.
            plan->setPrimaryKey(BaseObject::generateNewPrimaryKey());
            auto copyRule = spipe::ruleCopy(master->periodicity());
            copyRule->setEndDate(std::nullopt);
            plan->setPeriodicity(copyRule);
            plan->setDate(nextDate);
            fnd::Status added = addObject(plan, {.perform = false});
            if (!added.ok()) {
                return added;
            }
        } else {
            // The occurrence is the first date of the series, so there is no earlier part to keep
            // and the start simply moves one step on, from 10 January to 10 February in a monthly
            // series.
            master->setDate(nextDate);
            fnd::Status saved = editObject(master, {.perform = false});
            if (!saved.ok()) {
                return saved;
            }
            plan = master;
        }
        // The item becomes a single transaction without a link, as the series no longer contains
        // its date.
        editingItem->setPlanPrimaryKey(std::nullopt);
        makeOnceOnly(*editingItem);
        // No old value is passed, so the item is added as a new row. This happens inside the
        // savepoint, so a failure here also undoes the changes to the series.
        return saveToBaseTransaction(nullptr, editingItem, true)
                   ? fnd::Status()
                   : fnd::Status(fnd::Error(kErrorDomain, kErrorNoRecord));
    });
    if (!status.ok()) {
        // plan is still null when the first write failed, which forgetRecords accepts.
        spipe::forgetRecords(*owner, {master, plan, editingItem});
        return false;
    }
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    ledger_statements::afterCommit(owner, [self, ended, plan, master] {
        // The series leaves the lists with its old dates and returns with the new ones. When just
        // its start moved, plan is master itself and the last step adds it back.
        self->checkRemoveChildTransaction(master);
        for (const auto& series : ended) {
            self->checkAddChildTransaction(series);
        }
        if (plan) {
            self->checkAddChildTransaction(plan);
        }
    });
    return true;
}

bool TransactionLogic::saveToBaseFuturePlanTransactionWithChangeClassType(
    const TransactionPtr& occurrence, const TransactionPtr& editingItem) {
    auto owner = provider();
    if (!occurrence || !editingItem || !owner) {
        return false;
    }
    // The series may be missing. The item is then stored without cutting anything, and the list
    // update after the commit is skipped.
    auto plan = getObjectFromBase(occurrence->planPrimaryKey());
    const fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        if (plan && occurrence->date()) {
            auto rule = plan->periodicity() ? plan->periodicity() : Periodicity::create();
            // The series stops half a day before the occurrence. Unlike
            // saveToBaseCurrentPlanTransaction no second part is created here: the edited item,
            // with its own rule, takes over from that point.
            rule->setEndDate(occurrence->date()->addingTimeInterval(-spipe::kSeriesCut));
            plan->setPeriodicity(rule);
            fnd::Status saved = editObject(plan, {.perform = false});
            if (!saved.ok()) {
                return saved;
            }
        }
        editingItem->setPlanPrimaryKey(std::nullopt);
        editingItem->setPlanDate(std::nullopt);
        // The rule copy and the new key make sure that storing the item writes neither the old
        // series' row nor its rule.
        editingItem->setPeriodicity(spipe::ruleCopy(editingItem->periodicity()));
        editingItem->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        return saveToBaseTransaction(nullptr, editingItem, true)
                   ? fnd::Status()
                   : fnd::Status(fnd::Error(kErrorDomain, kErrorNoRecord));
    });
    if (!status.ok()) {
        spipe::forgetRecords(*owner, {plan, editingItem});
        return false;
    }
    if (plan) {
        auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
        ledger_statements::afterCommit(owner, [self, plan] {
            // The shortened series has to leave the lists before it is added again, so that its
            // occurrences are built from the new end date.
            self->checkRemoveChildTransaction(plan);
            self->checkAddChildTransaction(plan);
        });
    }
    return true;
}

bool TransactionLogic::saveCurrentPlanTransaction(const TransactionPtr& occurrence,
                                                  const TransactionPtr& editingItem) {
    // The check runs on the caller's thread, so a refusal is known at once. The save itself runs
    // in the background, and true means that it was queued.
    if (!checkDataBeforeSaving(editingItem)) {
        return false;
    }
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .async([self, occurrence, editingItem] {
            self->saveToBaseCurrentPlanTransaction(occurrence, editingItem);
        });
    return true;
}

bool TransactionLogic::saveFuturePlanTransactionWithChangeClassType(
    const TransactionPtr& occurrence, const TransactionPtr& editingItem) {
    // As with saveCurrentPlanTransaction, a false result means that the item failed the check; a
    // failure in the background save is not reported here.
    if (!checkDataBeforeSaving(editingItem)) {
        return false;
    }
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .async([self, occurrence, editingItem] {
            self->saveToBaseFuturePlanTransactionWithChangeClassType(occurrence, editingItem);
        });
    return true;
}

// MARK: Edit preparation

bool TransactionLogic::checkEditingValue(const TransactionPtr& editValue,
                                         const TransactionPtr& oldValue, bool withSendICloud) {
    // Prepares an edit whose row is stored in a later step. The result is true where the edit can
    // go on, and false when a record is missing, a write failed, the old row was marked as deleted
    // or a planned date is being paid.
    if (!oldValue || !editValue) {
        return false;
    }
    const auto change = BalanceLogic::beginFiguresChange(provider());
    TransactionPtr takenOff;
    if (tsave::countsOnFigures(*oldValue)) {
        // The old value stays off the figures when this method returns; failed() is the one path
        // here that puts it back. The copy keeps its amounts apart from later changes to oldValue.
        takenOff = tsave::deepCopy(oldValue);
        unregisterTransaction(takenOff, withSendICloud);
    }
    // A failed write puts the old value back on the figures.
    const auto failed = [&] {
        if (takenOff) {
            registerTransaction(takenOff, withSendICloud);
        }
        return false;
    };
    if (editValue->isPlanned() && oldValue->isRegistered()) {
        auto plan = getObjectFromBase(oldValue->planPrimaryKey());
        if (plan && plan->transactionClassType() == Transaction::kClassPlanned) {
            // A registered row of a planned series is deleted when it is turned back into a plan,
            // which opens its date again.
            if (!deleteObject(oldValue, {.perform = false, .sendICloud = withSendICloud}).ok()) {
                return failed();
            }
            // The result depends on whether the edited value's own plan is stored.
            return getObjectFromBase(editValue->planPrimaryKey()) != nullptr;
        }
        // If the series is missing or not of the planned class, the row is kept and marked as
        // deleted instead of being removed.
        auto marked = tsave::deepCopy(oldValue);
        marked->setIsDeleted(true);
        if (!editObject(marked, {.perform = false, .sendICloud = withSendICloud}).ok()) {
            return failed();
        }
        return false;
    }
    if (editValue->transactionClassType() == Transaction::kClassRegistered &&
        !oldValue->isRegistered()) {
        // The edit pays a planned date. The plan date ties the new row to its occurrence, and
        // false keeps this case apart from an edit under the old key.
        if (editValue->hasPlanTransaction()) {
            editValue->setPlanDate(editValue->date());
            return false;
        }
        return true;
    }
    // In the remaining cases the edit continues under the old row's key. The key has to be set
    // before the reload, which works on the record it names.
    editValue->setPrimaryKey(oldValue->primaryKey());
    reloadObject(editValue);
    return true;
}

int64_t TransactionLogic::needCloseAfterCheckTransaction(bool needClose,
                                                         const TransactionPtr& editValue,
                                                         const TransactionPtr& oldValue,
                                                         bool dataChange, bool withSendICloud) {
    // Returns 2 when nothing was changed, 1 when the old series was ended and the edit became a
    // new one, and 0 in the other cases, including a missing series and a failed write.
    if (!needClose || !editValue || !editValue->isPlanned()) {
        return 0;
    }
    if (!dataChange) {
        return 2;
    }
    // Values that happen once need no cutting: the edit takes the key of its plan, if it has one,
    // and goes on under that row.
    if (spipe::isOnceOnly(*editValue) && (!oldValue || spipe::isOnceOnly(*oldValue))) {
        if (editValue->hasPlanTransaction()) {
            editValue->setPrimaryKey(*editValue->planPrimaryKey());
        }
        reloadObject(editValue);
        return 0;
    }
    // An edit without a plan link comes from the series itself, so a copy of the old value is what
    // gets ended.
    auto series = editValue->hasPlanTransaction() ? getObjectFromBase(editValue->planPrimaryKey())
                                                  : tsave::deepCopy(oldValue);
    auto owner = provider();
    if (!series || !owner) {
        return 0;
    }
    // Either date may be missing, so the earlier one is built up step by step: the edited date
    // first, then the old one if it lies before it or is the only one.
    std::optional<fnd::Date> earlier = editValue->date();
    if (oldValue && oldValue->date() && (!earlier || *oldValue->date() < *earlier)) {
        earlier = oldValue->date();
    }
    auto rule = series->periodicity() ? series->periodicity() : Periodicity::create();
    if (earlier) {
        // The series ends one second before the earlier date: for 10 March 00:00 that is 9 March
        // 23:59:59. With no date on either side its end is left as it was.
        rule->setEndDate(earlier->addingTimeInterval(-1));
    }
    series->setPeriodicity(rule);
    if (!editObject(series, {.perform = false, .sendICloud = withSendICloud}).ok()) {
        // The end date was already changed in memory, so the record is dropped from the cache. The
        // edited value has not been touched yet and keeps its key and link.
        spipe::forgetRecords(*owner, {series});
        return 0;
    }
    auto self = std::static_pointer_cast<TransactionLogic>(shared_from_this());
    ledger_statements::afterCommit(owner, [self, series] {
        self->checkRemoveChildTransaction(series);
        self->checkAddChildTransaction(series);
    });
    // The edit is given its new identity only after the old series has been written, and is then
    // ready to be stored as a series of its own.
    editValue->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    editValue->setPlanPrimaryKey(std::nullopt);
    editValue->setPlanDate(std::nullopt);
    editValue->setPeriodicity(spipe::ruleCopy(editValue->periodicity()));
    return 1;
}

}  // namespace orv
