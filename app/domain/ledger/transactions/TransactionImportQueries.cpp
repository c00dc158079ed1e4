// TransactionLogic: what the statement imports and online banking ask of the `transactions`
// table: the stored transactions that may confirm statement lines, the dates loads resume
// from, Plaid transactions by id, the pending transactions a bank delivered, and moving the
// banking transactions of a provider category to another category.

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace transaction_import_queries {

// Goes into the errors built here and into the savepoint call, so a caller can tell by domain and
// code where a failure came from.
constexpr const char* kDomain = "TransactionLogic";

// The columns a confirmation term may compare; anything else is refused.
constexpr std::array<const char*, 10> kConfirmationColumns = {
    "sum",       "date",  "checkNumber",     "importId",        "description",
    "secondSum", "obSum", "obTransactionId", "payeePrimaryKey", "transactionType"};

// Compares contents exactly, case included: "sum" passes and "Sum" does not, although SQLite
// itself would accept either spelling. The names that pass are spliced into SQL text, so a new
// column has to be added to the list before a term can use it.
bool knownConfirmationColumn(const std::string& column) {
    return std::any_of(kConfirmationColumns.begin(), kConfirmationColumns.end(),
                       [&](const char* known) { return column == known; });
}

// The spaces belong to the result, because the caller glues it directly between a quoted column
// and a "?". A value outside the enum falls to the default and compares for equality.
const char* comparisonText(TransactionLogic::ConfirmationTerm::Comparison comparison) {
    switch (comparison) {
        case TransactionLogic::ConfirmationTerm::Comparison::AtLeast:
            return " >= ";
        case TransactionLogic::ConfirmationTerm::Comparison::AtMost:
            return " <= ";
        case TransactionLogic::ConfirmationTerm::Comparison::Equal:
        default:
            return " = ";
    }
}

// The earlier of two optional dates; whichever exists when only one does.
std::optional<fnd::Date> earlierOf(const std::optional<fnd::Date>& a,
                                   const std::optional<fnd::Date>& b) {
    if (a && b) {
        // On equal dates the first argument wins, which makes no difference to the callers since
        // they only use the date.
        return a->timeIntervalSince1970() <= b->timeIntervalSince1970() ? a : b;
    }
    return a ? a : b;
}

// The numbered ?1 appears twice but takes a single bound value, so one account key covers both
// sides of a transfer. Unlike getAllPendingTransactions, this filter looks at neither the import
// type nor the liabilities and assets keys.
constexpr const char* kPendingOfAccount =
    "SELECT * FROM `transactions` WHERE isPending = 1 AND `isDeleted` = 0 AND "
    "(cashFlowPrimaryKey = ?1 OR secondCashFlowPrimaryKey = ?1)";

}  // namespace transaction_import_queries

namespace timport = transaction_import_queries;

// MARK: Confirmations of a statement

std::vector<size_t> TransactionLogic::confirmationChunkSizes(size_t conditions,
                                                             int64_t conditionCount) {
    // Splits the conditions so that the terms of one query stay within kMaxBoundTerms. If the
    // limit were 900, conditions of 4 terms would give chunks of 900 / 4 = 225, and 500 conditions
    // would become 225, 225 and 50.
    std::vector<size_t> sizes;
    // Both bounds protect the arithmetic below: zero terms would divide by zero, and more terms
    // than the limit would give a chunk of 0, with which the loop would never advance. The empty
    // result means that no query runs.
    if (conditionCount < 1 || conditionCount > kMaxBoundTerms) {
        return sizes;
    }
    const size_t chunk = static_cast<size_t>(kMaxBoundTerms / conditionCount);
    for (size_t done = 0; done < conditions; done += chunk) {
        // The last chunk takes only what is left, so the sizes add up to exactly the number of
        // conditions. The caller relies on that when it walks its list with one running index.
        sizes.push_back(std::min(chunk, conditions - done));
    }
    return sizes;
}

