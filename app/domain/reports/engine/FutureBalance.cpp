/*
 * Builds balance curves for accounts: a point per day, one merged curve over several accounts, or
 * points per cash-flow period. The daily entry points lead to the four-argument
 * dataFutureBalanceForPeriodFrom, which reads registered movements once through
 * balanceChangesFromDate, expands planned ones per account through arrayPlannedTransaction and
 * walks the days with a running total. That total stays in the account's own currency and is
 * divided by the currency rate when a point is written, so that dataMergeFutureBalance can add the
 * rows up. fillDataFutureBalanceItem takes another route: it gets its period values from
 * CategoryLogic and lays the planned occurrences on top.
 */
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "app/domain/reports/engine/UIConfiguration.h"
#include "platform/foundation/Font.h"

// Balance series: every account's balance at the end of each day of a range, from its
// registered transactions and, when asked, the occurrences of its planned ones.

namespace orv {

namespace future_balance_detail {

std::string localized(const char* key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

// Callers divide by this, so a missing account, a missing currency and a rate of zero all give 1.
// At a rate of 4, a balance of 100 becomes 25.
double rateOf(const std::shared_ptr<Balance>& account) {
    auto currency = account ? account->currency() : nullptr;
    const double rate = currency ? currency->rate() : 1;
    return rate != 0 ? rate : 1;
}

bool isAccount(const std::shared_ptr<Balance>& side, const std::string& key) {
    return side && side->primaryKey() == key;
}

std::string keyOf(const FutureBalanceReportItem& row) {
    return row.item() ? row.item()->primaryKey() : std::string();
}

// Rounds down, so that an end of day with a fraction, such as 23:59:59.9, compares as a whole
// second, like the movement times, which are floored as well.
double wholeSeconds(fnd::Date date) {
    return std::floor(date.timeIntervalSince1970());
}

// A calendar step instead of 86400 seconds, so that a day start is still a day start after the
// clocks change.
fnd::Date nextDay(fnd::Date date) {
    return OVDateBounds::dateByAddingCalendarUnit(date, fnd::CalendarUnitDay, 1);
}

// The columns are read by index below, so their order matters. The last one moves a date before ?1
// up to ?1: with a range starting at 1000, a movement at 400 is reported at 1000 and one at 1500
// keeps its time. The whole earlier history thus falls into the first day and forms the opening
// balance. Sorting uses the real date, so the moved rows keep their order. Rows of the two types
// bound to ?3 and ?4 count even when marked deleted.
constexpr const char* kBalanceChangesSQL =
    "SELECT    t.transactionType,    t.sum,    t.secondSum,    t.interest,    t.principal,    "
    "t.extraPayment,    t.isBalanceChange,    t.cashFlowPrimaryKey,    "
    "t.secondCashFlowPrimaryKey,    t.assetsPrimaryKey,    t.liabilitiesPrimaryKey,    "
    "(CASE t.date <= ?1 WHEN 0 THEN t.date ELSE ?1 END)    FROM transactions AS t    WHERE "
    "(t.isDeleted == 0 OR t.transactionType = ?3 OR t.transactionType = ?4) AND "
    "(t.transactionClassType = 0 OR t.transactionClassType = 3) AND (t.date <= ?2) ORDER BY "
    "t.date";

}  // namespace future_balance_detail

// MARK: Balance changes

std::vector<CashFlowBalanceChanges> DiagramReportItemLogic::balanceChangesFromDate(
    fnd::Date from, fnd::Date to, const Accounts& accounts) {
    using namespace future_balance_detail;
    // Turns each transaction into up to two signed changes, one per account it touches, where a
    // positive sum raises the balance. A missing provider, a failed prepare or a failed bind gives
    // an empty list, which callers can't tell from an account without movements.
    std::vector<CashFlowBalanceChanges> changes;
    auto owner = databaseProvider();
    if (!owner) {
        return changes;
    }
    std::unordered_map<std::string, std::shared_ptr<Balance>> byKey;
    for (const auto& account : accounts) {
        if (account) {
            // emplace keeps the first account when a key comes twice.
            byKey.emplace(account->primaryKey(), account);
        }
    }
    StatementPtr statement = owner->prepareStatement(kBalanceChangesSQL);
    // The column reads and the finalize go through this const copy, so they don't depend on
    // `statement` still pointing at the statement.
    const StatementPtr keep = statement;
    if (!statement) {
        return changes;
    }
    // In the order of ?1 to ?4: range start, range end, opening balance type, adjustment type.
    const std::vector<fnd::Value> values = {fnd::Value(wholeSeconds(from)),
                                            fnd::Value(wholeSeconds(to)),
                                            fnd::Value(int64_t{Transaction::kOpeningBalance}),
                                            fnd::Value(int64_t{Transaction::kBalanceAdjustment})};
    if (statement->bindValues(values) != SQLITE_OK) {
        owner->sqlite_finalize(keep);
        return changes;
    }
    // Gives the requested account named in a column, or null when the column is empty or names an
    // account outside the request. A transfer with one requested side therefore produces one
    // change.
    const auto matching = [&](int column) -> std::shared_ptr<Balance> {
        const char* text = statementColumnText(keep, column);
        if (!text || !*text) {
            return nullptr;
        }
        auto found = byKey.find(text);
        return found == byKey.end() ? nullptr : found->second;
    };
    // Dereferences the account, so each call has to be guarded by a successful match.
    const auto add = [&](const std::shared_ptr<Balance>& account, double sum, double time,
                         bool zeroing = false) {
        changes.push_back({account->primaryKey(), sum, time, zeroing});
    };
    while (owner->sqlite3_step(statement) == SQLITE_ROW) {
        const int32_t type = statementColumnInt(keep, 0);
        const double sum = statementColumnDouble(keep, 1);
        const double secondSum = statementColumnDouble(keep, 2);
        const double principal = statementColumnDouble(keep, 4);
        const double extraPayment = statementColumnDouble(keep, 5);
        const bool isBalanceChange = statementColumnInt(keep, 6) != 0;
        const double time = std::floor(statementColumnDouble(keep, 11));
        auto first = matching(7);
        switch (type) {
            case Transaction::kExpense:
                if (first)
                    add(first, -sum, time);
                break;
            case Transaction::kIncome:
                if (first)
                    add(first, sum, time);
                break;
            // The two sides may be in different currencies: a transfer with sum 100 and second sum
            // 90 takes 100 from the source and adds 90 to the destination.
            case Transaction::kTransfer:
                if (first)
                    add(first, -sum, time);
                if (auto second = matching(8))
                    add(second, secondSum, time);
                break;
            case Transaction::kAssetIn:
                if (first)
                    add(first, -sum, time);
                // The asset's own value rises only when the transaction is flagged as a balance
                // change; the paying account is charged either way.
                if (auto asset = matching(9); asset && isBalanceChange)
                    add(asset, sum, time);
                break;
            case Transaction::kAssetOut:
                if (first)
                    add(first, sum, time);
                if (auto asset = matching(9)) {
                    if (isBalanceChange) {
                        add(asset, -sum, time);
                    } else {
                        // Without the flag the asset is closed. The amount needed for that is its
                        // balance at that moment, unknown here, so a marker with sum 0 is left for
                        // the day walk to resolve.
                        add(asset, 0, time, true);
                    }
                }
                break;
            case Transaction::kLiabilityGrows:
                if (first)
                    add(first, sum, time);
                // A debt is carried as a negative balance, so borrowing more lowers it.
                if (auto debt = matching(10); debt && isBalanceChange)
                    add(debt, -sum, time);
                break;
            case Transaction::kLiabilityPayment:
                if (first)
                    add(first, -sum, time);
                // The account pays the full sum, but the debt shrinks by principal and extra
                // payment alone: with a sum of 110, a principal of 80 and an extra payment of 10,
                // the account loses 110 and the debt rises by 90 towards zero.
                if (auto debt = matching(10))
                    add(debt, principal + extraPayment, time);
                break;
            case Transaction::kOpeningBalance:
            case Transaction::kBalanceAdjustment:
                if (first) {
                    // For balance types 1 and 3 the stored sum enters with its sign turned, so 500
                    // becomes -500.
                    const int32_t balanceType = first->balanceType();
                    add(first, balanceType == 1 || balanceType == 3 ? -sum : sum, time);
                }
                break;
            default:
                break;
        }
    }
    owner->sqlite_finalize(keep);
    return changes;
}

// MARK: Planned occurrences

DiagramReportItemLogic::Transactions DiagramReportItemLogic::arrayPlannedTransaction(
    const FutureBalanceReportItemPtr& row, const std::string& condition,
    std::optional<fnd::Date> from, fnd::Date to) {
    using namespace future_balance_detail;
    // Loads the plans that touch the row's account and expands them into dated occurrences between
    // `from` and `to`. The occurrences come plan by plan, not in date order, so callers that walk
    // them by day have to sort first.
    Transactions occurrences;
    auto owner = databaseProvider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions || !row) {
        return occurrences;
    }
    const std::string key = keyOf(*row);
    // `condition` is pasted in as SQL between the date test and the account test. It must be empty
    // or start with AND, and may hold no placeholder, since the values are bound by position.
    const std::string sql =
        "SELECT * FROM `transactions` WHERE isDeleted = 0 AND (`transactionClassType` = 1 OR "
        "`transactionClassType` = 2) AND `date`<= ? " +
        condition +
        " AND (`cashFlowPrimaryKey` = ? OR `secondCashFlowPrimaryKey` = ? OR "
        "`liabilitiesPrimaryKey` = ?)";
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    if (!statement) {
        return occurrences;
    }
    // The date limit is a coarse one, a day beyond `to`; the exact range goes to
    // generateOccurrenceOfTransaction. There is no lower limit, because a repeating plan dated
    // long ago can still have occurrences in the range.
    const std::vector<fnd::Value> values = {fnd::Value(wholeSeconds(to) + 86400), fnd::Value(key),
                                            fnd::Value(key), fnd::Value(key)};
    if (statement->bindValues(values) == SQLITE_OK) {
        const fnd::Date start = from.value_or(fnd::Date::distantPast());
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            // The try block sits inside the loop, so a plan that throws is logged and passed over
            // while the others are still read and the statement is finalized.
            try {
                auto plan = transactions->transactionWithStatement(keep, false);
                if (!plan || !plan->isPlanned()) {
                    continue;
                }
                auto expanded = transactions->generateOccurrenceOfTransaction(plan, start, to);
                occurrences.insert(occurrences.end(), expanded.begin(), expanded.end());
            } catch (const std::exception& exception) {
                OV_LOG(kLogFlagDebug, kOVLogContextGeneral,
                       std::string("CRASH ") + exception.what());
            }
        }
    }
    owner->sqlite_finalize(keep);
    return occurrences;
}

