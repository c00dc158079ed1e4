// TransactionLogic: opening balances, the date bounds of an account and online banking's
// balance adjustments.

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace opening_transactions {

// The opening balance sits this far before its account's first transaction.
constexpr int64_t kBeforeFirstTransaction = 2;
// An older transaction of a second, asset or liability account moves its opening this far
// before it.
constexpr int64_t kBeforeOlderTransaction = 1;
// The journal date of an opening balance the logic makes itself: just after the epoch, so that
// any opening balance written by hand on another device is newer and wins.
constexpr double kCreatedOpeningJournalDate = 1;

// An account's earliest row of one kind (?1 the type, ?2 the account), asked of each account
// column on its own: each branch then walks the column's (account, date) index from its first
// date and stops at the first row of the kind, where one statement over the columns joined by OR
// reads every row of the account and sorts them.
constexpr const char* kEarliestOfKindRowid =
    "SELECT rowid FROM (SELECT * FROM (SELECT rowid, date FROM transactions WHERE "
    "cashFlowPrimaryKey = ?2 AND transactionType = ?1 ORDER BY date LIMIT 1) UNION ALL "
    "SELECT * FROM (SELECT rowid, date FROM transactions WHERE assetsPrimaryKey = ?2 AND "
    "transactionType = ?1 ORDER BY date LIMIT 1) UNION ALL SELECT * FROM (SELECT rowid, date "
    "FROM transactions WHERE liabilitiesPrimaryKey = ?2 AND transactionType = ?1 ORDER BY date "
    "LIMIT 1)) ORDER BY date LIMIT 1";

const std::string kOpeningOfAccount =
    std::string("SELECT * FROM transactions WHERE rowid = (") + kEarliestOfKindRowid + ")";
const std::string kOpeningDateOfAccount =
    std::string("SELECT date FROM transactions WHERE rowid = (") + kEarliestOfKindRowid + ")";

// The earliest date of the account's rows that are not of the kind (?1), on any of its four
// columns (?2), branch by branch as above.
constexpr const char* kFirstDateExceptKind =
    "SELECT MIN(date) FROM (SELECT (SELECT date FROM transactions WHERE cashFlowPrimaryKey = ?2 "
    "AND transactionType <> ?1 ORDER BY date LIMIT 1) AS date UNION ALL SELECT (SELECT date FROM "
    "transactions WHERE assetsPrimaryKey = ?2 AND transactionType <> ?1 ORDER BY date LIMIT 1) "
    "UNION ALL SELECT (SELECT date FROM transactions WHERE liabilitiesPrimaryKey = ?2 AND "
    "transactionType <> ?1 ORDER BY date LIMIT 1) UNION ALL SELECT (SELECT date FROM "
    "transactions WHERE secondCashFlowPrimaryKey = ?2 AND transactionType <> ?1 ORDER BY date "
    "LIMIT 1))";

// Whole seconds since 1970, as the rows keep dates.
int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

fnd::Value secondsValue(fnd::Date date) {
    return fnd::Value(wholeSeconds(date));
}

fnd::Date secondsBefore(fnd::Date date, int64_t seconds) {
    return fnd::Date(static_cast<double>(wholeSeconds(date) - seconds));
}

// The value list of a query on the account's first, asset and liability columns.
std::vector<fnd::Value> typeAndKeyThrice(int32_t type, const std::string& key) {
    return {fnd::Value(type), fnd::Value(key), fnd::Value(key), fnd::Value(key)};
}

// The account whose opening dates bound the transaction's dates: its first account, else its
// asset account, else its liability account; "" for none.
const std::string& boundingAccountKey(const Transaction& transaction) {
    if (!transaction.cashFlowPrimaryKey().empty()) {
        return transaction.cashFlowPrimaryKey();
    }
    if (!transaction.assetsPrimaryKey().empty()) {
        return transaction.assetsPrimaryKey();
    }
    return transaction.liabilitiesPrimaryKey();
}

std::string adjustmentKey(const std::string& balancePrimaryKey, const OBBank& bank) {
    return balancePrimaryKey + "_" + bank.bankCode();
}

std::string hiddenAdjustmentKey(const std::string& balancePrimaryKey, const OBBank& bank) {
    return "Hidden_" + adjustmentKey(balancePrimaryKey, bank);
}

// A journal entry the opening rule prepares for its save, dated as it chooses.
SyncPtr openingEntry(const Transaction& opening, uint64_t action, fnd::Date systemDate) {
    auto entry = Sync::create();
    entry->setTableName(Transaction::tableName());
    entry->setItemId(opening.primaryKey());
    entry->setAction(action);
    entry->setSystemDate(systemDate);
    return entry;
}

// The opening rule runs after its caller's change succeeded: a failed follow-up save, which
// changed nothing, is logged.
void logOpeningSave(const fnd::Status& status, const char* what) {
    if (!status.ok()) {
        OV_LOG_WARN(std::string("TransactionLogic: ") + what + " failed");
    }
}

}  // namespace opening_transactions

