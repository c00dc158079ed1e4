#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/PeriodicityLogic.h"
#include "app/domain/ledger/transactions/PlannedOccurrenceViews.h"
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelArray.h"
#include "app/core/model/OccurrenceFactory.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/PeriodicitySteps.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/Calendar.h"

namespace orv {

namespace transaction_occurrences {

// How far a stored plan date may lie from the dates of its series and still belong to it.
constexpr double kStoredRowReach = 21600;
// Candidates this far before a series' end date are the end date's own day seen across a
// daylight-saving change: they are left out.
constexpr int64_t kEndShiftEarly = 3599;
constexpr int64_t kEndShiftLate = 3601;

int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

fnd::Value secondsValue(fnd::Date date) {
    return fnd::Value(wholeSeconds(date));
}

// The live rows of the options, as the fetch statement and its values.
std::pair<std::string, std::vector<fnd::Value>> rawFetchStatement(fnd::Date from, fnd::Date to,
                                                                  uint64_t options) {
    std::string sql = "SELECT * FROM `transactions` WHERE (`isDeleted` = 0)";
    std::vector<fnd::Value> values;
    if ((options & TransactionLogic::kFetchSystem) == 0) {
        sql += " AND (`transactionType` != ? AND `transactionType` != ?)";
        values.emplace_back(Transaction::kOpeningBalance);
        values.emplace_back(Transaction::kBalanceAdjustment);
    }
    std::vector<std::string> clauses;
    if ((options & TransactionLogic::kFetchRegistered) != 0) {
        clauses.push_back(
            "((`transactionClassType` = ? OR `transactionClassType` = ?) AND (`date` BETWEEN ? "
            "AND ?))");
        values.emplace_back(Transaction::kClassRegistered);
        values.emplace_back(Transaction::kClassImported);
        values.push_back(secondsValue(from));
        values.push_back(secondsValue(to));
    }
    if ((options & (TransactionLogic::kFetchPlanned | TransactionLogic::kFetchOverdue)) != 0) {
        clauses.push_back(
            "((`transactionClassType` = ? OR `transactionClassType` = ?) AND (`date` <= ?))");
        values.emplace_back(Transaction::kClassPlanned);
        values.emplace_back(Transaction::kClassAutomatic);
        values.push_back(secondsValue(to));
    }
    if (!clauses.empty()) {
        std::string joined;
        for (const std::string& clause : clauses) {
            joined += (joined.empty() ? "" : " OR ") + clause;
        }
        sql += " AND (" + joined + ")";
    }
    return {sql, values};
}

// Whether the master has dates on or after `from`: a rule and a date, and no end date before
// either.
bool reachesFrom(const Transaction& master, fnd::Date from) {
    const auto rule = master.periodicity();
    const auto date = master.date();
    if (!rule || !date) {
        return false;
    }
    const auto end = rule->endDate();
    return !(end && (*end < *date || *end < from));
}

// The span of plan dates in which stored rows of the master's series count for the window:
// from the window's start (or kStoredRowReach before a later first date) to its end (or
// kStoredRowReach after an earlier end date), in whole seconds as the statements bind them.
std::pair<int64_t, int64_t> storedRowSpan(const Transaction& master, fnd::Date from,
                                          fnd::Date to) {
    const auto rule = master.periodicity();
    fnd::Date lower = from;
    if (master.date() && *master.date() > from) {
        lower = master.date()->addingTimeInterval(-kStoredRowReach);
    }
    fnd::Date upper = to;
    if (rule && rule->endDate()) {
        const fnd::Date afterEnd = rule->endDate()->addingTimeInterval(kStoredRowReach);
        if (afterEnd < to) {
            upper = afterEnd;
        }
    }
    return {wholeSeconds(lower), wholeSeconds(upper)};
}

OVExcludedDateList emptyExcludedList(const Transaction& master) {
    const auto rule = master.periodicity();
    return OVExcludedDateList(TransactionLogic::compareAccuracyForPeriodicityType(
        rule ? rule->periodicityType() : 0));
}

// The stored plan dates of many series, read by one statement instead of one per master: the
// rows of every master's key within the span of all of them, each master then keeping those in
// its own span.
class StoredPlanDates {
public:
    StoredPlanDates(TransactionLogic& logic, const TransactionLogic::TransactionList& masters,
                    fnd::Date from, fnd::Date to)
        : from_(from), to_(to) {
        auto owner = logic.provider();
        std::vector<std::string> keys;
        std::optional<std::pair<int64_t, int64_t>> span;
        for (const auto& master : masters) {
            if (!master || !master->isPlanned() || !reachesFrom(*master, from)) {
                continue;
            }
            keys.push_back(master->primaryKey());
            const auto [lower, upper] = storedRowSpan(*master, from, to);
            span = span ? std::pair{std::min(span->first, lower), std::max(span->second, upper)}
                        : std::pair{lower, upper};
        }
        if (!owner || keys.empty()) {
            return;
        }
        // Paid, edited and deleted occurrences all hold their date: no filter on class or state.
        // Every expansion runs the same text: the statement is kept prepared in the cache.
        CachedStatement statement(
            *owner,
            "SELECT `planPrimaryKey`, `planDate` FROM `transactions` WHERE (`planDate` BETWEEN ? "
            "AND ?) AND (`planPrimaryKey` IN (SELECT value FROM json_each(?)))");
        if (statement &&
            statement.get()->bindValues({fnd::Value(span->first), fnd::Value(span->second),
                                         ledger_statements::keyList(keys)}) == SQLITE_OK) {
            while (statement.step() == SQLITE_ROW) {
                const double seconds = statementColumnDouble(statement.get(), 1);
                if (seconds != 0) {
                    dates_[statementColumnString(statement.get(), 0)].push_back(seconds);
                }
            }
        }
    }

