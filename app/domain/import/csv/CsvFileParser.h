#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "app/domain/import/csv/CsvReader.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class BaseProvider;
class Categories;
class Csv;
class CsvLineWriter;
class CsvTransaction;
class Transaction;

// What a distinct value of a value column means: the ledger object it stands for, or none
// (nullptr) for a new object named after the value, made at import. A value without an entry
// is not used.
using CsvValueDictionary = std::map<std::string, fnd::ObjectPtr>;

// The values that stand for the whole file where it has no column of their type.
struct CsvMissingData {
    std::shared_ptr<Balance> account;        // type 4
    std::shared_ptr<Balance> secondAccount;  // type 5
    std::optional<fnd::Date> date;           // type 3
};

// What the CSV steps tell the screen that opened them: the import handler hears YES after an
// import and NO when the user leaves without importing; the error handler, that the file cannot
// be read; the cancel handler, that the user went back from the first step.
using CsvImportHandler = std::function<void(bool imported)>;
using CsvErrorHandler = std::function<void()>;
using CsvCancelHandler = std::function<void()>;
using CsvParseHandler = std::function<void()>;

// A value to write into a line record (CsvFileParser::insertObject): nothing, a ledger object
// (account, category, payee, class, transaction type, currency), a number, a text or a date.
using CsvFieldObject = std::variant<std::monostate, fnd::ObjectPtr, double, std::string, fnd::Date>;

// How an import ended.
struct CsvImportResult {
    enum class Outcome {
        kNothing,    // cancelled before anything was written (or no profile)
        kImported,   // every record was stored; the file is recorded as imported
        kCancelled,  // cancelled while the records were written; the stored ones stay
        kFailed,     // a record could not be stored; the ones before it stay
    };
    Outcome outcome = Outcome::kNothing;
    // Records stored by this import.
    int64_t stored = 0;
    // The failed record's error (kFailed) and its import id.
    fnd::Status failure;
    std::string failedImportId;
    // Whether the file's record now says imported.
    bool fileRecorded = false;

    bool ok() const { return outcome == Outcome::kImported; }
};

// The one object of a CSV import, shared by every step from the first to the import: it reads
// the file into a table of rows of equal length (with each row's raw text beside it), guesses
// the header and the meaning of the columns, keeps the field type of every column, answers the
// steps' questions about columns and values and keeps the user's choices. Used by one thread
// at a time; no locks.
class CsvFileParser {
public:
    static constexpr int64_t kNotFound = INT64_MAX;
    static constexpr const char* kIncomeCategoryKey = "CsvIncome";

    // A parser of the file for the profile of `provider` (the open profile's when none): the
    // currency symbols, the formatters and the header words are taken now; nothing is read.
    explicit CsvFileParser(std::filesystem::path filePath,
                           std::shared_ptr<BaseProvider> provider = nullptr);
    ~CsvFileParser();

    // MARK: Reading

    // The full parse: reading, header and column detection, clean-up. YES when some column
    // survives; otherwise lastError() says why.
    bool parse();
    // Rows only, without detection (the check whether a file was imported before).
    bool quickParse();

    const std::filesystem::path& filePath() const { return filePath_; }
    uint64_t encoding() const { return encoding_; }
    bool parsing() const { return parsing_; }
    const std::optional<CsvReadFailure>& lastError() const { return lastError_; }
    const std::string& separator() const { return separator_; }
    const std::vector<std::vector<std::string>>& dataArray() const { return dataArray_; }
    const std::vector<std::string>& dataLineArray() const { return dataLineArray_; }
    const std::vector<int32_t>& dataTypeArray() const { return dataTypeArray_; }

    // Rows of at least two fields; those under M - 1 fields (M the most) and all-empty ones go,
    // M - 1 are padded. Sets dataLineArray.
    std::vector<std::vector<std::string>> parseArray(const CsvRecords& records);
    // The table of the full parse.
    void parseLineArray(const CsvRecords& records);
    static bool isEmptyArray(const std::vector<std::string>& row);
    // The smallest number of fields of any row; 0 without rows.
    int64_t numberOfColumns() const;
    // The column's non-empty values (for a list, empty ones shown as "EmptyTitle").
    std::vector<std::string> dataForColumnAtIndex(int64_t column, bool forList) const;
    // Every row's value of the column, empty ones included.
    std::vector<std::string> fullDataForColumnAtIndex(int64_t column) const;

    // MARK: Detection

