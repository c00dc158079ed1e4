// Column detection: the header row, the date and amount columns, the columns that name objects
// the profile already has, and the removal of rows that are no transactions.

#include <algorithm>

#include "app/foundation/log/OVLog.h"
#include "app/foundation/text/OVNumberParsing.h"
#include "app/import/csv/CsvFileParser.h"
#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/ClassTypeLogic.h"
#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/accounts/PayeeLogic.h"
#include "app/ledger/budgets/CategoryLogic.h"
#include "app/ledger/transactions/TransactionTypeLogic.h"
#include "app/storage/BaseProvider.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

size_t occurrences(const std::string& text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A result of 0 does not tell a text without a number from a zero amount, so stringIsAmount and
// detectHeaderOnAmountColumn also look for the digit 0.
double leadingNumber(const std::string& text) { return OVNumberParsing::doubleValue(text); }

}  // namespace

bool CsvFileParser::hasTypeOnSomeColumn(int32_t type) const {
    return std::find(dataTypeArray_.begin(), dataTypeArray_.end(), type) != dataTypeArray_.end();
}

// Columns are typed in stages: header words first, then dates, then amounts, then names for the
// types still unassigned. Type 0 in dataTypeArray_ marks a column as free, and the detectors take
// only free columns, so an earlier stage keeps what it claimed. Rows without a date or an amount
// are removed between the stages, so that the later ones judge a column by the rows that remain.
void CsvFileParser::parseHeaders() {
    OV_LOG_INFO(std::string("CsvFileParser: Start parse headers."));
    const int64_t count = numberOfColumns();
    for (int64_t column = 0; column < count; ++column) {
        const auto values = dataForColumnAtIndex(column, false);
        if (values.empty()) {
            continue;
        }
        const std::string first = fnd::UnicodeString::lowercase(values.front());
        bool matched = false;
        // headerOrder_ sets the priority: when a word stands under two types, the type listed
        // first wins. The whole cell is compared in lower case, so the dictionary words must be
        // lower case too, and the word "date" does not match a cell "Booking date".
        for (int32_t type : headerOrder_) {
            for (const auto& word : headerDictionary_[type]) {
                if (!word.empty() && first == word) {
                    dataTypeArray_[static_cast<size_t>(column)] = type;
                    detectHeader_ = true;
                    hasHeader_ = true;
                    matched = true;
                    break;
                }
            }
            // The break above leaves only the word loop; without this one a later type could
            // overwrite the match.
            if (matched) {
                break;
            }
        }
    }
    if (!hasTypeOnSomeColumn(3)) {
        detectDateForColumnsCount(count);
    } else {
        // A date column named by its header drops the rows without a date too (closing totals,
        // notes), under the same majority rule.
        removeNoDateLines();
    }
    detectAmountStartColumnIfNeed(0, true);
    removeNoAmountLines();
    // The order of the searches from here on is a precedence: a column that matches both the
    // balance and the category names can be claimed as a balance before categories are tried.
    if (!hasTypeOnSomeColumn(4)) {
        detectBalanceForColumnsCount(count);
    }
    if (!hasTypeOnSomeColumn(1)) {
        detectCategoryForColumnsCount(count);
    }
    if (!hasTypeOnSomeColumn(7)) {
        detectPayeeForColumnsCount(count);
    }
    if (!hasTypeOnSomeColumn(10)) {
        detectClassTypeForColumnsCount(count);
    }
    if (!hasTypeOnSomeColumn(8)) {
        detectCurrencyForColumnsCount(count);
    }
    const bool header = hasHeader();
    OV_LOG_INFO("CsvFileParser: Has header: '" + std::to_string(header ? 1 : 0) + "'");
    OV_LOG_INFO(std::string("CsvFileParser: End parse headers."));
}