    // What TransactionLogic::detachedDatesOfTransaction answers for the master and the window.
    OVExcludedDateList excludedFor(const Transaction& master) const {
        OVExcludedDateList excluded = emptyExcludedList(master);
        const auto found = dates_.find(master.primaryKey());
        if (found == dates_.end()) {
            return excluded;
        }
        const auto [lower, upper] = storedRowSpan(master, from_, to_);
        for (const double seconds : found->second) {
            if (seconds >= static_cast<double>(lower) && seconds <= static_cast<double>(upper)) {
                excluded.addObject(fnd::Date(seconds));
            }
        }
        return excluded;
    }

private:
    fnd::Date from_;
    fnd::Date to_;
    std::unordered_map<std::string, std::vector<double>> dates_;
};

// The master's occurrences at the dates of its series in the window but those excluded;
// `created`, when given, is a new record with the creation defaults (see OccurrenceFactory).
TransactionLogic::TransactionList occurrencesBeside(
    TransactionLogic& logic, const TransactionLogic::TransactionPtr& master, fnd::Date from,
    fnd::Date to, const OVExcludedDateList& excluded,
    const std::shared_ptr<const Transaction>& created,
    const std::shared_ptr<fnd::Calendar>& calendar = nullptr) {
    TransactionLogic::TransactionList occurrences;
    OccurrenceFactory factory(master, created);
    for (const fnd::Date at :
         logic.occurrenceDatesForTransaction(*master, from, to, &excluded, calendar)) {
        if (auto occurrence = factory.occurrenceAtDate(at)) {
            occurrences.push_back(std::move(occurrence));
        }
    }
    return occurrences;
}

// The rules of the planned records among `made`, which filing and expanding them read at
// once: by one statement instead of one lookup (and one read lock of the file) a record. The
// records of other classes keep their rule unread until it is asked for.
void fillRulesOfPlans(BaseProvider& owner, const TransactionLogic::TransactionList& made) {
    std::vector<std::string> keys;
    for (const auto& transaction : made) {
        if (transaction->isPlanned() && !transaction->periodicityPrimaryKey().empty()) {
            keys.push_back(transaction->periodicityPrimaryKey());
        }
    }
    auto rules = keys.empty() ? nullptr : owner.getLogic<PeriodicityLogic>();
    if (!rules) {
        return;
    }
    const auto found = rules->periodicitiesWithKeys(keys);
    for (const auto& transaction : made) {
        if (!transaction->isPlanned()) {
            continue;
        }
        if (const auto rule = found.find(transaction->periodicityPrimaryKey());
            rule != found.end()) {
            transaction->setPeriodicity(rule->second);
        }
    }
}

// What a statement of shown records selects after the transaction's own columns (`t`.*): its
// rule's columns, the row's rowid as `shownRow`, then one split line's columns; joined by
// kShownJoins, a row a line.
constexpr const char* kShownColumns =
    "`p`.`periodicityType`, `p`.`isCustom`, `p`.`count`, `p`.`endDate`, `p`.`primaryKey` IS NOT "
    "NULL AS `hasRule`, `t`.`rowid` AS `shownRow`, `s`.`rowid` IS NOT NULL AS `hasLine`, "
    "`s`.`primaryKey` AS `lineKey`, `s`.`transactionsPrimaryKey` AS `lineOwner`, "
    "`s`.`categoryPrimaryKey` AS `lineCategory`, `s`.`sum` AS `lineSum`, `s`.`index` AS "
    "`lineIndex`";
constexpr const char* kShownJoins =
    " LEFT JOIN `periodicity` AS `p` ON `p`.`primaryKey` = `t`.`periodicityPrimaryKey` LEFT JOIN "
    "`splitTransaction` AS `s` ON `s`.`transactionsPrimaryKey` = `t`.`primaryKey`";

// A record read by readShownRecords, with the rowid of its row.
struct ShownRecord {
    int64_t rowid = 0;
    TransactionLogic::TransactionPtr record;
};

// The records of a statement selecting `t`.* and kShownColumns (the rows of one transaction
// next to each other): each row's columns read on its first line, every stored column as a
// record read alone reads it, its rule (a planned record's, as fillRulesOfPlans gives it) and
// its split lines. `accept` is asked for each row's rowid and key; a row it refuses is left out.
// The records are neither cached nor filed into the planner lists, and their rules are their
// own (not the object cache's).
std::vector<ShownRecord> readShownRecords(
    TransactionLogic& logic, CachedStatement& statement,
    const std::function<bool(int64_t rowid, const char* key)>& accept) {
    static const StoredColumns ruleColumns = StoredColumns::of<Periodicity>("periodicity");
    std::vector<ShownRecord> records;
    TransactionLogic::RowRecords made(logic);
    std::shared_ptr<const SplitTransaction> clearLine;
    // Where the columns after the transaction's own are (the same for every row).
    struct Positions {
        int key, hasRule, shownRow, hasLine, lineKey, lineOwner, lineCategory, lineSum, lineIndex;
    };
    std::optional<Positions> at;
    // The rowid whose rows are being read, and its record while its lines come in.
    std::optional<int64_t> current;
    TransactionLogic::TransactionPtr open;
    Transaction::SplitList lines;
    const auto finishRecord = [&] {
        if (open) {
            // By position within the transaction, as its own read orders them.
            std::stable_sort(lines.begin(), lines.end(),
                             [](const std::shared_ptr<SplitTransaction>& a,
                                const std::shared_ptr<SplitTransaction>& b) {
                                 return a->index() < b->index();
                             });
            open->setSplitArray(std::move(lines));
            records.push_back({*current, std::move(open)});
        }
        open = nullptr;
        lines = {};
    };
    while (statement.step() == SQLITE_ROW) {
        statementReadRow(statement.get(), [&](const StatementRow& row) {
            if (!at) {
                at = Positions{TransactionLogic::storedColumns().position(row, "primaryKey"),
                               row.position("hasRule"),
                               row.position("shownRow"),
                               row.position("hasLine"),
                               row.position("lineKey"),
                               row.position("lineOwner"),
                               row.position("lineCategory"),
                               row.position("lineSum"),
                               row.position("lineIndex")};
            }
            const int64_t rowid = row.int64(at->shownRow);
            if (!current || *current != rowid) {
                finishRecord();
                current = rowid;
                const char* key = row.text(at->key);
                if (key == nullptr || !accept(rowid, key)) {
                    return;
                }
                open = made.make(row, key);
                if (!open) {
                    return;
                }
                const std::string ruleKey = open->periodicityPrimaryKey();
                if (open->isPlanned() && !ruleKey.empty() && row.int32(at->hasRule) != 0) {
                    auto rule = std::make_shared<Periodicity>();
                    rule->setPrimaryKey(ruleKey);
                    ruleColumns.readAllButKey(*rule, row);
                    open->setPeriodicity(std::move(rule));
                }
            }
            if (!open || row.int32(at->hasLine) == 0) {
                return;
            }
            // The line's columns, as its declared readers read them.
            if (!clearLine) {
                clearLine = SplitTransaction::create();
            }
            auto line = std::make_shared<SplitTransaction>(*clearLine);
            line->setPrimaryKey(row.string(at->lineKey));
            line->setTransactionPrimaryKey(row.string(at->lineOwner));
            line->setCategoryPrimaryKey(row.string(at->lineCategory));
            line->setSum(row.real(at->lineSum));
            line->setIndex(row.int32(at->lineIndex));
            lines.push_back(std::move(line));
        });
    }
    finishRecord();
    return records;
}

// The records of the rows given by rowid, each with the key it held when the selection read it
// (a row whose key is another one now is left out), as readShownRecords reads them: by one
// statement driven by the rowids in their order, each row found by its rowid rather than
// through the key's index.
TransactionLogic::TransactionList shownRecords(
    TransactionLogic& logic, const std::vector<std::pair<int64_t, std::string>>& rows) {
    TransactionLogic::TransactionList records;
    auto owner = logic.provider();
    if (!owner || rows.empty()) {
        return records;
    }
    std::string rowids = "[";
    std::unordered_map<int64_t, const std::string*> keyOfRow;
    keyOfRow.reserve(rows.size());
    for (const auto& [rowid, key] : rows) {
        if (rowids.size() > 1) {
            rowids += ',';
        }
        rowids += std::to_string(rowid);
        keyOfRow.emplace(rowid, &key);
    }
    rowids += "]";
    // CROSS JOIN keeps the rowids outermost.
    CachedStatement statement(*owner, std::string("SELECT `t`.*, ") + kShownColumns +
                                          " FROM json_each(?) AS `k` CROSS JOIN `transactions` "
                                          "AS `t` ON `t`.`rowid` = `k`.`value`" +
                                          kShownJoins);
    if (!statement || statement.get()->bindValues({fnd::Value(rowids)}) != SQLITE_OK) {
        return records;
    }
    for (ShownRecord& shown :
         readShownRecords(logic, statement, [&](int64_t rowid, const char* key) {
             const auto asked = keyOfRow.find(rowid);
             return asked != keyOfRow.end() && *asked->second == key;
         })) {
        records.push_back(std::move(shown.record));
    }
    return records;
}

}  // namespace transaction_occurrences

namespace toccur = transaction_occurrences;

// MARK: Fetching a window

TransactionLogic::TransactionList TransactionLogic::fetchAllFromDate(fnd::Date from, fnd::Date to,
                                                                     uint64_t options) {
    TransactionList rows = fetchRawTransactionsFromDate(from, to, options);
    return ModelArray::sortedByDateAscending(
        transactionsFromRawTransactions(rows, from, to, options), true);
}

TransactionLogic::TransactionList TransactionLogic::fetchAllFromDate(
    fnd::Date from, fnd::Date to, uint64_t options, const std::shared_ptr<Categories>& category) {
    auto owner = provider();
    if (!owner || !category) {
        return {};
    }
    auto [sql, values] = toccur::rawFetchStatement(from, to, options);
    // The category's lines are found once through their index and their transactions by key;
    // a subquery correlated with each transaction would walk every line of the category for
    // every transaction of the window.
    sql +=
        " AND `primaryKey` IN (SELECT `transactionsPrimaryKey` FROM `splitTransaction` WHERE ";
    if (category->hasSubcategories()) {
        // A parent matches only through its children's lines, never its own.
        std::vector<std::string> keys;
        for (const auto& child : category->categoryArray()) {
            if (child) {
                keys.push_back(child->primaryKey());
            }
        }
        sql += "`categoryPrimaryKey` IN (SELECT value FROM json_each(?)))";
        values.push_back(ledger_statements::keyList(keys));
    } else {
        sql += "`categoryPrimaryKey` = ?)";
        values.emplace_back(category->primaryKey());
    }
    StatementPtr statement = owner->prepareStatement(sql);
    if (statement && statement->bindValues(values) != SQLITE_OK) {
        owner->sqlite_finalize(statement);
        return {};
    }
    TransactionList rows = rawTransactionsFromStatement(statement, from, to, options);
    return ModelArray::sortedByDateAscending(
        transactionsFromRawTransactions(rows, from, to, options), false);
}

TransactionLogic::TransactionList TransactionLogic::fetchRawTransactionsFromDate(fnd::Date from,
                                                                                 fnd::Date to,
                                                                                 uint64_t options) {
    auto owner = provider();
    if (!owner) {
        return {};
    }
    const auto [sql, values] = toccur::rawFetchStatement(from, to, options);
    StatementPtr statement = owner->prepareStatement(sql);
    if (statement && statement->bindValues(values) != SQLITE_OK) {
        owner->sqlite_finalize(statement);
        return {};
    }
    return rawTransactionsFromStatement(statement, from, to, options);
}

TransactionLogic::TransactionList TransactionLogic::rawTransactionsFromStatement(
    const StatementPtr& statement, fnd::Date /*from*/, fnd::Date /*to*/, uint64_t /*options*/) {
    TransactionList rows;
    auto owner = provider();
    if (!owner || !statement) {
        return rows;
    }
    StatementPtr stepping = statement;
    RowRecords records(*this);
    // The records made here, in row order: their split lines are read by one statement once
    // the rows are in, and only then are they cached and filed, as a record read alone is.
    std::vector<TransactionPtr> made;
    std::unordered_map<std::string, TransactionPtr> madeByKey;
    while (owner->sqlite3_step(stepping) == SQLITE_ROW) {
        std::string key = storedColumns().key(statement);
        if (const auto again = madeByKey.find(key); again != madeByKey.end()) {
            rows.push_back(again->second);
            continue;
        }
        bool isNew = false;
        TransactionPtr transaction = records.cachedOrMade(*owner, statement, key, isNew);
        if (!transaction) {
            continue;
        }
        if (isNew) {
            made.push_back(transaction);
            madeByKey.emplace(std::move(key), transaction);
        }
        rows.push_back(std::move(transaction));
    }
    owner->sqlite_finalize(stepping);
    if (auto lines = owner->getLogic<SplitTransactionLogic>()) {
        std::vector<Transaction*> lineOwners(made.size());
        std::transform(made.begin(), made.end(), lineOwners.begin(),
                       [](const TransactionPtr& transaction) { return transaction.get(); });
        lines->fillSplitArraysFor(lineOwners);
    }
    toccur::fillRulesOfPlans(*owner, made);
    for (const TransactionPtr& transaction : made) {
        owner->setObject(transaction, transaction->primaryKey());
    }
    checkContainsObjects(made);
    return rows;
}

TransactionLogic::TransactionList TransactionLogic::transactionsFromRawTransactions(
    const TransactionList& rows, fnd::Date from, fnd::Date to, uint64_t options) {
    const fnd::Date start = (options & kFetchOverdue) != 0 ? fnd::Date::distantPast() : from;
    const toccur::StoredPlanDates stored(*this, rows, start, to);
    // The creation defaults every series' prototype starts from, and the calendar every series
    // steps in, each made once.
    std::shared_ptr<const Transaction> created;
    std::shared_ptr<fnd::Calendar> calendar;
    TransactionList expanded;
    expanded.reserve(rows.size());
    for (const auto& row : rows) {
        if (!row) {
            continue;
        }
        if (!row->isPlanned()) {
            expanded.push_back(row);
            continue;
        }
        if (!toccur::reachesFrom(*row, start)) {
            continue;
        }
        if (!created && row->isRecurrent()) {
            created = Transaction::create();
            calendar = fnd::Calendar::currentCalendar();
        }
        TransactionList occurrences = toccur::occurrencesBeside(
            *this, row, start, to, stored.excludedFor(*row), created, calendar);
        expanded.insert(expanded.end(), occurrences.begin(), occurrences.end());
    }
    return expanded;
}

std::vector<TransactionLogic::OccurrenceView> TransactionLogic::occurrenceViewsFromRawTransactions(
    const TransactionList& rows, fnd::Date from, fnd::Date to, uint64_t options) {
    const fnd::Date start = (options & kFetchOverdue) != 0 ? fnd::Date::distantPast() : from;
    const toccur::StoredPlanDates stored(*this, rows, start, to);
    std::shared_ptr<fnd::Calendar> calendar;
    std::vector<OccurrenceView> views;
    views.reserve(rows.size());
    for (const auto& row : rows) {
        if (!row) {
            continue;
        }
        if (!row->isPlanned()) {
            views.push_back({row, row->date().value_or(fnd::Date()), row->primaryKey(), false});
            continue;
        }
        if (!toccur::reachesFrom(*row, start)) {
            continue;
        }
        const bool recurrent = row->isRecurrent();
        if (recurrent && !calendar) {
            calendar = fnd::Calendar::currentCalendar();
        }
        const OVExcludedDateList excluded = stored.excludedFor(*row);
        // The same dates OccurrenceFactory makes records at; a record that is no series master
        // is its own occurrence, at its own date and under its own key.
        const std::string prefix = row->primaryKey() + ".";
        for (const fnd::Date at :
             occurrenceDatesForTransaction(*row, start, to, &excluded, calendar)) {
            if (recurrent) {
                views.push_back({row, at, prefix + OVDateTexts::GMTDateString(at), true});
            } else {
                views.push_back({row, row->date().value_or(at), row->primaryKey(), false});
            }
        }
    }
    return views;
}

// MARK: Views kept between lists

bool PlannedOccurrenceViews::State::sameAs(const State& other) const {
    const auto mine = connection.lock();
    return mine && mine == other.connection.lock() && changes == other.changes &&
           dataVersion == other.dataVersion && from == other.from && to == other.to;
}

size_t PlannedOccurrenceViews::keptCount() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

std::vector<PlannedOccurrenceViews::View> PlannedOccurrenceViews::views(
    TransactionLogic& transactions, const TransactionFilter& filter, fnd::Date from,
    fnd::Date to) {
    auto owner = transactions.provider();
    const SQLiteConnectionPtr connection = owner ? owner->connection() : nullptr;
    sqlite3* handle = connection ? connection->pDb() : nullptr;
    if (!handle) {
        return {};
    }
    // Taken before anything is read, so that a change made while this list reads shows in the
    // next one. data_version moves with every commit of another connection to the file; the
    // total changes with every row this connection writes (also those rolled back).
    State state;
    state.connection = connection;
    state.changes = sqlite3_total_changes64(handle);
    {
        CachedStatement version(*owner, "PRAGMA data_version");
        state.dataVersion = version && version.step() == SQLITE_ROW
                                ? statementColumnInt64(version.get(), 0)
                                : -1;
    }
    state.from = from.timeIntervalSince1970();
    state.to = to.timeIntervalSince1970();
    // Rows read inside an open transaction may be rolled back without the counters moving.
    const bool keep = state.dataVersion >= 0 && !owner->inTransactionOnThisThread() &&
                      sqlite3_get_autocommit(handle) != 0;
    // The selection identified by its statement: the same text and values over an unchanged
    // database select the same rows.
    const TransactionQuery selection = transaction_queries::filteredKeysQuery(filter);
    bool keptNone = false;
    std::shared_ptr<const Selection> chosen;
    {
        std::lock_guard lock(mutex_);
        if (!state_ || !state_->sameAs(state)) {
            kept_.clear();
            selection_.reset();
            state_.reset();
            if (keep) {
                state_ = state;
            }
        }
        keptNone = kept_.empty();
        if (keep && selection_ && selection_->sql == selection.sql &&
            selection_->values == selection.values) {
            chosen = selection_;
        }
    }

    // The selection's keys, then the plan dates the stored rows of the window hold (found
    // through the plan date's index, not by a lookup a key). The span is that of every series
    // (StoredPlanDates); each series keeps those of its own span. The keys are put in the
    // selection's order here (a few hundred), not by a sort of the whole statement.
    struct Selected {
        double date;
        int64_t row;
        std::string key;
    };
    std::vector<Selected> selected;
    auto fresh = std::make_shared<Selection>();
    std::unordered_map<std::string, std::vector<double>>& stored = fresh->stored;
    const auto readStored = [&](const StatementRow& row, int key, int date) {
        if (const double seconds = row.real(date); seconds != 0) {
            stored[row.string(key)].push_back(seconds);
        }
    };
    std::vector<fnd::Value> storedSpan = {
        toccur::secondsValue(from.addingTimeInterval(-toccur::kStoredRowReach)),
        toccur::secondsValue(to)};
    // With nothing kept, the selection reads its rows whole, with their rules and lines, in
    // the statement that selects them (toccur::readShownRecords); the stored plan dates follow
    // by a statement of their own.
    std::unordered_map<std::string, TransactionLogic::TransactionPtr> readWhole;
    if (chosen) {
        // The rows of the last list: the database is unchanged since.
    } else if (keptNone) {
        const TransactionQuery rows = transaction_queries::filteredQuery(filter, 0, 0, false);
        {
            CachedStatement statement(*owner, "SELECT `t`.*, " + std::string(toccur::kShownColumns) +
                                                  " FROM (" + rows.sql + ") AS `t`" +
                                                  toccur::kShownJoins);
            if (!statement || statement.get()->bindValues(rows.values) != SQLITE_OK) {
                return {};
            }
            for (toccur::ShownRecord& shown : toccur::readShownRecords(
                     transactions, statement, [](int64_t, const char*) { return true; })) {
                const auto date = shown.record->date();
                selected.push_back({date ? date->timeIntervalSince1970() : 0.0, shown.rowid,
                                    shown.record->primaryKey()});
                readWhole.emplace(selected.back().key, std::move(shown.record));
            }
        }
        CachedStatement statement(
            *owner,
            "SELECT `planPrimaryKey`, `planDate` FROM `transactions` WHERE `planDate` BETWEEN ? "
            "AND ? AND `planPrimaryKey` <> ''");
        if (!statement || statement.get()->bindValues(storedSpan) != SQLITE_OK) {
            return {};
        }
        while (statement.step() == SQLITE_ROW) {
            statementReadRow(statement.get(),
                             [&](const StatementRow& row) { readStored(row, 0, 1); });
        }
    } else {
        // The keys and the stored plan dates in one statement.
        CachedStatement statement(
            *owner, "SELECT `primaryKey`, `date`, `orderRow`, 0, 0 FROM (" + selection.sql +
                        ") UNION ALL SELECT `planPrimaryKey`, 0, 0, `planDate`, 1 FROM "
                        "`transactions` WHERE `planDate` BETWEEN ? AND ? AND `planPrimaryKey` "
                        "<> ''");
        std::vector<fnd::Value> values = selection.values;
        values.insert(values.end(), storedSpan.begin(), storedSpan.end());
        if (!statement || statement.get()->bindValues(values) != SQLITE_OK) {
            return {};
        }
        // Each row read under one hold of the connection lock.
        const auto readRow = [&](const StatementRow& row) {
            if (row.int64(4) == 0) {
                selected.push_back({row.real(1), row.int64(2), row.string(0)});
            } else {
                readStored(row, 0, 3);
            }
        };
        while (statement.step() == SQLITE_ROW) {
            statementReadRow(statement.get(), readRow);
        }
    }
    std::sort(selected.begin(), selected.end(), [](const Selected& a, const Selected& b) {
        return a.date != b.date ? a.date < b.date : a.row < b.row;
    });
    if (!chosen) {
        fresh->sql = selection.sql;
        fresh->values = selection.values;
        fresh->keys.reserve(selected.size());
        fresh->rows.reserve(selected.size());
        for (Selected& row : selected) {
            fresh->keys.push_back(std::move(row.key));
            fresh->rows.push_back(row.row);
        }
        chosen = fresh;
        if (keep) {
            std::lock_guard lock(mutex_);
            if (state_ && state_->sameAs(state)) {
                selection_ = chosen;
            }
        }
    }
    const std::vector<std::string>& order = chosen->keys;

    // The kept series of the keys; a record the object cache holds instead is read again.
    std::vector<std::shared_ptr<const Series>> series(order.size());
    if (keep) {
        std::lock_guard lock(mutex_);
        if (state_ && state_->sameAs(state)) {
            for (size_t i = 0; i < order.size(); ++i) {
                if (const auto found = kept_.find(order[i]); found != kept_.end()) {
                    series[i] = found->second;
                }
            }
        }
    }
    std::shared_ptr<fnd::Calendar> calendar;
    const auto seriesOf = [&](const TransactionLogic::TransactionPtr& record) {
        auto made = std::make_shared<Series>();
        made->record = record;
        if (!record->isPlanned()) {
            made->dates.push_back(record->date().value_or(fnd::Date()));
            made->keys.push_back(record->primaryKey());
            return made;
        }
        if (!toccur::reachesFrom(*record, from)) {
            return made;
        }
        made->recurrent = record->isRecurrent();
        if (made->recurrent && !calendar) {
            calendar = fnd::Calendar::currentCalendar();
        }
        made->dates = transactions.occurrenceDatesForTransaction(*record, from, to, nullptr,
                                                                 calendar);
        made->keys.reserve(made->dates.size());
        const std::string prefix = record->primaryKey() + ".";
        for (fnd::Date& at : made->dates) {
            if (made->recurrent) {
                made->keys.push_back(prefix + OVDateTexts::GMTDateString(at));
            } else {
                // A record that is no series master is its own occurrence, at its own date and
                // under its own key.
                at = record->date().value_or(at);
                made->keys.push_back(record->primaryKey());
            }
        }
        return made;
    };
    std::vector<std::pair<std::string, std::shared_ptr<const Series>>> made;
    // By rowid, with the key the selection read there.
    std::vector<std::pair<int64_t, std::string>> unread;
    for (size_t i = 0; i < order.size(); ++i) {
        auto cached =
            std::dynamic_pointer_cast<Transaction>(owner->getObject(order[i], "Transaction"));
        if (cached && cached->primaryKey() != order[i]) {
            cached = nullptr;
        }
        if (series[i] && (!cached || series[i]->record == cached)) {
            continue;
        }
        if (cached) {
            series[i] = seriesOf(cached);
            made.emplace_back(order[i], series[i]);
        } else if (const auto whole = readWhole.find(order[i]); whole != readWhole.end()) {
            series[i] = seriesOf(whole->second);
            made.emplace_back(order[i], series[i]);
        } else {
            unread.emplace_back(chosen->rows[i], order[i]);
        }
    }
    if (!unread.empty()) {
        std::unordered_map<std::string, std::shared_ptr<const Series>> read;
        for (const auto& record : toccur::shownRecords(transactions, unread)) {
            read.emplace(record->primaryKey(), seriesOf(record));
        }
        for (size_t i = 0; i < order.size(); ++i) {
            if (series[i]) {
                continue;
            }
            if (const auto found = read.find(order[i]); found != read.end()) {
                series[i] = found->second;
                made.emplace_back(order[i], found->second);
            }
        }
    }
    if (keep && !made.empty()) {
        std::lock_guard lock(mutex_);
        if (state_ && state_->sameAs(state)) {
            for (auto& [key, one] : made) {
                kept_.insert_or_assign(std::move(key), std::move(one));
            }
        }
    }

    // Each series' dates in the window but those its stored rows hold.
    std::vector<View> views;
    views.reserve(order.size() * 4);
    for (size_t i = 0; i < order.size(); ++i) {
        const Series* one = series[i].get();
        if (!one) {
            continue;  // a row gone between the two reads
        }
        std::optional<OVExcludedDateList> excluded;
        if (one->record->isPlanned()) {
            if (const auto found = chosen->stored.find(order[i]); found != chosen->stored.end()) {
                excluded = toccur::emptyExcludedList(*one->record);
                const auto [lower, upper] = toccur::storedRowSpan(*one->record, from, to);
                for (const double seconds : found->second) {
                    if (seconds >= static_cast<double>(lower) &&
                        seconds <= static_cast<double>(upper)) {
                        excluded->addObject(fnd::Date(seconds));
                    }
                }
            }
        }
        for (size_t d = 0; d < one->dates.size(); ++d) {
            const fnd::Date at = one->dates[d];
            if (at < from || at > to || (excluded && excluded->containsObject(at))) {
                continue;
            }
            views.push_back({one->record, at, one->keys[d], one->recurrent});
        }
    }
    return views;
}

// MARK: Generating occurrences

TransactionLogic::TransactionList TransactionLogic::generateOccurrenceOfTransaction(
    const TransactionPtr& transaction, fnd::Date from, fnd::Date to) {
    if (!transaction || !toccur::reachesFrom(*transaction, from)) {
        return {};
    }
    return toccur::occurrencesBeside(*this, transaction, from, to,
                                     detachedDatesOfTransaction(*transaction, from, to), nullptr);
}

TransactionLogic::TransactionList TransactionLogic::generateOccurrenceOfTransactions(
    const TransactionList& transactions, std::optional<fnd::Date> from, fnd::Date to) {
    const fnd::Date start = from.value_or(fnd::Date::distantPast());
    TransactionList occurrences;
    for (const auto& transaction : transactions) {
        TransactionList own = generateOccurrenceOfTransaction(transaction, start, to);
        occurrences.insert(occurrences.end(), own.begin(), own.end());
    }
    return occurrences;
}

OVExcludedDateList TransactionLogic::detachedDatesOfTransaction(const Transaction& master,
                                                                fnd::Date from, fnd::Date to) {
    OVExcludedDateList excluded = toccur::emptyExcludedList(master);
    auto owner = provider();
    if (!owner) {
        return excluded;
    }
    const auto [lower, upper] = toccur::storedRowSpan(master, from, to);
    // Paid, edited and deleted occurrences all hold their date: no filter on class or state.
    StatementPtr statement = owner->prepareStatement(
        "SELECT `planDate` FROM `transactions` WHERE (`planDate` BETWEEN ? AND ?) AND "
        "(`planPrimaryKey` = ?)");
    const StatementPtr keep = statement;
    if (statement &&
        statement->bindValues({fnd::Value(lower), fnd::Value(upper),
                               fnd::Value(master.primaryKey())}) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            const double seconds = statementColumnDouble(keep, 0);
            if (seconds != 0) {
                excluded.addObject(fnd::Date(seconds));
            }
        }
    }
    owner->sqlite_finalize(keep);
    return excluded;
}