std::vector<std::shared_ptr<OfxTransaction>>
TransactionLogic::getConfirmationTransactionsArrayForConditions(
    const std::vector<ConfirmationCondition>& conditions, int64_t conditionCount,
    const std::shared_ptr<Balance>& balance) {
    std::vector<std::shared_ptr<OfxTransaction>> found;
    if (!balance) {
        return found;
    }
    // A condition with a column outside the list, or with another number of terms than the
    // caller said, could not be bound safely: it matches nothing.
    std::vector<const ConfirmationCondition*> usable;
    for (const auto& condition : conditions) {
        const bool known =
            static_cast<int64_t>(condition.size()) == conditionCount &&
            std::all_of(condition.begin(), condition.end(), [](const ConfirmationTerm& term) {
                return timport::knownConfirmationColumn(term.column);
            });
        if (known) {
            usable.push_back(&condition);
        } else {
            OV_LOG_WARN(
                "TransactionLogic: a confirmation condition with unknown terms is left out");
        }
    }
    // Runs on across the chunks and is not reset per query; each chunk continues with the
    // condition after the last one used.
    size_t next = 0;
    for (size_t size : confirmationChunkSizes(usable.size(), conditionCount)) {
        std::string clause;
        // The balance key has to come first, since the query text names it ?1. SQLite numbers each
        // following plain "?" one above the highest number so far, so the terms become ?2, ?3 and
        // on, in the order in which they are pushed.
        std::vector<fnd::Value> values{fnd::Value(balance->primaryKey())};
        for (size_t i = 0; i < size; ++i, ++next) {
            std::string terms;
            // The placeholder and its value are added in the same step, which keeps text and
            // bindings aligned. Two terms, sum equal and date at least, give "`sum` = ? AND `date`
            // >= ?" and two pushed values.
            for (const auto& term : *usable[next]) {
                terms += (terms.empty() ? "`" : " AND `") + term.column + "`" +
                         timport::comparisonText(term.comparison) + "?";
                values.push_back(term.value);
            }
            // The brackets keep the terms of one condition together, so that the OR between
            // conditions reads as alternatives: a row needs to meet all terms of just one of them.
            clause += (clause.empty() ? "(" : " OR (") + terms + ")";
        }
        // A row that meets several conditions of the same chunk comes back once, as the OR is
        // evaluated per row; across chunks the results are simply appended. The outer brackets
        // around the clause keep the deleted and balance filters in force for every alternative.
        for (const auto& transaction : transactionsOf(
                 "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND (cashflowPrimaryKey = ?1 "
                 "OR secondCashflowPrimaryKey = ?1) AND (" +
                     clause + ")",
                 values, true)) {
            auto pair = std::make_shared<OfxTransaction>();
            pair->setTransaction(transaction);
            found.push_back(pair);
        }
    }
    return found;
}

std::vector<std::shared_ptr<OfxTransaction>> TransactionLogic::loadConfirmationTransactions(
    const std::vector<std::shared_ptr<OfxTransaction>>& array) {
    // Hands the list back unchanged; no query runs and no pair is altered.
    return array;
}

// MARK: Pending transactions

void TransactionLogic::removeAllPendingTransactionsForAccount(const std::string& accountKey) {
    for (const auto& pending :
         cachedTransactionsOf(timport::kPendingOfAccount, {fnd::Value(accountKey)}, false)) {
        // A failed delete is only logged and the loop goes on, so one stubborn record does not
        // keep the others from being removed.
        const fnd::Status status = deleteRegisteredTransactionDirect(pending);
        if (!status.ok()) {
            OV_OB_LOG_WARN("TransactionLogic: a pending transaction of " + accountKey + " stays: " +
                           status.error().domain + " " + std::to_string(status.error().code));
        }
    }
}

void TransactionLogic::updateToRegisteredAllPendingTransactionsForAccount(
    const std::string& accountKey) {
    auto owner = provider();
    if (!owner) {
        return;
    }
    // Fetched once for the whole run. The hooks may be unset, which is why both are tested before
    // use: a record is looked up only if it can be deleted too.
    const TransactionWriteHooks hooks = writeHooks();
    for (const auto& pending :
         cachedTransactionsOf(timport::kPendingOfAccount, {fnd::Value(accountKey)}, false)) {
        // Read before the fields are reset below, because the import id is the key of the online
        // category record and is blanked on the transaction afterwards.
        const std::string importId = pending->importId().value_or("");
        if (!importId.empty() && hooks.getOnlineCategory && hooks.deleteOnlineCategory) {
            if (auto record = hooks.getOnlineCategory(*owner, importId)) {
                if (!hooks.deleteOnlineCategory(*owner, record).ok()) {
                    OV_OB_LOG_WARN("TransactionLogic: the online category " + importId + " stays");
                }
            }
        }
        // Imported lines count on the balances already: the edit takes the line off and puts
        // it back as a booked one.
        pending->setIsPending(false);
        pending->setTransactionClassType(Transaction::kClassRegistered);
        pending->setImportId(std::string());
        pending->setImportType(0);
        const fnd::Status status = editWithRegisteredObject(pending, true, false);
        if (!status.ok()) {
            OV_OB_LOG_WARN("TransactionLogic: a pending transaction of " + accountKey +
                           " stays pending");
        }
    }
    // Runs once after the loop rather than per transaction, and also when some edits failed or
    // nothing was pending.
    litePerform();
}