void CsvFileParser::detectDateForColumnsCount(int64_t count) {
    for (int64_t column = 0; column < count && column < numberOfColumns(); ++column) {
        if (dataTypeArray_[static_cast<size_t>(column)] != 0) {
            continue;
        }
        const auto values = dataForColumnAtIndex(column, false);
        if (values.size() < 2) {
            continue;
        }
        // The first value is left out because it may be a header, but all the others must be
        // dates. "Date", "01/02/2021", "02/02/2021" passes, and because the first value is no
        // date, hasHeader_ is set before removeNoDateLines reads it.
        bool dates = true;
        for (size_t i = 1; i < values.size() && dates; ++i) {
            dates = stringIsDate(values[i]);
        }
        if (!dates) {
            continue;
        }
        if (!stringIsDate(values.front())) {
            hasHeader_ = true;
        }
        // The type has to be set before the call, because removeNoDateLines finds its column
        // through columnForType(3). That call can also put the type back to 0.
        dataTypeArray_[static_cast<size_t>(column)] = 3;
        removeNoDateLines();
        OV_LOG_INFO("CsvFileParser: Date is detected at index '" + std::to_string(column) + "'.");
        return;
    }
}

// Gives the type to the first free column in which at least one value after the first is a known
// name. One hit is enough, unlike for dates and amounts, since a file may also hold names the
// profile does not have yet.
void CsvFileParser::detectNamesForColumnsCount(int64_t count, const std::vector<std::string>& names,
                                               int32_t type, const std::string& label) {
    if (names.empty()) {
        return;
    }
    // The caller took count before rows were removed, so the current numberOfColumns() bounds the
    // loop as well.
    for (int64_t column = 0; column < count && column < numberOfColumns(); ++column) {
        if (dataTypeArray_[static_cast<size_t>(column)] != 0) {
            continue;
        }
        const auto values = dataForColumnAtIndex(column, false);
        if (values.size() < 2) {
            continue;
        }
        for (size_t i = 1; i < values.size(); ++i) {
            // Only the cell is lowercased here, so an entry of names can match only if it is in
            // lower case already.
            const std::string value = fnd::UnicodeString::lowercase(values[i]);
            if (std::find(names.begin(), names.end(), value) != names.end()) {
                dataTypeArray_[static_cast<size_t>(column)] = type;
                OV_LOG_INFO("CsvFileParser: " + label + " is detected at index '" +
                            std::to_string(column) + "'.");
                return;
            }
        }
    }
}

void CsvFileParser::detectBalanceForColumnsCount(int64_t count) {
    // Without a provider or its logic object the search is skipped and no column gets the type.
    // The sibling methods below follow the same rule.
    auto balances = provider_ ? provider_->getLogic<BalanceLogic>() : nullptr;
    if (balances) {
        detectNamesForColumnsCount(count, balances->getBalanceNameByTypes({0, 1}), 4, "Balance");
    }
}

void CsvFileParser::detectCategoryForColumnsCount(int64_t count) {
    auto categories = provider_ ? provider_->getLogic<CategoryLogic>() : nullptr;
    if (categories) {
        detectNamesForColumnsCount(count, categories->categoryNameArray(), 1, "Category");
    }
}

void CsvFileParser::detectPayeeForColumnsCount(int64_t count) {
    auto payees = provider_ ? provider_->getLogic<PayeeLogic>() : nullptr;
    if (payees) {
        detectNamesForColumnsCount(count, payees->getNameArray(), 7, "Payee");
    }
}

void CsvFileParser::detectClassTypeForColumnsCount(int64_t count) {
    auto classes = provider_ ? provider_->getLogic<ClassTypeLogic>() : nullptr;
    if (classes) {
        detectNamesForColumnsCount(count, classes->getNameArray(), 10, "Class");
    }
}

void CsvFileParser::detectCurrencyForColumnsCount(int64_t count) {
    auto currencies = provider_ ? provider_->getLogic<CurrencyLogic>() : nullptr;
    if (currencies) {
        detectNamesForColumnsCount(count, currencies->currencyKeysArray(), 8, "Currency");
    }
}

void CsvFileParser::detectTransactionTypeForColumnsCount(int64_t count) {
    auto types = provider_ ? provider_->getLogic<TransactionTypeLogic>() : nullptr;
    if (types) {
        detectNamesForColumnsCount(count, types->getNameArray(), 13, "Transaction type");
    }
}

