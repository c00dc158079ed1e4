/*
 * Stores the split lines of transactions as rows of `splitTransaction` and reads them back as line
 * objects. Reads go through one column description that turns a row into a line, and the insert
 * and update statements come from the same description. Saving a transaction's lines deletes its
 * stored rows and inserts the current ones inside one savepoint. Lines that came from another
 * transaction are adopted first, and their old keys and owners are remembered until the outcome is
 * known. Each operation asks for the provider again, so a closed profile shows up as an error, an
 * empty list or null.
 */
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {

namespace split_line_rows {

constexpr const char* kSelectByKey = "SELECT * FROM `splitTransaction` WHERE `primaryKey` = ?";
constexpr const char* kSelectByOwner =
    "SELECT * FROM `splitTransaction` WHERE `transactionsPrimaryKey` = ? order by `index`";

// The row of a line, made from its declared columns.
const StoredColumns& columns() {
    // Built on the first call and then shared. Reading, inserting and updating all use this one
    // object, so they agree on the set of columns.
    static const StoredColumns made = StoredColumns::of<SplitTransaction>("splitTransaction");
    return made;
}

// The row's columns into the line. An empty category key reads as a line without category.
void fillLine(SplitTransaction& line, const StatementRow& row) {
    columns().read(line, row);
}

// Lines of the rows of one statement. The defaults of a new line are worked out once, on the
// first line made, and each row's line starts as a copy of that line.
class LineRecords {
public:
    SplitTransactionLogic::LinePtr make(const StatementPtr& statement) {
        // A statement without rows never gets here, so no default line is made for it.
        if (!clear_) {
            clear_ = SplitTransaction::create();
        }
        // Each row needs its own object: lines are handed out as shared pointers and changed
        // later, so sharing `clear_` would make the rows overwrite each other.
        auto line = std::make_shared<SplitTransaction>(*clear_);
        statementReadRow(statement, [&](const StatementRow& row) { fillLine(*line, row); });
        return line;
    }

private:
    SplitTransactionLogic::LinePtr clear_;
};

}  // namespace split_line_rows

namespace slr = split_line_rows;

SplitTransactionLogic::SplitTransactionLogic(const std::shared_ptr<BaseProvider>& provider,
                                             const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void SplitTransactionLogic::registerLogic() {
    LogicFactory::shared().registerLogic<SplitTransactionLogic>("SplitTransactionLogic");
}

fnd::ObjectPtr SplitTransactionLogic::getObjectWithStatement(const StatementPtr& statement) {
    return lineWithStatement(statement);
}

SplitTransactionLogic::LinePtr SplitTransactionLogic::lineWithStatement(
    const StatementPtr& statement) {
    if (!statement) {
        return nullptr;
    }
    auto line = SplitTransaction::create();
    statementReadRow(statement, [&](const StatementRow& row) { slr::fillLine(*line, row); });
    return line;
}

fnd::ObjectPtr SplitTransactionLogic::getObject(const std::string& primaryKey) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    // A cached line wins over the row, so repeated calls give the same object and no statement is
    // run.
    if (auto cached = owner->getObject(primaryKey, "SplitTransaction")) {
        return cached;
    }
    StatementPtr statement = owner->prepareStatement(slr::kSelectByKey);
    // A second handle to the statement: the read and the finalize below use it, whatever the calls
    // in between do to the variable `statement`.
    const StatementPtr keep = statement;
    LinePtr line;
    if (statement && statement->bindValues({fnd::Value(primaryKey)}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        line = lineWithStatement(keep);
    }
    // Runs on every path past the prepare, whether a row was found, none matched or the bind
    // failed.
    owner->sqlite_finalize(keep);
    // Only a found line is cached. A miss leaves no trace, so a row inserted later under this key
    // is found by the next call.
    if (line) {
        owner->setObject(line, primaryKey);
    }
    return line;
}

// Fails when the key already has a row; `saveLine` is the variant that copes with both cases.
fnd::Status SplitTransactionLogic::insertLine(const SplitTransaction& line) {
    return ledger_statements::runCached(provider(), kErrorDomain, slr::columns().insertSql(),
                                  slr::columns().insertValues(line));
}

fnd::Status SplitTransactionLogic::updateLine(const SplitTransaction& line) {
    return ledger_statements::runCached(provider(), kErrorDomain, slr::columns().updateSql(),
                                  slr::columns().updateValues(line));
}

fnd::Status SplitTransactionLogic::deleteLine(const SplitTransaction& line) {
    return ledger_statements::runCached(provider(), kErrorDomain,
                                  "DELETE FROM `splitTransaction` WHERE `primaryKey`=?",
                                  {fnd::Value(line.primaryKey())});
}

// False means that no row could be read: there is none, the provider is gone, or the prepare, bind
// or step did not succeed.
bool SplitTransactionLogic::hasRow(const std::string& primaryKey) {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    StatementPtr statement = owner->prepareStatement(slr::kSelectByKey);
    const StatementPtr keep = statement;
    const bool found = statement && statement->bindValues({fnd::Value(primaryKey)}) == SQLITE_OK &&
                       owner->sqlite3_step(statement) == SQLITE_ROW;
    owner->sqlite_finalize(keep);
    return found;
}

fnd::Status SplitTransactionLogic::saveLine(const SplitTransaction& line) {
    // Checked first because `hasRow` also answers false without a provider, which would look like
    // a new line here.
    if (!provider()) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    return hasRow(line.primaryKey()) ? updateLine(line) : insertLine(line);
}

// The object-based writes ignore null and objects of other classes, and drop the status. Callers
// that must know whether the row was written use the line-based methods.
void SplitTransactionLogic::addObject(const fnd::ObjectPtr& object) {
    if (auto line = std::dynamic_pointer_cast<SplitTransaction>(object)) {
        (void)insertLine(*line);
    }
}

void SplitTransactionLogic::editObject(const fnd::ObjectPtr& object) {
    if (auto line = std::dynamic_pointer_cast<SplitTransaction>(object)) {
        (void)updateLine(*line);
    }
}

void SplitTransactionLogic::deleteObject(const fnd::ObjectPtr& object) {
    if (auto line = std::dynamic_pointer_cast<SplitTransaction>(object)) {
        (void)deleteLine(*line);
    }
}

void SplitTransactionLogic::saveObject(const fnd::ObjectPtr& object) {
    if (auto line = std::dynamic_pointer_cast<SplitTransaction>(object)) {
        (void)saveLine(*line);
    }
}

SplitTransactionLogic::LineList SplitTransactionLogic::splitArrayWithTransactionPrimaryKey(
    const std::string& transactionPrimaryKey) {
    LineList lines;
    auto owner = provider();
    if (!owner) {
        return lines;
    }
    CachedStatement statement(*owner, slr::kSelectByOwner);
    // A failed prepare or bind gives the same empty list as a transaction without lines.
    if (statement &&
        statement.get()->bindValues({fnd::Value(transactionPrimaryKey)}) == SQLITE_OK) {
        slr::LineRecords records;
        while (statement.step() == SQLITE_ROW) {
            lines.push_back(records.make(statement.get()));
        }
    }
    return lines;
}

void SplitTransactionLogic::fillSplitArrayFor(Transaction& transaction) {
    transaction.setSplitArray(splitArrayWithTransactionPrimaryKey(transaction.primaryKey()));
}

// Collects all keys, reads the lines of all owners with one statement, groups them by owner key
// and then hands each transaction its group. With a closed provider or an empty list it returns
// early and leaves the transactions' current lines alone.
void SplitTransactionLogic::fillSplitArraysFor(const std::vector<Transaction*>& transactions) {
    auto owner = provider();
    if (!owner || transactions.empty()) {
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(transactions.size());
    std::unordered_map<std::string, LineList> linesByOwner;
    linesByOwner.reserve(transactions.size());
    for (const Transaction* transaction : transactions) {
        keys.push_back(transaction->primaryKey());
        // Gives each owner a group up front, so a transaction without rows ends with an empty list
        // instead of keeping its old lines.
        linesByOwner.try_emplace(transaction->primaryKey());
    }
    // All keys travel in one bound value, so the SQL text is the same for two transactions or two
    // hundred.
    StatementPtr statement = owner->prepareStatement(
        "SELECT * FROM `splitTransaction` WHERE `transactionsPrimaryKey` IN (SELECT value FROM "
        "json_each(?))");
    const StatementPtr keep = statement;
    if (statement && statement->bindValues({ledger_statements::keyList(keys)}) == SQLITE_OK) {
        slr::LineRecords records;
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            LinePtr line = records.make(keep);
            linesByOwner[line->transactionPrimaryKey()].push_back(std::move(line));
        }
    }
    owner->sqlite_finalize(keep);
    // By position within each transaction; the statement leaves the order to the index.
    for (Transaction* transaction : transactions) {
        LineList& lines = linesByOwner[transaction->primaryKey()];
        // Rows arrive mixed across owners and positions. Indexes 2, 0, 1 of one owner become 0, 1,
        // 2, and lines with equal indexes keep the order in which the statement gave them.
        std::stable_sort(lines.begin(), lines.end(), [](const LinePtr& a, const LinePtr& b) {
            return a->index() < b->index();
        });
        transaction->setSplitArray(std::move(lines));
    }
}

fnd::Status SplitTransactionLogic::deleteSplitFor(const Transaction& transaction) {
    return ledger_statements::runCached(provider(), kErrorDomain,
                                  "DELETE FROM `splitTransaction` WHERE `transactionsPrimaryKey`=?",
                                  {fnd::Value(transaction.primaryKey())});
}

namespace split_line_rows {

// Lines given to a transaction from another one (copied with their properties) take a new key
// and the transaction as their owner; a failed write puts both back.
class AdoptedLines {
public:
    // A line already owned by the transaction keeps its key, so saving again does not rename it.
    // Any other owner, an empty one included, leads to a new key: the old key may still belong to
    // a stored row of the other transaction.
    void adopt(SplitTransaction& line, const std::string& transactionPrimaryKey) {
        if (line.transactionPrimaryKey() == transactionPrimaryKey) {
            return;
        }
        // The old values must be recorded before the setters below overwrite them.
        adopted_.push_back({&line, line.primaryKey(), line.transactionPrimaryKey()});
        line.setPrimaryKey(SplitTransaction::generateNewPrimaryKey());
        line.setTransactionPrimaryKey(transactionPrimaryKey);
    }
    void putBack() {
        for (const Adopted& copy : adopted_) {
            copy.line->setPrimaryKey(copy.primaryKey);
            copy.line->setTransactionPrimaryKey(copy.transactionPrimaryKey);
        }
    }

private:
    struct Adopted {
        // Not owned. The transaction's list keeps the line alive, so `putBack` has to run while
        // that list still holds it.
        SplitTransaction* line;
        std::string primaryKey;
        std::string transactionPrimaryKey;
    };
    std::vector<Adopted> adopted_;
};

}  // namespace split_line_rows

// The transaction is const, but its lines are shared objects and adoption does change them. Null
// entries are skipped. Lines after a failed one are neither adopted nor inserted.
fnd::Status SplitTransactionLogic::insertLinesOf(const Transaction& transaction,
                                                 slr::AdoptedLines& adopted) {
    for (const LinePtr& line : transaction.splitArray()) {
        if (!line) {
            continue;
        }
        adopted.adopt(*line, transaction.primaryKey());
        if (fnd::Status written = insertLine(*line); !written.ok()) {
            return written;
        }
    }
    return {};
}

fnd::Status SplitTransactionLogic::saveSplitFor(const Transaction& transaction) {
    // Lives outside the savepoint's work, so the keys can still be put back after the savepoint
    // itself has reported a failure.
    slr::AdoptedLines adopted;
    fnd::Status status = ledger_statements::inSavepoint(provider(), kErrorDomain, [&] {
        // The delete comes first because owned lines keep their keys: inserting them beside their
        // old rows would collide. With an empty list only the delete takes effect.
        fnd::Status deleted = deleteSplitFor(transaction);
        return deleted.ok() ? insertLinesOf(transaction, adopted) : deleted;
    });
    if (!status.ok()) {
        adopted.putBack();
    }
    return status;
}

fnd::Status SplitTransactionLogic::insertSplitFor(const Transaction& transaction) {
    // Without this check a transaction with no lines would report success on a closed profile,
    // since the loop would never reach an insert.
    if (!provider()) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    slr::AdoptedLines adopted;
    fnd::Status status = insertLinesOf(transaction, adopted);
    if (!status.ok()) {
        adopted.putBack();
    }
    return status;
}

void SplitTransactionLogic::depersonalizeData() {
    BaseLogic::depersonalizeData();
    (void)depersonalizeLines();
}

// There is no WHERE clause, so each row gets the same sum; keys, owners, categories and positions
// stay.
fnd::Status SplitTransactionLogic::depersonalizeLines() {
    return ledger_statements::run(provider(), kErrorDomain,
                                  "UPDATE `splitTransaction` SET  `sum` = 10");
}

}  // namespace orv
