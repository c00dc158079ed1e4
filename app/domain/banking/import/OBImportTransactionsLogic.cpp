/*
 * Applies one online bank account's loaded transactions to the ledger and makes the account's
 * balance agree with the bank's. importTransactions checks its helpers, snapshots the account's
 * in-memory state and runs importInSavepoint, where loaded rows are split by date, stale pending
 * rows and adjustments are removed, and each new row is imported, updated or deleted. A fresh
 * adjustment then covers the remaining difference and the account is saved. An error or
 * cancellation inside the savepoint undoes the whole account, both stored rows and the fields held
 * in AccountState. Change notices and load bookkeeping come after the commit, so they must not
 * move inside.
 */
#include "app/domain/banking/import/OBImportTransactionsLogic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <utility>

#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/OBCategoryLogic.h"
#include "app/domain/banking/import/OBPendingTransactionLogic.h"
#include "app/domain/banking/import/OnlineCategoryMatchLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/ImportLookupWindow.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace bank_import {

constexpr int32_t kPlaidSource = 3;
constexpr int32_t kImportPlaid = 5;

// A null operation means the caller cannot cancel, so the answer is false and the work runs to its
// end.
bool cancelled(const fnd::Operation* operation) {
    return operation != nullptr && operation->isCancelled();
}

fnd::Error error(int64_t code) {
    return fnd::Error(OBImportTransactionsLogic::kErrorDomain, code);
}

// Rounds down to a whole second, so dates that differ by a fraction compare as equal: 100.9 and
// 100.2 both give 100. floor also keeps dates before 1970 in order, where a plain cast would round
// towards zero.
int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// Null when the balance has no online account or holds one of another type. The pointer is
// borrowed from the balance, so callers must test it and must not delete it.
banking::OBAccount* onlineAccountOf(const Balance& balance) {
    return dynamic_cast<banking::OBAccount*>(balance.onlineAccount().get());
}

// Falls back to two decimals when the balance has no currency, so rounding still has a precision
// to work with.
int decimalPlacesOf(const Balance& balance) {
    auto currency = balance.currency();
    return currency ? static_cast<int>(currency->decimalPlaces()) : 2;
}

// A missing value and an empty one give the same result, so ids read through this helper cannot
// tell the two apart.
std::string text(const std::optional<std::string>& value) {
    return value.value_or("");
}

// What an account's import changes in memory, put back when the import rolls back.
struct AccountState {
    // These three, together with the cursor, come from the balance itself. The remaining fields
    // come from its online account and keep their defaults when there is none.
    double sum = 0, clearedSum = 0, limit = 0;
    double onlineLimit = 0, pendingSum = 0, loadedSum = 0;
    // Empty means that the account has had no first load yet. importInSavepoint tests this to
    // decide whether to set the starting sum, so a rollback has to bring the empty state back too.
    std::optional<fnd::Date> loadDate;
    bool showRunningBalance = false;
    std::string cursor;

    // Copies values and not pointers, so later changes to the balance do not reach the snapshot.
    // It has to be taken before the import's first setter call, the one for the cursor.
    static AccountState of(const Balance& balance) {
        AccountState state{.sum = balance.sum(), .clearedSum = balance.clearedSum(),
                           .limit = balance.limit(), .cursor = balance.cursor()};
        if (const auto* online = onlineAccountOf(balance)) {
            state.onlineLimit = online->limit();
            state.pendingSum = online->pendingSum();
            state.loadedSum = online->loadedSum();
            state.loadDate = online->loadDate();
            state.showRunningBalance = online->showRunningBalance();
        }
        return state;
    }
    // Touches memory only, since the stored rows are the savepoint's concern. It assigns plain
    // values, so running it twice does no harm; importTransactions relies on this, calling it from
    // the rollback work and again on a failed status. A field that the import starts to change
    // must be added both here and in of().
    void putBack(Balance& balance) const {
        balance.setSum(sum);
        balance.setClearedSum(clearedSum);
        balance.setLimit(limit);
        balance.setCursor(cursor);
        if (auto* online = onlineAccountOf(balance)) {
            online->setLimit(onlineLimit);
            online->setPendingSum(pendingSum);
            online->setLoadedSum(loadedSum);
            online->setLoadDate(loadDate);
            online->setShowRunningBalance(showRunningBalance);
        }
    }
};

}  // namespace bank_import

namespace bimp = bank_import;

// Accepts a null provider. The methods that look up their logic test for it and either return
// quietly or report kErrorNoProfile; importInSavepoint does not test and depends on its caller
// having done so.
OBImportTransactionsLogic::OBImportTransactionsLogic(std::shared_ptr<BaseProvider> provider)
    : provider_(std::move(provider)) {}

// Returns no key when the hook is not installed, in which case imported rows and adjustments keep
// the user id they already have.
std::optional<std::string> OBImportTransactionsLogic::sharedProfileUserKey() {
    const auto hooks = AccountLifecycleHooks::shared();
    return hooks.currentProfileUserKey ? hooks.currentProfileUserKey() : std::nullopt;
}

// Lets TransactionLogic ask for a new balance adjustment without depending on this class. The hook
// finds the open profile's provider at the time of the call instead of capturing one, so it
// follows a change of profile, and it does nothing when no profile is open.
void OBImportTransactionsLogic::registerHooks() {
    TransactionWriteHooks hooks;
    hooks.updateBalanceAdjustment = [](const std::shared_ptr<Balance>& balance, double bankSum) {
        auto owner = ModelEnvironment::shared() ? ModelEnvironment::shared()->openProfileProvider()
                                                : nullptr;
        if (owner && balance) {
            (void)OBImportTransactionsLogic(owner).updateBalanceAdjastmentForBalance(balance,
                                                                                     bankSum);
        }
    };
    TransactionLogic::addWriteHooks("OBImportTransactionsLogic", std::move(hooks));
}

