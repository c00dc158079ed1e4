// TransactionSuggestions: frequent-transaction suggestions. The history of registered expenses and
// incomes is read with one join over split lines and transactions per span and counted in
// memory by category set key; transactions are loaded only for the keys that become
// suggestions.

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

namespace transaction_suggestions {

using Keys = TransactionSuggestions::FrequentKeys;
using KeySet = std::unordered_set<std::string>;

// Builds a hashed copy of the key list so that the per-entry tests in the counting loops need no
// linear search; repeated keys collapse into one.
KeySet setOf(const Keys& keys) {
    return KeySet(keys.begin(), keys.end());
}

// Sorted by plain byte comparison and joined without separator.
std::string joinedKey(std::vector<std::string> keys) {
    // Sorting makes the key independent of the order in which lines were stored or read: lines b,
    // a and lines a, b both give "ab". Repeats are kept, so a, a, b gives "aab".
    std::sort(keys.begin(), keys.end());
    std::string joined;
    for (const std::string& key : keys) {
        joined += key;
    }
    return joined;
}

// The key of a planned or dismissed transaction: each category of its lines once.
std::string distinctCategoryKey(const Transaction& transaction) {
    // The set both sorts and drops repeats, so lines a, a, b give "ab" here, whereas
    // splitPrimaryKeyForTransaction gives "aab" for the same lines.
    std::set<std::string> categories;
    for (const auto& line : transaction.splitArray()) {
        if (line && line->categoryPrimaryKey() && !line->categoryPrimaryKey()->empty()) {
            categories.insert(*line->categoryPrimaryKey());
        }
    }
    return joinedKey(std::vector<std::string>(categories.begin(), categories.end()));
}

// Needed for the planned transactions, which are fetched by span alone; the SQL statements here
// apply the same type condition themselves.
bool isExpenseOrIncome(const Transaction& transaction) {
    const int32_t type = transaction.transactionTypeIdentifier();
    return type == Transaction::kExpense || type == Transaction::kIncome;
}

// Seconds since 1970 rounded down, bound as a double.
fnd::Value boundDate(fnd::Date date) {
    return fnd::Value(OVDatePeriods::timeInterval(date));
}

// Meant as an upper bound: the statements compare with `date` < ?, so passing the start of
// tomorrow takes in the whole of today.
fnd::Date startOfTomorrow() {
    return OVDateBounds::startOfNextDay(fnd::Date::now());
}

// Placeholders are positional: class, two types, then the half-open span, which is the order
// classAndTypesThenDates produces. The ORDER BY matters to dictionaryCategoryCountForArray, where
// the last transaction of a key wins and should be the newest.
constexpr const char* kHistoryRows =
    "SELECT * FROM `transactions` WHERE `transactionClassType` = ? AND (`transactionType` = ? OR "
    "`transactionType` = ? ) AND `isDeleted` = 0 AND `date` >= ? AND `date` < ? ORDER BY `date`";
// Same placeholders as kHistoryRows but for deleted rows, which the planning methods treat as
// dismissed suggestions. The rows come unordered because those methods just collect or count keys.
constexpr const char* kDeletedRows =
    "SELECT * FROM `transactions` WHERE `transactionClassType` = ? AND (`transactionType` = ? OR "
    "`transactionType` = ? ) AND `isDeleted` = 1 AND `date` >= ? AND `date` < ?";
// Returns one row per split line, not per transaction, so the reader has to group by transactionPK
// before it can build a key. A transaction without split lines yields no row. The numbered
// parameters start with the dates, as in datesThenClassAndTypes.
constexpr const char* kCategoryRows =
    "SELECT transactionsPrimaryKey AS transactionPK , splitTransaction.categoryPrimaryKey AS "
    "categoryPK   FROM splitTransaction JOIN transactions where transactionsPrimaryKey = "
    "transactions.primaryKey AND `date` >= ?1 AND `date` < ?2 AND `transactionClassType` = ?3 AND "
    "(`transactionType` = ?4 OR `transactionType` = ?5 ) AND `isDeleted` = 0    ";
// Adds the date as column 2, which frequentCategoryDateTransactionArray reads by index; changing
// the column order means changing that reader too. There is no ORDER BY, so the reader sorts after
// grouping.
constexpr const char* kCategoryDateRows =
    "       SELECT transactionsPrimaryKey AS transactionPK , splitTransaction.categoryPrimaryKey "
    "AS categoryPK, date  FROM splitTransaction JOIN transactions where transactionsPrimaryKey = "
    "transactions.primaryKey AND `date` >= ?1 AND `date` < ?2 AND `transactionClassType` = ?3 AND "
    "(`transactionType` = ?4 OR `transactionType` = ?5 ) AND `isDeleted` = 0    ";

// Prepared on the profile's connection and bound; none (and nothing left open) on failure.
StatementPtr preparedStatement(const std::shared_ptr<BaseProvider>& owner, const char* sql,
                               const std::vector<fnd::Value>& values) {
    if (!owner) {
        return nullptr;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    if (!statement) {
        return nullptr;
    }
    if (statement->bindValues(values) != SQLITE_OK) {
        // The caller gets just a null pointer on failure and could not release the statement
        // itself, so it is finalized here.
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    // The statement is bound but not yet stepped. The readers below step it and then pass it to
    // sqlite_finalize of the same provider; new callers have to do so as well.
    return statement;
}

// The order has to follow the placeholders of kHistoryRows and kDeletedRows. All values are
// numbers, so a swapped pair would still bind and merely select the wrong rows.
std::vector<fnd::Value> classAndTypesThenDates(fnd::Date begin, fnd::Date end) {
    return {fnd::Value(Transaction::kClassRegistered), fnd::Value(Transaction::kExpense),
            fnd::Value(Transaction::kIncome), boundDate(begin), boundDate(end)};
}

// Counterpart for kCategoryRows and kCategoryDateRows, where ?1 and ?2 are the dates and ?3 to ?5
// the class and types.
std::vector<fnd::Value> datesThenClassAndTypes(fnd::Date begin, fnd::Date end) {
    return {boundDate(begin), boundDate(end), fnd::Value(Transaction::kClassRegistered),
            fnd::Value(Transaction::kExpense), fnd::Value(Transaction::kIncome)};
}

// Each history entry counted by key, with the last one folded standing for it; keys in
// `excluded` are left out.
TransactionSuggestions::FrequentCounts countByKey(
    const std::vector<TransactionSuggestions::FrequentEntry>& entries, const KeySet& excluded) {
    TransactionSuggestions::FrequentCounts counts;
    for (const auto& entry : entries) {
        if (excluded.count(entry.categoryPK) != 0) {
            continue;
        }
        auto& count = counts[entry.categoryPK];
        // Entries from frequentCategoryDateTransactionArray are sorted by date, so overwriting
        // leaves the key's latest transaction.
        count.transaction = entry.transaction;
        // Counts entries, not days or windows: three entries of one key on the same day give 3,
        // where frequentPreviousPeriodArray would count 1 for a window holding them.
        ++count.count;
    }
    return counts;
}

}  // namespace transaction_suggestions

namespace tsugg = transaction_suggestions;

// MARK: Keys and copies

std::optional<std::string> TransactionSuggestions::splitPrimaryKeyForTransaction(
    const Transaction& transaction) {
    // Builds the key that represents a transaction's combination of categories. No lines, or a
    // single line without a category, gives nullopt.
    const Transaction::SplitList& lines = transaction.splitArray();
    if (lines.empty()) {
        return std::nullopt;
    }
    if (lines.size() == 1) {
        const auto& line = lines.front();
        if (!line || !line->categoryPrimaryKey() || line->categoryPrimaryKey()->empty()) {
            return std::nullopt;
        }
        return *line->categoryPrimaryKey();
    }
    // A vector rather than a set, so that repeated categories stay in the key. This matches the
    // history readers, which join one category per split line: lines a, b, a give "aab" in both.
    std::vector<std::string> categories;
    for (const auto& line : lines) {
        if (line && line->categoryPrimaryKey() && !line->categoryPrimaryKey()->empty()) {
            categories.push_back(*line->categoryPrimaryKey());
        }
    }
    // If there are several lines and none has a category, this is an empty string and not nullopt,
    // so dictionaryCategoryCountForArray and frequentTransactionsArray check for both.
    return tsugg::joinedKey(std::move(categories));
}

// Turns a history transaction into a suggestion with its own identity. A null source gives null,
// which lets the caller pass on the result of a load without testing it first.
TransactionSuggestions::TransactionPtr TransactionSuggestions::frequentTransactionCopy(
    const TransactionPtr& transaction) {
    if (!transaction) {
        return nullptr;
    }
    TransactionPtr copy = transaction->clearCopy();
    if (!copy) {
        return nullptr;
    }
    copy->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    // The history statements bind kClassRegistered, so a copy carrying this class does not count
    // as an entry of the history it was derived from.
    copy->setTransactionClassType(Transaction::kClassFrequent);
    // A rule of its own: saving or deleting the suggestion must never touch the source's.
    if (std::shared_ptr<Periodicity> rule = copy->periodicity()) {
        rule->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        copy->setPeriodicity(std::move(rule));
    }
    // The source may be the payment of a plan's occurrence; the new transaction pays none.
    copy->setPlanPrimaryKey(std::nullopt);
    copy->setPlanDate(std::nullopt);
    return copy;
}

// MARK: Statements

StatementPtr TransactionSuggestions::statementForFrequentTransactions(fnd::Date begin,
                                                                      fnd::Date end) {
    // The span is half-open, begin included and end excluded, so adjoining spans do not return a
    // boundary transaction twice. The caller finalizes the statement.
    return tsugg::preparedStatement(logic_.provider(), tsugg::kHistoryRows,
                                    tsugg::classAndTypesThenDates(begin, end));
}

// Open-ended form: reads from begin through the end of today and leaves out transactions dated
// later.
StatementPtr TransactionSuggestions::statementForFrequentTransactions(fnd::Date begin) {
    return statementForFrequentTransactions(begin, tsugg::startOfTomorrow());
}

StatementPtr TransactionSuggestions::statementForDeletedFrequentTransactions(fnd::Date begin,
                                                                             fnd::Date end) {
    return tsugg::preparedStatement(logic_.provider(), tsugg::kDeletedRows,
                                    tsugg::classAndTypesThenDates(begin, end));
}

StatementPtr TransactionSuggestions::statementForFrequentTransactionsCategory(fnd::Date begin,
                                                                              fnd::Date end) {
    return tsugg::preparedStatement(logic_.provider(), tsugg::kCategoryRows,
                                    tsugg::datesThenClassAndTypes(begin, end));
}

StatementPtr TransactionSuggestions::statementForFrequentTransactionsCategoryDate(fnd::Date begin,
                                                                                  fnd::Date end) {
    return tsugg::preparedStatement(logic_.provider(), tsugg::kCategoryDateRows,
                                    tsugg::datesThenClassAndTypes(begin, end));
}

TransactionSuggestions::TransactionList TransactionSuggestions::getDeletedFrequentTransactionsFrom(
    fnd::Date begin, fnd::Date end) {
    TransactionList found;
    auto owner = logic_.provider();
    StatementPtr statement = statementForDeletedFrequentTransactions(begin, end);
    // A missing provider also yields a null statement, so returning here leaves nothing to
    // finalize.
    if (!owner || !statement) {
        return found;
    }
    // Any result other than a row ends the loop, be it the end of the data or an error; the
    // statement is then finalized and what was read so far is returned.
    while (owner->sqlite3_step(statement) == SQLITE_ROW) {
        if (auto transaction = logic_.transactionWithStatement(statement, false)) {
            found.push_back(transaction);
        }
    }
    owner->sqlite_finalize(statement);
    return found;
}

// MARK: History of a period

std::vector<TransactionSuggestions::FrequentEntry>
TransactionSuggestions::frequentCategoryDateTransactionArray(
    fnd::Date begin, fnd::Date end, const FrequentKeys& categories,
    const FrequentKeys& currentCategories) {
    // Collects the split lines of one transaction while rows are read, since the key cannot be
    // built until all its categories are known.
    struct Lines {
        std::vector<std::string> categories;
        fnd::Date date;
    };
    std::unordered_map<std::string, Lines> byTransaction;
    auto owner = logic_.provider();
    StatementPtr statement = statementForFrequentTransactionsCategoryDate(begin, end);
    if (!owner || !statement) {
        return {};
    }
    while (owner->sqlite3_step(statement) == SQLITE_ROW) {
        const std::optional<fnd::Date> date = statementColumnDate(statement, 2);
        // Tested before the map is touched, so a row without a readable date does not create an
        // entry with a default date.
        if (!date) {
            continue;
        }
        // Rows of one transaction may arrive apart from each other; the map brings them together.
        // Rows (t1, b) and (t1, a) end up as one entry with the key "ab".
        Lines& lines = byTransaction[statementColumnString(statement, 0)];
        // A line without a category adds the empty text, which joins to nothing.
        lines.categories.push_back(statementColumnString(statement, 1));
        // The date belongs to the transaction, so its rows repeat the same value and overwriting
        // changes nothing.
        lines.date = *date;
    }
    owner->sqlite_finalize(statement);

    // The two lists have the same effect here: a key found in either one is dropped. They stay
    // separate parameters because callers build them for different reasons.
    const tsugg::KeySet excluded = tsugg::setOf(categories);
    const tsugg::KeySet present = tsugg::setOf(currentCategories);
    std::vector<FrequentEntry> entries;
    entries.reserve(byTransaction.size());
    for (auto& [transactionKey, lines] : byTransaction) {
        std::string key = tsugg::joinedKey(std::move(lines.categories));
        // An empty key means that no line of the transaction had a category, so there is nothing
        // to group it by.
        if (key.empty() || excluded.count(key) != 0 || present.count(key) != 0) {
            continue;
        }
        entries.push_back({transactionKey, lines.date, std::move(key)});
    }
    // The map has no useful order, and two callers depend on this one: countByKey takes the last
    // entry as the newest, and frequentPreviousPeriodArray walks its windows forward only. The
    // transaction key breaks ties, so entries with equal dates come out in the same order on each
    // run.
    std::sort(entries.begin(), entries.end(), [](const FrequentEntry& a, const FrequentEntry& b) {
        if (a.date != b.date) {
            return a.date < b.date;
        }
        return a.transaction < b.transaction;
    });
    return entries;
}

// Answers which keys occur in the span, without counts or dates, for callers that just need to
// know what has already been entered.
TransactionSuggestions::FrequentKeys TransactionSuggestions::frequentCategoryTransactionArray(
    fnd::Date begin, fnd::Date end, const FrequentKeys& categories) {
    std::unordered_map<std::string, std::vector<std::string>> byTransaction;
    auto owner = logic_.provider();
    StatementPtr statement = statementForFrequentTransactionsCategory(begin, end);
    if (!owner || !statement) {
        return {};
    }
    while (owner->sqlite3_step(statement) == SQLITE_ROW) {
        byTransaction[statementColumnString(statement, 0)].push_back(
            statementColumnString(statement, 1));
    }
    owner->sqlite_finalize(statement);

    const tsugg::KeySet excluded = tsugg::setOf(categories);
    // Holds a key once however many transactions share it, and makes the returned list sorted.
    std::set<std::string> keys;
    for (auto& [transactionKey, lines] : byTransaction) {
        std::string key = tsugg::joinedKey(std::move(lines));
        if (!key.empty() && excluded.count(key) == 0) {
            keys.insert(std::move(key));
        }
    }
    return FrequentKeys(keys.begin(), keys.end());
}

TransactionSuggestions::FrequentKeys TransactionSuggestions::frequentCategoryTransactionArray(
    fnd::Date begin, const FrequentKeys& categories) {
    // Upper bound is the start of tomorrow, so the current period is read up to and including
    // today.
    return frequentCategoryTransactionArray(begin, tsugg::startOfTomorrow(), categories);
}

// MARK: Planned and dismissed transactions of a period

std::map<std::string, int64_t>
TransactionSuggestions::frequentPlannedCategoryTransactionDictionaryForHourly() {
    // Counts today's planned, overdue and dismissed transactions by key.
    // frequentTransactionsExeptPlan adds these counts to today's entries, so a number is needed
    // here and not mere presence.
    const fnd::Date now = fnd::Date::now();
    const fnd::Date begin = OVDateBounds::startOfDay(now);
    const fnd::Date end = OVDateBounds::endOfDay(now);
    TransactionList transactions = logic_.arrayPlanOrOverdueTransaction(begin, end, false);
    TransactionList dismissed = getDeletedFrequentTransactionsFrom(begin, end);
    // Dismissed suggestions are counted along with plans; without them a suggestion the user had
    // deleted today could be offered again.
    transactions.insert(transactions.end(), dismissed.begin(), dismissed.end());
    std::map<std::string, int64_t> counts;
    for (const auto& transaction : transactions) {
        if (!transaction || !tsugg::isExpenseOrIncome(*transaction)) {
            continue;
        }
        std::string key = tsugg::distinctCategoryKey(*transaction);
        if (!key.empty()) {
            // A missing key starts at zero, so two plans with category a and one dismissed
            // transaction with a give 3.
            ++counts[key];
        }
    }
    return counts;
}

TransactionSuggestions::FrequentKeys
TransactionSuggestions::frequentPlannedCategoryTransactionArrayForPeriod(
    int32_t periodType, const FrequentKeys& currentCategories) {
    // Lists the keys planned, overdue or dismissed in the current period, less those in
    // currentCategories. A key can appear more than once; the caller's later conversion to a set
    // removes repeats.
    const fnd::Date now = fnd::Date::now();
    fnd::Date begin;
    fnd::Date end;
    // The numbers are those of plannedPeriodType in the phase table of
    // frequentTransactionsExeptPlan: 1 day, 2 week, 3 two weeks, 4 month. Both places have to
    // change together.
    switch (periodType) {
        case 1:
            begin = OVDateBounds::startOfDay(now);
            end = OVDateBounds::endOfDay(now);
            break;
        case 2:
            begin = OVDateBounds::startOfWeek(now);
            end = OVDateBounds::endOfWeek(now);
            break;
        case 3:
            // The two-week period is last week plus this one: if this week starts on the 15th, the
            // span begins on the 8th and runs to the end of the current week.
            begin = OVDateBounds::dateByAddingCalendarUnit(OVDateBounds::startOfWeek(now),
                                                           fnd::CalendarUnitWeekOfYear, -1);
            end = OVDateBounds::endOfWeek(now);
            break;
        case 4:
            begin = OVDateBounds::startOfMonth(now);
            end = OVDateBounds::endOfMonth(now);
            break;
        default:
            // An unknown period reads nothing and reports no planned keys.
            return {};
    }
    TransactionList transactions = logic_.arrayPlanOrOverdueTransaction(begin, end, false);
    TransactionList dismissed = getDeletedFrequentTransactionsFrom(begin, end);
    transactions.insert(transactions.end(), dismissed.begin(), dismissed.end());
    const tsugg::KeySet present = tsugg::setOf(currentCategories);
    FrequentKeys keys;
    for (const auto& transaction : transactions) {
        if (!transaction || !tsugg::isExpenseOrIncome(*transaction)) {
            continue;
        }
        std::string key = tsugg::distinctCategoryKey(*transaction);
        if (!key.empty() && present.count(key) == 0) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

// MARK: Counting over consecutive windows

TransactionSuggestions::FrequentCounts TransactionSuggestions::frequentPreviousPeriodArray(
    fnd::Date anchor, uint64_t calendarUnit, int64_t unitCount, const FrequentKeys& categories,
    const FrequentKeys& currentCategories, int64_t periodCount) {
    // Counts in how many windows before the anchor a key occurs, so that a regular habit scores
    // higher than a single busy day.
    FrequentCounts counts;
    // windows.front() and windows.back() below need at least one window, and a unit count of zero
    // would make windows without length.
    if (periodCount <= 0 || unitCount <= 0) {
        return counts;
    }
    struct Window {
        fnd::Date begin;
        fnd::Date end;
    };
    std::vector<Window> windows;
    windows.reserve(static_cast<size_t>(periodCount));
    // Windows run from oldest to newest and the last one ends at the anchor. With periodCount 3
    // and unitCount 2 the offsets are -6 to -4, -4 to -2 and -2 to 0. Both bounds use the same
    // formula from the anchor, so one window's end equals the next one's begin.
    for (int64_t k = 0; k < periodCount; ++k) {
        windows.push_back({OVDateBounds::dateByAddingCalendarUnit(anchor, calendarUnit,
                                                                  (k - periodCount) * unitCount),
                           OVDateBounds::dateByAddingCalendarUnit(
                               anchor, calendarUnit, (k - periodCount + 1) * unitCount)});
    }
    // One query covers all windows. Its end is the anchor and is excluded, so entries of the
    // current period do not add to the counts.
    const std::vector<FrequentEntry> entries = frequentCategoryDateTransactionArray(
        windows.front().begin, windows.back().end, categories, currentCategories);

    // A single forward pass is enough because the entries are sorted by date; the window index
    // does not go back.
    size_t current = 0;
    std::unordered_set<std::string> seenInWindow;
    for (const FrequentEntry& entry : entries) {
        // Both bounds belong to a window, so a boundary date stays in the earlier one.
        while (current + 1 < windows.size() &&
               !OVDatePeriods::beetwenBeginDate(entry.date, windows[current].begin,
                                                windows[current].end)) {
            ++current;
            // The set describes the current window alone; keeping it would stop a key from being
            // counted again in later windows.
            seenInWindow.clear();
        }
        FrequentCount& count = counts[entry.categoryPK];
        // insert reports true the first time a key appears in this window. Five entries in one
        // window and one in the next therefore count as 2.
        if (seenInWindow.insert(entry.categoryPK).second) {
            ++count.count;
        }
        // Set for repeats too, outside the condition, so the newest transaction of the key becomes
        // the source of the suggestion.
        count.transaction = entry.transaction;
    }
    return counts;
}

// MARK: Suggestions

TransactionSuggestions::TransactionList TransactionSuggestions::frequentTransactionsExeptPlan(
    const TransactionList& shownTransactions) {
    // Tries yesterday's repeated entries first, then the daily, weekly, two-week and monthly
    // phases, and stops as soon as the limit is reached. Earlier rules therefore have priority for
    // the available places.
    TransactionList suggestions;
    auto profile = std::dynamic_pointer_cast<DatabaseProvider>(logic_.provider());
    // The limit is a profile setting. A provider that is missing or of another type gives 0, and
    // with it an empty result before any history is read.
    const int64_t limit = profile ? profile->repeatTransactionsCount() : 0;
    if (limit <= 0) {
        return suggestions;
    }
    // Starts with the keys already on screen and grows as take handles candidates, so a later
    // phase does not offer the same combination again.
    FrequentKeys excluded;
    for (const auto& transaction : shownTransactions) {
        std::optional<std::string> key =
            transaction ? splitPrimaryKeyForTransaction(*transaction) : std::nullopt;
        if (key && std::find(excluded.begin(), excluded.end(), *key) == excluded.end()) {
            excluded.push_back(std::move(*key));
        }
    }
    // Copies the key's transaction; true once the list is full. A key is excluded from then on
    // whether its transaction could be loaded or not.
    auto take = [&](const std::string& key, const std::string& transactionKey) {
        // The full transaction is loaded here, after its key has qualified; up to this point the
        // counting works with primary keys alone.
        if (TransactionPtr copy = frequentTransactionCopy(logic_.getTransaction(transactionKey))) {
            suggestions.push_back(std::move(copy));
            if (static_cast<int64_t>(suggestions.size()) >= limit) {
                // Returning before the key is excluded does no harm, since both callers of take
                // end the search on true.
                return true;
            }
        }
        excluded.push_back(key);
        return false;
    };

    const fnd::Date now = fnd::Date::now();
    const fnd::Date today = OVDateBounds::startOfDay(now);
    const fnd::Date tomorrow = OVDateBounds::startOfNextDay(now);

    // Yesterday: a key entered y >= 2 times yesterday, unless today's entries and plans
    // (dismissed suggestions included) already make up y.
    {
        // A snapshot is sufficient although take extends the list: the loop below meets a key
        // once, as the counts are keyed by it.
        const tsugg::KeySet shown = tsugg::setOf(excluded);
        const FrequentCounts todays =
            tsugg::countByKey(frequentCategoryDateTransactionArray(today, tomorrow, {}, {}), shown);
        const FrequentCounts yesterdays =
            tsugg::countByKey(frequentCategoryDateTransactionArray(
                                  OVDateBounds::startOfPreviousDay(now), today, {}, {}),
                              shown);
        const std::map<std::string, int64_t> planned =
            frequentPlannedCategoryTransactionDictionaryForHourly();
        for (const auto& [key, yesterday] : yesterdays) {
            // A single entry yesterday is not treated as a repetition.
            if (yesterday.count < 2) {
                continue;
            }
            const auto plannedToday = planned.find(key);
            const auto enteredToday = todays.find(key);
            const int64_t p = plannedToday == planned.end() ? 0 : plannedToday->second;
            const int64_t t = enteredToday == todays.end() ? 0 : enteredToday->second.count;
            // Example: with 3 entries yesterday, 1 entered today and 1 planned, 2 is below 3 and
            // the key is suggested. A second plan makes it 3 and the key is skipped.
            if (p + t >= yesterday.count) {
                continue;
            }
            // If the key was already entered today, that entry is the newer model for the copy;
            // otherwise yesterday's last one is used.
            const std::string& source = enteredToday == todays.end()
                                            ? yesterday.transaction
                                            : enteredToday->second.transaction;
            if (take(key, source)) {
                return suggestions;
            }
        }
    }

    // Longer periods: keys seen in enough of the previous windows and not yet entered or
    // planned in the current period.
    struct Phase {
        // Used twice: as the start of the current period when looking for keys already entered,
        // and as the anchor at which the earlier windows end.
        fnd::Date periodStart;
        int32_t plannedPeriodType;
        uint64_t unit;
        int64_t unitsPerWindow;
        int64_t windows;
        // Number of distinct windows in which a key has to occur; it cannot usefully exceed the
        // number of windows.
        int64_t minimumCount;
    };
    const fnd::Date week = OVDateBounds::startOfWeek(now);
    const fnd::Date previousWeek =
        OVDateBounds::dateByAddingCalendarUnit(week, fnd::CalendarUnitWeekOfYear, -1);
    // A daily key needs 4 of the previous 7 days; the weekly, two-week and monthly keys need all 3
    // previous windows. Order matters, because a key taken by an earlier row is excluded from
    // later ones.
    const Phase phases[] = {
        {today, 1, fnd::CalendarUnitDay, 1, 7, 4},
        {week, 2, fnd::CalendarUnitWeekOfYear, 1, 3, 3},
        {previousWeek, 3, fnd::CalendarUnitWeekOfYear, 2, 3, 3},
        {OVDateBounds::startOfMonth(now), 4, fnd::CalendarUnitMonth, 1, 3, 3},
    };
    for (const Phase& phase : phases) {
        // Read inside the loop because excluded may have grown in the phase before.
        FrequentKeys present = frequentCategoryTransactionArray(phase.periodStart, excluded);
        const FrequentKeys planned =
            frequentPlannedCategoryTransactionArrayForPeriod(phase.plannedPeriodType, present);
        // Entered and planned keys are merged, as either is reason enough not to suggest the key
        // for this period.
        present.insert(present.end(), planned.begin(), planned.end());
        const FrequentCounts counts = frequentPreviousPeriodArray(
            phase.periodStart, phase.unit, phase.unitsPerWindow, excluded, present, phase.windows);
        for (const auto& [key, count] : counts) {
            // The count is tested first, so take does not load or exclude a key that falls short;
            // such a key can still qualify in a later phase. take does not alter counts, so the
            // iteration stays valid.
            if (count.count >= phase.minimumCount && take(key, count.transaction)) {
                return suggestions;
            }
        }
    }
    return suggestions;
}

// MARK: Further counting operations

TransactionSuggestions::FrequentTransactionCounts
TransactionSuggestions::dictionaryCategoryCountForArray(const TransactionList& transactions,
                                                        const FrequentKeys& exceptCategoryArray) {
    // Works on transactions already loaded, in contrast to countByKey, and keeps the transaction
    // itself. The last one in the list stands for its key, so the caller's order decides which
    // that is.
    const tsugg::KeySet excluded = tsugg::setOf(exceptCategoryArray);
    FrequentTransactionCounts counts;
    for (const auto& transaction : transactions) {
        if (!transaction) {
            continue;
        }
        const std::optional<std::string> key = splitPrimaryKeyForTransaction(*transaction);
        if (!key || key->empty() || excluded.count(*key) != 0) {
            continue;
        }
        FrequentTransactionCount& count = counts[*key];
        count.transaction = transaction;
        ++count.count;
    }
    return counts;
}

// Loads whole transactions in date order and keeps those with a usable key outside
// exceptCategories. Without an end the span reaches through today.
TransactionSuggestions::TransactionList TransactionSuggestions::frequentTransactionsArray(
    fnd::Date begin, std::optional<fnd::Date> end, const FrequentKeys& exceptCategories) {
    TransactionList found;
    auto owner = logic_.provider();
    StatementPtr statement =
        statementForFrequentTransactions(begin, end.value_or(tsugg::startOfTomorrow()));
    if (!owner || !statement) {
        return found;
    }
    const tsugg::KeySet excluded = tsugg::setOf(exceptCategories);
    while (owner->sqlite3_step(statement) == SQLITE_ROW) {
        TransactionPtr transaction = logic_.transactionWithStatement(statement, false);
        if (!transaction) {
            continue;
        }
        const std::optional<std::string> key = splitPrimaryKeyForTransaction(*transaction);
        if (key && !key->empty() && excluded.count(*key) == 0) {
            found.push_back(std::move(transaction));
        }
    }
    owner->sqlite_finalize(statement);
    return found;
}

// Sums entries over consecutive periods before the anchor. Unlike frequentPreviousPeriodArray it
// adds up all entries of a period, so five in one period count as 5.
TransactionSuggestions::FrequentTransactionCounts
TransactionSuggestions::dictionaryCategoryCountFrom(fnd::Date anchor,
                                                    const FrequentKeys& exceptCategoryArray,
                                                    int64_t countPeriod, uint64_t calendarUnit,
                                                    int64_t increaseCountPeriodDate) {
    FrequentTransactionCounts total;
    // Goes from the oldest period to the newest. With countPeriod 3 and a step of 2, the periods
    // begin at -6, -4 and -2 units from the anchor. A countPeriod below 1 gives an empty result.
    for (int64_t d = countPeriod; d >= 1; --d) {
        const fnd::Date begin = OVDateBounds::dateByAddingCalendarUnit(
            anchor, calendarUnit, -increaseCountPeriodDate * d);
        const fnd::Date end =
            OVDateBounds::dateByAddingCalendarUnit(begin, calendarUnit, increaseCountPeriodDate);
        const FrequentTransactionCounts period = dictionaryCategoryCountForArray(
            frequentTransactionsArray(begin, end, exceptCategoryArray), exceptCategoryArray);
        for (const auto& [key, count] : period) {
            FrequentTransactionCount& sum = total[key];
            sum.count += count.count;
            // Replaced in each period that has the key; as the newest period comes last, its
            // transaction remains.
            sum.transaction = count.transaction;
        }
    }
    return total;
}

TransactionSuggestions::FrequentKeys
TransactionSuggestions::arrayCategoryPrimaryKeyFromTransactionArray(
    const TransactionList& transactions, const FrequentKeys& /*except*/) {
    FrequentKeys keys;
    std::unordered_set<std::string> seen;
    for (const auto& transaction : transactions) {
        if (!transaction) {
            continue;
        }
        std::optional<std::string> key = splitPrimaryKeyForTransaction(*transaction);
        // The set detects repeats while the vector keeps the order of first appearance.
        if (key && seen.insert(*key).second) {
            keys.push_back(std::move(*key));
        }
    }
    return keys;
}

// Moves the transaction's date one repetition forward. A date on the 10th becomes the 11th for
// period 1, the 17th for 2 and the 24th for 3; period 4 adds a calendar month. Without a date the
// result is nullopt.
std::optional<fnd::Date> TransactionSuggestions::dateForFrequentTransaction(
    const Transaction& transaction, int64_t period) {
    const std::optional<fnd::Date> date = transaction.date();
    if (!date) {
        return std::nullopt;
    }
    switch (period) {
        case 0:
            // An hour is added as plain seconds, while the longer periods go through the calendar
            // because days and months vary in length.
            return fnd::Date(date->timeIntervalSince1970() + 3600);
        case 1:
            return OVDateBounds::dateByAddingCalendarUnit(*date, fnd::CalendarUnitDay, 1);
        case 2:
            return OVDateBounds::dateByAddingCalendarUnit(*date, fnd::CalendarUnitDay, 7);
        case 3:
            return OVDateBounds::dateByAddingCalendarUnit(*date, fnd::CalendarUnitDay, 14);
        case 4:
            return OVDateBounds::dateByAddingCalendarUnit(*date, fnd::CalendarUnitMonth, 1);
        default:
            // An unknown period leaves the date unchanged.
            return date;
    }
}

}  // namespace orv
