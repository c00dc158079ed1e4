/*
 * Turns report rows into the text of a CSV or a QIF file. Rows are expected newest first, and both
 * writers walk them from the last index to the first, so the output runs oldest first. The CSV
 * path first gets one balance per row index, either by adding up the rows of a single selected
 * account or by walking the ledger per account, with a count query deciding whether that account's
 * transactions must be read again. The QIF path needs no balances. Settings and ledger logic are
 * reached through the engine's provider at the time of use, and the code falls back when they are
 * missing.
 */
#include "app/domain/reports/export/ReportWriters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include <sqlite3.h>

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Formatters.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

namespace orv {

namespace csv_qif {

std::string localized(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Floor, not a plain cast, so that times before 1970 also go to the earlier second: -0.5 becomes
// -1, where a cast would give 0. Grouping and sorting by second rely on this.
int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// A transaction without a date gets one fixed date, so it can still be sorted, grouped and printed
// like the others.
fnd::Date dateOf(const Transaction& transaction) {
    return transaction.date().value_or(fnd::Date(0));
}

// Accounts match by primary key, so two separate objects of one account are equal. A missing
// account matches nothing, not even another missing one.
bool sameKey(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

std::string amountText(double amount, const std::shared_ptr<Balance>& account) {
    const auto currency = account ? account->currency() : nullptr;
    return RoundingMethods::bankingRoundingString(amount, currency.get());
}

std::string accountName(const std::shared_ptr<Balance>& account) {
    return account ? account->name() : std::string();
}

std::string typeName(const Transaction& transaction) {
    return transaction.transactionType() ? transaction.transactionType()->name() : std::string();
}

// Kind names looked up once a file: each lookup reads the localised tables' location.
class TypeNames {
public:
    // The returned reference points into this object and stays valid while it lives, since adding
    // to a std::map does not move its entries. The first name found for an identifier serves for
    // later transactions with that identifier.
    const std::string& operator()(const Transaction& transaction) {
        const auto& type = transaction.transactionType();
        if (!type) {
            return none_;
        }
        auto found = names_.find(type->identifier());
        if (found == names_.end()) {
            found = names_.emplace(type->identifier(), type->name()).first;
        }
        return found->second;
    }

private:
    std::map<int32_t, std::string> names_;
    std::string none_;
};

// The split lines' categories by full name, a line without one as "", joined by a blank.
std::string csvCategories(const Transaction& transaction) {
    std::string text;
    // A flag rather than a test for empty text, because a first line without a category must still
    // be followed by its blank: no category and then "Food" gives " Food".
    bool first = true;
    for (const auto& line : transaction.splitArray()) {
        if (!first) {
            text += " ";
        }
        first = false;
        if (line && line->category()) {
            text += line->category()->fullNameWithoutDescription();
        }
    }
    return text;
}

// Line breaks would end a QIF field early and start a bogus one.
std::string qifField(const std::string& text) {
    return OVStringUtils::deleteTransfer(text);
}

// Two decimals with a point whatever the process locale; never "-0.00".
std::string twoDecimals(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    // A small negative value such as -0.001 rounds to "-0.00", and the sign is dropped here.
    return text == "-0.00" ? "0.00" : text;
}

// The short date and time of the device locale and zone.
std::unique_ptr<fnd::DateFormatter> shortDateFormatter(bool withTime) {
    auto formatter = std::make_unique<fnd::DateFormatter>();
    formatter->setDateStyle(fnd::DateFormatterStyle::Short);
    formatter->setTimeStyle(withTime ? fnd::DateFormatterStyle::Short
                                     : fnd::DateFormatterStyle::None);
    return formatter;
}

}  // namespace csv_qif

using namespace csv_qif;

ReportWriters::ReportWriters(std::shared_ptr<DiagramReportItemLogic> engine)
    : engine_(std::move(engine)) {}

// Null when there is no engine or when its provider is of another type, so callers test the result
// before use.
std::shared_ptr<DatabaseProvider> ReportWriters::provider() const {
    return engine_ ? std::dynamic_pointer_cast<DatabaseProvider>(engine_->provider()) : nullptr;
}

std::shared_ptr<SettingsHandler> ReportWriters::settings() const {
    auto owner = provider();
    return owner ? std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler()) : nullptr;
}

std::shared_ptr<Currency> ReportWriters::defaultCurrency() const {
    auto owner = provider();
    auto currencies = owner ? owner->getLogic<CurrencyLogic>() : nullptr;
    return currencies ? currencies->getDefaultCurrency() : nullptr;
}

std::string ReportWriters::periodText(fnd::Date begin, fnd::Date end, double width) const {
    auto owner = provider();
    auto formatters = owner ? std::dynamic_pointer_cast<Formatters>(owner->formatters()) : nullptr;
    // Without shared formatters a fresh default one is made, so the period text can be built
    // without a provider.
    if (!formatters) {
        formatters = std::make_shared<Formatters>();
    }
    return formatters->stringFromBeginDate(begin, end, width);
}

std::string ReportWriters::generatePDFForTransactionArray(const Transactions&, fnd::Date, fnd::Date,
                                                          int64_t) {
    return {};
}

// MARK: CSV

std::string ReportWriters::wrapperCSVString(const std::string& value,
                                            const std::string& separator) {
    // The separator is tested for being empty first, because searching for an empty string always
    // succeeds and would put quotes around every value. Line breaks need quotes too, or a reader
    // would take the rest of the cell as a new record.
    const bool needsQuotes = (!separator.empty() && value.find(separator) != std::string::npos) ||
                             value.find_first_of("\"\r\n") != std::string::npos;
    if (!needsQuotes) {
        return value;
    }
    // Quotes inside the value are doubled, as CSV readers expect: 5" pipe becomes "5"" pipe".
    std::string quoted = "\"";
    for (char c : value) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string ReportWriters::textCell(const std::string& value) {
    // A spreadsheet program reads a cell that begins with one of these as a formula; the
    // apostrophe before it makes the cell text, as those programs expect.
    if (!value.empty() && std::string_view("=+-@").find(value.front()) != std::string_view::npos) {
        return "'" + value;
    }
    return value;
}

std::vector<double> ReportWriters::runningBalances(const Rows& rows,
                                                   const Accounts& cashflowArray) {
    // The result has one entry per row under the same index. Entries that no path below fills stay
    // 0, as they all do when there are no rows or the ledger logic is missing.
    std::vector<double> balances(rows.size(), 0);
    auto owner = provider();
    auto accounts = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (rows.empty() || !accounts || !transactions) {
        return balances;
    }

    // With one selected account the rows themselves are the walk: it starts from the account's sum
    // for the oldest row and adds each row's effect. A start of 100 with effects of +20 and then
    // -5 gives 120 and 115. Transactions absent from the rows do not count here.
    if (cashflowArray.size() == 1) {
        const auto& account = cashflowArray.front();
        const auto& oldest = rows.back();
        double balance = oldest && oldest->transaction()
                             ? accounts->getSumForObject(account, oldest->transaction())
                             : 0;
        // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
        // without wrapping below zero.
        for (size_t i = rows.size(); i-- > 0;) {
            if (rows[i] && rows[i]->transaction()) {
                balance += transactions->transactionSumForBalance(account, rows[i]->transaction());
            }
            // A row without a transaction repeats the balance reached so far.
            balances[i] = balance;
        }
        return balances;
    }

    // Each account's rows, oldest first (indexes into `rows`).
    struct AccountRows {
        std::shared_ptr<Balance> account;
        std::vector<size_t> indexes;
    };
    std::map<std::string, AccountRows> byAccount;
    for (size_t i = rows.size(); i-- > 0;) {
        const auto& row = rows[i];
        // Rows are grouped by the transaction's own account, not the row's. A row without one
        // joins no group and keeps the balance 0.
        if (!row || !row->transaction() || !row->transaction()->cashFlow()) {
            continue;
        }
        const auto& account = row->transaction()->cashFlow();
        auto& entry = byAccount[account->primaryKey()];
        entry.account = account;
        entry.indexes.push_back(i);
    }

    // The rows' transactions by every account they touch, for the walks below.
    std::map<std::string, Transactions> touching;
    for (const auto& row : rows) {
        const auto& t = row ? row->transaction() : nullptr;
        if (!t) {
            continue;
        }
        // A transaction that names an account on two sides is listed once for it, otherwise its
        // effect would be added twice. Accounts without a group of rows are skipped, as no balance
        // is written for them.
        std::set<std::string> keys;
        for (const auto& side :
             {t->cashFlow(), t->secondCashFlow(), t->assets(), t->liabilities()}) {
            if (side && byAccount.count(side->primaryKey()) &&
                keys.insert(side->primaryKey()).second) {
                touching[side->primaryKey()].push_back(t);
            }
        }
    }

    // May only be called with indexes from the groups above, whose rows are known to hold a
    // transaction.
    const auto secondOfRow = [&](size_t index) {
        return wholeSeconds(dateOf(*rows[index]->transaction()));
    };
    // Oldest first; rows of one second keep the order they are written in.
    std::map<std::string, std::pair<int64_t, int64_t>> spans;
    for (auto& [key, entry] : byAccount) {
        std::stable_sort(entry.indexes.begin(), entry.indexes.end(),
                         [&](size_t a, size_t b) { return secondOfRow(a) < secondOfRow(b); });
        // Relies on the sort just before: front and back are now the earliest and latest second of
        // the account, and a group always has at least one row.
        spans[key] = {secondOfRow(entry.indexes.front()), secondOfRow(entry.indexes.back())};
    }
    const std::map<std::string, int64_t> stored = storedTransactionCounts(spans);

    for (auto& [key, entry] : byAccount) {
        const auto& account = entry.account;
        const auto& secondOf = secondOfRow;
        const auto& oldest = rows[entry.indexes.front()]->transaction();
        const auto& newest = rows[entry.indexes.back()]->transaction();

        // One balance before the oldest row, then one walk over every transaction of the
        // account in the span (the rows' filters do not apply to a balance). A sale that leaves
        // an other asset restarts its count from the sale on.
        const double base = accounts->getSumForObject(account, oldest);
        struct Step {
            // The summed effect of the account's transactions within one second, and whether one
            // of them restarts the count.
            double effect = 0;
            bool restart = false;
        };
        std::map<int64_t, Step> steps;
        // An account without a count passes -1, which no list size can equal, so its transactions
        // are then read from the ledger.
        for (const auto& t :
             accountTransactions(account, dateOf(*oldest), dateOf(*newest), touching[key],
                                 stored.count(key) ? stored.at(key) : -1)) {
            Step& step = steps[wholeSeconds(dateOf(*t))];
            step.effect += transactions->transactionSumForBalance(account, t);
            step.restart |= account->balanceType() == Balance::kOtherAsset &&
                            t->transactionTypeIdentifier() == Transaction::kAssetOut &&
                            !t->isBalanceChange() && sameKey(t->assets(), account);
        }

        auto next = steps.begin();
        // The balance after all steps earlier than the current row's second. It carries over from
        // row to row, and the step iterator only moves forward, which works because the indexes
        // are sorted by second.
        double before = base;
        // Rows already written at a second add their effects to the later ones of that second.
        std::map<int64_t, double> writtenAtSecond;
        for (size_t index : entry.indexes) {
            const int64_t second = secondOf(index);
            // Strictly earlier seconds only, as rows of the current second are added one by one
            // below. A restart drops the balance before it but keeps the effect of its own step:
            // 500 before and a restarting step of 30 leave 30.
            for (; next != steps.end() && next->first < second; ++next) {
                before = (next->second.restart ? 0 : before) + next->second.effect;
            }
            const double effect =
                transactions->transactionSumForBalance(account, rows[index]->transaction());
            // For a balance of 105 before this second and two rows in it with effects +7 and -2,
            // the first row shows 112 and the second 110. When a later second is reached, the
            // whole step replaces these partial sums.
            balances[index] = before + effect + writtenAtSecond[second];
            writtenAtSecond[second] += effect;
        }
    }
    return balances;
}

std::map<std::string, int64_t> ReportWriters::storedTransactionCounts(
    const std::map<std::string, std::pair<int64_t, int64_t>>& spans) {
    std::map<std::string, int64_t> counts;
    auto owner = provider();
    if (!owner || spans.empty()) {
        return counts;
    }
    // The spans as the ledger's read takes them: from the first whole second to the end of the
    // last day. One pass over the rows of all spans counts every account's transactions, so the
    // table is read once however many accounts the export touches.
    int64_t first = spans.begin()->second.first;
    int64_t last = spans.begin()->second.second + 86399;
    for (const auto& [key, span] : spans) {
        // An account starts at 0 so that "nothing stored" differs from "not counted", which is a
        // missing key.
        counts[key] = 0;
        first = std::min(first, span.first);
        // The end is exclusive and lies 86399 seconds after the newest row: a span from 1000 to
        // 5000 covers dates from 1000 up to but not including 91399. The bounds here are the union
        // over the accounts.
        last = std::max(last, span.second + 86399);
    }
    // These conditions must select the same transactions as the filter in accountTransactions,
    // because the two counts are compared with each other.
    StatementPtr statement = owner->prepareStatement(
        "SELECT `date`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
        "`liabilitiesPrimaryKey` FROM `transactions` WHERE (`transactionClassType` = 0 OR "
        "`transactionClassType` = 3) AND `date` >= ?1 AND `date` < ?2 AND `isDeleted` = 0 AND "
        "isHidden = 0");
    const StatementPtr keep = statement;
    if (statement && statement->bindValues({fnd::Value(first), fnd::Value(last)}) == SQLITE_OK) {
        std::string keys[4];
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            const double date = statementColumnDouble(keep, 0);
            for (int column = 0; column < 4; ++column) {
                // Column 0 is the date, so the four account keys start at column 1. The key is
                // stored before any check, which lets later columns be compared with it.
                keys[column] = statementColumnString(keep, column + 1);
                if (keys[column].empty()) {
                    continue;
                }
                // A transaction naming the account on two sides counts once.
                bool repeated = false;
                for (int before = 0; before < column; ++before) {
                    repeated |= keys[before] == keys[column];
                }
                auto span = spans.find(keys[column]);
                if (repeated || span == spans.end()) {
                    continue;
                }
                // The query covers the union of the spans, so the date is checked again for this
                // account. If one account's rows end on day 2 and another's on day 9, a
                // transaction of the first on day 7 is read but not counted.
                if (date >= double(span->second.first) &&
                    date < double(span->second.second + 86399)) {
                    ++counts[keys[column]];
                }
            }
        }
    } else {
        // Partial zeros would look like real counts. An empty map makes the caller read the ledger
        // instead.
        counts.clear();
    }
    // Reached on both paths, so a statement whose binding failed is released as well.
    owner->sqlite_finalize(keep);
    return counts;
}

ReportWriters::Transactions ReportWriters::accountTransactions(
    const std::shared_ptr<Balance>& account, fnd::Date from, fnd::Date to,
    const Transactions& candidates, int64_t stored) {
    // Gives the account's transactions between the two dates, from the candidates if they are
    // complete, else from the ledger. The candidates must not hold null entries, as they are used
    // without a test.
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return {};
    }
    // The span as the ledger's read takes it: from the first whole second to the end of the
    // last day.
    const int64_t first = wholeSeconds(from);
    // Must stay the same bound as in storedTransactionCounts, or equal sets would give different
    // counts.
    const int64_t last = wholeSeconds(to) + 86399;
    Transactions inSpan;
    for (const auto& t : candidates) {
        const int64_t second = wholeSeconds(dateOf(*t));
        const int32_t kind = t->transactionClassType();
        if (second >= first && second < last && !t->isDeleted() && !t->isHidden() &&
            (kind == Transaction::kClassRegistered || kind == Transaction::kClassImported)) {
            inSpan.push_back(t);
        }
    }
    // When the rows hold every one of them (an export without filters) they are the walk.
    if (stored == static_cast<int64_t>(inSpan.size())) {
        return inSpan;
    }
    return transactions->getTransactionsForBalances({account}, from, to);
}

std::string ReportWriters::createReportCSV(const Rows& rows, const CategoryList& categoryArray,
                                           const Accounts& cashflowArray) {
    if (rows.empty()) {
        return {};
    }
    const std::string decimal = fnd::NumberFormatter::decimalSeparatorForLocale(
        InterfaceLanguage::currentLocale().localeIdentifier());
    // Where the decimal sign is a comma, a semicolon parts the cells, so an amount such as 12,50
    // is not split and needs no quotes.
    const std::string separator = decimal == "," ? ";" : ",";
    // One transfer among the rows widens the table for the whole file, since every line must have
    // the same columns.
    bool transferLayout = false;
    for (const auto& row : rows) {
        transferLayout |= row && row->transaction() &&
                          row->transaction()->transactionTypeIdentifier() == Transaction::kTransfer;
    }

    // The order of these keys must match the order in which the cells are added below, including
    // the two optional transfer columns after the account.
    std::vector<std::string> headerKeys = {"DateItem", "SumCellTitle", "CashFlowCellName"};
    if (transferLayout) {
        headerKeys.insert(headerKeys.end(), {"SecondSumCellTitle", "SecondCachFlowCellName"});
    }
    headerKeys.insert(headerKeys.end(), {"BalancePageTitle", "CategoryTypeName",
                                         "DescriptionCellTitle", "TransactionTypeName",
                                         "PayeeTitle", "CheckNumberCellTitle", "ClassTypeName"});
    std::string csv;
    for (const auto& key : headerKeys) {
        // Header and rows alike end with a separator before the line break, so their column counts
        // agree.
        csv += wrapperCSVString(localized(key), separator) + separator;
    }
    csv += "\n";

    // Computed over the full row list, because the loop below looks balances up by row index, even
    // though it skips rows without a transaction.
    const std::vector<double> balances = runningBalances(rows, cashflowArray);
    const auto dates = shortDateFormatter(true);
    TypeNames kindName;
    for (size_t i = rows.size(); i-- > 0;) {
        const auto& row = rows[i];
        if (!row || !row->transaction()) {
            continue;
        }
        const Transaction& t = *row->transaction();
        const auto& rowAccount = row->cashFlow();
        const bool isTransfer = t.transactionTypeIdentifier() == Transaction::kTransfer;
        const auto& second = t.secondCashFlow();

        double amount = t.sumFromCategoryArray(categoryArray);
        // A transfer listed under its receiving account shows what arrived there: with 100 sent
        // and 90 received, that row's amount is 90.
        if (isTransfer && sameKey(second, rowAccount)) {
            amount = t.secondSum();
        }
        double balance = balances[i];
        const auto& own = t.cashFlow();
        // For a credit card the cell shows the limit less the balance: a limit of 1000 and a
        // balance of 300 give 700.
        if (own && own->balanceType() == Balance::kCreditCard) {
            balance = own->limit() - balance;
        }

        // Dates and amounts are written by this program; every other cell is the user's text.
        std::vector<std::string> cells = {dates->stringFromDate(dateOf(t)),
                                          amountText(amount, rowAccount),
                                          textCell(accountName(own))};
        if (transferLayout) {
            // Other kinds still add two empty cells, which keeps the later columns in place.
            const bool hasSecond = isTransfer && second;
            cells.push_back(hasSecond ? amountText(t.secondSum(), second) : std::string());
            cells.push_back(hasSecond ? textCell(accountName(second)) : std::string());
        }
        cells.push_back(amountText(balance, rowAccount));
        cells.push_back(textCell(csvCategories(t)));
        cells.push_back(textCell(OVStringUtils::deleteTransfer(t.description())));
        cells.push_back(textCell(kindName(t)));
        cells.push_back(textCell(t.payee() ? t.payee()->name() : std::string()));
        cells.push_back(textCell(t.checkNumber()));
        cells.push_back(textCell(t.classType() ? t.classType()->name() : std::string()));
        // Quoting comes last, after the apostrophe of textCell, so that the apostrophe ends up
        // inside the quotes.
        for (const auto& cell : cells) {
            csv += wrapperCSVString(cell, separator) + separator;
        }
        csv += "\n";
    }
    return csv;
}

// MARK: QIF

std::string ReportWriters::createReportQIF(const Rows& rows, const CategoryList& categoryArray,
                                           const Accounts& cashflowArray, bool forExport) {
    if (rows.empty()) {
        return {};
    }
    auto profileSettings = settings();
    std::string word;
    if (forExport) {
        static const char* const kWords[] = {"Cash", "Bank", "Ccard"};
        // Without settings the type is 0, which gives "Cash". A value outside 0 to 2 leaves the
        // word empty, so the array is not read out of bounds.
        const int64_t type = profileSettings ? profileSettings->qifAccountType() : 0;
        word = type >= 0 && type <= 2 ? kWords[type] : "";
    } else if (cashflowArray.size() == 1 && cashflowArray.front()) {
        // The order differs from the table above, because this one is indexed by the account's
        // balance type and the other by the setting. Type 1 is "Ccard" here but "Bank" there, so
        // the two cannot be merged.
        static const char* const kWords[] = {"Cash", "Ccard", "Bank"};
        const int32_t kind = cashflowArray.front()->balanceType();
        word = kind >= 0 && kind <= 2 ? kWords[kind] : "";
    }
    std::string qif = "!Type:" + word + "\n";

    const bool inDefaultCurrency = DiagramReportItemLogic::isDefaultCurrency(rows);
    // Numeric dates are also the choice when there are no settings.
    const bool numericDates = !profileSettings || profileSettings->qifDateFormatType() == 0;
    const auto calendar = fnd::Calendar::currentCalendar();
    const auto dates = shortDateFormatter(false);

    for (size_t i = rows.size(); i-- > 0;) {
        const auto& row = rows[i];
        if (!row || !row->transaction()) {
            continue;
        }
        const Transaction& t = *row->transaction();
        const fnd::Date date = dateOf(t);
        if (numericDates) {
            char buffer[64];
            // Month, day and year in a fixed order whatever the locale; 7 March 2024 gives
            // D3/07/2024. The year's width of two is a minimum, so four digits are kept.
            std::snprintf(buffer, sizeof buffer, "D%ld/%02ld/%02ld\n",
                          static_cast<long>(calendar->component(fnd::CalendarUnitMonth, date)),
                          static_cast<long>(calendar->component(fnd::CalendarUnitDay, date)),
                          static_cast<long>(calendar->component(fnd::CalendarUnitYear, date)));
            qif += buffer;
        } else {
            qif += "D" + qifField(dates->stringFromDate(date)) + "\n";
        }

        const int32_t kind = t.transactionTypeIdentifier();
        const auto& rowAccount = row->cashFlow();
        // True when this row stands for the receiving side of a transfer, which decides both the
        // sum and its sign below.
        const bool receiving =
            kind == Transaction::kTransfer && sameKey(t.secondCashFlow(), rowAccount);
        double base = inDefaultCurrency ? t.defaultCurrencySumFromCategoryArray(categoryArray)
                                        : t.sumFromCategoryArray(categoryArray);
        if (receiving) {
            base = t.secondSum();
            const auto currency = t.secondCashFlow()->currency();
            // The second sum is in the receiving account's currency, so it is divided by that
            // currency's rate to match a file in the default currency: 90 at a rate of 0.9 gives
            // 100. A rate too close to zero leaves the sum undivided.
            if (inDefaultCurrency && currency &&
                std::fabs(currency->rate()) > BaseModelObject::kZeroRateBound) {
                base /= currency->rate();
            }
        }
        double amount = base;
        // Sets the sign, since the base comes without regard to direction. A transfer is negative
        // on the sending row and positive on the receiving one. Kind 8 writes a difference: a
        // second sum of 120 and a base of 100 give 20. Kinds not named here keep the base as it
        // is.
        switch (kind) {
            case Transaction::kExpense:
            case 3:
            case 6:
                amount = -base;
                break;
            case Transaction::kTransfer:
                amount = receiving ? base : -base;
                break;
            case 8:
                amount = t.secondSum() - base;
                break;
            default:
                break;
        }
        qif += "T" + twoDecimals(amount) + "\n";

        std::string payee;
        // Kinds 7 and 8 write fixed words that are not localised, and these take the place of a
        // payee the transaction may have.
        if (kind == 7) {
            payee = "OpeningBalance";
        } else if (kind == 8) {
            payee = "Balance Adjustment";
        } else if (t.payee()) {
            payee = t.payee()->name();
        }
        qif += "P" + qifField(payee) + "\n";
        qif += "M" + qifField(t.description()) + "\n";
        std::string category = t.splitCategoryFullTitleWithoutDescription();
        // A transfer without a category gets the name of its type, so its L field is not left
        // empty for want of one.
        if (category.empty() && kind == Transaction::kTransfer) {
            category = typeName(t);
        }
        // The line with "^" closes the QIF record, so it must come after the other fields of the
        // transaction.
        qif += "L" + qifField(category) + "\n^\n";
    }
    return qif;
}

}  // namespace orv