// MARK: - Pieces

std::vector<std::shared_ptr<OBTransaction>> OBImportTransactionsLogic::extractNewTransactionsWithStartDate(
    const std::optional<fnd::Date>& startDate,
    const std::vector<std::shared_ptr<OBTransaction>>& transactions) {
    // Without a start date every row that has a transaction is new. With one, a row counts as new
    // from that very second on: for a start of 100.7, a row at 100.2 is still new because both
    // round down to 100. Rows without a date are left out once a start date exists.
    std::vector<std::shared_ptr<OBTransaction>> fresh;
    for (const auto& loaded : transactions) {
        const auto& t = loaded ? loaded->transaction() : nullptr;
        if (!t) {
            continue;
        }
        if (!startDate || (t->date() && bimp::wholeSeconds(*t->date()) >=
                                            bimp::wholeSeconds(*startDate))) {
            fresh.push_back(loaded);
        }
    }
    return fresh;
}

// Handles the other side of the split made by extractNewTransactionsWithStartDate: rows strictly
// before the start second are handed to the category records and are not imported. Both methods
// must compare in whole seconds, or a row near the limit could be handled twice or missed. The
// first failure stops the loop and is passed up to the savepoint.
fnd::Status OBImportTransactionsLogic::handleOldLoadedTransactionsForBalance(
    const std::shared_ptr<Balance>& balance, const std::optional<fnd::Date>& startDate,
    const std::vector<std::shared_ptr<OBTransaction>>& transactions) {
    auto records = provider_ ? provider_->getLogic<OBCategoryLogic>() : nullptr;
    if (!startDate || !records) {
        return {};
    }
    for (const auto& loaded : transactions) {
        const auto& t = loaded ? loaded->transaction() : nullptr;
        if (t && t->date() && bimp::wholeSeconds(*t->date()) < bimp::wholeSeconds(*startDate)) {
            if (fnd::Status status = records->handleOldTransaction(*loaded, balance); !status.ok()) {
                return status;
            }
        }
    }
    return {};
}

// Fills in the bank's limit for a credit card whose own limit is still zero. A limit already set,
// positive or negative, is left alone, so a load does not overwrite it.
fnd::Status OBImportTransactionsLogic::updateBalanceCreditLimitAfterLoad(
    const std::shared_ptr<Balance>& balance, double limit) {
    auto balances = provider_ ? provider_->getLogic<BalanceLogic>() : nullptr;
    if (!balance || !balances || balance->balanceType() != Balance::kCreditCard ||
        std::fabs(balance->limit()) >= DBL_EPSILON) {
        return {};
    }
    balance->setLimit(limit);
    return balances->editObject(balance, WriteOptions{});
}

// Sorts the rows by date and gives repeated import ids a number, so that each row in the load has
// an id of its own. Each element must have a transaction, which
// extractNewTransactionsWithStartDate guarantees. The sort is stable: rows of the same moment keep
// the bank's order, and the same input therefore gets the same suffixes.
void OBImportTransactionsLogic::sortAndSuffixImportIds(
    std::vector<std::shared_ptr<OBTransaction>>& transactions) {
    std::stable_sort(transactions.begin(), transactions.end(),
                     [](const std::shared_ptr<OBTransaction>& a,
                        const std::shared_ptr<OBTransaction>& b) {
                         const double left = a->transaction()->date()
                                                 ? a->transaction()->date()->timeIntervalSince1970()
                                                 : 0;
                         const double right = b->transaction()->date()
                                                  ? b->transaction()->date()->timeIntervalSince1970()
                                                  : 0;
                         return left < right;
                     });
    // The ids as they stand, and a counter under each unsuffixed id.
    std::unordered_set<std::string> seen;
    // Counts per original id, so the search for a free suffix goes on from where the last one
    // ended. Ids a, a, a become a, a1, a2.
    std::map<std::string, int64_t> counters;
    for (const auto& loaded : transactions) {
        const std::string id = bimp::text(loaded->transaction()->importId());
        if (seen.insert(id).second) {
            continue;
        }
        std::string suffixed;
        // A suffixed id may already be in use by an earlier row, so the counter moves on until one
        // is free. With a, a1, a the third row first tries a1, finds it taken and becomes a2.
        do {
            suffixed = id + std::to_string(++counters[id]);
        } while (seen.count(suffixed) != 0);
        seen.insert(suffixed);
        loaded->transaction()->setImportId(suffixed);
        // The category record is keyed by the import id, so it has to follow the rename; otherwise
        // two rows would share one record key.
        if (loaded->importCategory()) {
            loaded->importCategory()->setPrimaryKey(suffixed);
        }
    }
}

// MARK: - One transaction