TransactionLogic::TransactionList TransactionLogic::getAllPendingTransactions(
    const std::string& accountKey, int32_t importType) {
    // The import type is ?1 and the account ?2, so the order of the values matters. The account
    // may be on any of four links: either cash flow side, liabilities or assets.
    return cachedTransactionsOf(
        "SELECT * FROM `transactions` WHERE isPending = 1 AND `transactionClassType` = 3 AND "
        "importType = ?1 AND `isDeleted` = 0 AND (cashFlowPrimaryKey = ?2 OR "
        "secondCashFlowPrimaryKey = ?2 OR liabilitiesPrimaryKey = ?2 OR assetsPrimaryKey = ?2)",
        {fnd::Value(int64_t(importType)), fnd::Value(accountKey)}, true);
}

// MARK: Dates of online-banking loads

std::optional<fnd::Date> TransactionLogic::getLastOBTransactionDateForAccount(
    const std::string& accountId, const std::string& /*bankCode*/, bool checkPending) {
    // Both queries below use plain "?" in the same order, class first and then account, so they
    // can share this list.
    const std::vector<fnd::Value> values{fnd::Value(int64_t(Transaction::kClassImported)),
                                         fnd::Value(accountId)};
    // The account id is matched through onlineCategories, whose primary key the transaction
    // carries as its import id; it is not compared with the balance keys of the transaction.
    // Pending transactions count here as well.
    const auto latest = firstDateOf(
        "SELECT date FROM (SELECT date FROM `transactions` WHERE `transactionClassType` = ? AND "
        "importType > 2 AND `isDeleted` = 0 AND importId IN (SELECT primaryKey FROM "
        "onlineCategories WHERE accountId = ?) ORDER BY `date` DESC) limit 1",
        values);
    if (!checkPending) {
        return latest;
    }
    const auto earliestPending = firstDateOf(
        "SELECT date FROM (SELECT date FROM `transactions` WHERE `transactionClassType` = ? AND "
        "importType > 2 AND `isDeleted` = 0 AND isPending = 1 AND importId IN (SELECT primaryKey "
        "FROM onlineCategories WHERE accountId = ?) ORDER BY `date` ASC) limit 1",
        values);
    // Since the first query includes pending rows, an existing pending date is never later than
    // the latest one and therefore wins. With bookings up to 20 May and a pending one from 12 May
    // the result is 12 May, so a load resuming there covers the pending one again; without pending
    // rows it stays 20 May.
    return timport::earlierOf(latest, earliestPending);
}

std::optional<fnd::Date> TransactionLogic::getLastHandleTransactionDateForBalance(
    const std::string& accountKey) {
    // Import types below 3 are the counterpart of the "importType > 2" used for online loads, so
    // online transactions do not shift this date.
    return firstDateOf(
        "SELECT date FROM `transactions` WHERE (`transactionClassType` = 0 OR "
        "`transactionClassType` = 3) AND importType < 3 AND `isDeleted` = 0 AND "
        "(cashFlowPrimaryKey = ?1 OR secondCashFlowPrimaryKey = ?1 OR assetsPrimaryKey = ?1 OR "
        "liabilitiesPrimaryKey = ?1) AND `transactionType`< 7 ORDER BY `date` DESC limit 1",
        {fnd::Value(accountKey)});
}

std::optional<fnd::Date> TransactionLogic::firstPendingPlaidTransactionDate(
    const std::string& accountKey) {
    // Ascending order with a limit of one yields the oldest pending date.
    return firstDateOf(
        "SELECT date FROM `transactions` WHERE `transactionClassType` = 3 AND importType = 5 AND "
        "isPending = 1 AND `isDeleted` = 0 AND `transactionType` < 7 AND (cashFlowPrimaryKey = "
        "?1 OR secondCashFlowPrimaryKey = ?1 OR liabilitiesPrimaryKey = ?1) ORDER BY `date` ASC "
        "limit 1",
        {fnd::Value(accountKey)});
}

std::optional<fnd::Date> TransactionLogic::lastPlaidTransactionDate(const std::string& accountKey) {
    // The filter of firstPendingPlaidTransactionDate without the pending condition and in
    // descending order: the newest date, whether booked or pending.
    return firstDateOf(
        "SELECT date FROM `transactions` WHERE `transactionClassType` = 3 AND importType = 5 AND "
        "`isDeleted` = 0 AND `transactionType` < 7 AND (cashFlowPrimaryKey = ?1 OR "
        "secondCashFlowPrimaryKey = ?1 OR liabilitiesPrimaryKey = ?1) ORDER BY `date` DESC "
        "limit 1",
        {fnd::Value(accountKey)});
}