std::vector<fnd::Date> TransactionLogic::occurrenceDatesForTransaction(
    const Transaction& transaction, fnd::Date from, fnd::Date to,
    const OVExcludedDateList* excluded) {
    return occurrenceDatesForTransaction(transaction, from, to, excluded, nullptr);
}

std::vector<fnd::Date> TransactionLogic::occurrenceDatesForTransaction(
    const Transaction& transaction, fnd::Date from, fnd::Date to,
    const OVExcludedDateList* excluded, const std::shared_ptr<fnd::Calendar>& calendar) {
    std::vector<fnd::Date> dates;
    const auto rule = transaction.periodicity();
    const auto first = transaction.date();
    if (!rule || !first) {
        return dates;
    }
    const std::optional<fnd::Date> end = rule->endDate();
    if (end && (*end < *first || *end < from)) {
        return dates;
    }
    const auto isExcluded = [excluded](fnd::Date date) {
        return excluded != nullptr && excluded->containsObject(date);
    };
    if (rule->isOnce()) {
        if (*first >= from && *first <= to && !isExcluded(*first)) {
            dates.push_back(*first);
        }
        return dates;
    }
    if (!rule->isRecurrent()) {
        return dates;
    }
    const fnd::Date base = *first;
    const fnd::Date lower = base > from ? base.addingTimeInterval(-toccur::kStoredRowReach) : from;
    const fnd::Date upper = end && *end < to ? *end : to;
    int32_t n = 1;
    fnd::Date candidate = base;
    const PeriodicitySteps steps(*rule, calendar);
    // Each date is counted from the first one; a step that does not move forward ends the
    // series rather than looping on it.
    const auto advance = [&]() {
        const fnd::Date next = steps.nextDate(base, n);
        ++n;
        if (next <= candidate) {
            return false;
        }
        candidate = next;
        return true;
    };
    // A series that started long before the window jumps to its first date in it. Here
    // `lower` is not after the end date, so the end never cuts the catch-up short.
    if (candidate < lower) {
        const std::optional<PeriodicitySteps::Step> first = steps.firstStepFrom(base, lower);
        if (!first) {
            return dates;
        }
        candidate = first->date;
        n = first->number + 1;
    }
    while (true) {
        if (candidate > upper) {
            break;
        }
        if (end) {
            if (candidate >= *end) {
                break;
            }
            const int64_t beforeEnd = toccur::wholeSeconds(*end) - toccur::wholeSeconds(candidate);
            const bool shiftedEndDay =
                beforeEnd == toccur::kEndShiftEarly || beforeEnd == toccur::kEndShiftLate;
            if (!shiftedEndDay && !isExcluded(candidate)) {
                dates.push_back(candidate);
            }
        } else if (!isExcluded(candidate)) {
            dates.push_back(candidate);
        }
        if (!advance()) {
            break;
        }
    }
    return dates;
}