// The signed effect of one planned occurrence on the row's account, in the account's currency
// except where a transfer brings in the source's sum. Debts follow the same rules as in
// balanceChangesFromDate.
double DiagramReportItemLogic::localChangeBalance(const Transaction& transaction,
                                                  const FutureBalanceReportItem& row) {
    using namespace future_balance_detail;
    const std::string key = keyOf(row);
    switch (transaction.transactionTypeIdentifier()) {
        // These cases don't check the account. The query in arrayPlannedTransaction doesn't match
        // on the asset column, so the row's account is taken to be the one that pays or receives.
        case Transaction::kExpense:
        case Transaction::kAssetIn:
            return -transaction.sum();
        case Transaction::kIncome:
        case Transaction::kAssetOut:
            return transaction.sum();
        case Transaction::kTransfer: {
            // Both sides are tested independently, so a transfer from an account to itself nets to
            // 0.
            double change = 0;
            if (isAccount(transaction.cashFlow(), key))
                change -= transaction.sum();
            if (isAccount(transaction.secondCashFlow(), key))
                change += transaction.sum();
            return change;
        }
        case Transaction::kLiabilityGrows: {
            double change = 0;
            if (isAccount(transaction.cashFlow(), key))
                change += transaction.sum();
            if (isAccount(transaction.liabilities(), key) && transaction.isBalanceChange()) {
                change -= transaction.sum();
            }
            return change;
        }
        case Transaction::kLiabilityPayment: {
            double change = 0;
            if (isAccount(transaction.cashFlow(), key))
                change -= transaction.sum();
            if (isAccount(transaction.liabilities(), key)) {
                change += transaction.principal() + transaction.extraPayment();
            }
            return change;
        }
        default:
            return 0;
    }
}

