// The parser's object and its reading half: from the file to the table of rows.

#include "app/domain/import/csv/CsvFileParser.h"

#include <algorithm>
#include <cctype>

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

// Turns a CSV file into a table of rows, with each row's raw text kept at the same index of a
// second array, and prepares the word lists that header detection works from. The constructor
// gathers currency symbols, month names and header words without touching the file. Both parse and
// quickParse go through parseAttempt, which clears the last table, reads the records and has
// parseArray even out their lengths. The full parse then looks for headers and drops empty columns
// and sparse rows. Types are held by column index and raw lines by row index, so whatever is
// removed from the table must be removed from its partner too.
std::string lowercased(const std::string& text) { return fnd::UnicodeString::lowercase(text); }

}  // namespace

CsvFileParser::CsvFileParser(std::filesystem::path filePath, std::shared_ptr<BaseProvider> provider)
    : filePath_(std::move(filePath)), provider_(std::move(provider)) {
    // With neither a given provider nor a shared one, the currency symbols stay empty and the rest
    // of the set-up still runs.
    if (!provider_) {
        if (auto shared = AccountDataProvider::sharedProvider()) {
            provider_ = shared->dataProvider();
        }
    }
    if (provider_) {
        if (auto currencies = provider_->getLogic<CurrencyLogic>()) {
            currencySymbols_ = currencies->currencySymbols();
        }
    }
    for (const auto& symbol : currencySymbols_) {
        std::u32string points = fnd::UnicodeString::codePoints(symbol);
        // The range test comes before the cast, which would otherwise cut a code point down to its
        // low byte: U+0141 would become 0x41 and pass for "A". "$" and "EUR" are kept, a lone "R"
        // is not.
        const bool letter = points.size() == 1 && points[0] < 0x80 &&
                            std::isalpha(static_cast<unsigned char>(points[0]));
        if (!points.empty() && !letter) {
            amountCurrencySymbols_.push_back(std::move(points));
        }
    }
    dateFormatter_.setLocale(OVLocale::localeForFormatter());
    enDateFormatter_.setLocale(fnd::Locale("en_us"));
    // Month names in the order stringIsDate tries them.
    for (const auto& list :
         {dateFormatter_.shortMonthSymbols(), dateFormatter_.monthSymbols(),
          enDateFormatter_.shortMonthSymbols(), enDateFormatter_.monthSymbols()}) {
        for (const auto& name : list) {
            if (!name.empty()) {
                monthNames_.push_back(name);
            }
        }
    }

    // Header words: each key's text in the user's language and in English, lower-cased.
    const auto user = InterfaceLanguage::localizedBundle();
    const auto english = InterfaceLanguage::localizedBundle_en();
    // The map iterates by type number, so the order in which types are first added is kept apart
    // in headerOrder_. The word is stored as given, so literals passed here must already be in
    // lower case.
    auto add = [this](int32_t type, const std::string& word) {
        auto& words = headerDictionary_[type];
        if (std::find(headerOrder_.begin(), headerOrder_.end(), type) == headerOrder_.end()) {
            headerOrder_.push_back(type);
        }
        words.push_back(word);
    };
    auto both = [&](int32_t type, const std::string& key) {
        add(type, lowercased(user.localizedString(key)));
        if (english) {
            add(type, lowercased(english->localizedString(key)));
        }
    };
    auto userOnly = [&](int32_t type, const std::string& key) {
        add(type, lowercased(user.localizedString(key)));
    };
    // The order of these calls is the order of headerOrder_: 3, 2, 14, 15, 4, 1, 6, 7, 10, 8, 5,
    // 12, 9, 11, 13. Moving a call to another type changes which type's words come first.
    both(3, "DateItem");
    both(2, "SumCellTitle");
    both(14, "TransactionType_0");
    add(14, "расход");
    both(15, "TransactionType_1");
    add(15, "приход");
    both(4, "CashFlowCellName");
    both(1, "CategoryTypeName");
    both(6, "DescriptionCellTitle");
    both(7, "PayeeTitle");
    add(7, "payee");
    both(10, "ClassTypeName");
    both(8, "CurrencyTitle");
    both(5, "TransferButtonTitle");
    add(5, "transfers");
    userOnly(5, "SecondCachFlowCellName");
    userOnly(12, "SecondSumCellTitle");
    both(9, "CheckNumberCellTitle");
    both(11, "CsvParameterTime");
    both(13, "TransactionTypeName");

    // Words in the headers of amount columns, "|" between them, in every language the
    // application speaks, the user's and English first: a statement is written in its bank's
    // language, whatever the user's.
    std::vector<OVLocalizedBundle> amountLanguages = {user};
    if (english) {
        amountLanguages.push_back(*english);
    }
    for (const std::string& code : InterfaceLanguage::allLanguages()) {
        // Compared by language code, so the user's language and English, already in front, are not
        // added a second time.
        const bool taken = std::any_of(
            amountLanguages.begin(), amountLanguages.end(),
            [&](const OVLocalizedBundle& known) { return known.localization() == code; });
        if (!taken) {
            if (auto other = InterfaceLanguage::localizedBundleForLanguage(code)) {
                amountLanguages.push_back(std::move(*other));
            }
        }
    }
    const std::pair<AmountHeader, const char*> amountKeys[] = {
        {AmountHeader::kAmount, "CsvAmountHeaderWords"},
        {AmountHeader::kExpense, "CsvExpenseHeaderWords"},
        {AmountHeader::kIncome, "CsvIncomeHeaderWords"},
        {AmountHeader::kIdentifier, "CsvIdentifierHeaderWords"},
        {AmountHeader::kBalance, "CsvBalanceHeaderWords"},
    };
    for (const auto& [kind, key] : amountKeys) {
        auto& words = amountHeaderWords_[kind];
        for (const auto& language : amountLanguages) {
            const std::string text = language.localizedString(key);
            size_t start = 0;
            // Splits at the bars: "a|b" has size 3, gives "a" with start moving to 2, then "b"
            // with start moving to 4, which ends the loop. Empty pieces are dropped, and a word
            // shared by several languages is stored once.
            while (start <= text.size()) {
                // The clamp to the text's size is what ends the loop: npos + 1 wraps round to 0
                // and would start the text over.
                const size_t bar = std::min(text.find('|', start), text.size());
                const std::string word = lowercased(text.substr(start, bar - start));
                if (!word.empty() && word != key &&
                    std::find(words.begin(), words.end(), word) == words.end()) {
                    words.push_back(word);
                }
                start = bar + 1;
            }
        }
    }
}