namespace opening = opening_transactions;

std::optional<fnd::Date> TransactionLogic::firstDateOf(const std::string& sql,
                                                       const std::vector<fnd::Value>& values) {
    // Fixed texts with bound values, as for firstTransactionOf: prepared once a connection.
    const std::optional<double> seconds =
        ledger_statements::firstCachedDouble(provider(), sql, values);
    if (!seconds || *seconds == 0 || !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return fnd::Date(*seconds);
}

// MARK: Queries

std::optional<fnd::Date> TransactionLogic::openingTransactionDate(
    const std::string& balancePrimaryKey) {
    return firstDateOf(opening::kOpeningDateOfAccount,
                       {fnd::Value(Transaction::kOpeningBalance), fnd::Value(balancePrimaryKey)});
}

TransactionLogic::TransactionPtr TransactionLogic::openingTransaction(
    const std::string& balancePrimaryKey) {
    TransactionPtr found = firstTransactionOf(
        opening::kOpeningOfAccount,
        {fnd::Value(Transaction::kOpeningBalance), fnd::Value(balancePrimaryKey)}, true);
    if (found) {
        found->setCreatedByAppAction(true);
    }
    return found;
}

TransactionLogic::TransactionPtr TransactionLogic::openingTransaction(
    const std::string& balancePrimaryKey, fnd::Date byDate) {
    std::vector<fnd::Value> values =
        opening::typeAndKeyThrice(Transaction::kOpeningBalance, balancePrimaryKey);
    values.push_back(opening::secondsValue(byDate));
    return firstTransactionOf(
        "SELECT * FROM transactions WHERE transactionType = ? AND (cashFlowPrimaryKey=? OR "
        "assetsPrimaryKey=? OR liabilitiesPrimaryKey=?) AND date > ? ORDER BY date ASC",
        values, true);
}

bool TransactionLogic::checkForNumberOpenTransactions(const std::string& balancePrimaryKey) {
    const std::optional<int64_t> count = ledger_statements::firstInteger(
        provider(),
        "SELECT COUNT(*) FROM transactions WHERE transactionType = ? AND (cashFlowPrimaryKey=? "
        "OR assetsPrimaryKey=? OR liabilitiesPrimaryKey=?)",
        opening::typeAndKeyThrice(Transaction::kOpeningBalance, balancePrimaryKey));
    return count.value_or(0) > 1;
}

TransactionLogic::TransactionPtr TransactionLogic::firstChangeBalanceTransaction(
    const std::string& balancePrimaryKey) {
    return firstTransactionOf(
        "SELECT * FROM transactions WHERE transactionType = ? AND (cashFlowPrimaryKey=? OR "
        "assetsPrimaryKey=? OR liabilitiesPrimaryKey=?) ORDER BY date ASC LIMIT 1",
        opening::typeAndKeyThrice(Transaction::kBalanceAdjustment, balancePrimaryKey), true);
}

std::optional<fnd::Date> TransactionLogic::firstTransactionDate(
    const std::string& balancePrimaryKey) {
    return firstDateOf(opening::kFirstDateExceptKind,
                       {fnd::Value(Transaction::kOpeningBalance), fnd::Value(balancePrimaryKey)});
}

std::optional<fnd::Date> TransactionLogic::minDateByTransaction(const Transaction& transaction) {
    const std::string& key = opening::boundingAccountKey(transaction);
    return key.empty() ? std::nullopt : openingTransactionDate(key);
}

std::optional<fnd::Date> TransactionLogic::maxDateByTransaction(const Transaction& transaction) {
    const std::string& key = opening::boundingAccountKey(transaction);
    return key.empty() ? std::nullopt : firstTransactionDate(key);
}

std::optional<fnd::Date> TransactionLogic::getLastTransactionDateForAccount(
    const std::string& balancePrimaryKey, bool includingSystemTransactions) {
    // The latest of each account column apart: each walks its (account, date) index back from
    // the end to the first row that counts, where one OR over the four columns would read and
    // sort every row of the account.
    std::string condition = " AND isDeleted = 0 AND isHidden = 0";
    std::vector<fnd::Value> values = {fnd::Value(balancePrimaryKey)};
    if (!includingSystemTransactions) {
        condition += " AND (`transactionType`<> ?2 AND `transactionType`<> ?3)";
        values.emplace_back(Transaction::kOpeningBalance);
        values.emplace_back(Transaction::kBalanceAdjustment);
    }
    std::string latest;
    for (const char* column : {"cashFlowPrimaryKey", "secondCashFlowPrimaryKey",
                               "assetsPrimaryKey", "liabilitiesPrimaryKey"}) {
        latest += std::string(latest.empty() ? "" : " UNION ALL ") +
                  "SELECT (SELECT `date` FROM `transactions` WHERE " + column + "=?1" + condition +
                  " ORDER BY date DESC LIMIT 1) AS latest";
    }
    return firstDateOf("SELECT MAX(latest) FROM (" + latest + ")", values);
}

TransactionLogic::TransactionPtr TransactionLogic::getLastTransactionBeforeDate(
    fnd::Date date, const std::string& balancePrimaryKey) {
    const fnd::Value key(balancePrimaryKey);
    return firstTransactionOf(
        "SELECT * FROM `transactions` WHERE date < ? AND (cashFlowPrimaryKey=? OR "
        "secondCashFlowPrimaryKey=? OR assetsPrimaryKey=? OR liabilitiesPrimaryKey=?) AND "
        "isDeleted = 0 AND isHidden = 0 AND (`transactionType`<> ? AND `transactionType`<> ?) "
        "ORDER BY date DESC",
        {opening::secondsValue(date), key, key, key, key, fnd::Value(Transaction::kOpeningBalance),
         fnd::Value(Transaction::kBalanceAdjustment)},
        true);
}

TransactionLogic::TransactionPtr TransactionLogic::getFirstOnlineBankingTransactionAfterDate(
    fnd::Date date, const std::string& balancePrimaryKey) {
    const fnd::Value key(balancePrimaryKey);
    return firstTransactionOf(
        "SELECT * FROM `transactions` WHERE date > ? AND (cashFlowPrimaryKey=? OR "
        "secondCashFlowPrimaryKey=? OR assetsPrimaryKey=? OR liabilitiesPrimaryKey=?) AND "
        "importType >= ? AND isDeleted = 0 AND isHidden = 0 ORDER BY date ASC",
        {opening::secondsValue(date), key, key, key, key,
         fnd::Value(Transaction::kImportOnlineBanking)},
        true);
}

std::optional<fnd::Date> TransactionLogic::getLastTransactionDate() {
    return firstDateOf(
        "SELECT `date` FROM `transactions` WHERE (`transactionType`<> ? AND `transactionType`<> "
        "?) ORDER BY date DESC",
        {fnd::Value(Transaction::kOpeningBalance), fnd::Value(Transaction::kBalanceAdjustment)});
}

std::optional<fnd::Date> TransactionLogic::startProgramDate() {
    return firstDateOf("SELECT date FROM transactions ORDER BY date ASC LIMIT 1", {});
}

std::shared_ptr<Balance> TransactionLogic::getLastTransactionCashFlow() {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    const std::optional<std::string> key = ledger_statements::firstText(
        owner,
        "SELECT `cashFlowPrimaryKey` FROM `transactions` WHERE (`transactionType`<> ? AND "
        "`transactionType`<>?) AND cashFlowPrimaryKey<>'' AND (cashFlowPrimaryKey IS NOT NULL) "
        "ORDER BY date DESC",
        {fnd::Value(Transaction::kOpeningBalance), fnd::Value(Transaction::kBalanceAdjustment)});
    auto accounts = owner->getLogic<BalanceLogic>();
    if (!key || !accounts) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Balance>(accounts->getObject(*key));
}

// MARK: Keeping the opening balance first

bool TransactionLogic::checkDateOpeningTransaction(const std::string& balancePrimaryKey,
                                                   fnd::Date byDate, bool sendICloud) {
    TransactionPtr opening = openingTransaction(balancePrimaryKey, byDate);
    if (!opening || !opening->date()) {
        return false;
    }
    const fnd::Date before = opening::secondsBefore(byDate, opening::kBeforeFirstTransaction);
    if (opening::wholeSeconds(*opening->date()) <= opening::wholeSeconds(before)) {
        return false;
    }
    opening->setDate(before);
    return editObject(opening, {.perform = false, .sendICloud = sendICloud}).ok();
}

bool TransactionLogic::checkDateOpeningTransaction(const std::string& balancePrimaryKey) {
    const std::optional<fnd::Date> first = firstTransactionDate(balancePrimaryKey);
    return first && checkDateOpeningTransaction(balancePrimaryKey, *first, true);
}

void TransactionLogic::checkOpeningTransaction(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction || transaction->transactionTypeIdentifier() == Transaction::kOpeningBalance) {
        return;
    }
    const std::string account = transaction->cashFlowPrimaryKey();
    if (!account.empty()) {
        if (!provider()) {
            return;
        }
        checkOpeningOfSourceAccount(account, transaction->date());
    }
    for (const std::string* other :
         {&transaction->secondCashFlowPrimaryKey(), &transaction->assetsPrimaryKey(),
          &transaction->liabilitiesPrimaryKey()}) {
        if (other->empty()) {
            continue;
        }
        if (!provider()) {
            return;
        }
        moveOpeningBackBefore(*other, transaction->date());
    }
}