    void parseHeaders();
    void detectDateForColumnsCount(int64_t count);
    void detectBalanceForColumnsCount(int64_t count);
    void detectCategoryForColumnsCount(int64_t count);
    void detectPayeeForColumnsCount(int64_t count);
    void detectClassTypeForColumnsCount(int64_t count);
    void detectCurrencyForColumnsCount(int64_t count);
    void detectTransactionTypeForColumnsCount(int64_t count);
    // The amount column(s), from `startColumn` on, among the columns of no type whose values
    // are all amounts (whole numbers under header words for a number, card, check, id or code,
    // and a running balance, are ruled out): a column of money under a header naming an amount;
    // else two columns each filled where the other is blank or 0 (expense 14 and income 15, by
    // their header words, else the left one the expense); else one column named as money out or in
    // alone (14 or 15); else the first column of money (every row filled, with a decimal part, a
    // sign or a currency in its values), one with signed amounts before it.
    void detectAmountStartColumnIfNeed(int64_t startColumn, bool needDetectHeader);
    // What a header says of a column of amounts.
    enum class AmountHeader { kNone, kAmount, kExpense, kIncome, kIdentifier, kBalance };
    AmountHeader amountHeaderKind(const std::string& header) const;
    // A decimal part of one or two digits, a sign, parentheses or a currency symbol.
    bool looksLikeMoney(const std::string& value) const;
    bool stringIsDate(const std::string& text) const;
    bool stringIsAmount(const std::string& text);
    static bool amountStringSigned(const std::string& text);
    void removeNoDateLines();
    void removeNoAmountLines();
    void removeLineInArray(const std::vector<int64_t>& rows);
    void detectHeaderOnAmountColumn(const std::vector<std::string>& values);
    // Settles the header question from the amount column when still open.
    bool hasHeader();
    bool detectHeader() const { return detectHeader_; }
    const std::map<int32_t, std::vector<std::string>>& headerDictionary() const {
        return headerDictionary_;
    }

    // MARK: Column types

    void setType(int32_t type, int64_t column);
    int32_t typeForColumn(int64_t column) const;
    int64_t columnForType(int32_t type) const;
    bool selectedSum() const;
    bool noDateTypeDataAtIndex(int64_t column);
    bool checkDataOnColumnCanBeAmount(int64_t column);

    static std::vector<int32_t> valuesTypes() { return {4, 13, 1, 10, 7, 5}; }
    static std::vector<int32_t> requiredTypes() { return {4, 3}; }
    int64_t numberOfValueColumns() const;
    // Display list of the K-th value column's distinct values; none out of range.
    std::optional<std::vector<std::string>> valueDataForColumnAtIndex(int64_t index);
    int32_t valueTypeForColumnAtIndex(int64_t index) const;
    int64_t columnIndexForValuesType(int32_t type) const;
    std::optional<std::vector<std::string>> uniqueDataForType(int32_t type, bool forList);
    void parseCategoryTypeIfNeed();
    std::vector<int32_t> typeArrayForUniqueCategories();
    static std::string keyForIncomeCategory() { return kIncomeCategoryKey; }
    const std::vector<int32_t>& categoryTypesArray() const { return categoryTypesArray_; }
    const std::vector<std::string>& notParsingCategories() const { return notParsingCategories_; }

    CsvValueDictionary valuesDictionaryForColumnType(int32_t type, bool forList = false);
    void setValuesDictionary(CsvValueDictionary dictionary, int32_t type);
    void clearValuesDictionaryForType(int32_t type);

    bool needSelectRequiredValues() const;
    std::vector<int32_t> missingRequiredTypes() const;
    std::vector<int32_t> missingRequiredTypesForInsert() const;
    const CsvMissingData& missingDataDictionary() const { return missingData_; }
    void setMissingDataDictionary(const CsvMissingData& data);
    std::shared_ptr<Balance> selectedBalance() const;
    void setSelectedBalance(const std::shared_ptr<Balance>& account);

    // MARK: Dates and times

