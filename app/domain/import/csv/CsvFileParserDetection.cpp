// Column detection: the header row, the date and amount columns, the columns that name objects
// the profile already has, and the removal of rows that are no transactions.

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVNumberParsing.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

size_t occurrences(const std::string& text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// An empty part is found in every text, so callers looping over word lists must keep empty entries
// out.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Callers take a result of 0 to mean that no number was read, so a text worth zero goes the same
// way as a text without digits and needs a test of its own.
double leadingNumber(const std::string& text) { return OVNumberParsing::doubleValue(text); }

}  // namespace

// dataTypeArray_ keeps one type for each column, and 0 means the column is still free. The
// detectors here hand out 1 for a category, 2 for an amount, 3 for a date, 4 for a balance, 7 for
// a payee, 8 for a currency, 10 for a class, 13 for a transaction type, and 14 and 15 for separate
// money out and money in.
bool CsvFileParser::hasTypeOnSomeColumn(int32_t type) const {
    return std::find(dataTypeArray_.begin(), dataTypeArray_.end(), type) != dataTypeArray_.end();
}

// Headers found by their words come first, then guesses from the values for the types still
// absent. The guessing order matters: each detector skips columns that already have a type, and
// the date and amount steps also remove rows, so later steps see the cleaned lines.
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
        // headerOrder_ settles a word listed under several types: the first type in that order
        // takes the column.
        for (int32_t type : headerOrder_) {
            for (const auto& word : headerDictionary_[type]) {
                // The whole cell must equal the word, and only the cell is lower-cased here. With
                // the word "date" in the dictionary, "Date" matches but "Date of entry" does not.
                if (!word.empty() && first == word) {
                    dataTypeArray_[static_cast<size_t>(column)] = type;
                    detectHeader_ = true;
                    hasHeader_ = true;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                break;
            }
        }
    }
    // Dates are settled before amounts, so that a date column is no longer free when the amount
    // candidates are gathered.
    if (!hasTypeOnSomeColumn(3)) {
        detectDateForColumnsCount(count);
    } else {
        // A date column named by its header drops the rows without a date too (closing totals,
        // notes), under the same majority rule.
        removeNoDateLines();
    }
    detectAmountStartColumnIfNeed(0, true);
    // This works on a type 2 column alone; a file with separate columns for money out and money in
    // keeps its rows here.
    removeNoAmountLines();
    // From here on a column is claimed by a name the profile knows. A name that is both an account
    // and a category counts as an account, because balances are tried first and the column is then
    // taken.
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
    // The call does more than feed the log: if no step has decided about the header yet, it is
    // decided here.
    const bool header = hasHeader();
    OV_LOG_INFO("CsvFileParser: Has header: '" + std::to_string(header ? 1 : 0) + "'");
    OV_LOG_INFO(std::string("CsvFileParser: End parse headers."));
}

// Takes the first free column in which every value after the first is a date. One value that is no
// date rules the column out.
void CsvFileParser::detectDateForColumnsCount(int64_t count) {
    for (int64_t column = 0; column < count && column < numberOfColumns(); ++column) {
        if (dataTypeArray_[static_cast<size_t>(column)] != 0) {
            continue;
        }
        const auto values = dataForColumnAtIndex(column, false);
        // With a single value the loop below would not run and the column would pass as dates
        // without any proof.
        if (values.size() < 2) {
            continue;
        }
        bool dates = true;
        // The first value is left out because it may be the header; it is judged separately below.
        for (size_t i = 1; i < values.size() && dates; ++i) {
            dates = stringIsDate(values[i]);
        }
        if (!dates) {
            continue;
        }
        if (!stringIsDate(values.front())) {
            hasHeader_ = true;
        }
        // The type has to be set before the rows are removed, since removeNoDateLines finds its
        // column by type 3.
        dataTypeArray_[static_cast<size_t>(column)] = 3;
        removeNoDateLines();
        OV_LOG_INFO("CsvFileParser: Date is detected at index '" + std::to_string(column) + "'.");
        return;
    }
}

