#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class Categories;
class CsvTransaction;
class ClassType;
struct ImportFollowUp;
class OfxFile;
class OfxTransaction;

// What the statement import tells other subsystems; set once at start-up, each may be unset
// (then nothing is sent).
struct OfxImportHooks {
    // iCloud sync hears of a finished import: its date, the number of lines and the key of the
    // last line's transaction.
    std::function<void(fnd::Date importDate, int64_t count, const std::string& lastItemId)>
        sendImportDate;

    static OfxImportHooks shared();
    static void setShared(OfxImportHooks hooks);
};

// The statement files of the documents folder as the statement lists show them: the OFX and
// QFX files with their statement file records, the CSV files split into new and imported by the
// CSV import's records (CsvFileRecords), sorted newest first; and their deletion. Nothing is
// cached: every call lists the folder again. The entry ".Data" and files of other kinds (backups,
// "qif", ...) are never listed.
class OfxFileLogic : public BaseLogic {
public:
    static constexpr const char* kModelClass = "OfxFile";
    static constexpr const char* kErrorDomain = "OfxFileLogic";
    // A line's savepoint could not begin or commit.
    static constexpr int64_t kErrorImportFailed = 1;

    // An element of the statement list: a statement file or the name of a CSV file.
    using ListItem = std::variant<std::shared_ptr<OfxFile>, std::string>;
    using List = std::vector<ListItem>;

    OfxFileLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();
    // Copies the statement file of a file URL into the documents folder (`folder` in tests)
    // under a free name (OVFilesUtils::copyOpenedFile) and answers the copy's file name; none,
    // after a WARN line, when the copy failed. The CSV form differs only in its log text.
    static std::optional<std::string> handleDocumentOpenURL(
        const std::string& url, const std::optional<std::filesystem::path>& folder = std::nullopt);
    static std::optional<std::string> handleDocumentOpenCsvURL(
        const std::string& url, const std::optional<std::filesystem::path>& folder = std::nullopt);
    // Registers firstLoadOfOfxFiles with the profile's after-load maintenance.
    static void registerProfileServices();

    // Builds the records file when there is none: one record per OFX or QFX file from its
    // quick scan (of two files with the same bytes, the later in the listing wins). An empty
    // folder gives an empty records file.
    void firstLoadOfOfxFiles();
    // The names of the OFX and QFX files in listing order; none when there are none.
    std::optional<std::vector<std::string>> getArrayOfOfxFiles() const;
    // One OfxFile per OFX or QFX file, filled from its record.
    std::vector<std::shared_ptr<OfxFile>> getArray() const;
    // The file of exactly that name (any kind), filled from its record; none without one.
    std::shared_ptr<OfxFile> getFileByName(const std::string& name) const;
    // The CSV file names: new ones, then imported ones.
    std::vector<std::vector<std::string>> loadCsvFilesArray() const;
    // Latest first by the statement's end date (an OfxFile) or the file's creation date (a CSV
    // name); a missing date counts as now. Equal dates keep their order.
    List sortArray(const List& items) const;
    // New files, then imported ones, each group sorted.
    std::vector<List> getSortedArray() const;
    // Removes the statement file (its record stays) and tells the observers.
    void deleteObject(const fnd::ObjectPtr& object) override;
    // Removes the CSV file's record and the file; nothing when the file is missing.
    void deleteCsvFile(const std::string& name);

    // MARK: Importing statement lines into the ledger (OfxFileLogicImport.cpp)

    using Lines = std::vector<std::shared_ptr<OfxTransaction>>;
    // Asked after each line; true ends the walk.
    using Cancelled = std::function<bool()>;

    // Whether the line may be imported: an unselected line always; a selected one needs its
    // first account, and the asset, liability or second account its type uses.
    static bool checkOfxTransactionBeforeImport(const OfxTransaction& line);
    // Writes the lines (earliest first) into the ledger, each in a savepoint of its own: the
    // statement-line row, the transaction registered on its accounts, the log record, the
    // learned keywords; the savepoints of up to ImportFollowUps::linesPerCommit() lines, and
    // of at most 0.1 s of writing, commit together (the connection is free between such
    // batches), and the account figures follow each commit. A line left alone still gets its
    // log record. A failed line rolls back alone and ends the walk as a cancel does; the lines
    // before it stay. When a line was written, the account is brought up to date in the same
    // transaction as the last lines (writeStatementFollowUp); an import of several
    // transactions leaves a mark until then (ImportFollowUp). When the follow-up cannot be
    // written, the last transaction's lines go with it. Answers the first failure.
    fnd::Status importArray(const Lines& lines, bool replace, fnd::Date importDate,
                            const std::shared_ptr<Balance>& account,
                            const std::string& ofxAccountId,
                            const std::optional<fnd::Date>& ofxBalanceDate, double ofxBalance,
                            const Cancelled& cancelled = {});
    // What a statement import owes the account once its lines are stored: the opening balance
    // of an account that was empty, the opening dates of the touched accounts, the update
    // window, the statement account id, the import date, the statement balance record and the
    // account's sums. The caller holds the transaction; the account's fields come back as they
    // were when it rolls back.
    fnd::Status writeStatementFollowUp(const ImportFollowUp& followUp,
                                       const std::shared_ptr<Balance>& account);
    // Writes one line (replacing its stored transaction when `replace`), naming `userKey`, the
    // signed-in user of a shared profile; the caller holds the savepoint. The line's flags and
    // keys follow what was written. The caller asks who the user is before its savepoint: the
    // answer reads the cloud engine's store on its queue, and a received change holds that
    // queue while it waits for the profile.
    fnd::Status importOfxTransaction(const std::shared_ptr<OfxTransaction>& line, bool replace,
                                     const std::optional<std::string>& userKey);