    // When no date format is chosen yet, works out the candidates from the date column and
    // picks one; YES when more than one candidate is left for the user to choose from.
    bool needSelectDateType();
    // needSelectDateType, then the candidates.
    std::vector<std::string> detectDateFormats();
    // The format the user chose; none forgets the choice (the next question detects again).
    void setDateFormat(const std::optional<std::string>& format) { dateFormat_ = format; }
    const std::optional<std::string>& dateFormat() const { return dateFormat_; }
    const std::vector<std::string>& dateFormatesArray() const { return dateFormatesArray_; }
    const std::optional<std::string>& timeFormat() const { return timeFormat_; }
    // Set for good once a time without "am" or "pm" was seen.
    bool use24hTimeFormat() const { return use24hTimeFormat_; }
    // Set when a month name was found only among the English names: dates read in "en_us".
    bool userEnDateFormatter() const { return userEnDateFormatter_; }

    // Fills dateFormatesArray from the texts of a date column (its middle text is the sample).
    void parseDateFormat(const std::vector<std::string>& texts);
    // The candidate formats of one date text, each checked against every text of the column.
    std::vector<std::string> parseDateFormatAtString(const std::string& text,
                                                     const std::vector<std::string>& column);
    // The candidates of a date text of three fields joined by one separator (".", "-", "/"
    // or the right-to-left mark and "/"): day and month of one or two digits or a month's name
    // in the middle, years of two or four digits, in the orders year-month-day,
    // year-day-month, month-day-year, day-month-year; each kept when every text of the column
    // has its fields where the order puts them. None for other texts.
    std::vector<std::string> threeFieldCandidates(const std::string& text,
                                                  const std::vector<std::string>& column);
    // The pattern a date format is read with: days and months of one or two digits, years of
    // two or four ("dd.MM.yyyy" reads "5.1.2024" and "05.01.24"), unless the format writes
    // two numeric fields side by side ("yyyyMMdd"), which only their widths tell apart.
    static std::string readingDateFormat(const std::string& format);
    // The candidates of a text split by `separator` into year, month and day numbers.
    std::vector<std::string> parseDateFormatAtString(const std::string& text,
                                                     const std::vector<std::string>& column,
                                                     const std::string& separator);
    // The format literal of a word or sign the text ends with (" à", " klo", " г.", ...), which
    // the text loses; none, the text unchanged, when it ends with none of them.
    std::optional<std::string> searchTimeSeparator(std::string& text) const;
    // A format whose month-name token is written next to a non-blank in the text loses the
    // blank on that side. `monthLocation`/`monthLength` in UTF-16 units of `dateString`.
    static std::string removeDateFormatSpaceIfNeed(const std::string& format,
                                                   uint64_t monthLocation, uint64_t monthLength,
                                                   const std::string& monthFormat,
                                                   const std::string& dateString);
    // Whether every text split by the separator has a day 1-31 and a month 1-12 where the
    // format puts them.
    static bool checkDateFormat(const std::string& format, const std::vector<std::string>& column,
                                const std::string& separator);
    // Whether every text has a day 1-31 (and with checkYear a year 1970-2050) at the format's
    // positions; a month outside 1-12 ends the check, passing only a month-name format.
    static bool checkDateFormat(const std::string& format, const std::vector<std::string>& column,
                                bool checkYear, const std::string& separator);
    // The text of one date field at a UTF-16 range, moved off a separator it runs into; empty
    // when the text is shorter than the range.
    static std::string dateComponentWithString(const std::string& text, uint64_t location,
                                               uint64_t length, const std::string& separator);
    // Chooses dateFormat among the candidates by what the file's dates say: fewest dates left
    // unread, fewest after the file was written (a day's slack), the smallest span between the
    // earliest and the latest, the fewest steps against the rows' order; then the candidate
    // whose localised form keeps its field positions, the one whose day, month and year stand
    // in the locale's order; then the first. None without candidates.
    void selectCurrentFormat();
    // The dates `format` reads for the texts, in order (none for a text it does not read), in
    // the locale dates are read in.
    std::vector<std::optional<fnd::Date>> datesForFormat(
        const std::string& format, const std::vector<std::string>& texts) const;
    // How many of day, month and year stand in the same order in both formats (0 to 3).
    static int sameFieldOrder(const std::string& format, const std::string& localeFormat);
    // Equal texts, or the same positions of the first "dd", "MM" and "yy".
    static bool isEqualsFormats(const std::string& format1, const std::string& format2);
    // The non-empty texts of the column of the type, without the header row.
    std::vector<std::string> dataForColumnWithTypeWithoutHeader(int32_t type);
    // Sets timeFormat from the middle text of a time column (none without texts).
    void parseTimeFormat(const std::vector<std::string>& texts);
    // The time format of one text ("HH:mm", "h:mm a", ...); none without a time separator.
    std::optional<std::string> parseTimeFormatAtString(const std::string& text);
    // Reads every text of the date column with dateFormat (the dictionary is refilled) and of
    // the time column with timeFormat (the dictionary only gains entries).
    void parseDateAndTime();
    const std::map<std::string, fnd::Date>& parsedDateDictionary() const {
        return parsedDateDictionary_;
    }
    // Time text → seconds after midnight.
    const std::map<std::string, double>& parsedTimeDictionary() const {
        return parsedTimeDictionary_;
    }