void TransactionLogic::checkOpeningTransactions(const TransactionList& edited) {
    // What the checks after each edit would have asked of one account: as the source of some
    // edited transactions (how many, the earliest date), or only as their other account (the
    // earliest date).
    struct AccountRoles {
        int asSource = 0;
        std::optional<fnd::Date> firstAsSource;
        std::optional<fnd::Date> firstAsOther;
    };
    const auto earliest = [](std::optional<fnd::Date>& kept, const std::optional<fnd::Date>& date) {
        if (date && (!kept || opening::wholeSeconds(*date) < opening::wholeSeconds(*kept))) {
            kept = date;
        }
    };
    std::vector<std::string> order;
    std::map<std::string, AccountRoles> roles;
    const auto rolesOf = [&](const std::string& key) -> AccountRoles& {
        auto [found, added] = roles.try_emplace(key);
        if (added) {
            order.push_back(key);
        }
        return found->second;
    };
    for (const TransactionPtr& transaction : edited) {
        if (!transaction ||
            transaction->transactionTypeIdentifier() == Transaction::kOpeningBalance) {
            continue;
        }
        if (const std::string& source = transaction->cashFlowPrimaryKey(); !source.empty()) {
            AccountRoles& account = rolesOf(source);
            ++account.asSource;
            earliest(account.firstAsSource, transaction->date());
        }
        for (const std::string* other :
             {&transaction->secondCashFlowPrimaryKey(), &transaction->assetsPrimaryKey(),
              &transaction->liabilitiesPrimaryKey()}) {
            if (!other->empty()) {
                earliest(rolesOf(*other).firstAsOther, transaction->date());
            }
        }
    }
    for (const std::string& key : order) {
        if (!provider()) {
            return;
        }
        const AccountRoles& account = roles[key];
        if (account.asSource == 0) {
            // Only moved back, by the earliest transaction that is older than the opening.
            moveOpeningBackBefore(key, account.firstAsOther);
            continue;
        }
        // Once aligned with the first transaction, the opening stays put for every later
        // check, whichever role the account had in it; only a missing opening, made at the
        // first transaction, is moved before it by the next check.
        if (checkOpeningOfSourceAccount(key, account.firstAsSource) && account.asSource > 1) {
            checkOpeningOfSourceAccount(key, account.firstAsSource);
        }
    }
}