bool CsvFileParser::stringIsDate(const std::string& text) const {
    // A nonzero number alone is not enough, the separators decide: "12.05.2021" has two dots and
    // "2021-03-04" two dashes, while "12.50" with one dot and "-12" with one dash are left to be
    // amounts.
    if (leadingNumber(text) != 0 &&
        (occurrences(text, '.') > 1 || contains(text, "/") || occurrences(text, '-') > 1)) {
        return true;
    }
    // A month name anywhere in the text is enough, with no number required. The search is case
    // sensitive.
    for (const auto& name : monthNames_) {
        if (contains(text, name)) {
            return true;
        }
    }
    return false;
}

bool CsvFileParser::stringIsAmount(const std::string& text) {
    // Dates and times are refused before any number is parsed, since "12:30" or "2021-03-04" would
    // otherwise pass by its leading digits. A single dash is allowed as a minus sign.
    if (contains(text, "/") || contains(text, ":") || occurrences(text, '-') > 1) {
        return false;
    }
    std::string rest = text;
    if (leadingNumber(text) != 0) {
        if (parseAmountString(text, {}) != 0) {
            return true;
        }
    } else {
        // Handles a text whose number does not come first, as with a symbol in front of it. Only
        // the first listed symbol that occurs is erased, at all its places. The test for an empty
        // symbol is vital: find would match it at once, erase would remove nothing and the while
        // loop would not end.
        for (const auto& symbol : currencySymbols_) {
            if (!symbol.empty() && contains(rest, symbol)) {
                size_t at;
                while ((at = rest.find(symbol)) != std::string::npos) {
                    rest.erase(at, symbol.size());
                }
                break;
            }
        }
        if (OVNumberParsing::doubleValueCsv(rest, {}) != 0) {
            return true;
        }
    }
    // A zero amount parses to 0 just as a word does, so the digit decides: "0.00" is an amount,
    // "Total" is not.
    return contains(rest, "0");
}

// Only a negative number counts as signed; a leading plus does not.
bool CsvFileParser::amountStringSigned(const std::string& text) { return leadingNumber(text) < 0; }

// Does nothing if a column already has type 2, 14 or 15. Otherwise the first free column with a
// negative value wins, and failing that the first one that holds amounts throughout. With only
// positive numbers in column 2 and "-20.00" among the amounts of column 4, column 4 is chosen.
void CsvFileParser::detectAmountStartColumnIfNeed(int64_t startColumn, bool needDetectHeader) {
    if (hasTypeOnSomeColumn(2) || hasTypeOnSomeColumn(14) || hasTypeOnSomeColumn(15) ||
        startColumn < 0 || startColumn >= numberOfColumns()) {
        return;
    }
    int64_t chosen = -1;
    bool signedAmounts = false;
    for (int64_t column = startColumn; column < numberOfColumns(); ++column) {
        if (dataTypeArray_[static_cast<size_t>(column)] != 0) {
            continue;
        }
        const auto values = dataForColumnAtIndex(column, false);
        if (values.size() < 2) {
            continue;
        }
        bool amounts = true;
        bool anySigned = false;
        for (size_t i = 1; i < values.size() && amounts; ++i) {
            amounts = stringIsAmount(values[i]);
            anySigned = anySigned || amountStringSigned(values[i]);
        }
        if (!amounts) {
            continue;
        }
        if (anySigned) {
            chosen = column;
            signedAmounts = true;
            break;
        }
        // Remembers the leftmost unsigned candidate but goes on looking, because a signed column
        // further right is preferred.
        if (chosen < 0) {
            chosen = column;
        }
    }
    if (chosen < 0) {
        return;
    }
    // Skipped once detectHeader_ is set, so that a header found by its words or by the date rows
    // is not overruled by the look of the first amount.
    if (needDetectHeader && !detectHeader_) {
        detectHeaderOnAmountColumn(dataForColumnAtIndex(chosen, false));
    }
    dataTypeArray_[static_cast<size_t>(chosen)] = 2;
    if (signedAmounts) {
        OV_LOG_INFO(std::string("CsvFilePrser: Amount is detected."));
    }
}

void CsvFileParser::detectHeaderOnAmountColumn(const std::vector<std::string>& values) {
    if (values.empty()) {
        return;
    }
    detectHeader_ = true;
    const std::string& first = values.front();
    // "Amount" makes the first row a header; "-12.50" and "0.00" do not, the latter only thanks to
    // the search for the digit 0.
    hasHeader_ = leadingNumber(first) == 0 && !contains(first, "0");
}