double TransactionLogic::compareAccuracyForPeriodicityType(int64_t periodicityType) {
    // Longer series drift by a whole day across month ends and daylight-saving changes.
    return periodicityType >= 4 && periodicityType <= 7 ? 90001 : 21601;
}

// MARK: Paying and moving one planned transaction

namespace transaction_occurrences {

// The copy a row action writes: the record the rows show takes the change only once it is
// stored, so a write that fails leaves it (and the rows) as they were. It carries the record's
// pictures, which a record copy leaves behind, so that the write keeps them.
std::shared_ptr<Transaction> workingCopy(const Transaction& record) {
    auto copy = std::dynamic_pointer_cast<Transaction>(record.copyObject());
    if (copy && record.imageArray()) {
        copy->setImageArray(record.imageArray());
    }
    return copy;
}

// Takes the planned occurrence off the cached overdue and planned-of-period lists.
void dropFromPlanLists(TransactionLogic& logic, const Transaction& occurrence) {
    std::lock_guard<std::recursive_mutex> guard(logic.getTransactionLock());
    for (const auto& list : logic.plannedAndOverdueLists()) {
        list->removeObjectByPrimaryKey(occurrence.primaryKey());
    }
}

}  // namespace transaction_occurrences

void TransactionLogic::makeOnceOnly(Transaction& transaction) {
    auto rule = transaction.periodicity();
    if (!rule) {
        rule = Periodicity::create();
    }
    rule->setOnce();
    transaction.setPeriodicity(rule);
}