    // MARK: Reading a line's date, time and amounts

    // Reads the distinct texts of every amount column (sum, second sum, expense, income; the
    // header left out) as one batch, so one decimal and one grouping separator hold for the
    // whole file; replaces parsedAmounts.
    void parseAmount();
    const std::map<std::string, double>& parsedAmounts() const { return parsedAmounts_; }
    // Whether an amount text holds no digit at all (the batch reads it as 0).
    static bool amountStringUnread(const std::string& text);
    // Whether an amount text is not wholly an amount: once the currency symbols and codes,
    // signs, parentheses and blanks around it are set aside, anything but digits and the
    // grouping and decimal marks (",", ".", "'", "’", U+00A0, U+202F, blanks) is left, or no
    // digit at all ("11'373.94" reads; "0123 45678901.23A" does not).
    bool amountNotRead(const std::string& text) const;
    // The date read for a date text by the chosen format, else in an OFX form; none when
    // neither reads it.
    std::optional<fnd::Date> dateForString(const std::string& text) const;
    // dateForString, else the current date and time.
    fnd::Date parseDateString(const std::string& text) const;
    // Seconds after midnight read for a time text; 0 when it was not read.
    double parseTimeString(const std::string& text) const;

    // MARK: Amounts and categories

    // An amount text read against its column's other texts: the currency symbols met in the
    // file are taken out, then the text is read as a CSV amount (parentheses negative).
    double parseAmountString(const std::string& text, const std::vector<std::string>& others);
    const std::vector<std::string>& currencySymbols() const { return currencySymbols_; }
    const std::vector<std::string>& usingCurrencySymbols() const { return usingCurrencySymbols_; }
    // The category the keywords give the whole text, of the direction; several: the one whose
    // last CSV import is newest. None for an empty text.
    std::shared_ptr<Categories> findCategoryByKeyWordsForString(const std::string& text,
                                                                bool isIncome);

    // MARK: File import records

    // The records of the CSV files (".dictionaryOfHashCsvFiles.plist" in the documents folder):
    // the MD5 of a file's content → {"fileName", "imported"}. One dictionary per process, read
    // on first use and changed under one mutex; every change rewrites the file through a
    // temporary file and a rename. None while the file exists but cannot be read (the next use
    // reads it again).
    static std::optional<fnd::Value::Dictionary> getPreferenceDictionary();
    // The record of the file's content, or none.
    static std::optional<fnd::Value> getPreferenceForFilePath(const std::filesystem::path& path);
    // Stores the record under the MD5 of the documents folder's file it names; NO when the
    // records cannot be read or written (the file and the dictionary then stay as they were).
    static bool addFileToDictionaryOfHashs(const fnd::Value& record);
    // This parser's file with the flag and, when given, the number of its lines the ledger
    // holds ("importedLines": a file imported in part is recorded as not imported, with that
    // count).
    bool createPreferenceOfCsvFile(bool imported,
                                   std::optional<int64_t> importedLines = std::nullopt);
    static void deletePreferenceOfCsvFile(const std::filesystem::path& path);
    // Whether a line of the file (by the plain MD5 of its raw text) is in the ledger of
    // `provider` (the open profile's when none); the answer is recorded, NO too.
    static bool checkFileImported(const std::filesystem::path& path,
                                  std::shared_ptr<BaseProvider> provider = nullptr);
    // Whether a record counts as imported: its "imported" is the number 1.
    static bool recordSaysImported(const fnd::Value& record);
    // Drops the dictionary held in memory: the next use reads the file.
    static void forgetPreferenceDictionary();

    // MARK: Building the line records (CsvFileParserBuilding.cpp)

    using Records = std::vector<std::shared_ptr<CsvTransaction>>;