// Differs from localChangeBalance for transfers alone: with sum 100 and second sum 90, the
// destination gets 90 here and 100 there. The day walk uses this one for the occurrences it places
// on their own day.
double DiagramReportItemLogic::planChangeBalance(const Transaction& transaction,
                                                 const FutureBalanceReportItem& row) {
    using namespace future_balance_detail;
    if (transaction.transactionTypeIdentifier() != Transaction::kTransfer) {
        return localChangeBalance(transaction, row);
    }
    // A planned transfer credits its destination with the amount in the destination's currency.
    const std::string key = keyOf(row);
    double change = 0;
    if (isAccount(transaction.cashFlow(), key))
        change -= transaction.sum();
    if (isAccount(transaction.secondCashFlow(), key))
        change += transaction.secondSum();
    return change;
}

// MARK: Daily series

DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataFutureBalance() {
    auto handler = settings();
    Accounts accounts;
    if (handler) {
        accounts = handler->futureBalanceArray().value_or(Accounts{});
    }
    // An absent choice and an empty one both fall back to cash accounts, cards and, if wanted,
    // hidden accounts.
    if (accounts.empty()) {
        auto owner = provider();
        if (auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr) {
            accounts = balances->arrayCashAssets();
            const auto cards = balances->arrayCashLiabilities();
            accounts.insert(accounts.end(), cards.begin(), cards.end());
            // Without settings, hidden accounts are included. One that is already in the list does
            // no harm, since the series builder drops repeated keys.
            if (!handler || handler->reportsShowHiddenAccounts()) {
                const auto hidden = balances->arrayHiddenBalance(true, {0, 1});
                accounts.insert(accounts.end(), hidden.begin(), hidden.end());
            }
        }
    }
    return dataFutureBalanceForCashFlows(accounts);
}