fnd::Result<bool> OBImportTransactionsLogic::importTransaction(
    OBTransaction& loaded, const std::shared_ptr<Balance>& balance,
    const std::optional<fnd::Date>& /*importedDate*/, bool needCheckDublicate, bool strongAdd,
    const std::unordered_set<std::string>* takenInLoad) {
    // Stores one new row and its category record. The result is false when the row is recognised
    // as a duplicate, which is not a failure, and an error when something needed is absent or a
    // write fails. The type is detected first, then the record is written under the import id, and
    // the transaction comes last.
    auto records = provider_ ? provider_->getLogic<OBCategoryLogic>() : nullptr;
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    const auto transaction = loaded.transaction();
    if (!records || !transactions || !transaction || !balance) {
        return bimp::error(kErrorNoProfile);
    }
    // A pending form the user edited keeps what the user gave it.
    const bool editedPending =
        transaction->isPending() && (!transaction->splitArray().empty() ||
                                     transaction->transactionTypeIdentifier() == Transaction::kTransfer);
    // Detection is skipped for an edited pending form, since it could replace the split lines or
    // transfer type that the form carries. The skip also bypasses the duplicate check.
    if (!editedPending &&
        !records->detectTransactionType(loaded, balance, needCheckDublicate, strongAdd, takenInLoad)) {
        OV_OB_LOG_INFO("ImportTransactionsLogic: Transaction with importId = '" +
                       bimp::text(transaction->importId()) +
                       "' has not been imported. Reason: dublicate transaction");
        return false;
    }
    auto record = std::dynamic_pointer_cast<OBCategoryObject>(loaded.importCategory());
    if (record) {
        // The key is set here, after detection has had access to the row, so the record uses the
        // import id that the transaction is stored with.
        record->setPrimaryKey(bimp::text(transaction->importId()));
        fnd::Status status;
        // Only a strong add looks for a form of the row that is already stored. If that form has a
        // record, the record is edited; otherwise a new one is added.
        auto stored = strongAdd ? records->storedFormOf(loaded) : nullptr;
        if (stored && records->getRecord(bimp::text(stored->importId()))) {
            status = records->editObject(record, WriteOptions{});
        } else {
            status = records->addOnlineCategory(record);
        }
        if (!status.ok()) {
            return status.error();
        }
    }
    // Nothing changes the imported record before the commit registers it (the later steps read
    // stored rows into records of their own): it is registered itself, without a copy. A
    // loaded transaction, its lines and its rule were made by the load with keys of their own
    // (a pending form's lines are copied under new keys), so nothing is stored under them.
    if (fnd::Status status = transactions->addWithRegisteredObject(
            transaction, WriteOptions{.perform = false, .checkOpening = false,
                                      .unchangedUntilCommit = !rowByRow_,
                                      .newRecord = !rowByRow_ && !strongAdd});
        !status.ok()) {
        return status.error();
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: Transaction with importId = '" +
                   bimp::text(transaction->importId()) + "' has been imported");
    return true;
}

// MARK: - Plaid

fnd::Status OBImportTransactionsLogic::updatePendingPlaidTransaction(
    OBTransaction& loaded, const std::shared_ptr<Balance>& balance) {
    // Carries what a pending row holds over to the posted row that replaces it, then deletes the
    // pending one. Nothing is written for the posted row here: importInSavepoint calls this before
    // importTransaction, which stores the row with the values copied. A missing id or an unknown
    // pending row is no error, and the posted row then keeps its loaded values.
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    const auto posted = loaded.transaction();
    if (!transactions || !posted || !balance || !loaded.pendingTransactionId()) {
        return {};
    }
    auto pending = transactions->getPlaidTransaction(*loaded.pendingTransactionId(),
                                                     balance->primaryKey());
    if (!pending) {
        return {};
    }
    Transaction::SplitList lines;
    for (const auto& line : pending->splitArray()) {
        if (auto copy = line ? std::dynamic_pointer_cast<SplitTransaction>(line->copyObject())
                             : nullptr) {
            // Each copied line needs a new key and the posted row's key as its parent. Under the
            // old key it would collide with the pending row's own line, which is deleted below.
            copy->setPrimaryKey(BaseObject::generateNewPrimaryKey());
            copy->setTransactionPrimaryKey(posted->primaryKey());
            lines.push_back(std::move(copy));
        }
    }
    // All values are read from the pending row before it is deleted. Fields not set here, such as
    // the date and the import id, stay as the bank sent them.
    posted->setSplitArray(std::move(lines));
    posted->setTransactionType(pending->transactionType());
    posted->setCashFlowPrimaryKey(pending->cashFlowPrimaryKey());
    posted->setSecondCashFlowPrimaryKey(pending->secondCashFlowPrimaryKey());
    posted->setSum(pending->sum());
    posted->setSecondSum(pending->secondSum());
    posted->setObCashFlowPrimaryKey(pending->obCashFlowPrimaryKey());
    posted->setObSecondCashFlowPrimaryKey(pending->obSecondCashFlowPrimaryKey());
    posted->setObSum(pending->obSum());
    posted->setObSecondSum(pending->obSecondSum());
    posted->setAssetsPrimaryKey(pending->assetsPrimaryKey());
    posted->setLiabilitiesPrimaryKey(pending->liabilitiesPrimaryKey());
    posted->setInterest(pending->interest());
    posted->setPrincipal(pending->principal());
    posted->setExtraPayment(pending->extraPayment());
    posted->setIsBalanceChange(pending->isBalanceChange());
    // The import sets the account's adjustment once, after all its changes.
    if (!transactions->deleteTransaction(pending,
                                         TransactionLogic::BankBalanceAdjustment::LeftToCaller)) {
        return bimp::error(kErrorNoProfile);
    }
    return {};
}