// Settles the question once: detectHeader_ is set even if no amount column exists yet, and later
// calls just return the stored hasHeader_. Calling it before the amount column is chosen would
// therefore keep detectAmountStartColumnIfNeed from examining the first row.
bool CsvFileParser::hasHeader() {
    if (!detectHeader_) {
        detectHeader_ = true;
        const int64_t column = columnForType(2);
        if (column != kNotFound) {
            detectHeaderOnAmountColumn(dataForColumnAtIndex(column, false));
        }
    }
    return hasHeader_;
}

void CsvFileParser::removeNoDateLines() {
    const int64_t column = columnForType(3);
    if (column == kNotFound) {
        return;
    }
    const auto values = fullDataForColumnAtIndex(column);
    // Reads the field and not hasHeader(), which would mark the header as settled before the
    // amount column is known.
    const bool header = hasHeader_;
    std::vector<int64_t> listed;
    int64_t firstDate = -1;
    for (size_t row = header ? 1 : 0; row < values.size(); ++row) {
        if (stringIsDate(values[row])) {
            if (firstDate < 0) {
                firstDate = static_cast<int64_t>(row);
            }
        } else {
            listed.push_back(static_cast<int64_t>(row));
        }
    }
    // With the rows "Export", "Date", "01/02/2021", firstDate is 2 and listed is {0, 1}. Row 1 is
    // taken off the list and only row 0 is removed, so the header becomes the first row. For
    // firstDate 0 the value -1 matches nothing.
    if (!header && firstDate >= 0) {
        // The row above the first date is the header.
        listed.erase(std::remove(listed.begin(), listed.end(), firstDate - 1), listed.end());
    }
    if (firstDate > 0) {
        hasHeader_ = true;
        detectHeader_ = true;
    }
    // If more rows lack a date than have one, the column is judged to be no date column: it
    // becomes free again and no row is lost. Of 10 rows, 6 listed rows give 6 > 4 and undo the
    // choice; 5 give 5 > 5, which is false, and are removed.
    if (listed.size() > values.size() - listed.size()) {
        dataTypeArray_[static_cast<size_t>(column)] = 0;
        return;
    }
    removeLineInArray(listed);
}

// Works like removeNoDateLines but on the type 2 column, and it treats empty cells apart: their
// rows are neither listed nor removed.
void CsvFileParser::removeNoAmountLines() {
    const int64_t column = columnForType(2);
    if (column == kNotFound) {
        return;
    }
    const auto values = fullDataForColumnAtIndex(column);
    std::vector<int64_t> listed;
    int64_t firstAmount = -1;
    // Starts at 1 so that, with no empty cells, the header is the row directly above the first
    // amount.
    int64_t emptyAbove = 1;
    for (size_t row = hasHeader() ? 1 : 0; row < values.size(); ++row) {
        const std::string& value = values[row];
        if (value.empty()) {
            if (firstAmount < 0) {
                ++emptyAbove;
            }
        } else if (stringIsAmount(value)) {
            if (firstAmount < 0) {
                firstAmount = static_cast<int64_t>(row);
            }
        } else {
            listed.push_back(static_cast<int64_t>(row));
        }
    }
    // For "Report", "Amount", "", "12.50" firstAmount is 3 and emptyAbove is 2, which gives header
    // row 1. That row is kept and only row 0 is removed.
    if (firstAmount >= 0) {
        // The last row with a value above the first amount is the header.
        const int64_t header = firstAmount - emptyAbove;
        listed.erase(std::remove(listed.begin(), listed.end(), header), listed.end());
    }
    if (firstAmount > 0) {
        hasHeader_ = true;
        detectHeader_ = true;
    }
    // Rows with an empty cell count on the side of the kept rows here, so they help the column to
    // keep its type.
    if (listed.size() > values.size() - listed.size()) {
        dataTypeArray_[static_cast<size_t>(column)] = 0;
        return;
    }
    removeLineInArray(listed);
}

}  // namespace orv