// Gives the type to the first free column where at least one value after the first equals a known
// name. Cells are lower-cased and the names are not, so the names must arrive in lower case:
// "Food" in a cell matches "food" in the list. At most one column gets the type in a call.
void CsvFileParser::detectNamesForColumnsCount(int64_t count, const std::vector<std::string>& names,
                                               int32_t type, const std::string& label) {
    if (names.empty()) {
        return;
    }
    for (int64_t column = 0; column < count && column < numberOfColumns(); ++column) {
        if (dataTypeArray_[static_cast<size_t>(column)] != 0) {
            continue;
        }
        const auto values = dataForColumnAtIndex(column, false);
        if (values.size() < 2) {
            continue;
        }
        // The first value is skipped, so a header that happens to equal a known name does not
        // claim the column.
        for (size_t i = 1; i < values.size(); ++i) {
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

// Without a provider or its logic there are no names to compare with, and the columns stay as they
// are. The detectors below for categories, payees, classes, currencies and transaction types
// follow the same pattern.
void CsvFileParser::detectBalanceForColumnsCount(int64_t count) {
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

// A text is a date when it has a number other than 0 and date-like separators, or when it contains
// a month name. "31.12.2023" has two points and "2024-01-05" two dashes, so both pass, while
// "12.50" with its one point does not.
bool CsvFileParser::stringIsDate(const std::string& text) const {
    if (leadingNumber(text) != 0 &&
        (occurrences(text, '.') > 1 || contains(text, "/") || occurrences(text, '-') > 1)) {
        return true;
    }
    // Month names are compared with their case as listed, and no digit is required beside them.
    // The list must hold no empty name, since that would make every text a date.
    for (const auto& name : monthNames_) {
        if (contains(text, name)) {
            return true;
        }
    }
    return false;
}

// Recognises an amount with or without a currency symbol, zero included. Slashes, colons and a
// second dash are refused first, which keeps dates and times out before any number is read from
// them.
bool CsvFileParser::stringIsAmount(const std::string& text) {
    if (contains(text, "/") || contains(text, ":") || occurrences(text, '-') > 1) {
        return false;
    }
    std::string rest = text;
    if (leadingNumber(text) != 0) {
        if (parseAmountString(text, {}) != 0) {
            return true;
        }
    } else {
        for (const auto& symbol : currencySymbols_) {
            // The test for an empty symbol also keeps the loop below finite: an empty text is
            // found again after each erase.
            if (!symbol.empty() && contains(rest, symbol)) {
                size_t at;
                while ((at = rest.find(symbol)) != std::string::npos) {
                    rest.erase(at, symbol.size());
                }
                // One symbol is removed, at all its places. If a symbol is part of another, the
                // order of currencySymbols_ decides what is left over.
                break;
            }
        }
        if (OVNumberParsing::doubleValueCsv(rest, {}) != 0) {
            return true;
        }
    }
    // Zero amounts such as "0.00" parse to 0 like plain text does, so a digit 0 anywhere in the
    // text is what lets them through.
    return contains(rest, "0");
}

// Signed means negative here; a leading plus does not count. Detection uses it to prefer a column
// with negative values.
bool CsvFileParser::amountStringSigned(const std::string& text) { return leadingNumber(text) < 0; }

CsvFileParser::AmountHeader CsvFileParser::amountHeaderKind(const std::string& header) const {
    // The header's words, lower-cased, with everything but letters, digits and "#" a blank.
    auto words = [](const std::string& text) {
        // The blanks at both ends make a plain text search match whole words: "Amount (USD)"
        // becomes " amount usd ", which contains " amount ", while " discount " does not contain "
        // count ". The first blank also means out.back() is never called on an empty string.
        std::string out = " ";
        for (char32_t c : fnd::UnicodeString::codePoints(fnd::UnicodeString::lowercase(text))) {
            if (u_isalnum(static_cast<UChar32>(c)) || c == U'#') {
                fnd::UnicodeString::appendUtf8(out, static_cast<uint32_t>(c));
            } else if (out.back() != ' ') {
                out += ' ';
            }
        }
        if (out.back() != ' ') {
            out += ' ';
        }
        return out;
    };
    const std::string text = words(header);
    auto names = [&](AmountHeader kind) {
        const auto found = amountHeaderWords_.find(kind);
        if (found == amountHeaderWords_.end()) {
            return false;
        }
        return std::any_of(found->second.begin(), found->second.end(), [&](const auto& phrase) {
            const std::string wanted = words(phrase);
            // A phrase without letters, digits or "#" shrinks to a single blank, which would be
            // found in every header.
            return wanted.size() > 2 && text.find(wanted) != std::string::npos;
        });
    };
    if (text.size() <= 2) {
        return AmountHeader::kNone;
    }
    // "Card number" before "credit card number": an identifier is never money.
    if (names(AmountHeader::kIdentifier)) {
        return AmountHeader::kIdentifier;
    }
    const bool expense = names(AmountHeader::kExpense);
    const bool income = names(AmountHeader::kIncome);
    // A header that names both directions, or neither, does not tell the direction and goes on to
    // the weaker kinds below.
    if (expense != income) {
        return expense ? AmountHeader::kExpense : AmountHeader::kIncome;
    }
    // Balance is asked before amount, so a header with words of both kinds counts as a running
    // balance and is left out of the amount candidates.
    if (names(AmountHeader::kBalance)) {
        return AmountHeader::kBalance;
    }
    return names(AmountHeader::kAmount) ? AmountHeader::kAmount : AmountHeader::kNone;
}

// Tells money from bare whole numbers by a sign, brackets, a currency symbol or a decimal part. It
// does not check that the text is a number; amountColumnFacts asks stringIsAmount first.
bool CsvFileParser::looksLikeMoney(const std::string& value) const {
    std::string text = value;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    text = text.substr(first);
    const char lead = text.front();
    if (lead == '-' || lead == '+' || lead == '(' || text.rfind("\u2212", 0) == 0 ||
        text.back() == '-' || text.back() == ')') {
        return true;
    }
    for (const auto& symbol : currencySymbols_) {
        // A lone Latin letter is too easily part of something else.
        const bool letter =
            symbol.size() == 1 && std::isalpha(static_cast<unsigned char>(symbol[0]));
        if (!symbol.empty() && !letter && text.find(symbol) != std::string::npos) {
            return true;
        }
    }
    // A decimal part: one or two digits after the last "," or "." at the number's end.
    size_t end = text.size();
    // Skips what follows the number, so that "12.50 USD" is judged by its "50".
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    size_t digits = 0;
    while (digits < end && std::isdigit(static_cast<unsigned char>(text[end - 1 - digits]))) {
        ++digits;
    }
    // "1,234.50" has two digits after the point and passes; "1,234" has three, which reads as a
    // thousands group, and fails. For "12" both digits and end are 2, and the end > digits test
    // stops the index from going before the start of the text.
    return digits >= 1 && digits <= 2 && end > digits &&
           (text[end - 1 - digits] == '.' || text[end - 1 - digits] == ',');
}

// Returns the index of the first data row: for "", "Amount", "12.50" it is 2. A column of blanks
// gives cells.size(), so callers' loops from there do not run.
size_t CsvFileParser::amountDataRow(const std::vector<std::string>& cells) {
    // Rows above the column's first value (a preamble) are no data; that value is the header
    // when it is no amount (or the file has a header).
    size_t first = 0;
    while (first < cells.size() && cells[first].find_first_not_of(" \t") == std::string::npos) {
        ++first;
    }
    if (first < cells.size() && (hasHeader_ || !stringIsAmount(cells[first]))) {
        ++first;
    }
    return first;
}

// Collects what detectAmountStartColumnIfNeed needs to compare columns, from the full cells, where
// blank rows are present and counted.
CsvFileParser::AmountColumn CsvFileParser::amountColumnFacts(int64_t column) {
    AmountColumn facts;
    facts.column = column;
    const auto cells = fullDataForColumnAtIndex(column);
    const size_t firstRow = amountDataRow(cells);
    // The cell just above the data is read as the header. If that cell is blank, as when a
    // preamble ends directly in amounts, its kind is kNone; with data from row 0 there is no cell
    // to read.
    if (firstRow > 0 && firstRow <= cells.size()) {
        facts.header = amountHeaderKind(cells[firstRow - 1]);
    }
    facts.amounts = true;
    facts.integers = true;
    for (size_t row = firstRow; row < cells.size(); ++row) {
        const std::string& cell = cells[row];
        if (cell.find_first_not_of(" \t") == std::string::npos) {
            ++facts.blanks;
            continue;
        }
        ++facts.filled;
        if (!stringIsAmount(cell)) {
            facts.amounts = false;
            continue;
        }
        facts.money = facts.money || looksLikeMoney(cell);
        facts.signed_ = facts.signed_ || amountStringSigned(cell);
        // Any character but a digit ends this, even a sign or a blank. It matters for identifier
        // headers, whose columns are dropped only while all their amounts are plain digits.
        facts.integers =
            facts.integers && cell.find_first_not_of("0123456789") == std::string::npos;
    }
    // A column without any filled cell has met no contrary value, so it must be ruled out
    // explicitly.
    facts.amounts = facts.amounts && facts.filled > 0;
    return facts;
}

// Sets either one amount column (2), or money out (14), money in (15) or both, and leaves at once
// if any of these is already set. The candidates are gathered once and tried by falling certainty:
// a header naming the amount, a complementary pair, a header naming one direction, then the values
// alone.
void CsvFileParser::detectAmountStartColumnIfNeed(int64_t startColumn, bool needDetectHeader) {
    if (hasTypeOnSomeColumn(2) || hasTypeOnSomeColumn(14) || hasTypeOnSomeColumn(15) ||
        startColumn < 0 || startColumn >= numberOfColumns()) {
        return;
    }
    std::vector<AmountColumn> columns;
    for (int64_t column = startColumn; column < numberOfColumns(); ++column) {
        if (dataTypeArray_[static_cast<size_t>(column)] != 0) {
            continue;
        }
        AmountColumn facts = amountColumnFacts(column);
        if (facts.amounts && !(facts.header == AmountHeader::kIdentifier && facts.integers) &&
            facts.header != AmountHeader::kBalance) {
            columns.push_back(facts);
        }
    }
    // A column of amounts on its own: every row filled, and money by its header or by its
    // values (a decimal part, a sign, a currency). Whole numbers under a header naming a
    // number, card, check, id or code never are, nor a running balance (left out above).
    auto single = [](const AmountColumn& facts) {
        return facts.blanks == 0 && facts.filled >= 1 &&
               (facts.money || facts.header == AmountHeader::kAmount ||
                facts.header == AmountHeader::kExpense || facts.header == AmountHeader::kIncome);
    };
    auto choose = [&](const AmountColumn& facts, int32_t type) {
        // The first column chosen settles the header question; for the second column of a pair
        // detectHeader_ is normally set already, and its first value is not asked.
        if (needDetectHeader && !detectHeader_) {
            detectHeaderOnAmountColumn(dataForColumnAtIndex(facts.column, false));
        }
        dataTypeArray_[static_cast<size_t>(facts.column)] = type;
    };
    // 1. A column named as the amount.
    for (const auto& facts : columns) {
        if (facts.header == AmountHeader::kAmount && single(facts)) {
            choose(facts, 2);
            OV_LOG_INFO(std::string("CsvFilePrser: Amount is detected."));
            return;
        }
    }
    // 2. Two columns each filled where the other is blank (or 0): money out and money in.
    for (size_t a = 0; a < columns.size(); ++a) {
        for (size_t b = a + 1; b < columns.size(); ++b) {
            if (auto pair = amountPair(columns[a], columns[b])) {
                choose(pair->first, 14);
                choose(pair->second, 15);
                OV_LOG_INFO(std::string("CsvFileParser: Expense and income amounts are detected."));
                return;
            }
        }
    }
    // 3. One column named as money out or money in alone.
    for (const auto& facts : columns) {
        if ((facts.header == AmountHeader::kExpense || facts.header == AmountHeader::kIncome) &&
            single(facts)) {
            choose(facts, facts.header == AmountHeader::kExpense ? 14 : 15);
            return;
        }
    }
    // 4. The first column of money, one with signed amounts before any other.
    const AmountColumn* chosen = nullptr;
    for (const auto& facts : columns) {
        if (!single(facts) || facts.header == AmountHeader::kExpense ||
            facts.header == AmountHeader::kIncome) {
            continue;
        }
        if (facts.signed_) {
            chosen = &facts;
            break;
        }
        if (!chosen) {
            chosen = &facts;
        }
    }
    if (!chosen) {
        // No column is money, but a column of amounts still tells whether the first row is
        // a header.
        if (needDetectHeader && !detectHeader_ && !columns.empty()) {
            detectHeaderOnAmountColumn(dataForColumnAtIndex(columns.front().column, false));
        }
        return;
    }
    choose(*chosen, 2);
    if (chosen->signed_) {
        OV_LOG_INFO(std::string("CsvFilePrser: Amount is detected."));
    }
}

// Returns the pair as money out first, money in second, or nothing when the two columns do not
// complement each other.
std::optional<std::pair<CsvFileParser::AmountColumn, CsvFileParser::AmountColumn>>
CsvFileParser::amountPair(const AmountColumn& left, const AmountColumn& right) {
    if (left.filled == 0 || right.filled == 0) {
        return std::nullopt;
    }
    const auto a = fullDataForColumnAtIndex(left.column);
    const auto b = fullDataForColumnAtIndex(right.column);
    // A zero counts as blank, since some files write "0.00" in the column that does not apply.
    auto empty = [this](const std::string& cell) {
        return cell.find_first_not_of(" \t") == std::string::npos ||
               (stringIsAmount(cell) && parseAmountString(cell, {}) == 0);
    };
    // The later of the two starting rows is used, so a header in either column is not compared as
    // data.
    const size_t firstRow = std::max(amountDataRow(a), amountDataRow(b));
    size_t one = 0;
    size_t rows = 0;
    bool leftAlone = false;
    bool rightAlone = false;
    for (size_t row = firstRow; row < a.size() && row < b.size(); ++row) {
        const bool x = !empty(a[row]);
        const bool y = !empty(b[row]);
        if (!x && !y) {
            continue;
        }
        ++rows;
        if (x != y) {
            ++one;
            leftAlone = leftAlone || x;
            rightAlone = rightAlone || y;
        }
    }
    // Mostly one of the two, each of them alone somewhere.
    if (rows == 0 || one * 10 < rows * 9 || !leftAlone || !rightAlone) {
        return std::nullopt;
    }
    // Without a header that says otherwise, the left column is taken as money out.
    if (left.header == AmountHeader::kIncome || right.header == AmountHeader::kExpense) {
        return std::make_pair(right, left);
    }
    return std::make_pair(left, right);
}

// Decides from the first value alone: "Amount" is a header, "0.00" is not, thanks to the test for
// a 0. It overwrites hasHeader_, so callers come here only while the question is open, and an
// empty column leaves it open.
void CsvFileParser::detectHeaderOnAmountColumn(const std::vector<std::string>& values) {
    if (values.empty()) {
        return;
    }
    detectHeader_ = true;
    const std::string& first = values.front();
    hasHeader_ = leadingNumber(first) == 0 && !contains(first, "0");
}

// Answers once and keeps the answer. Asked before an amount column is known, it fixes hasHeader_
// as it stands, and later amount detection no longer changes it through
// detectHeaderOnAmountColumn.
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

// Works on row indexes of the full column, which are the ones handed to removeLineInArray. For
// "Bank", "When", three dates and "Total", rows 0, 1 and 5 are listed, row 1 is spared as the
// header, and rows 0 and 5 go, which leaves the header on top.
void CsvFileParser::removeNoDateLines() {
    const int64_t column = columnForType(3);
    if (column == kNotFound) {
        return;
    }
    const auto values = fullDataForColumnAtIndex(column);
    // The field is read directly because hasHeader() would close the question here, before the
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
    if (!header && firstDate >= 0) {
        // The row above the first date is the header.
        listed.erase(std::remove(listed.begin(), listed.end(), firstDate - 1), listed.end());
    }
    // Set even if the column loses its type below: a row above the first date is still taken as a
    // header.
    if (firstDate > 0) {
        hasHeader_ = true;
        detectHeader_ = true;
    }
    // When more rows would go than stay, the column is judged to be no date column: its type is
    // cleared and no row is removed. Of 10 rows, 6 listed rows clear the column, while 5 are
    // removed.
    if (listed.size() > values.size() - listed.size()) {
        dataTypeArray_[static_cast<size_t>(column)] = 0;
        return;
    }
    removeLineInArray(listed);
}

// Drops rows whose amount cell holds other text. Rows with an empty cell are kept, and they count
// on the staying side of the majority test.
void CsvFileParser::removeNoAmountLines() {
    const int64_t column = columnForType(2);
    if (column == kNotFound) {
        return;
    }
    const auto values = fullDataForColumnAtIndex(column);
    std::vector<int64_t> listed;
    int64_t firstAmount = -1;
    // Starts at 1 for the step from the first amount up to the row above it, and grows with each
    // empty cell met before that amount. For "Amount", "", "12" read from row 0, the first amount
    // is row 2 and the count is 2, so row 0 is spared as the header.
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
    if (firstAmount >= 0) {
        // The last row with a value above the first amount is the header.
        const int64_t header = firstAmount - emptyAbove;
        listed.erase(std::remove(listed.begin(), listed.end(), header), listed.end());
    }
    if (firstAmount > 0) {
        hasHeader_ = true;
        detectHeader_ = true;
    }
    // Clearing the type is final for this pass: parseHeaders does not look for another amount
    // column afterwards.
    if (listed.size() > values.size() - listed.size()) {
        dataTypeArray_[static_cast<size_t>(column)] = 0;
        return;
    }
    removeLineInArray(listed);
}

}  // namespace orv