bool TransactionLogic::markAsPaidTransaction(const TransactionPtr& transaction,
                                             std::optional<fnd::Date> paidDate) {
    if (!transaction || transaction->isRegistered()) {
        return true;
    }
    const std::optional<fnd::Date> date =
        paidDate ? paidDate : (transaction->isFrequent() ? fnd::Date::now() : transaction->date());
    const auto pay = [date](Transaction& record) {
        record.setTransactionClassType(Transaction::kClassRegistered);
        record.setDate(date);
        makeOnceOnly(record);
    };
    auto paid = toccur::workingCopy(*transaction);
    if (!paid) {
        return false;
    }
    pay(*paid);
    bool stored = false;
    if (transaction->isOccurrence()) {
        // Stored under the occurrence's key, plan key and plan date: the series no longer
        // generates that date.
        stored = saveTransaction(paid, kSpanThisOccurrence);
    } else {
        needReloadNotification.store(true);
        stored = saveTransaction(paid,
                                 std::dynamic_pointer_cast<Transaction>(transaction->copyObject()));
    }
    if (!stored) {
        return false;
    }
    toccur::dropFromPlanLists(*this, *transaction);
    pay(*transaction);
    return true;
}

bool TransactionLogic::resheduleTransaction(const TransactionPtr& transaction, int64_t days) {
    if (!transaction || !transaction->date()) {
        return false;
    }
    const fnd::Date day =
        OVDateBounds::dateByAddingCalendarUnit(OVDateBounds::today(), fnd::CalendarUnitDay, days);
    const fnd::Date moved = OVDateBounds::dateWithTimeFromDate(day, *transaction->date());
    auto rescheduled = toccur::workingCopy(*transaction);
    if (!rescheduled) {
        return false;
    }
    rescheduled->setDate(moved);
    if (!saveTransaction(rescheduled, kSpanThisOccurrence)) {
        return false;
    }
    transaction->setDate(moved);
    makeOnceOnly(*transaction);
    return true;
}