    // One record per data line that has an account (or is a transfer with a second account),
    // in line order. A line already in the ledger (by its import id) holds the stored
    // transaction and is marked imported; a line whose date or amount text could not be read
    // carries that in its problems.
    Records configureTransactionArray();
    // Settles the date format when it is still open, then configureTransactionArray.
    Records prepareToImport();
    // The record of one line (its fields, its raw text, the records kept before it); none for a
    // line without fields.
    std::shared_ptr<CsvTransaction> transactionByLineArray(
        const std::vector<std::string>& fields, const std::optional<std::string>& lineString,
        const Records& otherTransactions);
    // Turns a column text into the object of its field type and writes it into the record.
    void insertValue(const std::string& text, const std::shared_ptr<CsvTransaction>& record,
                     int32_t type);
    // Writes a finished object into the record; nothing for none.
    void insertObject(const CsvFieldObject& object, const std::shared_ptr<CsvTransaction>& record,
                      int32_t type);
    // The object made in memory for a create-new value (one per name and type per file); none
    // for a type that cannot be made.
    fnd::ObjectPtr createObjectWithNameIfNeed(const std::string& name, int32_t type,
                                              bool isIncome);
    // Objects made by this parser and not yet stored, by name + type ("Cash4",
    // "SalaryCsvIncome1").
    const std::map<std::string, fnd::ObjectPtr>& createdDataDictionary() const {
        return createdDataDictionary_;
    }
    // Puts the account chosen for the whole file back on the record when the file has no
    // account column.
    void insertCashFlowToTransactionIfNeed(const std::shared_ptr<CsvTransaction>& record);
    uint64_t detectedEncoding() const { return encoding_; }
    const std::string& detectedSeparator() const { return separator_; }

    // MARK: The import (CsvFileParserImport.cpp)

    // Asked between steps; true stops the import.
    using Cancelled = std::function<bool()>;

    // Writes the records into the parser's profile, oldest first; a failed record ends the
    // import as a cancel does. Records already imported or with problems are left out. The
    // file is recorded as imported only when every line of the last build is in the ledger
    // now; a file with lines left out (problems, cancelled, failed, dropped from the preview)
    // is recorded as not imported with the number of its lines the ledger holds, so that
    // opening it again offers the rest.
    CsvImportResult import(const Records& records, const Cancelled& cancelled = {});
    // With true, every line's `csv` row and log line go through their journaled logics, one
    // change each; by default the import's new ones are written by one writer for the import
    // (CsvLineWriter). Both store the same rows, entries, marks and notices.
    void setWritesRowByRow(bool rowByRow) { writesRowByRow_ = rowByRow; }
    // Stores the objects of the transaction that this import made in memory.
    fnd::Status createObjectsForTransactionIfNeed(const std::shared_ptr<Transaction>& transaction);
    // Writes each account's balance, counted from its rows, into its row (inside the caller's
    // transaction, when one is open); the first failure ends it.
    fnd::Status storeFiguresOfAccounts(const std::vector<std::shared_ptr<Balance>>& accounts);
    // What the ledger already holds of the import ids of the records an import stores.
    struct StoredIds;
    // Rounds and stores one record with its csv row and log line (the caller holds the
    // batch's savepoint, which a failed write takes back whole). With `known`, whether its id
    // has a `csv` row or a transaction is read from there instead of asked for the record alone;
    // with `writer` too (and its batch writing directly), a new `csv` row and log line are
    // written by it.
    fnd::Status importTransaction(const std::shared_ptr<CsvTransaction>& record,
                                  fnd::Date importedDate, StoredIds* known = nullptr,
                                  CsvLineWriter* writer = nullptr);