// Merges the bank's changes into a row that is already in the ledger, so its category, lines and
// key survive. The stored row is found by the bank's transaction id within this account. If it is
// not found, this is logged and counted as success, so one unknown id does not undo the whole
// account's import.
fnd::Status OBImportTransactionsLogic::updatePlaidTransaction(
    OBTransaction& loaded, const std::shared_ptr<Balance>& balance) {
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    const auto update = loaded.transaction();
    if (!transactions || !update || !balance) {
        return {};
    }
    auto stored = transactions->getPlaidTransaction(update->obTransactionId(), balance->primaryKey());
    if (!stored) {
        OV_OB_LOG_ERROR("ImportTransactionsLogic: transaction to update not found, obTransactionId = '" +
                        update->obTransactionId() + "'");
        return {};
    }
    // The loaded sum may carry a sign, while the stored sums used here are compared and set as
    // plain amounts; the direction comes from the stored type.
    const double amount = std::fabs(update->sum());
    const int32_t type = stored->transactionTypeIdentifier();
    // Reports the absence of lines without stopping: the new total and the other changed fields
    // are still saved.
    auto noSplit = [&] {
        OV_OB_LOG_ERROR("ImportTransactionsLogic: transaction '" + stored->primaryKey() +
                        "' don't has split");
    };
    // For these types the amounts stay untouched, but the description, date and check number below
    // are still updated and saved.
    if (type > 6) {
        OV_OB_LOG_ERROR("ImportTransactionsLogic: transaction '" + stored->primaryKey() +
                        "'  has unsupported type: '" + std::to_string(type) + "'");
    } else if (type == Transaction::kExpense || type == Transaction::kIncome) {
        // Keeps the lines adding up to the new total. When the amount has not changed, the lines
        // are not touched at all.
        if (stored->sum() != amount) {
            double difference = stored->sum() - amount;
            stored->setSum(amount);
            // A copy of the list that shares the line objects. Sorting it below leaves the stored
            // order alone, while setting a sum on a line changes the stored line.
            auto lines = stored->splitArray();
            if (lines.empty()) {
                noSplit();
            } else if (difference < 0) {
                lines.back()->setSum(lines.back()->sum() - difference);
            } else {
                // The total shrank, so the reduction is taken from the lines with the highest
                // index first.
                std::stable_sort(lines.begin(), lines.end(),
                                 [](const std::shared_ptr<SplitTransaction>& x,
                                    const std::shared_ptr<SplitTransaction>& y) {
                                     return x->index() > y->index();
                                 });
                // A line larger than what is left to take absorbs it and ends the loop; a smaller
                // or equal one goes to zero and the rest moves on. From 100 to 60, with lines of
                // 25 and then 75, the difference is 40: the first line becomes 0, 15 remains, and
                // the second becomes 60.
                for (const auto& line : lines) {
                    if (line->sum() > difference) {
                        line->setSum(line->sum() - difference);
                        break;
                    }
                    difference -= line->sum();
                    line->setSum(0);
                }
            }
        }
    } else if (type == Transaction::kTransfer) {
        // A transfer has a sum for each side. The side that came from this import gets the new
        // amount, and the other side keeps its own.
        if (stored->isIncomeImport()) {
            stored->setSecondSum(amount);
        } else {
            stored->setSum(amount);
        }
    } else if (type == 6) {
        // The change goes entirely to the principal, and it must be worked out before the sum is
        // overwritten. With a sum of 500, a principal of 400 and a new amount of 480, the
        // principal becomes 380.
        stored->setPrincipal(stored->principal() - (stored->sum() - amount));
        stored->setSum(amount);
    } else {
        stored->setSum(amount);
        if (stored->splitArray().empty()) {
            noSplit();
        } else {
            // The remaining types are treated as having one line that stands for the full amount,
            // so the first line gets the same value as the total.
            stored->splitArray().front()->setSum(amount);
        }
    }
    const std::string description = update->description();
    // Stored text that already contains the bank's description is kept, including anything added
    // around it. Text that does not contain it is replaced. The comparison is case-sensitive.
    if (!description.empty() && stored->description().find(description) == std::string::npos) {
        stored->setDescription(description);
    }
    stored->setDate(update->date());
    const std::string storedNumber = stored->checkNumber();
    const std::string loadedNumber = update->checkNumber();
    // The lambda takes the character as unsigned, since tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    auto lower = [](std::string value) {
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return value;
    };
    // An empty loaded number is found in any string, so it also takes this branch, where the inner
    // test leaves the stored number as it is.
    if (storedNumber.empty() || lower(storedNumber).find(lower(loadedNumber)) != std::string::npos) {
        if (!loadedNumber.empty()) {
            stored->setCheckNumber(loadedNumber);
        }
    } else {
        // Two different numbers are both kept: 17 in the ledger and 42 from the bank give "17 42".
        stored->setCheckNumber(storedNumber + " " + loadedNumber);
    }
    return transactions->editObject(stored, WriteOptions{.perform = false});
}

// Removes the stored row that the bank has withdrawn, found by the bank's transaction id within
// this account. A row that is not there is logged and treated as done, while a failed delete is an
// error that rolls the import back.
fnd::Status OBImportTransactionsLogic::deleteTransaction(OBTransaction& loaded,
                                                         const std::shared_ptr<Balance>& balance) {
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    const auto gone = loaded.transaction();
    if (!transactions || !gone || !balance) {
        return {};
    }
    auto stored = transactions->getPlaidTransaction(gone->obTransactionId(), balance->primaryKey());
    if (!stored) {
        OV_OB_LOG_ERROR("ImportTransactionsLogic: transaction to delete not found, obTransactionId = '" +
                        gone->obTransactionId() + "'");
        return {};
    }
    // The import sets the account's adjustment once, after all its changes: the adjustment a
    // person's delete keeps would count the removed amount against the bank's balance again.
    return transactions->deleteTransaction(stored,
                                           TransactionLogic::BankBalanceAdjustment::LeftToCaller)
               ? fnd::Status{}
               : bimp::error(kErrorNoProfile);
}

// MARK: - Adjustments

