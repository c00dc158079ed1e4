#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/import/statements/ImportPreviewScreen.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/ui/IndexPath.h"

namespace orv {

class Balance;
class OfxFile;
class OfxFileLogic;
class OfxFileParser;
class OfxTransaction;
class Transaction;

// The preview of one OFX or QFX file: the new lines of each statement of the file in a section
// of their own (0 to N - 1), then the lines imported before (N); with one statement, new (0)
// and imported (1). The user corrects new lines (category, or any field through the editor),
// drops lines and re-imports lines imported before, then imports every new line in one step,
// each statement's lines into its own account: with one statement the screen's account; with
// several, the account that carries the statement's account id, else the screen's account for
// the first statement no account carries, else the one the user chooses in the statement's
// header. A line without a date is flagged and left out until the editor gives it one.
// Parsing and importing run as operations of the screen's queue, one at a time.
// Accessibility ids: "ofx.import", "ofx.cancel", "ofx.row.S.R", "ofx.category.S.R" (a row's
// category button), "ofx.delete.S.R" (a row's swipe button), "ofx.account.S" (a statement's
// account choice, with several statements), "ofx.summary" (the lines without a date).
class OfxTransactionViewController : public ImportPreviewScreen {
public:
    static constexpr const char* kClassName = "OfxTransactionViewController";
    static constexpr const char* kStatementHeaderIdentifier = "StatementHeader";
    static constexpr int32_t kUserActionType = 6;

    using Lines = std::vector<std::shared_ptr<OfxTransaction>>;

    // One statement of the file as the preview shows it.
    struct StatementGroup {
        std::string accountId;
        std::string accountType;
        // The account its lines go to; none until one is chosen.
        std::shared_ptr<Balance> account;
        double balance = 0;
        std::optional<fnd::Date> balanceDate;
        Lines newLines;
    };

    using ImportPreviewScreen::ImportPreviewScreen;
    ~OfxTransactionViewController() override;

    // Set by the opener.
    const std::shared_ptr<OfxFile>& ofxFile() const { return ofxFile_; }
    void setOfxFile(std::shared_ptr<OfxFile> file) { ofxFile_ = std::move(file); }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    void setImportHandler(std::function<void(bool)> handler) { importHandler_ = std::move(handler); }
    void setErrorHandler(std::function<void()> handler) { errorHandler_ = std::move(handler); }

    // State.
    const std::shared_ptr<OfxFileParser>& ofxParser() const { return ofxParser_; }
    // Every statement's new lines, statement after statement.
    const Lines& ofxNewTransactions() const { return ofxNewTransactions_; }
    const Lines& importedTransactions() const { return importedTransactions_; }
    const std::vector<StatementGroup>& statementGroups() const { return statements_; }
    // Gives the statement its account: its new lines are keyed for it again.
    void setStatementAccount(size_t statement, const std::shared_ptr<Balance>& account);
    // Opens the account list for the statement's account (its header's button).
    void chooseStatementAccount(size_t statement);
    // New lines whose date the file did not give.
    int64_t undatedLineCount() const;
    // The answer of the last import (success until one failed).
    const fnd::Status& importStatus() const { return importStatus_; }
    std::shared_ptr<ui::BarButtonItem> importButton() { return rightButton(); }

    // Actions.
    void cancelButtonClick();
    void importButtonClick();
    void deleteRowAtIndexPath(const ui::IndexPath& path, bool deleteFromBase) override;
    // The line of a row, none for the placeholder.
    std::shared_ptr<OfxTransaction> lineAtIndexPath(const ui::IndexPath& path) const;

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    int32_t controllerUserActionType() const override { return kUserActionType; }

protected:
    const ImportPreviewFormat& format() const override;
    BackButton backButtonStyle() const override { return BackButton::None; }
    // On a tablet the kit titles the bar's left button as a close button: here it is Cancel.
    std::string closeButtonTitle() const override;
    void loadContent() override;
    void makeBarButtons() override;
    void relabelBarButtons() override;
    int64_t newSectionCount() const override;
    int64_t lineCount(int64_t section) const override;
    fnd::ObjectPtr lineAt(const ui::IndexPath& path) const override;
    std::shared_ptr<Transaction> transactionAt(const ui::IndexPath& path) const override;
    std::shared_ptr<Balance> accountAt(const ui::IndexPath& path) const override;
    std::string problemAt(const ui::IndexPath& path) const override;
    std::optional<double> longestAmountWidth() const override;
    std::shared_ptr<ui::View> newLinesHeader(ui::TableView& table, int64_t section) override;
    void categoryPicked(const fnd::ObjectPtr& line, const fnd::ObjectPtr& category) override;
    void lineEdited(const ui::IndexPath& path, const std::shared_ptr<Transaction>& saved) override;

private:
    void startParsing();
    void parsed(bool success);
    void imported(const fnd::Status& status);
    void showParseError();
    void updateImportButton();
    Lines& group(int64_t section);
    // Rebuilds ofxNewTransactions_ from the statements' lines.
    void gatherNewLines();
    size_t statementOfLine(const OfxTransaction& line) const;
    void updateSummary();
    std::shared_ptr<OfxFileLogic> fileLogic() const;

    std::shared_ptr<OfxFile> ofxFile_;
    std::shared_ptr<Balance> balance_;
    std::function<void(bool)> importHandler_;
    std::function<void()> errorHandler_;
    std::shared_ptr<OfxFileParser> ofxParser_;
    Lines ofxNewTransactions_;
    Lines importedTransactions_;
    std::vector<StatementGroup> statements_;
    // The statement each line of the file belongs to.
    std::map<const OfxTransaction*, size_t> statementOfLine_;
    fnd::Status importStatus_;
};

}  // namespace orv