    // MARK: The category finder (CsvFileParserImport.cpp)

    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    // The category for an expense or income line: by its description's keywords, else by its
    // payee; none for a transfer.
    std::shared_ptr<Categories> findCategoryByTransaction(const CsvTransaction& record);
    // An empty list means every category.
    std::shared_ptr<Categories> findCategoryByKeyWordsForTransaction(
        const CsvTransaction& record, const CategoryList& categoryArray);
    std::shared_ptr<Categories> findCategoryByPayeeForTransaction(
        const CsvTransaction& record, const CategoryList& categoryArray);
    // Of two categories used for the payee: the one of more CSV imports, on a tie the payee's
    // newest, else the first.
    std::shared_ptr<Categories> getLastImportCategoryForPayeeName(
        const std::string& payeeName, const std::shared_ptr<Categories>& category1,
        const std::shared_ptr<Categories>& category2);

private:
    bool parseAttempt(bool quick);
    // What the amount detection knows of one column.
    struct AmountColumn {
        int64_t column = 0;
        AmountHeader header = AmountHeader::kNone;
        // Every filled cell below the header is an amount.
        bool amounts = false;
        bool money = false;
        bool signed_ = false;
        bool integers = false;
        size_t filled = 0;
        size_t blanks = 0;
    };
    AmountColumn amountColumnFacts(int64_t column);
    // The first data row of a column's cells: past a preamble and the header.
    size_t amountDataRow(const std::vector<std::string>& cells);
    // The two columns as expense and income when each is filled where the other is not.
    std::optional<std::pair<AmountColumn, AmountColumn>> amountPair(const AmountColumn& left,
                                                                    const AmountColumn& right);
    // "en_us" when the month names were English, else the formatter locale.
    fnd::Locale dateReadingLocale() const;
    bool hasTypeOnSomeColumn(int32_t type) const;
    // The "no", "not", "none" of the value dictionaries.
    static bool isNoValue(const std::string& text);
    void detectNamesForColumnsCount(int64_t count, const std::vector<std::string>& names,
                                    int32_t type, const std::string& label);
    bool caseB() const;
    bool caseC() const;
    std::vector<std::string> monthNameCandidates(const std::u16string& text, bool shortDay);
    struct StoredImports;
    void loadStoredImports();
    // The category finder's ledger answers, kept while a build asks them line by line (a build
    // only reads the ledger, so an answer stays true until it ends).
    struct FinderMemo;
    // The next stored transaction of the line's id not yet taken by this build; `texts` takes
    // the description and payee stored with it.
    std::shared_ptr<Transaction> claimStoredImport(const std::string& importId, Csv& texts);
    void convertCurrencies(const Records& records, const std::vector<std::string>& currencyTexts);
    void setKind(Transaction& transaction, int32_t identifier);

    std::filesystem::path filePath_;
    std::shared_ptr<BaseProvider> provider_;
    uint64_t encoding_ = 0;
    bool parsing_ = false;
    std::optional<CsvReadFailure> lastError_;
    std::string separator_ = ",";
    std::vector<std::vector<std::string>> dataArray_;
    std::vector<std::string> dataLineArray_;
    std::vector<int32_t> dataTypeArray_;
    bool detectHeader_ = false;
    bool hasHeader_ = false;
    std::map<int32_t, std::vector<std::string>> headerDictionary_;
    // Header words of amount columns (user's language and English), by what they name.
    std::map<AmountHeader, std::vector<std::string>> amountHeaderWords_;
    // Header types in the order the words are tried.
    std::vector<int32_t> headerOrder_;
    std::map<int32_t, CsvValueDictionary> valuesDictionary_;
    CsvMissingData missingData_;
    std::vector<int32_t> categoryTypesArray_;
    std::vector<std::string> notParsingCategories_;
    std::vector<std::string> currencySymbols_;
    // The symbols an amount may carry before or after its number, as code points: those of
    // `currencySymbols_` but a lone Latin letter (too easily part of something else).
    std::vector<std::u32string> amountCurrencySymbols_;
    std::vector<std::string> usingCurrencySymbols_;
    fnd::DateFormatter dateFormatter_;
    fnd::DateFormatter enDateFormatter_;
    std::vector<std::string> monthNames_;
    std::optional<std::string> dateFormat_;
    // The chosen format read every date of the file when it was worked out.
    bool dateFormatReadsAll_ = true;
    std::vector<std::string> dateFormatesArray_;
    std::optional<std::string> timeFormat_;
    bool use24hTimeFormat_ = false;
    bool userEnDateFormatter_ = false;
    std::map<std::string, fnd::Date> parsedDateDictionary_;
    std::map<std::string, double> parsedTimeDictionary_;
    std::map<std::string, double> parsedAmounts_;
    // The texts of `parsedAmounts_` that are not wholly an amount (amountNotRead).
    std::unordered_set<std::string> unreadAmounts_;
    std::map<std::string, fnd::ObjectPtr> createdDataDictionary_;
    std::shared_ptr<StoredImports> storedImports_;
    // The records of the last build: the lines of the file an import is measured against.
    Records lastBuild_;
    std::shared_ptr<FinderMemo> finderMemo_;
    std::unordered_set<std::string> usedImportIds_;
    size_t usedImportIdsCount_ = 0;
    std::map<int32_t, fnd::ObjectPtr> kinds_;
    bool writesRowByRow_ = false;
};

}  // namespace orv