// MARK: Cleaning up a series

namespace transaction_occurrences {

// The live stored planned occurrences of the master.
constexpr const char* kStoredPlannedOccurrences =
    "SELECT * FROM `transactions` WHERE (`isDeleted` = 0) AND (`transactionClassType` = ? OR "
    "`transactionClassType` = ?) AND (`planPrimaryKey` = ?)";

}  // namespace transaction_occurrences

bool TransactionLogic::deleteNotInReccurentRangePlannedDetachedOccurrenceOfTransaction(
    const TransactionPtr& master) {
    return deleteStoredPlannedOccurrences(master, true);
}

bool TransactionLogic::deleteAllPlannedDetachedOccurrenceOfTransaction(
    const TransactionPtr& master) {
    return deleteStoredPlannedOccurrences(master, false);
}

bool TransactionLogic::deleteStoredPlannedOccurrences(const TransactionPtr& master,
                                                      bool onlyOutsideSeries) {
    if (!master) {
        return true;
    }
    const fnd::Status status = ledger_statements::inSavepoint(provider(), className(), [&] {
        const TransactionList rows = transactionsOf(
            toccur::kStoredPlannedOccurrences,
            {fnd::Value(Transaction::kClassPlanned), fnd::Value(Transaction::kClassAutomatic),
             fnd::Value(master->primaryKey())},
            false);
        // The days of the series from the earliest stored plan date to the latest.
        std::set<std::string> days;
        std::optional<fnd::Date> earliest, latest;
        for (const auto& row : rows) {
            if (const auto planned = row->planDate()) {
                earliest = earliest ? std::min(*earliest, *planned) : *planned;
                latest = latest ? std::max(*latest, *planned) : *planned;
            }
        }
        if (onlyOutsideSeries && earliest && latest) {
            for (const fnd::Date date :
                 occurrenceDatesForTransaction(*master, OVDateBounds::startOfDay(*earliest),
                                               OVDateBounds::endOfDay(*latest), nullptr)) {
                days.insert(OVDateTexts::GMTDateString(date));
            }
        }
        for (const auto& row : rows) {
            if (onlyOutsideSeries && row->planDate() &&
                days.count(OVDateTexts::GMTDateString(*row->planDate())) != 0) {
                continue;
            }
            // Journaled, without telling the observers.
            if (fnd::Status deleted = deleteTransaction(row, {true, nullptr, false, true, false});
                !deleted.ok()) {
                return deleted;
            }
        }
        return fnd::Status();
    });
    return status.ok();
}

