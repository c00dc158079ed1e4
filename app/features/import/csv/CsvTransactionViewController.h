#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/features/import/csv/CsvViewController.h"
#include "app/features/import/statements/ImportPreviewScreen.h"
#include "app/core/storage/LogicObserver.h"
#include "platform/foundation/Result.h"
#include "platform/ui/IndexPath.h"

namespace orv {

class CsvTransaction;
class Transaction;

// The last step of a CSV import: the lines built from the file with every choice of the earlier
// steps, in two groups, new (0; a placeholder row when none) and already in the ledger (1; its
// header only when it has rows), newest first. The user edits a line (a copy of a new line's
// transaction, or the stored transaction of a line in the ledger), gives it a category, drops a
// new line or puts a stored line back among the new ones (deleting it from the ledger), then
// imports the new lines in one step and leaves the flow. A line whose date or amount could not be
// read shows the problem in the warning colour and stays out of the import until an editor save
// gives it both. Building and importing run as operations of the screen's load queue. The saving
// of a picked category on stored lines runs on the screen's serial work queue over copies.
// Titled with the file's name until it loads; its back button ("csv.back") cancels the queued
// loads, then pops.
// Accessibility ids: "csv.import" (Import, or Done when nothing is new), "csv.row.S.R",
// "csv.category.S.R" (a row's category button), "csv.delete.S.R" (a row's swipe button),
// "csv.placeholder", "csv.back".
class CsvTransactionViewController : public ImportPreviewScreen,
                                     public CsvChainScreen,
                                     public LogicObserver {
public:
    static constexpr const char* kClassName = "CsvTransactionViewController";

    using Lines = std::vector<std::shared_ptr<CsvTransaction>>;
    // Builds the lines of the file: the parser's record building unless a test replaces it.
    using Builder = std::function<Lines(CsvFileParser&)>;
    // Imports the lines; `cancelled` tells whether the screen was left meanwhile. The parser's
    // import unless a test replaces it.
    using Importer = std::function<CsvImportResult(CsvFileParser&, const Lines&,
                                                   const std::function<bool()>& cancelled)>;

    using ImportPreviewScreen::ImportPreviewScreen;
    ~CsvTransactionViewController() override;

    // Where a line of the preview stands.
    enum class LineState { New, Flagged, Imported };
    static LineState lineState(const CsvTransaction& line);
    // The subtitle of a flagged line: what could not be read; empty for a line read whole.
    static std::string problemText(const CsvTransaction& line);

    // Handed on by the step before.
    const std::shared_ptr<CsvFileParser>& fileParser() const { return fileParser_; }
    void setFileParser(std::shared_ptr<CsvFileParser> parser) override;
    const ImportHandler& importHandler() const { return importHandler_; }
    void setImportHandler(ImportHandler handler) override { importHandler_ = std::move(handler); }
    void setErrorHandler(Handler handler) override { errorHandler_ = std::move(handler); }
    void setParseHandler(Handler handler) override { parseHandler_ = std::move(handler); }

    // State.
    const Lines& csvNewTransactions() const { return csvNewTransactions_; }
    const Lines& importedTransactions() const { return importedTransactions_; }
    // The new lines Import writes: those without a problem.
    Lines importableTransactions() const;
    bool firstLoad() const { return firstLoad_; }
    // The answer of the last import (none before the first).
    const std::optional<CsvImportResult>& importResult() const { return importResult_; }
    // Whether the right button is Done (nothing new to import).
    bool rightButtonIsDone() const { return rightButtonIsDone_; }

    // Seams for tests: the building and the import of the lines.
    void setBuilder(Builder builder) { builder_ = std::move(builder); }
    void setImporter(Importer importer) { importer_ = std::move(importer); }

    // Actions.
    void importButtonClick();
    void doneButtonClick();
    void backButtonClick() override;
    void deleteRowAtIndexPath(const ui::IndexPath& path, bool deleteFromBase) override;
    // The line of a row, none for the placeholder.
    std::shared_ptr<CsvTransaction> lineAtIndexPath(const ui::IndexPath& path) const;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Ledger data changed: reloads now when the screen is on top, else at its next showing.
    void liteSelectorPerformLogic() override;

protected:
    const ImportPreviewFormat& format() const override;
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void makeBarButtons() override;
    void relabelBarButtons() override;
    int64_t lineCount(int64_t section) const override;
    fnd::ObjectPtr lineAt(const ui::IndexPath& path) const override;
    std::shared_ptr<Transaction> transactionAt(const ui::IndexPath& path) const override;
    std::string problemAt(const ui::IndexPath& path) const override;
    std::optional<double> longestAmountWidth() const override;
    bool picksCategoryFor(const Transaction& transaction) const override;
    void categoryPicked(const fnd::ObjectPtr& line, const fnd::ObjectPtr& category) override;
    void lineEdited(const ui::IndexPath& path, const std::shared_ptr<Transaction>& saved) override;

private:
    void startBuilding();
    void built(Lines lines);
    // After the import: the lines stored meanwhile (by line) when it failed.
    void imported(const CsvImportResult& result,
                  const std::vector<std::pair<std::shared_ptr<CsvTransaction>,
                                              std::shared_ptr<Transaction>>>& stored);
    // Leaves the flow after an import (`afterImport`) or Done.
    void leave(bool afterImport);
    void updateRightButton();
    Lines& group(int64_t section);
    // Gives the transaction's category to the look-alike new lines in memory (`overNew`, here on
    // the main thread) and to the look-alike stored lines (`overStored`) through copies saved on
    // the work queue (with `saveItself`, the transaction's own stored row first); the rows take
    // the saved copies on the main queue after.
    void spreadCategory(const std::shared_ptr<Transaction>& transaction, bool saveItself,
                        bool overNew, bool overStored);

    std::shared_ptr<CsvFileParser> fileParser_;
    ImportHandler importHandler_;
    Handler errorHandler_;
    Handler parseHandler_;
    Lines csvNewTransactions_;
    Lines importedTransactions_;
    bool firstLoad_ = false;
    bool importing_ = false;
    bool rightButtonIsDone_ = false;
    std::optional<CsvImportResult> importResult_;
    Builder builder_;
    Importer importer_;
};

}  // namespace orv