// Returns no rows unless both saved dates exist. They are widened to whole days, so that the first
// day window begins at the day's start and leaves no gap to the windows after it.
DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::seriesForSavedPeriod(
    const Accounts& accounts, bool usePlanTransaction) {
    auto handler = settings();
    if (!handler) {
        return {};
    }
    const auto begin = handler->savedReportBeginDate();
    const auto end = handler->savedReportEndDate();
    if (!begin || !end) {
        return {};
    }
    return dataFutureBalanceForPeriodFrom(OVDateBounds::startOfDay(*begin),
                                          OVDateBounds::endOfDay(*end), accounts,
                                          usePlanTransaction);
}

DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataFutureBalanceForCashFlows(
    const Accounts& accounts) {
    return seriesForSavedPeriod(accounts, true);
}

DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataFutureBalanceForPeriodFrom(
    fnd::Date from, fnd::Date to, const Accounts& accounts) {
    return dataFutureBalanceForPeriodFrom(from, to, accounts, true);
}

DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataFutureBalanceForPeriodFrom(
    fnd::Date from, fnd::Date to, const Accounts& accounts, bool usePlanTransaction) {
    using namespace future_balance_detail;
    // Read once, so that today and tomorrow still belong together when midnight passes during the
    // run.
    const fnd::Date now = fnd::Date::now();
    const fnd::Date today = OVDateBounds::startOfDay(now);
    const fnd::Date todayEnd = OVDateBounds::endOfDay(now);
    const fnd::Date tomorrow = nextDay(today);
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    auto currency = defaultCurrency();

    // Each account's changes in date order, so that its day walk only looks at its own.
    std::unordered_map<std::string, std::vector<CashFlowBalanceChanges>> changesByAccount;
    // One query serves all accounts. Appending in query order keeps each account's list sorted by
    // date, which the day walk relies on.
    for (auto& change : balanceChangesFromDate(from, to, accounts)) {
        changesByAccount[change.primaryKey].push_back(std::move(change));
    }

    SeriesRows rows;
    std::unordered_set<std::string> seen;
    for (const auto& input : accounts) {
        // Null entries and repeated keys get no row, so the result can be shorter than `accounts`.
        if (!input || !seen.insert(input->primaryKey()).second) {
            continue;
        }
        const std::string key = input->primaryKey();
        auto row = FutureBalanceReportItem::create();
        // The account is loaded afresh by key. If that fails the row has no item, and its figures
        // are then divided by a rate of 1.
        row->setItem(balances ? std::dynamic_pointer_cast<Balance>(balances->getObject(key))
                              : nullptr);
        // The row is not in the list yet, so the size is its index, and skipped inputs use up no
        // colour.
        const cg::Color color = UIConfiguration::reportItemContrastColorAtIndex(rows.size());
        row->setColor(color.rgba());
        row->setLightColor(UIConfiguration::lightColor(color).rgba());
        row->setIsChecked(true);
        rows.push_back(row);

        // Without its account the row still walks its days, keyed by the input's key.
        auto keyed = row;
        if (!row->item()) {
            keyed = FutureBalanceReportItem::create();
            keyed->setItem(input);
        }
        double carryIn = 0;
        if (usePlanTransaction && to > todayEnd) {
            // Planned occurrences that the walk will not place on their own day are summed up to
            // this moment. With today 10 June and a range from 1 June, that is the end of 10 June;
            // with a range from 20 June, it is the end of 19 June. The sum enters on the first day
            // shown after today, 11 June or 20 June.
            const fnd::Date until = std::max(OVDateBounds::endOfPreviousDay(from), todayEnd);
            for (const auto& occurrence : arrayPlannedTransaction(keyed, "", std::nullopt, until)) {
                carryIn += localChangeBalance(*occurrence, *keyed);
            }
        }
        Transactions future;
        if (usePlanTransaction && to > tomorrow) {
            // Starts no earlier than tomorrow, because occurrences up to the end of today are
            // already in the carried sum and would count twice.
            future = arrayPlannedTransaction(keyed, "", std::max(from, tomorrow), to);
            // The walk moves through the occurrences with one index that doesn't go back, so they
            // must be in date order.
            std::stable_sort(future.begin(), future.end(),
                             [](const auto& a, const auto& b) { return a->date() < b->date(); });
        }
        const double rate = rateOf(row->item());
        const auto& changes = changesByAccount[key];
        size_t nextChange = 0;
        size_t nextPlan = 0;
        SeriesValues values;
        fnd::Date dayStart = from;
        fnd::Date dayEnd = OVDateBounds::endOfDay(from);
        double total = 0;
        // A range from 1 June 00:00 to 3 June 23:59:59 gives three points; one ending exactly at a
        // midnight gives none for the day that begins there.
        while (dayStart < to) {
            auto value = FutureBalanceValueReportItem::create();
            value->setBalanceReportItem(row);
            value->setCurrency(currency);
            value->setDate(dayStart);
            value->setEndDate(dayEnd);
            value->setIsPast(dayStart < today);
            if (dayStart > today) {
                total += carryIn;
                // Cleared so that later days don't add it again; the running total already holds
                // it.
                carryIn = 0;
            }
            const double startSeconds = wholeSeconds(dayStart);
            const double endSeconds = wholeSeconds(dayEnd);
            double daySum = 0;
            // Changes before the day's start fall between two day windows (a range starting
            // after midnight) and are never counted.
            for (; nextChange < changes.size() && changes[nextChange].timeInterval <= endSeconds;
                 ++nextChange) {
                const auto& change = changes[nextChange];
                if (change.timeInterval < startSeconds) {
                    continue;
                }
                if (change.isZeroingBalance()) {
                    // Assigning instead of adding discards what the day has gathered so far. With
                    // a total of 1000 and an earlier +200 that day, the day sum becomes -1000 and
                    // the balance 0; a later change on the same day counts from there.
                    daySum = -total;
                } else {
                    daySum += change.sum;
                }
            }
            double dayPlan = 0;
            for (; nextPlan < future.size() && future[nextPlan]->date() <= dayEnd; ++nextPlan) {
                if (future[nextPlan]->date() >= dayStart) {
                    dayPlan += planChangeBalance(*future[nextPlan], *keyed);
                }
            }
            total += daySum + dayPlan;
            // Only the point is converted. With a total of 300 and a rate of 4 it shows 75, while
            // the next day continues from 300.
            value->setValue(total / rate);
            values.push_back(value);
            dayStart = nextDay(dayStart);
            dayEnd = nextDay(dayEnd);
        }
        row->setValueArray(std::move(values));
    }
    return rows;
}