bool TransactionLogic::checkOpeningOfSourceAccount(const std::string& account,
                                                   const std::optional<fnd::Date>& date) {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    const auto isBefore = [&date](const std::optional<fnd::Date>& other) {
        return date && other && opening::wholeSeconds(*date) < opening::wholeSeconds(*other);
    };
    // An earlier transaction: the opening balance moves before the account's first one, under
    // the journal entry it already has.
    std::optional<fnd::Date> openingDate = openingTransactionDate(account);
    if (isBefore(openingDate)) {
        openingDate.reset();
        const std::optional<fnd::Date> first = firstTransactionDate(account);
        if (TransactionPtr opening = openingTransaction(account); opening && first) {
            opening->setDate(opening::secondsBefore(*first, opening::kBeforeFirstTransaction));
            SyncPtr entry;
            if (auto journal = owner->getLogic<SyncLogic>()) {
                entry = journal->getSync(opening->primaryKey());
            }
            opening::logOpeningSave(
                editObject(opening,
                           {.syncFromICloud = entry, .perform = false, .sendICloud = true}),
                "moving an opening balance back");
        }
    }
    // In either direction the opening balance follows the account's first transaction.
    const std::optional<fnd::Date> first = firstTransactionDate(account);
    // Most saves find it aligned already: told by the date of its row, without reading the
    // whole opening transaction (a dated opening is the row openingTransaction reads).
    if (first && openingDate) {
        const fnd::Date aligned = opening::secondsBefore(*first, opening::kBeforeFirstTransaction);
        if (opening::wholeSeconds(*openingDate) == opening::wholeSeconds(aligned)) {
            return false;
        }
    }
    TransactionPtr opening = openingTransaction(account);
    if (opening && first) {
        const fnd::Date aligned = opening::secondsBefore(*first, opening::kBeforeFirstTransaction);
        if (!opening->date() ||
            opening::wholeSeconds(*opening->date()) != opening::wholeSeconds(aligned)) {
            opening->setDate(aligned);
            // A change made here: dated as the journal dates local changes.
            auto journal = owner->getLogic<SyncLogic>();
            SyncPtr entry = opening::openingEntry(
                *opening, Sync::kActionEdit, journal ? journal->localChangeDate() : fnd::Date::now());
            opening::logOpeningSave(editObject(opening, {.syncFromICloud = entry,
                                                         .perform = false,
                                                         .sendICloud = true,
                                                         .checkOpening = false}),
                                    "aligning an opening balance");
        }
        return false;
    }
    if (opening || !first) {
        return false;
    }
    auto created = Transaction::createClear();
    auto types = owner->getLogic<TransactionTypeLogic>();
    if (auto type = types ? types->transactionTypeOpeningBalance() : nullptr) {
        created->setTransactionType(type);
    } else {
        created->setTransactionTypeIdentifier(Transaction::kOpeningBalance);
    }
    created->setCashFlowPrimaryKey(account);
    created->setDate(fnd::Date(static_cast<double>(opening::wholeSeconds(*first))));
    created->setSum(0);
    created->setSecondSum(0);
    created->setCreatedByAppAction(true);
    SyncPtr entry = opening::openingEntry(*created, Sync::kActionAdd,
                                          fnd::Date(opening::kCreatedOpeningJournalDate));
    const fnd::Status added =
        addObject(created, {.syncFromICloud = entry, .perform = false, .sendICloud = true});
    opening::logOpeningSave(added, "creating an opening balance");
    return added.ok();
}