fnd::Status OBImportTransactionsLogic::deleteBalanceAdjastmentsForBalance(
    const std::shared_ptr<Balance>& balance) {
    // Removes both kinds of adjustment kept for this account and bank, the hidden one and the
    // online banking one. It has to run before the ledger is summed for a new adjustment, because
    // an old one left in place would be part of that sum. An account without a bank has nothing to
    // remove.
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    const auto* online = balance ? bimp::onlineAccountOf(*balance) : nullptr;
    const auto bank = online ? online->bank() : nullptr;
    if (!transactions || !bank) {
        return {};
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: Start delete balance adjustments for account '" +
                   balance->primaryKey() + "'");
    if (fnd::Status status = transactions->deleteHiddenBalanceAdjasmentForBalance(balance->primaryKey(), *bank);
        !status.ok()) {
        return status;
    }
    if (fnd::Status status =
            transactions->deleteOnlineBankingBalanceAdjasmentForBalance(balance->primaryKey(), *bank);
        !status.ok()) {
        return status;
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: End delete balance adjustments for account '" +
                   balance->primaryKey() + "'");
    return {};
}

// Adds or updates one adjustment equal to the gap between the bank's balance and the ledger's sum.
// Callers first delete the old adjustments and apply all other changes, so that the gap is
// measured on the final rows.
fnd::Status OBImportTransactionsLogic::updateBalanceAdjastmentForBalance(
    const std::shared_ptr<Balance>& balance, double loadedBalance,
    const std::optional<fnd::Date>& lastManualTransactionDate,
    const std::optional<std::string>& userKey) {
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    auto balances = provider_ ? provider_->getLogic<BalanceLogic>() : nullptr;
    const auto* online = balance ? bimp::onlineAccountOf(*balance) : nullptr;
    const auto bank = online ? online->bank() : nullptr;
    if (!transactions || !balances || !bank) {
        return {};
    }
    // Summing doubles leaves tiny remainders, so the ledger's side is rounded to the currency's
    // decimals. Without this, a sum such as 0.1 + 0.2 would differ from 0.3 and cause an
    // adjustment of almost nothing. importInSavepoint rounds the bank's side in the same way.
    const double current = RoundingMethods::bankingRounding(
        balances->getSumForObject(balance, false), bimp::decimalPlacesOf(*balance));
    if (std::fabs(loadedBalance - current) < DBL_EPSILON) {
        OV_OB_LOG_INFO("ImportTransactionsLogic: Create adjustment not required to account '" +
                       balance->primaryKey() + "'");
        return {};
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: Create adjustment to account '" +
                   balance->primaryKey() + "'");
    std::optional<fnd::Date> after = lastManualTransactionDate;
    // With no last handled date, the account's opening transaction is the point from which the
    // first online row is sought.
    if (!after) {
        after = transactions->openingTransactionDate(balance->primaryKey());
    }
    auto anchor = after ? transactions->getFirstOnlineBankingTransactionAfterDate(
                              *after, balance->primaryKey())
                        : nullptr;
    // The adjustment is placed one second before the first online row, so by date it comes ahead
    // of the imported rows: a row at 1000 puts it at 999. Without such a row or its date, the
    // current time is used.
    const fnd::Date date = anchor && anchor->date()
                               ? fnd::Date(anchor->date()->timeIntervalSince1970() - 1)
                               : fnd::Date::now();
    // An adjustment that still exists is reused and edited, so a second one is not added beside
    // it.
    auto adjustment = transactions->getOnlineBankingBalanceAdjasmentForBalance(balance->primaryKey(), *bank);
    const bool existed = adjustment != nullptr;
    if (!adjustment) {
        adjustment = Transaction::createClear();
        adjustment->setTransactionTypeIdentifier(Transaction::kBalanceAdjustment);
        adjustment->setCashFlow(balance);
        adjustment->setBalanceAdjasmentPK(adjustment->onlineBankingBalanceAdjasmentPK());
    }
    // The sign shows the direction: a bank balance of 1000 against a ledger sum of 940 gives +60,
    // and 900 gives -40.
    adjustment->setSum(loadedBalance - current);
    adjustment->setDate(date);
    auto texts = OVTextServices::shared();
    adjustment->setName(texts ? texts->localizedStringForKey("TransactionType_8")
                              : std::string("TransactionType_8"));
    if (userKey) {
        adjustment->setUserId(*userKey);
    }
    return existed ? transactions->editObject(adjustment, WriteOptions{.perform = false})
                   : transactions->addObject(adjustment, WriteOptions{.perform = false});
}

// The stand-alone form, used by the write hook when no import is running. It opens its own
// savepoint and sends the change notice itself, whereas importInSavepoint uses the longer overload
// inside a savepoint that is already open.
fnd::Status OBImportTransactionsLogic::updateBalanceAdjastmentForBalance(
    const std::shared_ptr<Balance>& balance, double loadedBalance) {
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    if (!transactions || !balance) {
        return {};
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: Start update balance adjustments for account '" +
                   balance->primaryKey() + "'");
    // Read before the old adjustments are deleted, and handed on as the point after which the
    // anchor row is sought.
    const auto start = transactions->getLastHandleTransactionDateForBalance(balance->primaryKey());
    const std::optional<std::string> userKey = sharedProfileUserKey();
    // Deleting and creating share one savepoint, so a failure while creating does not leave the
    // account with its old adjustment gone and no new one.
    fnd::Status status = ledger_statements::inSavepoint(provider_, kErrorDomain, [&]() -> fnd::Status {
        if (fnd::Status deleted = deleteBalanceAdjastmentsForBalance(balance); !deleted.ok()) {
            return deleted;
        }
        return updateBalanceAdjastmentForBalance(balance, loadedBalance, start, userKey);
    });
    // The writes above are made with perform = false, so this one call follows them, and only when
    // they were kept.
    if (status.ok()) {
        transactions->perform();
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: End update balance adjustments for account '" +
                   balance->primaryKey() + "'");
    return status;
}

// MARK: - An account's load