    // MARK: Category and class guessing (OfxFileLogicGuessing.cpp)
    //
    // A new line's category comes from the first of three sources that gives one: earlier
    // OFX imports with the line's SIC code, the keywords of its MEMO, earlier OFX imports with
    // its payee. A source with several candidates asks the later sources restricted to them,
    // then holds a contest: the category of more OFX imports wins (SIC, payee), on a tie the
    // one an import with the same code or payee used last; the keyword contest asks only which
    // category an import of any kind used last. The class follows the SIC code, then the payee.

    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    // Gives every new line without split lines a split line of its guessed category (or none)
    // for the line's amount, and its guessed class.
    void fillParser(const Lines& lines);
    std::shared_ptr<ClassType> fillClassType(const OfxTransaction& line);
    std::shared_ptr<Categories> findCategory(const OfxTransaction& line);
    std::shared_ptr<Categories> findCategoryBySIC(const OfxTransaction& line);
    // An empty list means no restriction.
    std::shared_ptr<Categories> findCategoryByKeyWords(const OfxTransaction& line,
                                                       const CategoryList& categoryArray);
    std::shared_ptr<Categories> findCategoryByPAYEE(const OfxTransaction& line,
                                                    const CategoryList& categoryArray);
    // The keyword categories of the line's MEMO, of the line's income kind.
    CategoryList KeyWordsCategoryArrayByCategoryArray(const CategoryList& categoryArray,
                                                      const OfxTransaction& line);
    // Each word of the text (not cleaned) that is a keyword of a known category of the income
    // kind, among `categoryArray` when it is not empty, adds that category (repeats kept).
    CategoryList categoriesForKeywordsByString(const std::string& text,
                                               const CategoryList& categoryArray, bool isIncome);
    // The same for the whole text as one key.
    CategoryList categoriesForKeywordsByFullString(const std::string& text,
                                                   const CategoryList& categoryArray,
                                                   bool isIncome);
    // One step of each contest; a none category counts no imports and matches nothing.
    std::shared_ptr<Categories> SICLastImportCategory(const std::shared_ptr<Categories>& category1,
                                                      const std::shared_ptr<Categories>& category2,
                                                      const std::string& sic);
    std::shared_ptr<Categories> ofxNameLastImportCategory(
        const std::shared_ptr<Categories>& category1, const std::shared_ptr<Categories>& category2,
        const std::string& ofxName);
    std::shared_ptr<Categories> KeyWordsLastImportCategory(
        const std::shared_ptr<Categories>& category1,
        const std::shared_ptr<Categories>& category2);

    // MARK: Keywords (OfxFileLogicGuessing.cpp)

    // Teaches full-text keywords after a CSV import: each line's cleaned description in lower
    // case points to the first category of its transaction (a later line replaces an earlier
    // one), then each line's category text the same without replacing; a keyword of another
    // category is moved to the new one, a missing one added.
    void addFullKeyWordsForArray(const std::vector<std::shared_ptr<CsvTransaction>>& lines);

    // The text with "\n" and "\t", then every newline, control and punctuation character,
    // each replaced by one blank; nothing else changes.
    static std::string clearMEMO(const std::string& text);
    // The MEMO of every stored statement line of an OFX import with a line of the category,
    // then the description of every CSV row of a CSV import with one; empty texts left out.
    std::vector<std::string> getOfxMEMOArrayByCategory(const std::string& categoryKey);
    // Teaches word keywords from an imported line: each word of the cleaned text that earlier
    // imports into the category also hold becomes a keyword of the category; a keyword of
    // another category is deleted instead. Nothing for an empty text or no category.
    fnd::Status addKeyWordsForString(const std::string& text,
                                     const std::shared_ptr<Categories>& category, bool strongAdd);

    std::string className() const override { return "OfxFileLogic"; }

private:
    std::vector<std::string> listing() const;
    std::shared_ptr<OfxFile> fileOf(const std::string& name) const;
};

}  // namespace orv