CsvFileParser::~CsvFileParser() = default;

// parsing_ keeps the outcome of the last attempt; it does not mean that a parse is running.
bool CsvFileParser::parse() {
    OV_LOG_INFO(std::string("CsvFileParser: Start file parse"));
    parsing_ = parseAttempt(false);
    OV_LOG_INFO(std::string("CsvFileParser: End file parse. ") +
                (parsing_ ? "Successed." : "Failed."));
    return parsing_;
}

// Succeeds as soon as the file has a record, even if parseArray keeps none of them. The column
// types stay empty, since only parseLineArray fills them.
bool CsvFileParser::quickParse() {
    OV_LOG_INFO(std::string("CsvFileParser: Start file quick parse"));
    parsing_ = parseAttempt(true);
    OV_LOG_INFO(std::string("CsvFileParser: End file parse. ") +
                (parsing_ ? "Successed." : "Failed."));
    return parsing_;
}

// The table is cleared before reading, so a refused file leaves no rows of an earlier parse
// behind.
bool CsvFileParser::parseAttempt(bool quick) {
    lastError_.reset();
    dataArray_.clear();
    dataLineArray_.clear();
    dataTypeArray_.clear();
    CsvReader::Result read = CsvReader::readFile(filePath_);
    // Taken before the failure check, so it is updated for a refused file too; separator_ then
    // keeps its earlier value.
    encoding_ = read.encoding;
    if (!read.ok()) {
        lastError_ = read.failure;
        OV_LOG_WARN("CsvFileParser: The file is refused: " + read.failure->reason);
        return false;
    }
    separator_ = read.separator;
    OV_LOG_INFO("CsvFileParser: Number of lines in the file: '" +
                std::to_string(read.records.size()) + "'");
    OV_LOG_INFO("CsvFileParser: Result detect separator: '" + separator_ + "'");
    if (read.records.empty()) {
        lastError_ = CsvReadFailure{"the file has no lines", 0};
        return false;
    }
    if (quick) {
        dataArray_ = parseArray(read.records);
        return true;
    }
    parseLineArray(read.records);
    // Catches both ways the clean-up can empty the table: no column left, or no row left.
    if (numberOfColumns() <= 0) {
        lastError_ = CsvReadFailure{"no column of the file holds data", 0};
        return false;
    }
    return true;
}

// A row without fields counts as empty, while a field holding only blanks counts as data.
bool CsvFileParser::isEmptyArray(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); });
}

std::vector<std::vector<std::string>> CsvFileParser::parseArray(const CsvRecords& records) {
    // Each record's fields are split once, into the row they become.
    std::vector<std::vector<std::string>> rows;
    rows.reserve(records.size());
    size_t most = 0;
    for (const CsvRecords::Record record : records) {
        rows.push_back(record.fields());
        if (rows.back().size() >= 2) {
            most = std::max(most, rows.back().size());
        }
    }
    dataLineArray_.clear();
    size_t kept = 0;
    for (size_t index = 0; index < rows.size(); ++index) {
        auto& row = rows[index];
        const size_t count = row.size();
        // With a widest row of 5 fields, a row of 4 passes (4 + 1 is not below 5) and a row of 3
        // is dropped. The test for 2 is still needed when the widest row has 2, because 1 + 1
        // would pass.
        if (count < 2 || count + 1 < most || isEmptyArray(row)) {
            continue;
        }
        // Only rows of most or most - 1 fields get here, so this never cuts a field off; it adds
        // at most one empty one.
        row.resize(most);
        // Kept rows are shifted down in place. A row already in its place is skipped, because
        // moving a vector onto itself may lose its contents.
        if (kept != index) {
            rows[kept] = std::move(row);
        }
        // The raw text is looked up by the record's original index, not by kept, and appended in
        // step with the kept rows, so both arrays stay parallel.
        dataLineArray_.emplace_back(records[index].rawText);
        ++kept;
    }
    rows.resize(kept);
    return rows;
}