fnd::Status OBImportTransactionsLogic::importInSavepoint(
    const std::vector<std::shared_ptr<OBTransaction>>& transactions,
    const std::shared_ptr<Balance>& balance, double loadedBalance, double limitSum,
    const std::optional<std::string>& userKey, const fnd::Operation* operation,
    bool& openingMoved, std::optional<fnd::Date>& importDate,
    std::vector<std::shared_ptr<OBTransaction>>& newTransactions) {
    namespace points = banking_fault_points;
    // The body of importTransactions' savepoint. It uses the provider, the online account and its
    // bank without testing them, so the caller must have checked all three. Each early return with
    // an error makes the savepoint roll back, which is why no step here cleans up after itself.
    auto ledger = provider_->getLogic<TransactionLogic>();
    auto balances = provider_->getLogic<BalanceLogic>();
    auto* online = bimp::onlineAccountOf(*balance);
    const auto bank = online->bank();
    // Read once, before any row changes. The same value splits new rows from old ones and later
    // dates the adjustment, so rows added in between cannot shift it.
    const std::optional<fnd::Date> start =
        ledger->getLastHandleTransactionDateForBalance(balance->primaryKey());
    newTransactions = extractNewTransactionsWithStartDate(start, transactions);
    OV_OB_LOG_INFO("ImportTransactionsLogic: Old loaded transactions count = " +
                   std::to_string(transactions.size() - newTransactions.size()) +
                   ", new transactions = " + std::to_string(newTransactions.size()) +
                   ". (account id = " + bimp::text(online->identifier()) +
                   "). Manual transaction start date = " +
                   (start ? std::to_string(bimp::wholeSeconds(*start)) : std::string("(null)")));
    OV_OB_LOG_INFO("ImportTransactionsLogic: Start import transactions (" +
                   std::to_string(newTransactions.size()) + ") for account '" +
                   bimp::text(online->identifier()) + "' (" + bimp::text(online->type()) +
                   ") bank '" + bank->bankCode() + "'");

    if (fnd::Status status = updateBalanceCreditLimitAfterLoad(balance, limitSum); !status.ok()) {
        return status;
    }
    // The look-ups of counterparts and likely duplicates read the load's days once.
    std::optional<ImportLookupWindow> lookups;
    std::optional<OnlineCategoryMatchLogic::ReadOnce> learntMatches;
    // In row-by-row mode these shared look-ups are not built. Otherwise both objects live until
    // this method returns, which covers the old rows as well as the new ones.
    if (!rowByRow_) {
        learntMatches.emplace(*provider_);
        std::optional<double> first, last;
        // Record which directions occur in the load; the window is built with both flags.
        bool incomes = false, expenses = false;
        for (const auto& loaded : transactions) {
            const auto& t = loaded ? loaded->transaction() : nullptr;
            if (t && t->date()) {
                const double at = t->date()->timeIntervalSince1970();
                // Finds the earliest and latest date over the whole load in any order: dates 5, 3
                // and 9 give a range from 3 to 9. Old rows are included because they are handled
                // while the window is open.
                first = first ? std::min(*first, at) : at;
                last = last ? std::max(*last, at) : at;
                (loaded->isIncome() ? incomes : expenses) = true;
            }
        }
        // A load without any dated row has no range, so no window is opened.
        if (first) {
            lookups.emplace(*provider_, balance->primaryKey(), fnd::Date(*first), fnd::Date(*last),
                            incomes, expenses);
        }
    }
    if (fnd::Status status = handleOldLoadedTransactionsForBalance(balance, start, transactions);
        !status.ok()) {
        return status;
    }
    // Comes after the limit update above, so a limit just taken from the bank reaches the online
    // account too.
    if (balance->balanceType() == Balance::kCreditCard) {
        online->setLimit(balance->limit());
    }
    online->setPendingSum(0);
    if (bimp::cancelled(operation)) {
        return bimp::error(kErrorCancelled);
    }
    // For other sources, all pending rows of the account are dropped and the new load takes their
    // place. Their categories must be passed to the new rows first, since they are gone after the
    // removal. Plaid rows name the pending row they replace, so those are handled one at a time in
    // the loop below.
    if (bank->source() != bimp::kPlaidSource) {
        OBPendingTransactionLogic::setExistingCategoriesFromPendingWithNewTransactions(
            newTransactions, *ledger, balance, Transaction::kImportOnlineBanking);
        ledger->removeAllPendingTransactionsForAccount(balance->primaryKey());
    }
    // Must precede the final recount, so that the new adjustment is measured against real
    // transactions and not against the previous adjustment.
    if (fnd::Status status = deleteBalanceAdjastmentsForBalance(balance); !status.ok()) {
        return status;
    }
    const double rounded =
        RoundingMethods::bankingRounding(loadedBalance, bimp::decimalPlacesOf(*balance));

    if (!newTransactions.empty()) {
        // The order matters beyond the ids: the first element is later used as the earliest
        // transaction, both for the opening date and for the import notice.
        sortAndSuffixImportIds(newTransactions);
        importDate = fnd::Date::now();
        // Holds the ids of the whole load before the first row is stored, so duplicate detection
        // also knows the ids of rows still to come.
        std::unordered_set<std::string> takenInLoad;
        for (const auto& loaded : newTransactions) {
            takenInLoad.insert(bimp::text(loaded->transaction()->importId()));
        }
        for (const auto& loaded : newTransactions) {
            const auto& t = loaded->transaction();
            t->setCreatedByAppAction(true);
            if (bank->source() == bimp::kPlaidSource && loaded->pendingTransactionId() &&
                !loaded->pendingTransactionId()->empty()) {
                // Has to run before the row is stored below, because it changes only the loaded
                // object and relies on the import to save the copied values.
                if (fnd::Status status = updatePendingPlaidTransaction(*loaded, balance);
                    !status.ok()) {
                    return status;
                }
            }
            // Checked for each row, so a long load stops soon. Rows already handled are rolled
            // back with the rest; a partly imported account is not kept.
            if (bimp::cancelled(operation)) {
                return bimp::error(kErrorCancelled);
            }
            if (userKey) {
                t->setUserId(*userKey);
            }
            fnd::Status status;
            switch (loaded->transactionAction()) {
                case OBTransaction::kActionDelete:
                    status = deleteTransaction(*loaded, balance);
                    break;
                case OBTransaction::kActionUpdate:
                    status = updatePlaidTransaction(*loaded, balance);
                    break;
                case OBTransaction::kActionImport: {
                    // Only an error stops the loop. A false result means a duplicate, and the next
                    // row follows.
                    auto imported = importTransaction(*loaded, balance, importDate, true, false,
                                                      &takenInLoad);
                    if (!imported.ok()) {
                        status = imported.error();
                    }
                    // Inserted again because the id was open to change during the import; the set
                    // then also holds the id that the row ended up with.
                    takenInLoad.insert(bimp::text(t->importId()));
                    break;
                }
                default:
                    break;
            }
            if (!status.ok()) {
                return status;
            }
            if (!BankingFaultPoints::reach(points::kAfterTransaction)) {
                return bimp::error(kErrorFaultPoint);
            }
        }
        // The sort put the earliest row in front. If the opening transaction has to move because
        // of its date, the flag is kept for the sync step after the account is saved.
        const auto& earliest = newTransactions.front()->transaction();
        if (earliest->date()) {
            openingMoved =
                ledger->checkDateOpeningTransaction(balance->primaryKey(), *earliest->date(), false);
        }
    }
    // Runs on the first load only, as the load date set here closes this branch for later ones. It
    // must come before the account is saved below.
    if (!online->loadDate()) {
        if (bimp::cancelled(operation)) {
            return bimp::error(kErrorCancelled);
        }
        // For a credit card the loaded sum is what remains of the limit: a limit of 5000 and a
        // balance of 4200 give 800. Other accounts take the rounded balance itself.
        online->setLoadedSum(balance->balanceType() == Balance::kCreditCard
                                 ? balance->limit() - rounded
                                 : rounded);
        online->setShowRunningBalance(true);
        online->setLoadDate(fnd::Date::now());
        OV_OB_LOG_INFO("ImportTransactionsLogic: Add first loadDate = '" +
                       std::to_string(bimp::wholeSeconds(*online->loadDate())) +
                       "' for account '" + bimp::text(online->identifier()) + "' bank '" +
                       bank->bankCode() + "'");
    }
    if (bimp::cancelled(operation)) {
        return bimp::error(kErrorCancelled);
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: Start Update balance adjustments after import all "
                   "transactions for account '" + balance->primaryKey() + "'");
    // Runs after the last import, update and delete, since any later change to the rows would make
    // the adjustment wrong by that amount.
    if (fnd::Status status = updateBalanceAdjastmentForBalance(balance, rounded, start, userKey);
        !status.ok()) {
        return status;
    }
    OV_OB_LOG_INFO("ImportTransactionsLogic: End Update balance adjustments after import all "
                   "transactions for account '" + balance->primaryKey() + "'");
    if (bimp::cancelled(operation)) {
        return bimp::error(kErrorCancelled);
    }
    // Recounted from the ledger, with the new adjustment included, so the saved sum does not
    // depend on running totals kept during the loop.
    balance->setSum(balances->getSumForObject(balance, false));
    if (balance->useReconcile()) {
        balance->setClearedSum(balances->getSumForObject(balance, true));
    }
    if (fnd::Status status =
            balances->editObject(balance, WriteOptions{.perform = false});
        !status.ok()) {
        return status;
    }
    if (openingMoved) {
        OV_OB_LOG_INFO("ImportTransactionsLogic: Sync open transaction for account '" +
                       balance->primaryKey() + "'");
        // The opening transaction is read again, so the sync works on its moved date. An account
        // without one skips the step.
        if (auto opening = ledger->openingTransaction(balance->primaryKey())) {
            if (fnd::Status status = ledger->editSyncForObject(opening, 2, WriteOptions{});
                !status.ok()) {
                return status;
            }
        }
    }
    if (!BankingFaultPoints::reach(points::kBeforeCommit)) {
        return bimp::error(kErrorFaultPoint);
    }
    return {};
}