TransactionLogic::TransactionPtr TransactionLogic::getPlaidTransaction(
    const std::string& transactionId, const std::string& accountKey) {
    // The values are bound in the reverse order of the parameters: account as ?1, transaction id
    // as ?2. The account is part of the match, so the same id under another account is not found.
    return firstTransactionOf(
        "SELECT * FROM `transactions` WHERE `transactionClassType` = 3 AND importType = 5 AND "
        "`isDeleted` = 0 AND (cashFlowPrimaryKey = ?1 OR secondCashFlowPrimaryKey = ?1 OR "
        "liabilitiesPrimaryKey = ?1) AND `obTransactionId` = ?2",
        {fnd::Value(accountKey), fnd::Value(transactionId)}, true);
}

// MARK: Moving banking transactions to another category

fnd::Status TransactionLogic::replaceCategoryForBankingTransactions(
    const std::string& providerCategory, const std::shared_ptr<Categories>& oldCategory,
    const std::shared_ptr<Categories>& newCategory) {
    // Checked before anything is read or written. Without an old category there is nothing to
    // compare, and the new category alone decides which transaction types are searched.
    if (oldCategory && newCategory && oldCategory->flowType() != newCategory->flowType()) {
        OV_LOG_ERROR("Invalid categories exception, categories have different flow types!");
        return fnd::Error(timport::kDomain, -2);
    }
    auto owner = provider();
    // Nothing to move to, or no database: the default status is returned, the same value that a
    // completed run gives.
    if (!newCategory || !owner) {
        return {};
    }
    const bool income = newCategory->flowType() == Categories::kIncome;
    // Fixed literals chosen by flow type, so they can be put into the SQL text directly; the
    // provider category and the old key are bound instead.
    const std::string types = income ? "1, 4, 5" : "0, 3, 6";
    // The join yields one row per split line, so DISTINCT is needed: a transaction with two lines
    // in the old category would otherwise be listed, and edited, twice. Transactions without split
    // lines do not appear.
    std::string sql =
        "SELECT DISTINCT tr.primaryKey FROM onlineCategories AS oc JOIN transactions AS tr ON "
        "oc.primaryKey = tr.importId JOIN splitTransaction AS split ON "
        "split.transactionsPrimaryKey = tr.primaryKey WHERE oc.category = ? AND tr.importType IN "
        "(5, 3) AND tr.isDeleted = 0 AND tr.transactionType IN (" +
        types + ") AND ";
    std::vector<fnd::Value> values{fnd::Value(providerCategory)};
    if (oldCategory) {
        sql += "split.categoryPrimaryKey = ?";
        values.emplace_back(oldCategory->primaryKey());
    } else {
        // A line without a category may be stored as NULL or as an empty string, and a comparison
        // with "=" would miss the NULL ones.
        sql += "(split.categoryPrimaryKey IS NULL OR split.categoryPrimaryKey = '')";
    }
    // Empty when there is no old category. Together with value_or("") in the loop it selects the
    // same lines as the NULL-or-empty condition of the query.
    const std::string oldKey = oldCategory ? oldCategory->primaryKey() : std::string();
    // Every transaction moves or none does: a failure puts the records back from their rows.
    std::vector<TransactionPtr> moved;
    fnd::Status status = ledger_statements::inSavepoint(owner, timport::kDomain, [&] {
        StatementPtr statement = owner->prepareStatement(sql);
        const StatementPtr keep = statement;
        // The keys are collected completely and the statement is finalized before the first edit,
        // so that no open read runs over the tables while they are being rewritten.
        std::vector<std::string> keys;
        if (statement && statement->bindValues(values) == SQLITE_OK) {
            while (owner->sqlite3_step(statement) == SQLITE_ROW) {
                keys.push_back(statementColumnString(keep, 0));
            }
        }
        owner->sqlite_finalize(keep);
        for (const auto& key : keys) {
            auto transaction = getTransaction(key);
            if (!transaction) {
                continue;
            }
            // Noted before its lines are changed, so the transaction whose edit fails is among
            // those reloaded. If the third of five fails, the list holds three, and the last two
            // were never touched.
            moved.push_back(transaction);
            // Only the lines of the old category move; the other lines and every sum stay.
            for (const auto& line : transaction->splitArray()) {
                if (line && line->categoryPrimaryKey().value_or("") == oldKey) {
                    line->setCategory(newCategory);
                }
            }
            fnd::Status written = editObject(transaction, {.perform = false});
            if (!written.ok()) {
                // Leaving with the error ends the loop at the first failure and hands the status
                // to the savepoint, which undoes the edits already written.
                return written;
            }
        }
        return fnd::Status();
    });
    if (!status.ok()) {
        OV_LOG_ERROR("TransactionLogic: moving banking transactions of '" + providerCategory +
                     "' failed; nothing moved");
        // Has to come after the savepoint has ended: only then do the rows hold the old categories
        // again, and the changed objects in memory take them back from there.
        for (const auto& transaction : moved) {
            reloadObject(transaction);
        }
    }
    return status;
}

}  // namespace orv
