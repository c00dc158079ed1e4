// TransactionSearch: the search box. One statement reads every live transaction of the admitted
// classes that matches by its own texts or amounts, or refers to a matching transaction type,
// category (or its parent), account or payee; the split lines of the found records then come a
// batch at a time. A running search stops at the next row once its operation is cancelled.

#include <sqlite3.h>

#include <algorithm>

#include "app/domain/ledger/accounts/GuideItemLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionQueries.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NumberScanner.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace transaction_search {

// Records whose split lines are read by one statement.
constexpr size_t kSplitBatch = 1000;

// Accounts, categories (with their children, one level down) and payees named like the text
// (?1); each list is small and made once per statement.
constexpr const char* kMatchingItems =
    "WITH matchingAccounts AS (SELECT `primaryKey` FROM `balance` WHERE `name` LIKE ?1 ESCAPE "
    "'\\' OR `description` LIKE ?1 ESCAPE '\\'), matchingCategories AS (SELECT `primaryKey` FROM "
    "`category` WHERE `name` LIKE ?1 ESCAPE '\\' OR `description` LIKE ?1 ESCAPE '\\' UNION "
    "SELECT `primaryKey` FROM `category` WHERE `parentPrimaryKey` IN (SELECT `primaryKey` FROM "
    "`category` WHERE `name` LIKE ?1 ESCAPE '\\' OR `description` LIKE ?1 ESCAPE '\\')), "
    "matchingPayees AS (SELECT `primaryKey` FROM `payee` WHERE `name` LIKE ?1 ESCAPE '\\' OR "
    "`description` LIKE ?1 ESCAPE '\\' OR `email` LIKE ?1 ESCAPE '\\') ";

// The terms are tried in order for each row, the cheap look-ups first; the split lines are
// asked only of rows nothing else matched, through their index.
constexpr const char* kAccountTerms =
    "`cashFlowPrimaryKey` IN (SELECT `primaryKey` FROM matchingAccounts) OR "
    "`secondCashFlowPrimaryKey` IN (SELECT `primaryKey` FROM matchingAccounts) "
    "OR `assetsPrimaryKey` IN (SELECT `primaryKey` FROM matchingAccounts) OR "
    "`liabilitiesPrimaryKey` IN (SELECT `primaryKey` FROM matchingAccounts) OR "
    "`payeePrimaryKey` IN (SELECT `primaryKey` FROM matchingPayees)";
constexpr const char* kOwnTextTerms =
    "`description` LIKE ?1 ESCAPE '\\' OR `checkNumber` LIKE ?1 ESCAPE '\\'";
constexpr const char* kCategoryTerm =
    "EXISTS (SELECT 1 FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
    "`transactions`.`primaryKey` AND `categoryPrimaryKey` IN (SELECT `primaryKey` FROM "
    "matchingCategories))";

// The number at the start of the text in the settings' locale ("12abc" reads 12).
std::optional<double> amountAtStart(const std::string& text) {
    fnd::NumberScanner scanner(text);
    scanner.setLocaleIdentifier(InterfaceLanguage::currentLocale().localeIdentifier());
    return scanner.scanDouble();
}

// The identifiers of the transaction types whose name contains the text, letter case ignored.
std::vector<int64_t> matchingTypes(BaseProvider& owner, const std::string& text) {
    std::vector<int64_t> identifiers;
    auto types = owner.getLogic<TransactionTypeLogic>();
    if (!types) {
        return identifiers;
    }
    const std::string needle = fnd::UnicodeString::lowercase(text);
    for (const auto& type : types->getArrayWithSystemTransaction()) {
        if (type && fnd::UnicodeString::lowercase(type->name()).find(needle) != std::string::npos) {
            identifiers.push_back(type->identifier());
        }
    }
    return identifiers;
}

// A cancelled search ends at once: the records it made so far are released on a background
// queue, which takes most of the time from the cancel to its end otherwise.
void releaseInBackground(TransactionLogic::TransactionList records) {
    if (records.empty()) {
        return;
    }
    auto held = std::make_shared<TransactionLogic::TransactionList>(std::move(records));
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async([held] {
        held->clear();
    });
}

struct SearchQuery {
    std::string sql;
    std::vector<fnd::Value> values;
};

SearchQuery searchQuery(const std::string& text, std::optional<double> amount,
                        const std::vector<int64_t>& types, bool includePlanned) {
    SearchQuery query;
    std::string pattern = "%";
    pattern += likeLiteral(text);
    pattern += '%';
    query.values.emplace_back(std::move(pattern));
    std::string terms = kAccountTerms;
    if (!types.empty()) {
        std::vector<std::string> identifiers;
        for (int64_t identifier : types) {
            identifiers.push_back(std::to_string(identifier));
        }
        query.values.push_back(ledger_statements::keyList(identifiers));
        terms += " OR `transactionType` IN (SELECT CAST(value AS INTEGER) FROM json_each(?" +
                 std::to_string(query.values.size()) + "))";
    }
    if (amount) {
        query.values.emplace_back(*amount);
        const std::string bound = "?" + std::to_string(query.values.size());
        terms += " OR `sum` = " + bound + " OR `secondSum` = " + bound +
                 " OR `interest` = " + bound + " OR `principal` = " + bound +
                 " OR `extraPayment` = " + bound;
    }
    terms += std::string(" OR ") + kOwnTextTerms + " OR " + kCategoryTerm;
    query.sql = std::string(kMatchingItems) +
                "SELECT * FROM `transactions` WHERE isDeleted = 0 AND " +
                (includePlanned ? "`transactionClassType` IN (0, 3, 1, 2)"
                                : "`transactionClassType` IN (0, 3)") +
                " AND (" + terms + ")";
    return query;
}

}  // namespace transaction_search

