// TransactionImportMatching: the import matching the OFX, CSV and online-banking imports share, and
// the merge's look-ups of imported transactions. Every key, id, amount and date is bound; id
// prefixes go through LIKE with the id's own wildcards escaped (ESCAPE '\').

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/GuideItemLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/ImportCategoryQuery.h"
#include "app/domain/ledger/transactions/ImportLookupWindow.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/OfxLine.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {

namespace transaction_import_matching {

// OFX imports that are neither opening balances nor adjustments.
constexpr const char* kOfxImports =
    "(`transactionType`<> 7 AND `transactionType`<> 8) AND importType = 1";

// Live, visible OFX imports whose key starts with a short key: the keys from ?1 (the short
// key) up to ?2 (exclusive), a range on the `importId` index that keeps letter case.
constexpr const char* kByShortOfxId =
    " FROM `transactions` WHERE `importId` >= ?1 AND `importId` < ?2 AND (`transactionType`<> 7 "
    "AND `transactionType`<> 8) AND importType = 1 AND isDeleted = 0 AND isHidden = 0";

// The stored line under the transaction's key must have the statement line's content.
constexpr const char* kSameStoredLine =
    " AND EXISTS (SELECT 1 FROM `ofx` WHERE `ofx`.`primaryKey` = `transactions`.`importId` AND "
    "`ofx`.`TRTYPE` = ?3 AND `ofx`.`MEMO` = ?4 AND `ofx`.`date` = ?5 AND `ofx`.`sum` = ?6";

// The exact and the prefix look-up share this text and differ in the bound pattern alone. SQLite's
// LIKE ignores the case of ASCII letters by default, unlike the range used for short OFX keys.
// Types 7 and 8 are left out, as for OFX.
constexpr const char* kCsvImports =
    " FROM `transactions` WHERE `importId` LIKE ? ESCAPE '\\' AND (`transactionType`<> 7 AND "
    "`transactionType`<> 8) AND isDeleted = 0 AND isHidden = 0 AND importType = 2";

// Registered, live, visible transactions in a day window (?1, ?2).
constexpr const char* kRegisteredOfDay =
    "(transactionClassType = 0 OR transactionClassType = 3) AND isDeleted = 0 AND isHidden = 0 "
    "AND (date >= ?1 AND date <= ?2)";

// Whole seconds since 1970, as dates are stored.
int64_t secondsOf(fnd::Date date) {
    // Rounding down matters before 1970: half a second before the epoch gives -1, where a plain
    // cast would cut it to 0 and move it into the next day.
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// The start and the end of the local day of the date (of now without one), in whole seconds.
// An import asks for the days of its transactions in date order, twice a transaction: the
// bounds of the last day found on this thread are kept with the zone they were found in, and a
// date inside them (whole seconds) takes them without asking the calendar again.
std::pair<int64_t, int64_t> localDay(const std::optional<fnd::Date>& date) {
    // The initial end lies before the start, so the range is empty and the first call on a thread
    // has to ask the calendar.
    struct LastDay {
        std::string zone;
        int64_t start = 0;
        int64_t end = -1;
    };
    // One copy per thread needs no lock, and threads working on different days do not push out
    // each other's entry.
    thread_local LastDay last;
    const fnd::Date day = date.value_or(fnd::Date::now());
    const int64_t seconds = secondsOf(day);
    const std::string zone = OVCalendar::cachedCurrentCalendar()->timeZone().name();
    // The zone is compared as well, because the same second can belong to another local day once
    // the zone has changed. Both bounds belong to the day, as in the queries, which test them with
    // >= and <=.
    if (seconds >= last.start && seconds <= last.end && zone == last.zone) {
        return {last.start, last.end};
    }
    const int64_t start = secondsOf(OVDateBounds::startOfDay(day));
    // Rounding the end down loses no row, since stored dates are whole seconds: an end of
    // 23:59:59.999 becomes 23:59:59, which is still the last second a row of that day can have.
    const int64_t end = secondsOf(OVDateBounds::endOfDay(day));
    last = LastDay{zone, start, end};
    return {start, end};
}

// The bounds of the keys that start with `prefix` (not empty): the prefix itself and the first
// text above every key that starts with it, compared byte by byte as SQLite's BINARY does.
std::vector<fnd::Value> prefixRange(const std::string& prefix) {
    // For "AB12" the range runs from "AB12" up to "AB13": "AB12" and "AB129" lie inside, "AB13"
    // does not. A last byte of 0xFF cannot be raised, so it is dropped and the byte before it is
    // raised instead: "A" followed by 0xFF gives "B" as the upper bound.
    std::string upper = prefix;
    while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF) {
        upper.pop_back();
    }
    if (upper.empty()) {
        // Only 0xFF bytes: no text sorts above them; a bound past every valid UTF-8 key.
        upper = std::string(prefix.size() + 1, '\xFF');
    } else {
        // The byte is raised as an unsigned number, so the bytes of non-ASCII letters count up in
        // the order SQLite compares them. It cannot wrap to zero, because the loop has removed
        // trailing 0xFF bytes.
        upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    }
    return {fnd::Value(prefix), fnd::Value(upper)};
}

// A LIKE pattern matching keys that start with `prefix`.
std::string prefixPattern(const std::string& prefix) {
    // The escaping comes first and the closing wildcard is added after it, so that one alone acts
    // as a wildcard. The id "5_0" becomes "5\_0%", which finds "5_01" but not "5x01".
    return likeLiteral(prefix) + "%";
}

// A text or number field of a record read by name; none when the record has no such field.
std::optional<fnd::Value> fieldOf(const fnd::Object& record, const char* name) {
    auto value = fnd::valueForKey(record, name);
    // A property that exists but does not hold a plain value is treated like a missing one.
    if (!value || !value->isValue()) {
        return std::nullopt;
    }
    return value->value();
}

// Gives an empty text for a missing field and for one that holds something other than text, a
// number included, so callers cannot tell these from a field that is really empty.
std::string textFieldOf(const fnd::Object& record, const char* name) {
    auto value = fieldOf(record, name);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

// The keys in the first column of every row.
std::vector<std::string> firstColumnTexts(BaseProvider& owner, const std::string& sql,
                                          const std::vector<fnd::Value>& values) {
    // Returns the keys in row order with repeats kept; callers that need each key once remove the
    // repeats themselves. A statement that cannot be prepared or bound gives an empty list, the
    // same as no rows.
    std::vector<std::string> texts;
    // Asked for every line of a statement being read, with a few fixed texts: kept prepared.
    CachedStatement statement(owner, sql);
    if (statement && statement.get()->bindValues(values) == SQLITE_OK) {
        // Any result other than a row ends the loop, so after an error in the middle the keys read
        // up to then are still returned.
        while (statement.step() == SQLITE_ROW) {
            texts.push_back(statementColumnString(statement.get(), 0));
        }
    }
    return texts;
}

// The first of the keys the category logic knows; with `firstOnly` only the first key counts.
std::shared_ptr<Categories> firstKnownCategory(BaseProvider& owner,
                                               const std::vector<std::string>& keys,
                                               bool firstOnly) {
    // Keys can outlive their category, so the first known one is wanted, not simply the first. If
    // the keys are "old" and "food" and the logic knows just "food", the result is Food; with
    // `firstOnly` it is null, because the look-up stops after "old".
    auto categories = owner.getLogic<CategoryLogic>();
    if (!categories) {
        return nullptr;
    }
    for (const auto& key : keys) {
        if (auto category = categories->getCategory(key)) {
            return category;
        }
        if (firstOnly) {
            break;
        }
    }
    return nullptr;
}

// The category a history query names: the first key it reads that the category logic knows
// (with a query that reads only the latest row, only that key counts); none without a profile.
std::shared_ptr<Categories> categoryOfQuery(const std::shared_ptr<BaseProvider>& owner,
                                            const ImportCategoryQuery& query,
                                            const std::string& firstCategory,
                                            const std::string& secondCategory,
                                            const std::string& keyValue = {}) {
    if (!owner) {
        return nullptr;
    }
    // The query object supplies the SQL, the values to bind and the latest-row rule together, so
    // the three must come from the same object.
    return firstKnownCategory(
        *owner,
        firstColumnTexts(*owner, query.sql(),
                         query.values(firstCategory, secondCategory, keyValue)),
        query.latestOnly());
}

// The categories of the keys on the transaction's income side, each once, in order.
std::vector<std::shared_ptr<Categories>> categoriesOfSide(BaseProvider& owner,
                                                          const std::vector<std::string>& keys,
                                                          const Transaction* transaction) {
    std::vector<std::shared_ptr<Categories>> found;
    auto categories = owner.getLogic<CategoryLogic>();
    if (!categories) {
        return found;
    }
    // A missing transaction counts as the expense side, so income categories are then left out.
    const bool income = transaction && transaction->isIncome();
    std::set<std::string> seen;
    for (const auto& key : keys) {
        auto category = categories->getCategory(key);
        // The key is entered into the set last, after the category has passed the other two tests.
        // A repeated key fails at the insert, which keeps the place of its first appearance.
        if (!category || category->isIncome() != income || !seen.insert(key).second) {
            continue;
        }
        found.push_back(category);
    }
    return found;
}

// A pair without a statement line gives an empty text, like a line without the value. The look-ups
// that use it return early on empty, so both cases end the same way.
std::string sicOf(const OfxTransaction& pair) {
    auto line = pair.ofx();
    return line ? line->SIC() : std::string();
}

std::string payeeOf(const OfxTransaction& pair) {
    auto line = pair.ofx();
    return line ? line->PAYEE() : std::string();
}

// The class type of the newest imported transaction whose statement line has `value` in
// `column` (a column name of our own, never from data); none for an empty value.
std::shared_ptr<ClassType> classTypeOfStatementField(const std::shared_ptr<BaseProvider>& owner,
                                                     const char* column, const std::string& value) {
    auto classes = owner ? owner->getLogic<ClassTypeLogic>() : nullptr;
    // An empty value would match the statement lines that lack this field and return a class that
    // has nothing to do with the line.
    if (!classes || value.empty()) {
        return nullptr;
    }
    // The inner block ends the use of the cached statement before the class logic is asked for the
    // object, so no row is held open during that look-up.
    std::optional<std::string> key;
    {
        // One of two fixed texts, asked for every line of a statement being read.
        CachedStatement statement(
            *owner,
            std::string("SELECT classTypePrimaryKey FROM transactions WHERE `importId`<>'' AND "
                        "importType = 1 AND importId IN (SELECT primaryKey FROM ofx WHERE `") +
                column + "` = ?) AND classTypePrimaryKey <> '' ORDER BY date DESC");
        // One step reads the newest row and no more. If the class logic does not know its key, the
        // result is null; older rows are not tried. Rows with an empty class are already excluded
        // by the SQL, so they cannot hide an older one that has a class.
        if (statement && statement.get()->bindValues({fnd::Value(value)}) == SQLITE_OK &&
            statement.step() == SQLITE_ROW) {
            key = statementColumnString(statement.get(), 0);
        }
    }
    return key ? std::dynamic_pointer_cast<ClassType>(classes->getObject(*key)) : nullptr;
}

}  // namespace transaction_import_matching

namespace timatch = transaction_import_matching;

// MARK: OFX lines

std::shared_ptr<Transaction> TransactionImportMatching::getTransactionByOfxId(
    const std::string& importId) {
    // The SQL has no condition on deleted or hidden rows, unlike the look-ups by short key, which
    // ask for live and visible ones.
    return logic_.firstTransactionOf(
        std::string("SELECT * FROM `transactions` WHERE `importId`=? AND ") + timatch::kOfxImports,
        {fnd::Value(importId)}, true);
}

TransactionImportMatching::TransactionPtr TransactionImportMatching::getTransactionByOfxId(
    const Transaction& transaction) {
    // A transaction that was not imported has no key to search for, so the query is not run for
    // it.
    const std::string importId = transaction.importId().value_or("");
    return importId.empty() ? nullptr : getTransactionByOfxId(importId);
}

// Returns the statement bound but not yet stepped, and the caller has to finalize it. Null means
// no profile, a failed prepare or a failed bind. The account is part of the condition, so the same
// key stored in another account does not match.
StatementPtr TransactionImportMatching::statementTransactionByOfxId(
    const std::string& ofxKey, const std::string& cashFlowPrimaryKey) {
    auto owner = logic_.provider();
    if (!owner) {
        return nullptr;
    }
    StatementPtr statement = owner->prepareStatement(
        std::string("SELECT * FROM `transactions` WHERE `importId` = ? AND ") +
        timatch::kOfxImports + " AND `cashFlowPrimaryKey` = ?");
    if (statement &&
        statement->bindValues({fnd::Value(ofxKey), fnd::Value(cashFlowPrimaryKey)}) != SQLITE_OK) {
        // The caller gets null here and has nothing to finalize, so the statement is released
        // before returning.
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

TransactionImportMatching::TransactionPtr TransactionImportMatching::getTransactionByOfxId(
    const std::string& ofxKey, const std::string& cashFlowPrimaryKey) {
    auto owner = logic_.provider();
    StatementPtr statement = statementTransactionByOfxId(ofxKey, cashFlowPrimaryKey);
    if (!statement || !owner) {
        return nullptr;
    }
    const StatementPtr keep = statement;
    TransactionPtr found;
    // The transaction is read from the current row, so it has to be built before the statement is
    // finalized below.
    if (owner->sqlite3_step(statement) == SQLITE_ROW) {
        found = logic_.transactionWithStatement(keep, true);
    }
    owner->sqlite_finalize(keep);
    return found;
}

// Uses the same statement as the look-up that returns the transaction, so both answer by the same
// conditions; here one step is enough and no object is built.
bool TransactionImportMatching::existTransactionByOfxId(const std::string& ofxKey,
                                                        const std::string& cashFlowPrimaryKey) {
    auto owner = logic_.provider();
    StatementPtr statement = statementTransactionByOfxId(ofxKey, cashFlowPrimaryKey);
    if (!statement || !owner) {
        return false;
    }
    const StatementPtr keep = statement;
    const bool exists = owner->sqlite3_step(statement) == SQLITE_ROW;
    owner->sqlite_finalize(keep);
    return exists;
}

TransactionImportMatching::TransactionPtr TransactionImportMatching::getTransactionByShortOfxId(
    const std::string& shortId) {
    // An empty prefix would turn into a range from the empty text to 0xFF, which covers any valid
    // UTF-8 key, so an arbitrary import would be returned. The query has no order either: when
    // several keys share the prefix, which row comes first is not fixed.
    if (shortId.empty()) {
        return nullptr;
    }
    return logic_.firstTransactionOf(std::string("SELECT *") + timatch::kByShortOfxId,
                                     timatch::prefixRange(shortId), true);
}

namespace {

// The text and values of the short-id look-up for the line; false for a missing id or line.
bool shortOfxIdQuery(const std::optional<std::string>& shortId, const OfxLine* ofx,
                     std::string& sql, std::vector<fnd::Value>& values) {
    // On false, `sql` and `values` are left as they were, so callers must test the result before
    // using them.
    if (!shortId || shortId->empty() || !ofx) {
        return false;
    }
    sql = std::string("SELECT *") + timatch::kByShortOfxId;
    // These two values fill ?1 and ?2. The content values added below must follow in the order of
    // ?3 to ?6: type, memo, date, sum.
    values = timatch::prefixRange(*shortId);
    // A credit line, or a line without a FITID, has no id of its own to tell it from other
    // lines of the same short id: its content must match a stored line's too.
    if (ofx->isCreditLine() || ofx->isEmptyFITID()) {
        // The shared text leaves its EXISTS bracket open, and one of the two endings on the next
        // line closes it. For a credit line the stored line must be a credit line too; that ending
        // is also used when the credit line has no FITID.
        sql += timatch::kSameStoredLine;
        sql += ofx->isCreditLine() ? " AND `ofx`.`isCreditLine` = 1)" : ")";
        values.emplace_back(ofx->TRTYPE());
        values.emplace_back(ofx->MEMO());
        // The date is cut to whole seconds to compare with the stored ones; a line without a date
        // is looked up as 0.
        values.emplace_back(ofx->date() ? timatch::secondsOf(*ofx->date()) : int64_t{0});
        values.emplace_back(ofx->sum());
    }
    return true;
}

// Whether the look-up has a row; `read` gets the first one. Its three texts (any line, a line
// without FITID, a credit line) stay prepared in the provider's cache: an import looks up every
// line of a statement.
bool findByShortOfxId(const std::shared_ptr<BaseProvider>& owner,
                      const std::optional<std::string>& shortId, const OfxLine* ofx,
                      const std::function<void(const StatementPtr&)>& read) {
    // A missing profile, a missing id or line, a failed bind and an empty result all give false,
    // so false does not prove that the query ran.
    std::string sql;
    std::vector<fnd::Value> values;
    if (!owner || !shortOfxIdQuery(shortId, ofx, sql, values)) {
        return false;
    }
    CachedStatement statement(*owner, sql);
    if (!statement || statement.get()->bindValues(values) != SQLITE_OK ||
        statement.step() != SQLITE_ROW) {
        return false;
    }
    // The reader runs at most once, while the statement still stands on its row. The statement
    // goes back when this function returns, so the reader must take what it needs at once and not
    // keep the handle.
    if (read) {
        read(statement.get());
    }
    return true;
}

}  // namespace

// Answers for the key prefix alone. With no statement line at hand it cannot compare content, so
// for credit lines and lines without a FITID it can say yes where existTransaction says no.
bool TransactionImportMatching::existTransactionByShortOfxId(const std::string& shortId) {
    auto owner = logic_.provider();
    if (!owner || shortId.empty()) {
        return false;
    }
    CachedStatement statement(*owner, std::string("SELECT primaryKey") + timatch::kByShortOfxId);
    return statement &&
           statement.get()->bindValues(timatch::prefixRange(shortId)) == SQLITE_OK &&
           statement.step() == SQLITE_ROW;
}

// Builds the same query as findByShortOfxId but prepares a statement of its own, because this one
// leaves the function: the caller steps it and must finalize it.
StatementPtr TransactionImportMatching::statementForTransactionByShortOfxId(
    const std::optional<std::string>& shortId, const OfxLine* ofx) {
    auto owner = logic_.provider();
    std::string sql;
    std::vector<fnd::Value> values;
    if (!owner || !shortOfxIdQuery(shortId, ofx, sql, values)) {
        return nullptr;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    if (statement && statement->bindValues(values) != SQLITE_OK) {
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

TransactionImportMatching::TransactionPtr TransactionImportMatching::getTransactionByOfx(
    const OfxLine& ofx) {
    TransactionPtr found;
    // The transaction is built inside the reader, the one moment when the row is available.
    // Without a match the reader does not run and the result stays null.
    findByShortOfxId(logic_.provider(), ofx.shortId(), &ofx, [&](const StatementPtr& row) {
        found = logic_.transactionWithStatement(row, true);
    });
    return found;
}

std::shared_ptr<Transaction> TransactionImportMatching::getTransactionByOfx(
    const std::shared_ptr<BaseObject>& statementLine) {
    if (!statementLine) {
        return nullptr;
    }
    // The caller passes a general record; one that is not an OFX line gives null, the same answer
    // as a line without a match.
    auto line = std::dynamic_pointer_cast<OfxLine>(statementLine);
    return line ? getTransactionByOfx(*line) : nullptr;
}

StatementPtr TransactionImportMatching::statementForTransactionByOfxTransaction(
    const OfxTransaction& ofxTransaction) {
    // The local pointer holds the line while its raw pointer is in use. A pair without a line
    // passes null, which yields no statement.
    auto line = ofxTransaction.ofx();
    return statementForTransactionByShortOfxId(ofxTransaction.shortOfxPrimaryKey(), line.get());
}

TransactionImportMatching::TransactionPtr TransactionImportMatching::getTransactionByOfxTransaction(
    const OfxTransaction& ofxTransaction) {
    // The short key comes from the pair and the content from its line, whereas getTransactionByOfx
    // takes both from the line.
    auto line = ofxTransaction.ofx();
    TransactionPtr found;
    findByShortOfxId(logic_.provider(), ofxTransaction.shortOfxPrimaryKey(), line.get(),
                     [&](const StatementPtr& row) {
                         found = logic_.transactionWithStatement(row, true);
                     });
    return found;
}

bool TransactionImportMatching::existTransaction(const OfxTransaction& ofxTransaction) {
    auto line = ofxTransaction.ofx();
    // Passing no reader makes this a pure test for a row, by the same rules as the look-up above
    // but without building a transaction.
    return findByShortOfxId(logic_.provider(), ofxTransaction.shortOfxPrimaryKey(), line.get(),
                            nullptr);
}

// Tells "none" from "not known". An empty list means that no stored key has the prefix; no value
// means an empty prefix, no profile, a failed query or more keys than the limit, and then the
// caller has to look the keys up another way.
std::optional<std::vector<std::string>> TransactionImportMatching::ofxImportIdsWithPrefix(
    const std::string& prefix, size_t limit) {
    auto owner = logic_.provider();
    if (!owner || prefix.empty()) {
        return std::nullopt;
    }
    // The shared text uses ?1 and ?2 for the range, which leaves ?3 free for the limit.
    StatementPtr statement = owner->prepareStatement(std::string("SELECT importId") +
                                                     timatch::kByShortOfxId + " LIMIT ?3");
    const StatementPtr keep = statement;
    // The limit is capped before it is widened and raised by one, so even the largest size cannot
    // overflow. A limit of 100 binds 101.
    std::vector<fnd::Value> values = timatch::prefixRange(prefix);
    // One row past the limit tells "more than the limit" from "exactly the limit".
    values.emplace_back(static_cast<int64_t>(std::min<size_t>(limit, INT32_MAX)) + 1);
    std::vector<std::string> ids;
    // Starts as an error, so a failed prepare or bind, which skips the loop, ends in the same
    // refusal below as a failed step.
    int result = SQLITE_ERROR;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while ((result = owner->sqlite3_step(statement)) == SQLITE_ROW) {
            ids.push_back(statementColumnString(keep, 0));
        }
    }
    owner->sqlite_finalize(keep);
    // Only a walk that ended with SQLITE_DONE has seen all rows. A list broken off by an error
    // could lack keys, and a caller would take those imports for new ones.
    if (result != SQLITE_DONE || ids.size() > limit) {
        return std::nullopt;
    }
    // The query has no order of its own, so the list is sorted here. Keys stored on several
    // transactions stay in it several times.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// MARK: CSV ids

StatementPtr TransactionImportMatching::statementForTransactionByCsvId(
    const std::optional<std::string>& csvId, bool withPrefix) {
    auto owner = logic_.provider();
    // An empty id with the prefix option would give the pattern "%" and match any CSV import, so
    // it yields no statement.
    if (!owner || !csvId || csvId->empty()) {
        return nullptr;
    }
    StatementPtr statement =
        owner->prepareStatement(std::string("SELECT *") + timatch::kCsvImports);
    // For the id "A1" the plain pattern "A1" finds that id alone, while "A1%" also finds "A12".
    // The caller receives the bound statement and must finalize it.
    const std::string pattern = withPrefix ? timatch::prefixPattern(*csvId) : likeLiteral(*csvId);
    if (statement && statement->bindValues({fnd::Value(pattern)}) != SQLITE_OK) {
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

// Reads just the key, since its callers want to know whether a row exists. It matches the whole
// id; there is no prefix form of this test.
StatementPtr TransactionImportMatching::statementForExistTransactionByCsvId(
    const std::optional<std::string>& csvId) {
    auto owner = logic_.provider();
    if (!owner || !csvId || csvId->empty()) {
        return nullptr;
    }
    StatementPtr statement =
        owner->prepareStatement(std::string("SELECT primaryKey") + timatch::kCsvImports);
    if (statement && statement->bindValues({fnd::Value(likeLiteral(*csvId))}) != SQLITE_OK) {
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

bool TransactionImportMatching::existTransactionByCsvId(const std::optional<std::string>& csvId) {
    auto owner = logic_.provider();
    StatementPtr statement = statementForExistTransactionByCsvId(csvId);
    if (!statement || !owner) {
        return false;
    }
    // A failed step counts as "does not exist", because the test asks for a row and nothing else.
    const StatementPtr keep = statement;
    const bool exists = owner->sqlite3_step(statement) == SQLITE_ROW;
    owner->sqlite_finalize(keep);
    return exists;
}

std::shared_ptr<Transaction> TransactionImportMatching::getTransactionByCsvId(
    const std::string& importId) {
    auto owner = logic_.provider();
    if (!owner) {
        return nullptr;
    }
    // The whole id is tried before the prefix, so a longer id cannot win over an exact match. With
    // "A1" and "A12" stored, asking for "A1" gives "A1"; if that one is gone, the second pass
    // gives "A12".
    for (bool withPrefix : {false, true}) {
        StatementPtr statement = statementForTransactionByCsvId(importId, withPrefix);
        // No statement means an empty id or a failed prepare or bind, and the search ends here
        // without trying the prefix.
        if (!statement) {
            return nullptr;
        }
        const StatementPtr keep = statement;
        TransactionPtr found;
        if (owner->sqlite3_step(statement) == SQLITE_ROW) {
            found = logic_.transactionWithStatement(keep, true);
        }
        // Each pass has its own statement, which must be released before the next pass or the
        // return.
        owner->sqlite_finalize(keep);
        if (found) {
            return found;
        }
    }
    return nullptr;
}

// MARK: Import ids

std::shared_ptr<Transaction> TransactionImportMatching::getTransactionByImportId(
    const std::string& importId, int32_t importType,
    const std::shared_ptr<BaseObject>& onlineCategory, const std::string& /*accountKey*/) {
    // The result has three meanings: a live transaction is already imported, a deleted one was
    // imported and then removed by the user, and null was not found at all. Callers therefore have
    // to check the deleted flag of what they get.
    if (importId.empty()) {
        return nullptr;
    }
    TransactionList rows = logic_.cachedTransactionsOf(
        "SELECT * FROM `transactions` WHERE `importId` = ?", {fnd::Value(importId)}, true);
    // Deleted rows are skipped here and not in the SQL, because they are still needed for the last
    // step.
    const auto firstLive = [](const TransactionList& list) -> TransactionPtr {
        auto live = std::find_if(list.begin(), list.end(),
                                 [](const TransactionPtr& row) { return !row->isDeleted(); });
        return live != list.end() ? *live : nullptr;
    };
    if (auto live = firstLive(rows)) {
        return live;
    }
    // Online banking may have stored the same bank transaction under another import id: the
    // provider's account and transaction ids tell it.
    if (importType > Transaction::kImportCSV && onlineCategory) {
        // The two ids are read by field name, so this code needs no knowledge of the record's
        // class. They are compared together, since a transaction id is taken to be meaningful
        // within its account.
        const std::string accountId = timatch::textFieldOf(*onlineCategory, "accountId");
        const std::string transactionId = timatch::textFieldOf(*onlineCategory, "transactionId");
        // The import type must match too, so one online source is not mistaken for another that
        // uses the same ids. Opening balances and adjustments are left out here, though not in the
        // search by import id.
        TransactionList byProvider = logic_.cachedTransactionsOf(
            "SELECT * FROM `transactions` WHERE `transactionType`<> 7 AND `transactionType`<> 8 "
            "AND importType = ? AND importId IN (SELECT primaryKey FROM onlineCategories WHERE "
            "accountId = ? AND transactionId = ?)",
            {fnd::Value(int64_t(importType)), fnd::Value(accountId), fnd::Value(transactionId)},
            true);
        if (auto live = firstLive(byProvider)) {
            return live;
        }
        // Rows found by the provider's ids go behind those found by the import id, so among
        // deleted rows the one with the very same import id is returned first.
        rows.insert(rows.end(), byProvider.begin(), byProvider.end());
    }
    // Only deleted rows: the importer sees that the user deleted this import.
    return rows.empty() ? nullptr : rows.front();
}

// MARK: Duplicates and transfers

TransactionImportMatching::TransactionList
TransactionImportMatching::getDuplicateTransactionsForTransaction(
    const OBTransaction& loaded, const std::shared_ptr<Balance>& balance) {
    const auto& transaction = loaded.transaction();
    // Without a transaction or an account there is nothing to compare, and the empty list reads as
    // "no duplicates".
    if (!transaction || !balance) {
        return {};
    }
    const auto [start, end] = timatch::localDay(transaction->date());
    // For an incoming transfer the amount that reaches the account is the second sum, which can
    // differ from the first: 10 leave one account and 12 arrive in the other. Otherwise both
    // amounts are the same.
    const double secondAmount = loaded.isIncome() &&
                                        transaction->transactionTypeIdentifier() == Transaction::kTransfer
                                    ? transaction->secondSum()
                                    : transaction->sum();
    if (const auto owner = logic_.provider()) {
        // An import's window of its days knows when no row of the day has the amount.
        const auto* window = ImportLookupWindow::current(*owner);
        using Kind = ImportLookupWindow::Kind;
        // The window can only rule a match out: a "may find" still needs the query. Both amounts
        // have to be ruled out, because the income condition accepts either an income of the first
        // or a transfer of the second. Without a window the query runs directly.
        if (window &&
            !window->mayFind(Kind::Duplicate, balance->primaryKey(), start, end, transaction->sum()) &&
            !window->mayFind(Kind::Duplicate, balance->primaryKey(), start, end, secondAmount)) {
            return {};
        }
    }
    const fnd::Value account(balance->primaryKey());
    // Rows from online banking are left out by the import type, so the loaded transaction is
    // compared with the other entries of its day. The day, class and visibility conditions apply
    // to both sides of the choice below.
    std::string sql =
        "SELECT * FROM `transactions` WHERE (transactionClassType = 0 OR transactionClassType = "
        "3) AND importType < 3 AND isDeleted = 0 AND isHidden = 0 AND (date >= ?1 AND date <= "
        "?2) AND ";
    // The order fixes ?1 to ?4; the income branch adds ?5 for the transfer's second sum. The
    // expense text does not mention ?5, so nothing more is bound there.
    std::vector<fnd::Value> values{fnd::Value(start), fnd::Value(end), account,
                                   fnd::Value(transaction->sum())};
    if (loaded.isIncome()) {
        // An income into the account, or a transfer into it, of the same amount.
        sql +=
            "((transactionType = 1 AND cashFlowPrimaryKey = ?3 AND sum = ?4) OR (transactionType "
            "= 2 AND secondCashFlowPrimaryKey = ?3 AND secondSum = ?5))";
        values.emplace_back(secondAmount);
    } else {
        // An expense, or a transfer out of the account, of the same amount.
        sql +=
            "(transactionType = 0 OR transactionType = 2) AND cashFlowPrimaryKey = ?3 AND sum = "
            "?4";
    }
    return logic_.cachedTransactionsOf(sql, values, true);
}

TransactionImportMatching::TransactionPtr
TransactionImportMatching::getTransferDuplicateOfTransaction(const Transaction& transaction) {
    const auto [start, end] = timatch::localDay(transaction.date());
    // A transfer whose destination is known is compared on the destination side, any other on the
    // source side. The opposite side is not compared, so a transfer that arrives with the same
    // amount from another account also counts as a duplicate.
    const bool toDestination = !transaction.secondCashFlowPrimaryKey().empty();
    // The transaction's own key is excluded, because it may already be stored and would otherwise
    // find itself. Both variants use ?5 for an account and ?6 for an amount, so one list of values
    // fits either text.
    const std::string sql =
        std::string("SELECT * FROM `transactions` WHERE primaryKey <> ?3 AND ") +
        timatch::kRegisteredOfDay + " AND transactionType = ?4 AND " +
        (toDestination ? "secondCashFlowPrimaryKey = ?5 AND secondSum = ?6"
                       : "cashFlowPrimaryKey = ?5 AND sum = ?6");
    return logic_.firstTransactionOf(
        sql,
        {fnd::Value(start), fnd::Value(end), fnd::Value(transaction.primaryKey()),
         fnd::Value(int64_t(transaction.transactionTypeIdentifier())),
         fnd::Value(toDestination ? transaction.secondCashFlowPrimaryKey()
                                  : transaction.cashFlowPrimaryKey()),
         fnd::Value(toDestination ? transaction.secondSum() : transaction.sum())},
        true);
}

// Looks for the other half of a transfer that the bank reports once per account. For 50 arriving
// in Savings, that is an online expense of 50 in another account on the same day, or a stored
// transfer of 50 from another account that leads to Savings or still has no destination. For money
// going out, the sides are swapped.
TransactionImportMatching::TransactionPtr TransactionImportMatching::getTransactionByOnlineTransfer(
    const OBTransaction& loaded, const std::shared_ptr<Balance>& balance) {
    const auto& transaction = loaded.transaction();
    if (!transaction || !balance) {
        return nullptr;
    }
    const bool incoming = loaded.isIncome();
    const auto [start, end] = timatch::localDay(transaction->date());
    if (const auto owner = logic_.provider()) {
        // An import's window of its days knows when no row of the day has the amount.
        const auto* window = ImportLookupWindow::current(*owner);
        // The two directions search different rows, so the window has to be asked about the
        // matching kind; the wrong one could rule out a row that exists.
        const auto kind = incoming ? ImportLookupWindow::Kind::IncomeCounterpart
                                   : ImportLookupWindow::Kind::ExpenseCounterpart;
        if (window && !window->mayFind(kind, balance->primaryKey(), start, end, transaction->sum())) {
            return nullptr;
        }
    }
    // A transfer of the amount between another account and this one, or one whose other side
    // is still empty.
    const std::string transferSide =
        incoming ? "(cashFlowPrimaryKey <> ?4 AND (sum = ?5 OR obSum = ?5) AND "
                   "(secondCashFlowPrimaryKey = ?4 OR obSecondCashFlowPrimaryKey = ?4 OR "
                   "(secondCashFlowPrimaryKey = '' AND obSecondCashFlowPrimaryKey = '')))"
                 : "(secondCashFlowPrimaryKey <> ?4 AND (secondSum = ?5 OR obSecondSum = ?5) AND "
                   "(cashFlowPrimaryKey = ?4 OR obCashFlowPrimaryKey = ?4 OR "
                   "(cashFlowPrimaryKey = '' AND obCashFlowPrimaryKey = '')))";
    // The brackets around the two alternatives keep the day and visibility conditions in force for
    // both. A plain income or expense must come from online banking, while a transfer may have any
    // origin. Sorting by date and then by row makes the last candidate a fixed choice when several
    // share a second.
    const std::string sql =
        std::string("SELECT * FROM `transactions` WHERE ") + timatch::kRegisteredOfDay +
        " AND ((transactionType = ?3 AND cashFlowPrimaryKey <> ?4 AND sum = ?5 AND importType > "
        "2) OR (transactionType = 2 AND " +
        transferSide + ")) ORDER BY `date`, `rowid`";
    const TransactionList candidates = logic_.cachedTransactionsOf(
        sql,
        {fnd::Value(start), fnd::Value(end),
         fnd::Value(int64_t(incoming ? Transaction::kExpense : Transaction::kIncome)),
         fnd::Value(balance->primaryKey()), fnd::Value(transaction->sum())},
        true);
    if (candidates.empty()) {
        return nullptr;
    }
    // The last candidate decides.
    const TransactionPtr& last = candidates.back();
    // Picks the side of the candidate that holds the other account. Money coming in left the
    // candidate's first account. Money going out arrived in the first account if the candidate is
    // an income, but in the second one if it is a transfer.
    const bool fromFirstSide =
        incoming || last->transactionTypeIdentifier() != Transaction::kTransfer;
    std::shared_ptr<Balance> other = fromFirstSide ? last->cashFlow() : last->secondCashFlow();
    // An online transfer may name its account in the bank's own fields alone, so these are asked
    // when the regular side is empty.
    if (!other) {
        other = fromFirstSide ? last->obCashFlow() : last->obSecondCashFlow();
    }
    // Amounts were compared as bare numbers, so they mean the same thing only within one currency:
    // 50 in euros is no match for 50 in dollars. A candidate whose other account is unknown is
    // accepted, as there is no currency to contradict it.
    if (!other || other->currencyKey() == balance->currencyKey()) {
        return last;
    }
    // A candidate in another currency ends the search; the earlier candidates are not tried in its
    // place.
    return nullptr;
}

// MARK: Learning from history

std::shared_ptr<Categories> TransactionImportMatching::getLastCategoryByOfxTransactionsCategory2SIC(
    const std::string& category1, const std::string& category2, const std::string& sic) {
    // The SIC is the key value of the query, beside the two category texts. How the three are
    // matched is settled in ImportCategoryQuery, which gives both the SQL and the values.
    return timatch::categoryOfQuery(
        logic_.provider(), {ImportCategoryQuery::Imports::Ofx, ImportCategoryQuery::Key::OfxSic},
        category1, category2, sic);
}

std::shared_ptr<Categories>
TransactionImportMatching::getLastCategoryByOfxTransactionsCategory2PAYEE(
    const std::string& category1, const std::string& category2, const std::string& payee) {
    return timatch::categoryOfQuery(
        logic_.provider(), {ImportCategoryQuery::Imports::Ofx, ImportCategoryQuery::Key::OfxPayee},
        category1, category2, payee);
}

std::shared_ptr<Categories> TransactionImportMatching::getLastCategoryByOfxTransactions(
    const std::string& category1, const std::string& category2) {
    // No key kind is named and no key value passed, so the two category texts alone drive this
    // search, across any kind of import.
    return timatch::categoryOfQuery(logic_.provider(), {ImportCategoryQuery::Imports::Any},
                                    category1, category2);
}

std::shared_ptr<Categories>
TransactionImportMatching::getLastCategoryByOnlineTransactionTransactions(
    const std::string& providerCategory, const std::string& firstCategory,
    const std::string& secondCategory) {
    // The provider's category is the first parameter here but the key value of the query, so it
    // goes last in the call. All of them are texts, and a mix-up would still compile.
    return timatch::categoryOfQuery(
        logic_.provider(),
        {ImportCategoryQuery::Imports::OnlineBanking, ImportCategoryQuery::Key::OnlineCategory},
        firstCategory, secondCategory, providerCategory);
}

std::shared_ptr<Categories> TransactionImportMatching::getLastCategoryByOnlineTransactions(
    const std::string& firstCategory, const std::string& secondCategory) {
    return timatch::categoryOfQuery(logic_.provider(),
                                    {ImportCategoryQuery::Imports::ImportedClass}, firstCategory,
                                    secondCategory);
}

int64_t TransactionImportMatching::ofxTransactionsArrayCountByCategory(
    const std::string& categoryKey) {
    // Counts transactions and not split lines: one with two lines in the category counts once,
    // because the lines are merely tested for membership. A query without a result also gives 0.
    return ledger_statements::firstInteger(
               logic_.provider(),
               "SELECT count(*) FROM `transactions` WHERE `importId`<>'' AND importType = 1 AND "
               "primaryKey IN (SELECT transactionsPrimaryKey FROM splitTransaction WHERE "
               "`categoryPrimaryKey`=?)",
               {fnd::Value(categoryKey)})
        .value_or(0);
}

std::vector<std::shared_ptr<Categories>>
TransactionImportMatching::getCategoryArrayByOfxTransactionSIC(
    const OfxTransaction& ofxTransaction) {
    auto owner = logic_.provider();
    const std::string sic = timatch::sicOf(ofxTransaction);
    // Statement lines without a SIC are stored too, and an empty value would collect the
    // categories of all of those.
    if (!owner || sic.empty()) {
        return {};
    }
    return timatch::categoriesOfSide(
        *owner,
        timatch::firstColumnTexts(
            *owner,
            "SELECT DISTINCT splitTransaction.categoryPrimaryKey FROM splitTransaction JOIN "
            "transactions WHERE transactionsPrimaryKey = transactions.primaryKey AND "
            "`importId`<>'' AND importType = 1 AND importId IN (SELECT primaryKey FROM ofx WHERE "
            "SIC = ?)",
            {fnd::Value(sic)}),
        ofxTransaction.transaction().get());
}

std::vector<std::shared_ptr<Categories>>
TransactionImportMatching::getCategoryArrayByOfxTransactionPAYEE(
    const OfxTransaction& ofxTransaction,
    const std::optional<std::vector<std::shared_ptr<Categories>>>& categoryArray) {
    // Works like the search by SIC but can be narrowed to given categories. No list and an empty
    // list both mean "no narrowing", so a caller with no candidates left must not expect an empty
    // result.
    auto owner = logic_.provider();
    const std::string payee = timatch::payeeOf(ofxTransaction);
    if (!owner || payee.empty()) {
        return {};
    }
    std::string sql =
        "SELECT DISTINCT splitTransaction.categoryPrimaryKey FROM splitTransaction JOIN "
        "transactions WHERE transactionsPrimaryKey = transactions.primaryKey AND `importId`<>'' "
        "AND importType = 1 AND importId IN (SELECT primaryKey FROM ofx WHERE PAYEE = ?)";
    std::vector<fnd::Value> values{fnd::Value(payee)};
    if (categoryArray && !categoryArray->empty()) {
        // Only the candidates can come back.
        std::vector<std::string> keys;
        // Null entries are skipped. A list made up of them alone still adds the condition, with no
        // keys in it.
        for (const auto& category : *categoryArray) {
            if (category) {
                keys.push_back(category->primaryKey());
            }
        }
        // The keys travel as one bound JSON list instead of one mark per key. The text is
        // therefore the same for two candidates or twenty, and the cached statements stay at two
        // for this method.
        sql += " AND (categoryPrimaryKey IN (SELECT value FROM json_each(?)))";
        values.push_back(ledger_statements::keyList(keys));
    }
    return timatch::categoriesOfSide(*owner, timatch::firstColumnTexts(*owner, sql, values),
                                     ofxTransaction.transaction().get());
}

std::shared_ptr<ClassType> TransactionImportMatching::getClassTypeByOfxTransactionSIC(
    const OfxTransaction& ofxTransaction) {
    // The column name is a literal, as the helper requires, since it is joined into the SQL; the
    // SIC itself is bound.
    return timatch::classTypeOfStatementField(logic_.provider(), "SIC",
                                              timatch::sicOf(ofxTransaction));
}

std::shared_ptr<ClassType> TransactionImportMatching::getClassTypeByOfxTransactionPayee(
    const OfxTransaction& ofxTransaction) {
    return timatch::classTypeOfStatementField(logic_.provider(), "PAYEE",
                                              timatch::payeeOf(ofxTransaction));
}

// Guesses the other account of an online transfer from earlier ones. For an income the wanted
// account is the source, so the first-side columns are used; for an expense it is the destination,
// so the second-side columns are.
std::shared_ptr<Balance> TransactionImportMatching::getLastBalanceByOnlineTransactions(
    const std::string& firstBalance, const std::string& secondBalance, bool isIncome) {
    auto owner = logic_.provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return nullptr;
    }
    // Column names of our own choice, never from data.
    const std::string column = isIncome ? "cashFlowPrimaryKey" : "secondCashFlowPrimaryKey";
    const std::string bankColumn = isIncome ? "obCashFlowPrimaryKey" : "obSecondCashFlowPrimaryKey";
    // The numbered marks let two values serve four comparisons. Just the first column is
    // collected, although a row may have matched through the bank's own field; its regular account
    // can then be empty.
    const std::vector<std::string> keys = timatch::firstColumnTexts(
        *owner,
        "SELECT `" + column + "`, `" + bankColumn +
            "` FROM transactions WHERE `importId`<>'' AND transactionClassType = 3 AND "
            "transactionType = 2 AND (`" +
            column + "`=?1 OR `" + bankColumn + "`=?1 OR `" + column + "`=?2 OR `" + bankColumn +
            "`=?2) ORDER BY date DESC",
        {fnd::Value(firstBalance), fnd::Value(secondBalance)});
    // The keys run from the newest transfer to the oldest. Empty keys and accounts the logic no
    // longer knows are passed over, so an older transfer can still supply the answer.
    for (const auto& key : keys) {
        if (key.empty()) {
            continue;
        }
        if (auto account = std::dynamic_pointer_cast<Balance>(balances->getObject(key))) {
            return account;
        }
    }
    return nullptr;
}

// MARK: Lists for recategorising

std::vector<std::shared_ptr<OfxTransaction>> TransactionImportMatching::getOfxTransactionsArray(
    bool income) {
    std::vector<std::shared_ptr<OfxTransaction>> pairs;
    auto owner = logic_.provider();
    const TransactionWriteHooks hooks = TransactionLogic::writeHooks();
    // The statement lines are reached through a hook set from outside. Where it is not set, no
    // pair can be completed and the list is empty.
    if (!owner || !hooks.getOfxLine) {
        return pairs;
    }
    for (const auto& transaction : logic_.transactionsOf(
             "SELECT * FROM `transactions` WHERE `importId`<>'' AND importType = 1 ", {}, true)) {
        const int32_t type = transaction->transactionTypeIdentifier();
        // The two lists name the types explicitly, so a type in neither of them, such as a
        // transfer, is left out for both values of `income`.
        const bool incomeKind = type == Transaction::kIncome || type == Transaction::kAssetOut ||
                                type == Transaction::kLiabilityGrows;
        const bool expenseKind = type == Transaction::kExpense || type == Transaction::kAssetIn ||
                                 type == Transaction::kLiabilityPayment;
        if (income ? !incomeKind : !expenseKind) {
            continue;
        }
        auto line = hooks.getOfxLine(*owner, transaction->importId().value_or(""));
        // A pair needs both halves, so a transaction whose statement line is no longer stored is
        // skipped.
        if (!line) {
            continue;
        }
        auto pair = std::make_shared<OfxTransaction>();
        pair->setTransaction(transaction);
        pair->setStatementLine(std::move(line));
        // The flag repeats the side that was asked for, which is also the transaction's side after
        // the filter above.
        pair->setIncome(income);
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

std::vector<std::shared_ptr<OBTransaction>>
TransactionImportMatching::getOnlineTransactionsForUpdateCategory(const Transaction& transaction) {
    std::vector<std::shared_ptr<OBTransaction>> found;
    auto owner = logic_.provider();
    const TransactionWriteHooks hooks = TransactionLogic::writeHooks();
    // The date is needed to place the period, so a transaction without one gives an empty list and
    // not the whole history.
    if (!owner || !hooks.getOnlineCategory || !transaction.date()) {
        return found;
    }
    // The period reaches two months to either side, widened to whole days. For 15 March it runs
    // from the start of 15 January to the end of 15 May. The comparisons are strict, so a row
    // dated exactly on a bound is outside.
    const auto before = OVDatePeriods::dateByAddingMonths(transaction.date(), -2);
    const auto after = OVDatePeriods::dateByAddingMonths(transaction.date(), 2);
    if (!before || !after) {
        return found;
    }
    // Limited to the account of the given transaction. That transaction is not excluded, so it can
    // be in the list itself when it meets the conditions.
    for (const auto& row : logic_.transactionsOf(
             "SELECT * FROM transactions WHERE `importId`<>'' AND importType > 2 AND "
             "transactionClassType = 3 AND isDeleted = 0 AND isHidden = 0 AND cashFlowPrimaryKey "
             "= ? AND (date > ? AND date < ?)",
             {fnd::Value(transaction.cashFlowPrimaryKey()),
              fnd::Value(timatch::secondsOf(OVDateBounds::startOfDay(*before))),
              fnd::Value(timatch::secondsOf(OVDateBounds::endOfDay(*after)))},
             true)) {
        auto record = hooks.getOnlineCategory(*owner, row->importId().value_or(""));
        // Without its online record a row has no provider category to compare, so it is skipped.
        if (!record) {
            continue;
        }
        auto loaded = std::make_shared<OBTransaction>();
        loaded->setTransaction(row);
        loaded->setImportCategory(std::move(record));
        // The direction is taken from the row itself, since the list can mix incomes and expenses;
        // it does not follow the transaction the search started from.
        loaded->setIsIncome(row->isIncomeImport());
        found.push_back(std::move(loaded));
    }
    return found;
}

}  // namespace orv