void CsvFileParser::parseLineArray(const CsvRecords& records) {
    dataArray_ = parseArray(records);
    detectHeader_ = false;
    hasHeader_ = false;
    dataTypeArray_.assign(static_cast<size_t>(numberOfColumns()), 0);
    OV_LOG_INFO("CsvFileParser: Number of columns in line: '" + std::to_string(numberOfColumns()) +
                "'");
    parseHeaders();

    // Empty columns: no value beyond the header (beyond none without one).
    const size_t allowed = hasHeader_ ? 1 : 0;
    // Goes from right to left, so that erasing a column does not shift those still to be checked.
    // Under a header, a column holding nothing but its title has one value and goes; without a
    // header, only a column with no value does. The type is erased with the column: types 3, 0, 6
    // with the middle column empty become 3, 6.
    for (int64_t column = numberOfColumns() - 1; column >= 0; --column) {
        if (dataForColumnAtIndex(column, false).size() <= allowed) {
            for (auto& row : dataArray_) {
                if (static_cast<size_t>(column) < row.size()) {
                    row.erase(row.begin() + column);
                }
            }
            if (static_cast<size_t>(column) < dataTypeArray_.size()) {
                dataTypeArray_.erase(dataTypeArray_.begin() + column);
            }
        }
    }
    // Rows with fewer than two non-empty fields.
    std::vector<int64_t> sparse;
    // Runs after the column clean-up, so the header row is counted by the columns that stay. The
    // row numbers are collected first and removed in one call, as removing them one by one would
    // shift the later ones.
    for (size_t row = 0; row < dataArray_.size(); ++row) {
        const auto filled = std::count_if(dataArray_[row].begin(), dataArray_[row].end(),
                                          [](const std::string& f) { return !f.empty(); });
        if (filled < 2) {
            sparse.push_back(static_cast<int64_t>(row));
        }
    }
    removeLineInArray(sparse);
}

// Takes the shortest row, so that any column below the result exists in every row.
int64_t CsvFileParser::numberOfColumns() const {
    if (dataArray_.empty()) {
        return 0;
    }
    size_t fewest = dataArray_.front().size();
    for (const auto& row : dataArray_) {
        fewest = std::min(fewest, row.size());
    }
    return static_cast<int64_t>(fewest);
}

// Without forList the empty cells are skipped, so a position in the result is not a row number;
// use fullDataForColumnAtIndex where the two must match.
std::vector<std::string> CsvFileParser::dataForColumnAtIndex(int64_t column, bool forList) const {
    std::vector<std::string> values;
    if (column < 0 || column == kNotFound) {
        return values;
    }
    const std::string empty = forList ? InterfaceLanguage::localizedString("EmptyTitle") : "";
    for (const auto& row : dataArray_) {
        if (static_cast<size_t>(column) >= row.size()) {
            continue;
        }
        const std::string& value = row[static_cast<size_t>(column)];
        if (!value.empty()) {
            values.push_back(value);
        } else if (forList) {
            values.push_back(empty);
        }
    }
    return values;
}

// Position i is row i as long as every row reaches the column, which the padding in parseArray
// provides.
std::vector<std::string> CsvFileParser::fullDataForColumnAtIndex(int64_t column) const {
    std::vector<std::string> values;
    if (column < 0 || column == kNotFound) {
        return values;
    }
    for (const auto& row : dataArray_) {
        if (static_cast<size_t>(column) < row.size()) {
            values.push_back(row[static_cast<size_t>(column)]);
        }
    }
    return values;
}

// Row numbers refer to the table as it stands at the call. They may come in any order; repeated
// ones count once and those out of range are ignored, since they only set flags.
void CsvFileParser::removeLineInArray(const std::vector<int64_t>& rows) {
    if (rows.empty()) {
        return;
    }
    std::vector<bool> drop(dataArray_.size(), false);
    for (int64_t row : rows) {
        if (row >= 0 && static_cast<size_t>(row) < drop.size()) {
            drop[static_cast<size_t>(row)] = true;
        }
    }
    std::vector<std::vector<std::string>> keptRows;
    std::vector<std::string> keptLines;
    for (size_t i = 0; i < dataArray_.size(); ++i) {
        if (!drop[i]) {
            keptRows.push_back(std::move(dataArray_[i]));
            // The raw line goes or stays with its row, which keeps the two arrays aligned; the
            // check covers a line array shorter than the table.
            if (i < dataLineArray_.size()) {
                keptLines.push_back(std::move(dataLineArray_[i]));
            }
        }
    }
    dataArray_ = std::move(keptRows);
    dataLineArray_ = std::move(keptLines);
}

}  // namespace orv