void TransactionLogic::moveOpeningBackBefore(const std::string& account,
                                             const std::optional<fnd::Date>& date) {
    // The other accounts' opening balances move only back, to just before an older transaction.
    if (!date) {
        return;
    }
    const std::optional<fnd::Date> openingDate = openingTransactionDate(account);
    if (!openingDate || opening::wholeSeconds(*date) >= opening::wholeSeconds(*openingDate)) {
        return;
    }
    if (TransactionPtr opening = openingTransaction(account)) {
        opening->setDate(opening::secondsBefore(*date, opening::kBeforeOlderTransaction));
        opening::logOpeningSave(editObject(opening, {.perform = false}),
                                "moving an opening balance back");
    }
}

// MARK: Online banking's balance adjustments

TransactionLogic::TransactionPtr TransactionLogic::getOnlineBankingBalanceAdjasmentForBalance(
    const std::string& balancePrimaryKey, const OBBank& bank) {
    return getObjectByBalanceAdjasmentPK(opening::adjustmentKey(balancePrimaryKey, bank),
                                         balancePrimaryKey);
}

fnd::Status TransactionLogic::deleteOnlineBankingBalanceAdjasmentForBalance(
    const std::string& balancePrimaryKey, const OBBank& bank) {
    bool newest = true;
    for (const TransactionPtr& adjustment : getObjectsByBalanceAdjasmentPK(
             opening::adjustmentKey(balancePrimaryKey, bank), balancePrimaryKey)) {
        if (adjustment->isDeleted()) {
            continue;
        }
        fnd::Status status;
        if (newest) {
            adjustment->setSum(0);
            status = editObject(adjustment, {.perform = false});
            newest = false;
        } else {
            status = deleteWithUnregisteredObject(adjustment, false);
        }
        if (!status.ok()) {
            return status;
        }
    }
    return {};
}

fnd::Status TransactionLogic::deleteHiddenBalanceAdjasmentForBalance(
    const std::string& balancePrimaryKey, const OBBank& bank) {
    for (const TransactionPtr& adjustment : getObjectsByBalanceAdjasmentPK(
             opening::hiddenAdjustmentKey(balancePrimaryKey, bank), balancePrimaryKey)) {
        if (adjustment->isDeleted()) {
            continue;
        }
        if (fnd::Status status = deleteWithUnregisteredObject(adjustment, false); !status.ok()) {
            return status;
        }
    }
    return {};
}

}  // namespace orv