// Adds the rows point by point into one row without an account. The first row supplies the dates
// and the others are matched by index, not by date, so all rows should come from the same range.
// An empty list or a null first row gives an empty result.
DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataMergeFutureBalance(
    const SeriesRows& rows) {
    using namespace future_balance_detail;
    if (rows.empty() || !rows.front()) {
        return {};
    }
    auto currency = defaultCurrency();
    auto merged = FutureBalanceReportItem::create();
    merged->setColor(rows.front()->color());
    merged->setLightColor(rows.front()->lightColor());
    SeriesValues values;
    const auto& days = rows.front()->valueArray();
    values.reserve(days.size());
    for (size_t i = 0; i < days.size(); ++i) {
        auto value = FutureBalanceValueReportItem::create();
        value->setCurrency(currency);
        value->setDate(days[i]->date());
        value->setEndDate(days[i]->endDate());
        value->setIsPast(days[i]->isPast());
        value->setBalanceReportItem(merged);
        double total = 0;
        int incomes = 0;
        int expenses = 0;
        for (const auto& row : rows) {
            // A shorter row stops contributing after its last point; points beyond the first row's
            // length are left out.
            if (!row || i >= row->valueArray().size()) {
                continue;
            }
            const auto& day = row->valueArray()[i];
            total += day->value();
            // The string, not the amount, tells whether a point has income: a value without a
            // string is left out of the sum. The same holds for expenses below.
            if (!day->incomeString().empty()) {
                value->setIncomeValue(value->incomeValue() + day->incomeValue());
                value->setIncomeString(day->incomeString());
                ++incomes;
            }
            if (!day->expenseString().empty()) {
                value->setExpenseValue(value->expenseValue() + day->expenseValue());
                value->setExpenseString(day->expenseString());
                ++expenses;
            }
        }
        // A single contributor keeps its own text. With two or more, the string holds just the
        // last one's, so the general title replaces it.
        if (incomes >= 2) {
            value->setIncomeString(localized("IncomeTitle"));
        }
        if (expenses >= 2) {
            value->setExpenseString(localized("OutcomeTitle"));
        }
        value->setValue(total);
        values.push_back(value);
    }
    merged->setValueArray(std::move(values));
    return {merged};
}