namespace tsearch = transaction_search;

void TransactionSearch::searchTransactions(const std::string& text, bool includePlanned) {
    auto queue = logic_.searchTransactionsQueue();
    queue->cancelAllOperations();
    auto operation = fnd::BlockOperation::make(nullptr);
    std::weak_ptr<TransactionLogic> weakLogic =
        std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this());
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    operation->addExecutionBlock([weakLogic, weakOperation, text, includePlanned] {
        auto logic = weakLogic.lock();
        auto running = weakOperation.lock();
        if (!logic || !running) {
            return;
        }
        auto found = logic->searchTransactions(text, running.get(), includePlanned);
        if (logic->delegate() && !running->isCancelled()) {
            fnd::OperationQueue::mainQueue().addOperationWithBlock(
                [weakLogic, found = std::move(found)]() mutable {
                    auto logic = weakLogic.lock();
                    if (auto delegate = logic ? logic->delegate() : nullptr) {
                        delegate->searchCompleted(std::move(found));
                    }
                });
        }
        // Records let go of while this search was queued or running go now, after its result.
        logic->releaseHeld();
    });
    queue->addOperation(operation);
}

void TransactionSearch::releaseOnSearchQueue(TransactionList records) {
    if (records.empty()) {
        return;
    }
    {
        std::lock_guard lock(releaseMutex_);
        heldForRelease_.push_back(std::move(records));
    }
    queueRelease();
}

void TransactionSearch::queueRelease() {
    std::weak_ptr<TransactionLogic> weakLogic =
        std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this());
    logic_.searchTransactionsQueue()->addOperationWithBlock([weakLogic] {
        if (auto logic = weakLogic.lock()) {
            logic->releaseHeld();
        }
    });
}

void TransactionSearch::releaseHeld() {
    std::vector<TransactionList> released;
    {
        std::lock_guard lock(releaseMutex_);
        released.swap(heldForRelease_);
    }
    // Freed here, outside the lock.
}

std::shared_ptr<TransactionLogicDelegate> TransactionSearch::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

void TransactionSearch::setDelegate(std::weak_ptr<TransactionLogicDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void TransactionSearch::cancelSearch() {
    logic_.searchTransactionsQueue()->cancelAllOperations();
    // A release just cancelled with the searches is queued again.
    bool holding = false;
    {
        std::lock_guard lock(releaseMutex_);
        holding = !heldForRelease_.empty();
    }
    if (holding) {
        queueRelease();
    }
}

std::optional<TransactionSearch::TransactionList> TransactionSearch::searchTransactions(
    const std::string& text, const fnd::Operation* operation, bool includePlanned) {
    auto owner = logic_.provider();
    if (text.empty() || !owner) {
        return std::nullopt;
    }
    const auto cancelled = [operation] { return operation && operation->isCancelled(); };
    const tsearch::SearchQuery query = tsearch::searchQuery(
        text, tsearch::amountAtStart(text), tsearch::matchingTypes(*owner, text), includePlanned);

    // Every matching row once; records the cache holds are taken as they are, the others are
    // made from the row and get their split lines below.
    TransactionList rows;
    std::vector<Transaction*> made;
    TransactionLogic::RowRecords records(logic_);
    bool stopped = false;
    StatementPtr statement = owner->prepareStatement(query.sql);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(query.values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            if (cancelled()) {
                stopped = true;
                break;
            }
            bool isNew = false;
            TransactionPtr transaction = records.cachedOrMade(
                *owner, keep, TransactionLogic::storedColumns().key(keep), isNew);
            if (!transaction) {
                continue;  // the row could not be read
            }
            if (isNew) {
                made.push_back(transaction.get());
            }
            rows.push_back(std::move(transaction));
        }
    }
    owner->sqlite_finalize(keep);
    if (stopped || cancelled()) {
        tsearch::releaseInBackground(std::move(rows));
        return std::nullopt;
    }
    if (auto lines = owner->getLogic<SplitTransactionLogic>()) {
        for (size_t start = 0; start < made.size(); start += tsearch::kSplitBatch) {
            const size_t end = std::min(made.size(), start + tsearch::kSplitBatch);
            lines->fillSplitArraysFor({made.begin() + start, made.begin() + end});
            if (cancelled()) {
                tsearch::releaseInBackground(std::move(rows));
                return std::nullopt;
            }
        }
    }

    // A plan stands for its overdue occurrences and its next one, never for itself.
    TransactionList found;
    found.reserve(rows.size());
    const fnd::Date lastOverdue = fnd::Date::now().addingTimeInterval(-1);
    for (const auto& transaction : rows) {
        if (!transaction->isPlanned()) {
            found.push_back(transaction);
            continue;
        }
        for (auto& occurrence :
             logic_.arrayChildPlanTransaction(transaction, std::nullopt, lastOverdue, true)) {
            found.push_back(std::move(occurrence));
        }
        if (auto next = logic_.nearestPlanChildDateFor(transaction)) {
            if (auto occurrence = logic_.childTransaction(transaction, *next)) {
                found.push_back(std::move(occurrence));
            }
        }
        if (cancelled()) {
            tsearch::releaseInBackground(std::move(rows));
            tsearch::releaseInBackground(std::move(found));
            return std::nullopt;
        }
    }
    transaction_queries::sortNewestFirst(found);
    return found;
}

}  // namespace orv