bool TransactionLogic::deleteAllPlannedTransactions() {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    constexpr const char* kPlanned = "(`transactionClassType` = 1 OR `transactionClassType` = 2)";
    std::vector<std::string> keys;
    std::vector<std::string> rules;
    const fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        StatementPtr statement = owner->prepareStatement(
            std::string("SELECT `primaryKey`, `periodicityPrimaryKey` FROM `transactions` WHERE ") +
            kPlanned);
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
            rules.push_back(statementColumnString(keep, 1));
        }
        owner->sqlite_finalize(keep);
        // The lines and the rules of the plans go with them; a rule another row or a budget
        // plan line still names stays.
        const std::string planKeys =
            std::string("SELECT `primaryKey` FROM `transactions` WHERE ") + kPlanned;
        fnd::Status step = ledger_statements::run(
            owner, className(),
            "DELETE FROM `splitTransaction` WHERE `transactionsPrimaryKey` IN (" + planKeys + ")");
        if (step.ok()) {
            step = ledger_statements::run(
                owner, className(),
                std::string("DELETE FROM `periodicity` WHERE `primaryKey` IN (SELECT "
                            "`periodicityPrimaryKey` FROM `transactions` WHERE ") +
                    kPlanned +
                    ") AND `primaryKey` NOT IN (SELECT `periodicityPrimaryKey` FROM "
                    "`transactions` WHERE `periodicityPrimaryKey` IS NOT NULL AND NOT " +
                    kPlanned +
                    ") AND `primaryKey` NOT IN (SELECT `periodicityPrimaryKey` FROM `planItem` "
                    "WHERE `periodicityPrimaryKey` IS NOT NULL)");
        }
        if (step.ok()) {
            step = ledger_statements::run(
                owner, className(), std::string("DELETE FROM `transactions` WHERE ") + kPlanned);
        }
        return step;
    });
    if (!status.ok()) {
        return false;
    }
    for (const std::string& key : keys) {
        owner->removeObjectForKey(key);
    }
    for (const std::string& key : rules) {
        if (!key.empty()) {
            owner->removeObjectForKey(key);
        }
    }
    std::lock_guard<std::recursive_mutex> guard(transactionLock_);
    std::vector<ObjectArrayPtr> lists = planLists();
    lists.push_back(autoTransactionsArray);
    for (const ObjectArrayPtr& list : lists) {
        if (!list) {
            continue;
        }
        // The lists hold the plans and the occurrences generated from them.
        const std::set<std::string> gone(keys.begin(), keys.end());
        list->withLock([&gone](auto& elements) {
            std::erase_if(elements, [&gone](const auto& element) {
                auto transaction = std::dynamic_pointer_cast<Transaction>(element);
                return transaction &&
                       (gone.count(transaction->primaryKey()) != 0 ||
                        gone.count(transaction->planPrimaryKey().value_or(std::string())) != 0);
            });
        });
    }
    return true;
}

}  // namespace orv