// Keeps the order and returns the same row objects, so a change made through the result shows in
// the original list too.
DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataOnlyCheckedFutureBalance(
    const SeriesRows& rows) {
    SeriesRows checked;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(checked),
                 [](const auto& row) { return row && row->isChecked(); });
    return checked;
}

// Without BalanceLogic the list is empty, which makes the series and the merged result built from
// it empty as well.
DiagramReportItemLogic::Accounts DiagramReportItemLogic::accountsOfEveryKind() {
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    Accounts accounts;
    if (balances) {
        for (const auto& list : {balances->arrayCashAssets(), balances->arrayCashLiabilities(),
                                 balances->arrayAssets(), balances->arrayLiabilities()}) {
            accounts.insert(accounts.end(), list.begin(), list.end());
        }
    }
    return accounts;
}

DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataFutureBalanceForWatch() {
    const Accounts accounts = accountsOfEveryKind();
    const fnd::Date now = fnd::Date::now();
    // Thirty days back plus today makes 31 points. Planned transactions are switched off, so the
    // curve shows registered movements alone.
    const fnd::Date start = OVDateBounds::dateByAddingCalendarUnit(OVDateBounds::startOfDay(now),
                                                                   fnd::CalendarUnitDay, -30);
    return dataMergeFutureBalance(
        dataFutureBalanceForPeriodFrom(start, OVDateBounds::endOfDay(now), accounts, false));
}