// For callers without a cursor: the empty value leaves the account's current cursor unchanged.
fnd::Status OBImportTransactionsLogic::importTransactions(
    const std::vector<std::shared_ptr<OBTransaction>>& transactions,
    const std::shared_ptr<Balance>& balance, double loadedBalance, double limitSum,
    const std::string& infoString, const fnd::Operation* operation) {
    return importTransactions(transactions, balance, loadedBalance, limitSum, infoString, operation,
                              std::nullopt);
}

fnd::Status OBImportTransactionsLogic::importTransactions(
    const std::vector<std::shared_ptr<OBTransaction>>& transactions,
    const std::shared_ptr<Balance>& balance, double loadedBalance, double limitSum,
    const std::string& /*infoString*/, const fnd::Operation* operation,
    const std::optional<std::string>& cursor) {
    // Nothing has been changed at this point, so a cancelled load can leave without any restoring.
    if (bimp::cancelled(operation)) {
        return bimp::error(kErrorCancelled);
    }
    // Every logic is taken before the savepoint opens (the provider's lock order).
    auto ledger = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    auto balances = provider_ ? provider_->getLogic<BalanceLogic>() : nullptr;
    auto records = provider_ ? provider_->getLogic<OBCategoryLogic>() : nullptr;
    auto matches = provider_ ? provider_->getLogic<OnlineCategoryMatchLogic>() : nullptr;
    auto categories = provider_ ? provider_->getLogic<CategoryLogic>() : nullptr;
    auto* online = balance ? bimp::onlineAccountOf(*balance) : nullptr;
    if (!ledger || !balances || !records || !matches || !categories || !online || !online->bank()) {
        return bimp::error(kErrorNoProfile);
    }
    // Which transactions are new is decided inside the savepoint, on what the ledger holds
    // there: decided before it, another process's import committed in between would be
    // imported again.
    std::vector<std::shared_ptr<OBTransaction>> fresh;

    // The lines of every transaction go to the log together, not each with a wake-up of the
    // log's writer.
    std::optional<LogFramework::HeldMessages> heldLines;
    if (!rowByRow_) {
        heldLines.emplace();
    }
    // Taken before the savepoint opens, and the rollback work refers to it, so it has to outlive
    // the savepoint call.
    const bimp::AccountState before = bimp::AccountState::of(*balance);
    const std::optional<std::string> userKey = sharedProfileUserKey();
    // This flag, the import date and the fresh list are filled inside the savepoint. The date and
    // the list are read again after the commit for the import notice.
    bool openingMoved = false;
    std::optional<fnd::Date> importDate;
    fnd::Status status = ledger_statements::inWholeSavepoint(provider_, kErrorDomain, [&] {
        // Registered before the first change to the balance, so a failure in any later step
        // restores the fields.
        ledger_statements::onRollback(provider_, [&] { before.putBack(*balance); });
        // The account's save at the end of the import stores the cursor with the transactions
        // it stands for; a rollback puts the previous one back.
        if (cursor) {
            balance->setCursor(*cursor);
        }
        return importInSavepoint(transactions, balance, loadedBalance, limitSum, userKey, operation,
                                 openingMoved, importDate, fresh);
    });
    if (!status.ok()) {
        // A savepoint that could not begin or commit runs no rollback work of its own.
        before.putBack(*balance);
        OV_OB_LOG_INFO("ImportTransactionsLogic: import rolled back for account '" +
                       balance->primaryKey() + "'");
        return status;
    }
    // From here on the rows are committed. An error returned now does not undo them, and the
    // account's fields are not put back either.
    if (!BankingFaultPoints::reach(banking_fault_points::kAfterCommit)) {
        return bimp::error(kErrorFaultPoint);
    }
    // The import date is set only when there were new rows. The count passed on covers all of
    // them, including updates, deletions and duplicates that stored nothing, and the key is that
    // of the earliest row.
    if (!fresh.empty() && importDate) {
        if (const auto send = OfxImportHooks::shared().sendImportDate) {
            send(*importDate, static_cast<int64_t>(fresh.size()), fresh.front()->transaction()->primaryKey());
        }
    }
    // The registrations of the imported transactions ran at the commit, on top of the recount
    // the account was saved with: the account takes its recount again.
    balance->setSum(balances->getSumForObject(balance, false));
    if (balance->useReconcile()) {
        balance->setClearedSum(balances->getSumForObject(balance, true));
    }
    if (balance->isCashAccount()) {
        balance->refreshStatus();
    }
    // The notices are sent once for the whole account, after the commit and the final recount, so
    // that listeners do not see sums that could still be rolled back.
    balances->perform();
    balances->litePerform();
    ledger->perform();
    OV_OB_LOG_INFO("ImportTransactionsLogic: End import trnasactions for account '" +
                   balance->primaryKey() + "'");
    return {};
}