// MARK: Cash-flow periods

void DiagramReportItemLogic::fillDataFutureBalanceItem(const FutureBalanceReportItemPtr& row) {
    using namespace future_balance_detail;
    if (!row || !row->item()) {
        return;
    }
    // An exception ends the filling and is logged. Points stored before it remain, because the
    // row's array is written after each period.
    try {
        auto handler = settings();
        auto owner = provider();
        auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
        if (!handler || !categories) {
            return;
        }
        const auto savedBegin = handler->savedReportBeginDate();
        const auto savedEnd = handler->savedReportEndDate();
        if (!savedBegin || !savedEnd) {
            return;
        }
        const fnd::Date begin = *savedBegin;
        const fnd::Date end = *savedEnd;
        // Picks the step by the length of the range: under 61 days by day, from 61 to 217 days by
        // week, beyond that by month. A range of exactly 61 days is thus already weekly.
        int32_t granularity = CategoryReports::kCashFlowMonth;
        if (begin.addingTimeInterval(61 * 86400.0) > end) {
            granularity = CategoryReports::kCashFlowDay;
        } else if (end <= begin.addingTimeInterval(217 * 86400.0)) {
            granularity = CategoryReports::kCashFlowWeek;
        }
        // Occurrences dated up to one day before the range, without a lower bound.
        const Transactions before =
            arrayPlannedTransaction(row, "", std::nullopt, begin.addingTimeInterval(-86400.0));
        double beforeSum = 0;
        for (const auto& occurrence : before) {
            beforeSum += localChangeBalance(*occurrence, *row);
        }
        Transactions inRange = arrayPlannedTransaction(row, "", begin, end);
        // Sorted for the same reason as in the day walk: the loop over the periods passes through
        // them once.
        std::stable_sort(inRange.begin(), inRange.end(),
                         [](const auto& a, const auto& b) { return a->date() < b->date(); });

        CategoryReports::CashFlowGraphFilter filter;
        filter.allowEmptyCategory = true;
        filter.accounts = {row->item()};
        filter.currency = defaultCurrency();
        filter.filtrPeriod = granularity;
        filter.clearedTransaction = 0;
        filter.startFromZeroValue = false;
        filter.forGoalReport = false;
        const auto periods = categories->getArrayForCashFlowGraphFrom(begin, end, filter);

        const auto currency = defaultCurrency();
        const double rate = rateOf(row->item());
        const fnd::Date today = OVDateBounds::startOfDay(fnd::Date::now());
        const std::string key = row->item()->primaryKey();
        fnd::TextAttributes attributes;
        attributes.font = fnd::Font::systemFontOfSize(fnd::Font::systemFontSize());
        // Starts from the points the row already has and appends to them, so calling this twice on
        // one row adds the periods twice.
        SeriesValues values = row->valueArray();
        double consumed = 0;
        size_t nextPlan = 0;
        bool previousHeldToday = false;
        for (const auto& period : periods) {
            auto value = FutureBalanceValueReportItem::create();
            value->setBalanceReportItem(row);
            value->setDate(period->date());
            // A cash-flow point already ends one second before the next period starts.
            const fnd::Date last = period->endDate();
            // The shown end is cut to the range, while the uncut `last` decides which occurrences
            // belong to the period.
            value->setEndDate(std::min(last, end));
            // Compared with the start of today and an hour's tolerance: a period that began at
            // most an hour before midnight does not count as past.
            value->setIsPast(today.timeIntervalSinceDate(period->date()) > 3600);
            Transactions collected;
            for (; nextPlan < inRange.size() && inRange[nextPlan]->date() <= last; ++nextPlan) {
                if (inRange[nextPlan]->date() >= period->date()) {
                    consumed += localChangeBalance(*inRange[nextPlan], *row);
                    collected.push_back(inRange[nextPlan]);
                }
            }
            // `consumed` runs on across periods, so a point includes the planned changes of the
            // periods before it. With changes of 100 and then 150 at a rate of 2, the first point
            // gains 50 and the second 125.
            double amount = period->value() + consumed / rate;
            if (previousHeldToday) {
                amount += beforeSum / rate;
                collected.insert(collected.end(), before.begin(), before.end());
            }
            value->setValue(amount);
            // Set after this period's amount is done, so the test above looks at the preceding
            // period.
            previousHeldToday = period->date() <= today && today <= period->endDate();
            value->setTitleString(row->item()->name() + ": " +
                                  RoundingMethods::bankingRoundingString(amount, currency.get()));
            double incomeValue = 0;
            double expenseValue = 0;
            bool anyIncome = false;
            bool anyExpense = false;
            std::string incomeText;
            std::string expenseText;
            for (const auto& occurrence : collected) {
                // Money arriving by transfer counts as income for this account, although the
                // transaction itself is not an income.
                const bool toAccount = isAccount(occurrence->secondCashFlow(), key);
                const std::string title =
                    collected.size() == 1
                        ? occurrence->titleStringForWidth(100, attributes).string()
                        : std::string();
                if (occurrence->isIncome() || toAccount) {
                    incomeValue += toAccount ? occurrence->defaultCurrencySecondSum()
                                             : occurrence->defaultCurrencySum();
                    anyIncome = true;
                    incomeText = title;
                } else {
                    // Seen from the debt's side a payment counts with principal and extra payment,
                    // the part that reduces the debt, and not with the full sum paid.
                    const bool debtSide =
                        occurrence->transactionTypeIdentifier() == Transaction::kLiabilityPayment &&
                        isAccount(occurrence->liabilities(), key);
                    expenseValue += debtSide ? occurrence->defaultCurrencyPrincipal() +
                                                   occurrence->defaultCurrencyExtraPayment()
                                             : occurrence->defaultCurrencySum();
                    anyExpense = true;
                    expenseText = title;
                }
            }
            // A flag rather than a test for a non-zero amount, so that an occurrence of zero still
            // sets the string that dataMergeFutureBalance looks for.
            if (anyIncome) {
                value->setIncomeValue(incomeValue);
                value->setIncomeString(collected.size() == 1 ? incomeText
                                                             : localized("IncomeTitle"));
            }
            if (anyExpense) {
                value->setExpenseValue(expenseValue);
                value->setExpenseString(collected.size() == 1 ? expenseText
                                                              : localized("OutcomeTitle"));
            }
            values.push_back(value);
            row->setValueArray(values);
        }
    } catch (const std::exception& exception) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, std::string(exception.what()));
    }
}

// The part of a transaction that falls under the given categories, in the default currency. With
// lines of food 30 and rent 70, asking for food gives 30 and passing no categories gives 100.
double DiagramReportItemLogic::transactionSum(
    const Transaction& transaction, const std::vector<std::shared_ptr<Categories>>& categories) {
    const auto& lines = transaction.splitArray();
    if (lines.empty()) {
        // Without lines there is no category to match, so the whole sum counts when nothing is
        // filtered and 0 otherwise.
        return categories.empty() ? transaction.defaultCurrencySum() : 0;
    }
    std::unordered_set<std::string> keys;
    for (const auto& category : categories) {
        if (category) {
            keys.insert(category->primaryKey());
        }
    }
    double total = 0;
    for (const auto& line : lines) {
        if (!line) {
            continue;
        }
        // An uncategorised line is looked up under the empty key, so a category filter leaves it
        // out unless that key is among those asked for.
        if (keys.empty() || keys.contains(line->categoryPrimaryKey().value_or(""))) {
            total += transaction.defaultCurrencySplitSum(line);
        }
    }
    return total;
}

}  // namespace orv