// Remembers where the next load should continue, per bank, source, account and profile. A missing
// id is stored as an empty value, which replaces an older id instead of keeping it. Without a bank
// there is no key to store under, so nothing is saved.
void OBImportTransactionsLogic::updateDataAboutLoadingWithBalance(
    const std::shared_ptr<Balance>& balance, const std::string& profileKey,
    const std::optional<std::string>& fromId, const std::optional<std::string>& pendingFromId) {
    const auto* online = balance ? bimp::onlineAccountOf(*balance) : nullptr;
    const auto bank = online ? online->bank() : nullptr;
    if (!bank) {
        return;
    }
    OBTransactionDataManager store;
    const std::string account = bimp::text(online->identifier());
    store.saveLastLoadDate(fnd::Date::now(), bank->bankCode(), bank->source(), account, profileKey);
    store.saveNextId(fromId ? fnd::Value(*fromId) : fnd::Value(), bank->bankCode(), bank->source(),
                     account, profileKey);
    store.savePendingNextId(pendingFromId ? fnd::Value(*pendingFromId) : fnd::Value(),
                            bank->bankCode(), bank->source(), account, profileKey);
}

// Imports first and records the load only on success. In the reverse order, a failed import would
// leave the next ids already moved on, and the following load would skip the transactions that
// were rolled back. No cursor is passed, so this path relies on the stored ids alone.
fnd::Status OBImportTransactionsLogic::importAndRecordLoad(
    const std::vector<std::shared_ptr<OBTransaction>>& transactions,
    const std::shared_ptr<Balance>& balance, double loadedBalance, double limitSum,
    const fnd::Operation* operation, const std::string& profileKey,
    const std::optional<std::string>& fromId, const std::optional<std::string>& pendingFromId) {
    if (fnd::Status status =
            importTransactions(transactions, balance, loadedBalance, limitSum, "", operation);
        !status.ok()) {
        return status;
    }
    if (!BankingFaultPoints::reach(banking_fault_points::kBeforeLoadBookkeeping)) {
        return bimp::error(kErrorFaultPoint);
    }
    updateDataAboutLoadingWithBalance(balance, profileKey, fromId, pendingFromId);
    return {};
}

}  // namespace orv
