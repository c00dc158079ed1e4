/*
 * Shows the lines of one OFX file in two groups, new and already imported, lets the user edit,
 * categorise or drop them, and writes the new ones to the ledger. Parsing and importing run as
 * operations on a one-at-a-time queue and post their results to the main queue, where parsed() and
 * imported() change the screen. The table shows rows only while isParsing_ is true, which here
 * means that a parsed result is on show. Editor, category picker and previews find their line
 * through the selected paths, so these must be set before a segue starts.
 */
#include "app/import/screens/OfxTransactionViewController.h"
#include "app/import/screens/ImportPreview.h"

#include <algorithm>
#include <cmath>

#include "app/import/ofx/OfxFile.h"
#include "app/import/ofx/OfxFileLogic.h"
#include "app/import/ofx/OfxFileParser.h"
#include "app/import/ofx/RunningImports.h"
#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/LastImportedLine.h"
#include "app/ledger/transactions/OfxTransaction.h"
#include "app/ledger/transactions/TransactionLogic.h"
#include "app/model/Balance.h"
#include "app/model/Categories.h"
#include "app/model/Currency.h"
#include "app/model/CurrencyFormatter.h"
#include "app/model/ModelEnvironment.h"
#include "app/model/SplitTransaction.h"
#include "app/model/Transaction.h"
#include "app/screens/accounts/register/BalanceViewController.h"
#include "app/screens/accounts/register/BalanceViewLogic.h"
#include "app/screens/planner/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/settings/AppWideSettings.h"
#include "app/settings/InterfaceLanguage.h"
#include "app/storage/BaseProvider.h"
#include "app/storage/DatabaseProvider.h"
#include "app/uikit/cells/ButtonsPanel.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/views/UIKitEnvironment.h"
#include "app/uikit/controllers/UIViewControllerOrvane.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"

namespace orv {

namespace {

// A line without a transaction or a date counts as second 0. In newest-first order, dates 300,
// none and 200 become 300, 200, none.
double lineDate(const OfxTransaction& line) {
    const auto& transaction = line.transaction();
    return transaction && transaction->date() ? transaction->date()->timeIntervalSince1970() : 0;
}

// Newest first; equal dates keep their order.
void sortNewestFirst(OfxTransactionViewController::Lines& lines) {
    // The comparison dereferences both pointers, so the lists must hold no null lines; parsed()
    // drops them before it sorts.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return lineDate(*a) > lineDate(*b);
    });
}

// Gives the tail of the accessibility identifiers: section 0, row 3 becomes "0.3", so the row is
// "ofx.row.0.3" and its delete button "ofx.delete.0.3".
std::string rowSuffix(const ui::IndexPath& path) {
    return std::to_string(path.section) + "." + std::to_string(path.row);
}

// The result points to the same transaction objects the lines hold, so a change the ledger's
// look-alike check makes to them shows in this table after a reload. Null lines and lines without
// a transaction are left out.
std::vector<LastImportedLine> lastImportedLines(const OfxTransactionViewController::Lines& lines) {
    std::vector<LastImportedLine> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        if (line && line->transaction()) {
            out.push_back({line->transaction(), LastImportedLine::Kind::OfxLine, line->income()});
        }
    }
    return out;
}

}  // namespace

// Asks the work to stop but doesn't wait for it. A worker may outlive the screen, which is why its
// block holds the parser itself and only a weak pointer to the screen.
OfxTransactionViewController::~OfxTransactionViewController() {
    if (ofxParser_) {
        ofxParser_->stopParsing();
    }
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

// Null when there is no environment or no open profile, so callers have to check it.
std::shared_ptr<OfxFileLogic> OfxTransactionViewController::fileLogic() const {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<OfxFileLogic>() : nullptr;
}

// The button is kept only in the navigation item; this is null until viewDidLoad has put it there.
std::shared_ptr<ui::BarButtonItem> OfxTransactionViewController::importButton() {
    return std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->rightBarButtonItem());
}

// Fetches the ledger logic, builds the work queue, then sets up the bar buttons and the table.
// Parsing doesn't start here but in viewDidAppear.
void OfxTransactionViewController::viewDidLoad() {
    StatementImportScreen::viewDidLoad();
    if (auto environment = ModelEnvironment::shared()) {
        if (auto provider = environment->openProfileProvider()) {
            transactionLogic_ = provider->getLogic<TransactionLogic>();
        }
    }
    // With one operation at a time, a parse and an import can't overlap, though both use the
    // parser and its lines.
    loadDataQueue_ = fnd::OperationQueue::make(kClassName);
    loadDataQueue_->setMaxConcurrentOperationCount(1);
    q_loadData_ = fnd::DispatchQueue::makeSerial(std::string(kClassName) + ".loadData");

    // The handlers below are kept by objects this screen owns, such as its bar buttons. A strong
    // pointer in them would form a cycle and keep the screen alive, so each one locks a weak
    // pointer and does nothing once the screen is gone.
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto self = [weakSelf] {
        return std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
    };
    // Both bar buttons start with empty titles; localize() fills them in, so a change of language
    // needs no new buttons.
    auto cancel = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    cancel->setAccessibilityIdentifier("ofx.cancel");
    cancel->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->cancelButtonClick();
        }
    });
    // Starts disabled and is then switched by updateImportButton(), once there are new lines to
    // import.
    auto import = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Done);
    import->setAccessibilityIdentifier("ofx.import");
    import->setEnabled(false);
    import->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->importButtonClick();
        }
    });
    navigationItem()->setLeftBarButtonItem(cancel);
    navigationItem()->setRightBarButtonItem(import);
    if (auto table = tableView()) {
        table->registerCellLayout(ImportedBalanceBillsTableViewCell::kClassName, kCellIdentifier);
        table->registerCellClass<ui::TableViewCell>(kPlaceholderIdentifier);
        table->registerHeaderFooterClass<ui::HeaderFooterView>(kHeaderIdentifier);
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
}

void OfxTransactionViewController::localize() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("TransactionsPageTitle"));
    if (auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(
            navigationItem()->leftBarButtonItem())) {
        left->setTitle(InterfaceLanguage::localizedString("CancelButtonTitle"));
    }
    if (auto import = importButton()) {
        import->setTitle(InterfaceLanguage::localizedString("OfxImportButtonTitle"));
    }
    // The placeholder text is localised while cells are built, so rows on show must be rebuilt.
    // Before a result is there the table has no sections and needs no reload.
    if (isParsing_) {
        reloadTable();
    }
}

// This also runs when a pushed editor or picker closes. The file is read only if no result is on
// show and no parse or import is queued; otherwise coming back would throw away the user's edits.
void OfxTransactionViewController::viewDidAppear(bool animated) {
    StatementImportScreen::viewDidAppear(animated);
    if (!isParsing_ && (!loadDataQueue_ || loadDataQueue_->operationCount() == 0)) {
        startParsing();
    }
}

void OfxTransactionViewController::viewDidDisappear(bool animated) {
    StatementImportScreen::viewDidDisappear(animated);
    // Only a screen that left for good stops its work; a pushed editor or picker keeps it.
    auto navigation = navigationController();
    // Looks for this very object in the stack. Without a navigation controller the answer is
    // false, so the work is stopped.
    const bool stillStacked =
        navigation && std::any_of(navigation->viewControllers().begin(),
                                  navigation->viewControllers().end(),
                                  [this](const auto& controller) { return controller.get() == this; });
    // A screen being dismissed stops its work even if it is still in its navigation stack.
    if (stillStacked && !isBeingDismissed()) {
        return;
    }
    if (ofxParser_) {
        ofxParser_->stopParsing();
    }
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

// Blocks the caller until both queues are drained. The rounds repeat so that work one queue hands
// to the other during the wait is caught as well, up to three passes. Blocks the workers posted to
// the main queue are not waited for, so parsed() or imported() may still be to come.
void OfxTransactionViewController::waitForLoads() {
    for (int round = 0; round < 3; ++round) {
        if (loadDataQueue_) {
            loadDataQueue_->waitUntilAllOperationsAreFinished();
        }
        if (q_loadData_) {
            q_loadData_->sync([] {});
        }
    }
}

// MARK: Parsing

void OfxTransactionViewController::startParsing() {
    // Reads the file from the start and replaces any earlier parser. It is called on first
    // appearance and again after a failed import, and does nothing without a file or before
    // viewDidLoad has made the queue.
    if (!ofxFile_ || !loadDataQueue_) {
        return;
    }
    showWaitViewOfType(kWaitProcessing);
    // Old lines go before the new parse begins; with an empty list of new lines the import button
    // is disabled as well.
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    updateImportButton();
    auto environment = ModelEnvironment::shared();
    // The file name is taken relative to the documents directory. A null provider is passed on
    // when no profile is open.
    auto parser = std::make_shared<OfxFileParser>(
        DatabaseProvider::documentsPath() / ofxFile_->fileName(),
        environment ? environment->openProfileProvider() : nullptr);
    parser->setFileName(ofxFile_->fileName());
    parser->setBalance(balance_);
    if (balance_) {
        parser->setAccountId(balance_->primaryKey());
    }
    // Kept as a member so that the screen can stop the parse, and because parsed() reads the lines
    // and the last error from it.
    ofxParser_ = parser;
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // The block must check whether its own operation was cancelled, but the operation doesn't
    // exist until make() returns. The shared box is filled just before the operation is queued,
    // and it holds a weak pointer so that the operation doesn't own itself.
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, weakSelf, parser] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // The program's end stops the parse and waits for this worker.
        const auto registration =
            RunningImports::begin(running, [parser] { parser->stopParsing(); });
        // No registration means the work may not begin, so the block leaves without parsing. When
        // there is one, it is held until the block ends and so covers the whole parse.
        if (!registration) {
            return;
        }
        const bool success = parser->parse();
        // The lists and the table belong to the main thread, so the result is handled there.
        // Cancellation is checked again because it may have come while the file was being read;
        // the result is then dropped.
        fnd::DispatchQueue::main().async([running, weakSelf, success] {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->parsed(success);
        });
    });
    *holder = operation;
    loadDataQueue_->addOperation(operation);
}

// Takes the parser's lines over into the two groups, or shows the error. It runs on the main queue
// after the parse. On failure isParsing_ stays false, so the table stays empty.
void OfxTransactionViewController::parsed(bool success) {
    hideWaitView();
    if (!success || !ofxParser_) {
        if (errorHandler_) {
            errorHandler_();
        }
        showParseError();
        return;
    }
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    for (const auto& line : ofxParser_->transactions()) {
        if (!line) {
            continue;
        }
        // Each line is first worked out against this account, then put in a group by its imported
        // flag.
        if (transactionLogic_) {
            line->setOfxCashFlow(balance_, *transactionLogic_);
        }
        (line->imported() ? importedTransactions_ : ofxNewTransactions_).push_back(line);
    }
    sortNewestFirst(ofxNewTransactions_);
    sortNewestFirst(importedTransactions_);
    // Must come before the reload and the button update: while this is false the table reports no
    // sections and the import button stays disabled.
    isParsing_ = true;
    // The cells take their sum column's width from this, so it is measured before they are built.
    loadMaxDisplayedSum();
    reloadTable();
    updateImportButton();
}

// Adds the parser's cause on a second line when there is one. Confirming the alert leaves the
// screen, as there is nothing to show.
void OfxTransactionViewController::showParseError() {
    std::string message = InterfaceLanguage::localizedString("OfxParseError");
    if (ofxParser_ && ofxParser_->lastError() && !ofxParser_->lastError()->cause.empty()) {
        message += "\n" + ofxParser_->lastError()->cause;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                               ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OkButtonTitle"), ui::AlertActionStyle::Default,
        [weakSelf](ui::AlertAction&) {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen) {
                return;
            }
            if (auto navigation = screen->navigationController()) {
                UINavigationControllerOrvane::popViewControllerAnimated(*navigation, true, nullptr);
            }
            UIKitEnvironment::shared()->handleAction(kUserActionType);
        }));
    presentViewController(alert, true, nullptr);
}

// MARK: Import

void OfxTransactionViewController::importButtonClick() {
    // Starts the import of the new lines as they now stand, with the user's edits and without the
    // rows the user removed. Lines in the imported group are not passed on.
    auto parser = ofxParser_;
    auto files = fileLogic();
    if (!parser || !files || !loadDataQueue_) {
        return;
    }
    showWaitViewOfType(kWaitImport);
    // Hides the rows and disables the button before the worker starts, so the user can't edit a
    // line it is using or start a second import.
    isParsing_ = false;
    updateImportButton();
    reloadTable();
    // This copies the list but not the lines: the worker and the screen share the line objects.
    // Parser, logic, lines and account are all held by the block, so they outlast the screen if
    // need be.
    auto lines = ofxNewTransactions_;
    auto account = balance_;
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, weakSelf, parser, files, lines, account] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // The program's end cancels the import (it stops after the line it is writing, with the
        // account brought up to date) and waits for this worker.
        const auto registration = RunningImports::begin(running);
        if (!registration) {
            return;
        }
        std::weak_ptr<fnd::Operation> weakRunning = running;
        // Replaces everything the file held with just the new lines, so parser->transactions()
        // below returns that list.
        parser->setTransactions(lines);
        parser->setBalance(account);
        fnd::Status status;
        if (!lines.empty()) {
            // Lines that pass the check are selected and marked cleared. The others are only
            // deselected: they stay in the array handed to importArray, and the selected flag
            // tells the two kinds apart.
            for (const auto& line : lines) {
                if (OfxFileLogic::checkOfxTransactionBeforeImport(*line)) {
                    line->setSelected(true);
                    line->transaction()->setIsCleared(true);
                } else {
                    line->setSelected(false);
                }
            }
            status = files->importArray(
                parser->transactions(), true, fnd::Date::now(), parser->balance(),
                parser->accountId(), parser->availableBalanceDate(), parser->availableBalanceSum(),
                [weakRunning] {
                    // The importer asks this while it works. An operation that no longer exists
                    // counts as cancelled, so the import stops rather than running on with nobody
                    // to stop it.
                    auto current = weakRunning.lock();
                    return !current || current->isCancelled();
                });
        }
        // A failed import leaves the file among the new ones: the rest is still to come.
        if (status.ok()) {
            parser->createPreferenceOfOFXFile(true);
        }
        // The status is copied into the block, as the worker's own variable is gone by the time
        // the main queue gets here.
        fnd::DispatchQueue::main().async([running, weakSelf, status] {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->imported(status);
        });
    });
    *holder = operation;
    loadDataQueue_->addOperation(operation);
}

// Finishes the import on the main queue. On success it empties the lists, tells importHandler_,
// and on a phone may go on to the account's register. On failure only the error is shown and the
// handler isn't called.
void OfxTransactionViewController::imported(const fnd::Status& status) {
    hideWaitView();
    importStatus_ = status;
    if (!status.ok()) {
        showImportError(status);
        return;
    }
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    // isParsing_ has been false since the import began, so this leaves the table without sections.
    reloadTable();
    if (importHandler_) {
        importHandler_(true);
    }
    if (ui::Environment::current().isPad()) {
        return;
    }
    // The register is opened only when the import ran inside the accounts tab; from another tab
    // the user stays where they are.
    auto navigation = navigationController();
    auto tabs = tabBarController();
    if (!navigation || !tabs || tabs->selectedIndex() != kAccountsTabIndex) {
        return;
    }
    // The registry may return the screen wrapped in a navigation controller. It goes into the
    // existing stack, so only the inner screen is taken.
    auto made = ControllerRegistry::instantiate(BalanceViewController::kControllerID);
    if (auto inner = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        made = inner->topViewController();
    }
    auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(made);
    if (!registerScreen || navigation->viewControllers().empty()) {
        return;
    }
    // The account and the "last imported" content are set before the screen is shown, so it opens
    // on the lines just written.
    registerScreen->viewLogic()->setBalance(balance_);
    registerScreen->viewLogic()->setContentType(BalanceViewLogic::kContentLastImported);
    // The stack becomes its first screen plus the register, so going back doesn't lead to the
    // finished import. For example, accounts, files, import becomes accounts, register.
    navigation->setViewControllers({navigation->viewControllers().front(), registerScreen}, true);
    UIKitEnvironment::shared()->handleAction(kUserActionType);
}

// Call this only with a failed status, since error() is read without a check.
void OfxTransactionViewController::showImportError(const fnd::Status& status) {
    std::string message = InterfaceLanguage::localizedString("OfxImportFailed");
    const std::string reason = status.error().localizedDescription();
    if (!reason.empty()) {
        message += "\n" + reason;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                               ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OkButtonTitle"), ui::AlertActionStyle::Default,
        [weakSelf](ui::AlertAction&) {
            // The file is read again: the lines written come back imported, the rest new.
            if (auto screen =
                    std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
                screen->startParsing();
            }
        }));
    presentViewController(alert, true, nullptr);
}

// Cancels whatever is queued or running and reports false to importHandler_. On a phone it also
// returns to the first screen of the stack; on iPad nothing more is done here.
void OfxTransactionViewController::cancelButtonClick() {
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    if (importHandler_) {
        importHandler_(false);
    }
    if (ui::Environment::current().isPad()) {
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
}

// MARK: Table state

OfxTransactionViewController::Lines& OfxTransactionViewController::group(int64_t section) {
    // Any section other than 0 gives the imported list, so check the path with lineAtIndexPath
    // first.
    return section == 0 ? ofxNewTransactions_ : importedTransactions_;
}

// Gives null for any path without a line, which is how the rest of the screen recognises the
// placeholder. With no new lines, section 0 still shows one row, but row 0 is not below size 0, so
// the result is null.
std::shared_ptr<OfxTransaction> OfxTransactionViewController::lineAtIndexPath(
    const ui::IndexPath& path) const {
    const Lines& lines = path.section == 0 ? ofxNewTransactions_ : importedTransactions_;
    if (path.section < 0 || path.section > 1 || path.row < 0 ||
        path.row >= static_cast<int64_t>(lines.size())) {
        return nullptr;
    }
    return lines[path.row];
}

// Finds one width for the sum column of all rows. The text with the most characters stands in for
// the widest, so only one text has to be measured: of sums with 4 and 8 characters, just the
// second is. Equal lengths keep the first one found.
void OfxTransactionViewController::loadMaxDisplayedSum() {
    auto currency = balance_ ? balance_->currency() : nullptr;
    std::string longest;
    size_t longestLength = 0;
    for (const auto* lines : {&ofxNewTransactions_, &importedTransactions_}) {
        for (const auto& line : *lines) {
            if (!line || !line->transaction()) {
                continue;
            }
            const std::string text = CurrencyFormatter::stringFromDouble(
                float(line->transaction()->sumFromBalance(balance_)), currency.get());
            const size_t length = fnd::UnicodeString::length(text);
            if (length > longestLength) {
                longest = text;
                longestLength = length;
            }
        }
    }
    const double width = longest.empty() ? 0
                                         : fnd::TextMeasurer::shared()->widthOfString(
                                               longest, BillsTableViewCell::transactionAmountFont());
    // Rounds to whole points and adds one to spare: 47.4 becomes 48 and 47.6 becomes 49. Without
    // any sums the result is 1.
    maxDisplyedSum_ = std::round(std::round(width) + 1);
}

void OfxTransactionViewController::reloadTable() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// Importing needs both a result on show and at least one new line. Call this after each change to
// isParsing_ or to the new lines.
void OfxTransactionViewController::updateImportButton() {
    if (auto import = importButton()) {
        import->setEnabled(isParsing_ && !ofxNewTransactions_.empty());
    }
}

void OfxTransactionViewController::closeSwipes() {
    openSwipes_.closeAll(tableView().get());
}

// MARK: Rows

void OfxTransactionViewController::deleteRowAtIndexPath(const ui::IndexPath& path,
                                                        bool deleteFromBase) {
    // Removes a new line from the list, or turns an imported line back into a new one.
    // deleteFromBase matters only for imported lines: it says whether the stored transaction is
    // deleted here as well.
    auto line = lineAtIndexPath(path);
    if (!line) {
        return;
    }
    if (path.section == 1) {
        auto stored = line->transaction();
        if (deleteFromBase && stored && transactionLogic_) {
            // At once, so that the line is keyed again against the rows that remain; a line
            // whose stored transaction stays keeps its place.
            auto environment = ModelEnvironment::shared();
            auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
                environment ? environment->openProfileProvider() : nullptr);
            // In test mode the delete takes the direct call, otherwise the "now" call. Both return
            // their status at once, and without a database provider the second is used.
            const fnd::Status deleted =
                provider && provider->testMode()
                    ? transactionLogic_->deleteRegisteredTransactionDirect(stored)
                    : transactionLogic_->deleteRegisteredTransactionNow(stored);
            // If the delete fails, the line stays in the imported group, matching what is still
            // stored.
            if (!deleted.ok()) {
                reloadTable();
                return;
            }
        }
        // The row was checked by lineAtIndexPath above, and the local pointer keeps the line alive
        // after it leaves the list.
        importedTransactions_.erase(importedTransactions_.begin() + path.row);
        // The line goes on with a copy, so later edits and a new import don't work on the object
        // that was stored. If no copy can be made, it keeps the one it has.
        auto copy = stored ? std::dynamic_pointer_cast<Transaction>(stored->copyObject()) : nullptr;
        if (copy) {
            line->setTransaction(copy);
        }
        // The line is new again, so its cash flow is worked out afresh before it joins the new
        // lines in date order.
        line->setImported(false);
        if (transactionLogic_) {
            line->setOfxCashFlow(balance_, *transactionLogic_);
        }
        ofxNewTransactions_.push_back(line);
        sortNewestFirst(ofxNewTransactions_);
    } else {
        // Only this list changes. The import passes on what is left in it, so the removed line
        // isn't written.
        ofxNewTransactions_.erase(ofxNewTransactions_.begin() + path.row);
    }
    reloadTable();
    updateImportButton();
}

void OfxTransactionViewController::selectCategoryAtIndexPath(const ui::IndexPath& path) {
    auto line = lineAtIndexPath(path);
    if (!line || !line->transaction()) {
        return;
    }
    // Set before the segue, because prepareForSegue hands this transaction to the picker. The path
    // is kept so that categoryPicked can redraw the row.
    selectedItem_ = line->transaction();
    selectedCellIndexPath_ = path;
    performSegueWithIdentifier(CategoryPicking::kSegue,
                               std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

// Gives the transaction the picked category, returns to this screen and lets look-alike lines
// follow. A pick that isn't a category arrives as null and is passed on as such.
void OfxTransactionViewController::categoryPicked(const std::shared_ptr<Transaction>& transaction,
                                                  const fnd::ObjectPtr& picked) {
    auto category = std::dynamic_pointer_cast<Categories>(picked);
    if (!transaction) {
        return;
    }
    // The old splits go first, so that one split carries the whole sum. A 50 divided into 30 and
    // 20 becomes a single 50; if they were kept, the splits would add up to 100.
    transaction->setSplitArray({});
    transaction->addCategories(category)->setSum(transaction->sum());
    auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (auto navigation = navigationController()) {
        navigation->popToViewController(me, true);
    }
    // The other lines that look the same take the category in memory only; this runs on the
    // main thread, where the table reads the lines.
    if (auto table = tableView(); table && selectedCellIndexPath_) {
        table->reloadRowsAtIndexPaths({*selectedCellIndexPath_}, ui::TableViewRowAnimation::None);
    }
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    // The parser's lines cover both groups, so a look-alike can be found in either. The whole
    // table is reloaded only if the check reports a change.
    if (accounts && ofxParser_ &&
        accounts->checkTransactionIfContainsLastImported(
            transaction, lastImportedLines(ofxParser_->transactions()), false)) {
        reloadTable();
    }
    // Both belong to this one pick and are cleared so that a later step can't use an old row.
    selectedItem_.reset();
    selectedCellIndexPath_.reset();
}

// MARK: Editor

void OfxTransactionViewController::configureEditor(ui::ViewController& controller,
                                                   const ui::IndexPath& path) {
    // Prepares the editor for both the tap and the preview. It leaves the editor untouched if the
    // path has no line with a transaction.
    auto* editor = dynamic_cast<TransactionEditing*>(&controller);
    auto line = lineAtIndexPath(path);
    if (!editor || !line || !line->transaction()) {
        return;
    }
    // An imported line is edited on its stored transaction. A new line is edited on a copy, so
    // leaving the editor without saving changes nothing; the save callback puts the copy in the
    // line.
    if (path.section == 1) {
        editor->setItem(line->transaction());
    } else {
        editor->setItemEditing(line->transaction()->copyObject());
    }
    editor->setRootViewController(std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
    editor->setDelegate(
        std::dynamic_pointer_cast<TransactionViewControllerDelegate>(shared_from_this()));
}

void OfxTransactionViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                   const std::shared_ptr<ui::Object>& sender) {
    StatementImportScreen::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    // A destination wrapped in a navigation controller is replaced by its top screen, since that
    // is the one to configure.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    if (!destination) {
        return;
    }
    if (segue.identifier() == TransactionEditing::kEditSegue) {
        // The editor is found through the path, not through selectedItem_. The path stays set, as
        // the save and delete callbacks need it to find the row.
        if (selectedIndexPath_) {
            configureEditor(*destination, *selectedIndexPath_);
        }
        selectedItem_.reset();
    } else if (segue.identifier() == CategoryPicking::kSegue) {
        auto* picker = dynamic_cast<CategoryPicking*>(destination.get());
        if (!picker || !selectedItem_) {
            return;
        }
        // The picker is given flow type 1 for income and 2 for everything else.
        picker->setFlowType(selectedItem_->isIncome() ? 1 : 2);
        if (auto screen = std::dynamic_pointer_cast<ViewController>(destination)) {
            screen->setRootViewController(
                std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
        }
        // The picker keeps its action, so a strong pointer to the picker in it would form a cycle.
        // The transaction is held strongly, so the pick still reaches it if selectedItem_ is
        // cleared or changed meanwhile.
        std::weak_ptr<ui::ViewController> weakSelf =
            std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
        std::weak_ptr<ui::ViewController> weakPicker = destination;
        auto transaction = selectedItem_;
        picker->setPickerAction([weakSelf, weakPicker, transaction](const fnd::ObjectPtr& picked) {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen) {
                return;
            }
            screen->categoryPicked(transaction, picked);
            if (auto* stopping = dynamic_cast<CategoryPicking*>(weakPicker.lock().get())) {
                stopping->stopLoading();
            }
        });
    }
}

// Puts the saved transaction in the line being edited, sorts and measures again, then offers the
// change to the other lines of the same group.
void OfxTransactionViewController::transactionViewControllerDidSaveTransaction(
    ui::ViewController&, const fnd::ObjectPtr& object, bool) {
    auto saved = std::dynamic_pointer_cast<Transaction>(object);
    auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (auto navigation = navigationController()) {
        navigation->popToViewController(me, true);
    }
    if (!saved || !selectedIndexPath_) {
        return;
    }
    const ui::IndexPath path = *selectedIndexPath_;
    // The line is looked up while the path still fits the list. After the sort below the path may
    // point to another line, so from then on only the line pointer is used.
    auto line = lineAtIndexPath(path);
    selectedIndexPath_.reset();
    if (!line) {
        return;
    }
    // The type and category are read before the line gets its new transaction, because they decide
    // below whether there is a change to pass on. A line without a transaction gives type -1.
    auto former = line->transaction();
    const int32_t formerType = former ? former->transactionTypeIdentifier() : -1;
    const auto formerCategory = former ? former->firstCategoryInSplit() : nullptr;
    line->setTransaction(saved);
    auto& lines = group(path.section);
    // The edit may have changed the date or the sum, so the order and the column width are both
    // worked out again.
    sortNewestFirst(lines);
    loadMaxDisplayedSum();
    reloadTable();

    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (!accounts) {
        return;
    }
    // The edited line is left out, so a change reported by the checks is one made to another line.
    Lines others;
    for (const auto& other : lines) {
        if (other != line) {
            others.push_back(other);
        }
    }
    bool changed = false;
    // Type and category are checked separately, and both checks can run for one save. The results
    // are joined, so one change is enough for a second reload.
    if (saved->transactionTypeIdentifier() != formerType) {
        changed |= accounts->checkTransactionTypeIfContainsLastImported(
            saved, lastImportedLines(others), false, line->income());
    }
    const auto category = saved->firstCategoryInSplit();
    // A transfer's category is not passed on to other lines, even if it differs from the former
    // one.
    if (category != formerCategory && saved->transactionTypeIdentifier() != Transaction::kTransfer) {
        changed |=
            accounts->checkTransactionIfContainsLastImported(saved, lastImportedLines(others), false);
    }
    if (changed) {
        reloadTable();
    }
}

void OfxTransactionViewController::transactionViewControllerDidDeleteTransaction(
    ui::ViewController&, const fnd::ObjectPtr&) {
    // Passes false, so the store isn't touched here. An imported line moves back to the new ones,
    // while a new line leaves the list.
    if (selectedIndexPath_) {
        deleteRowAtIndexPath(*selectedIndexPath_, false);
    }
    selectedIndexPath_.reset();
}

// MARK: Previews

std::shared_ptr<ui::View> OfxTransactionViewController::sourceViewForPreviewing() {
    return tableView();
}

std::shared_ptr<ui::ViewController>
OfxTransactionViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    auto table = tableView();
    // Without a result on show there are no rows to preview.
    if (!table || !isParsing_) {
        return nullptr;
    }
    // The first callback refuses paths without a line, such as the placeholder. The second does
    // what a tap and its segue do: it notes the path and then configures the editor, so the save
    // and delete callbacks find the row.
    return importPreviewEditorAt(
        *table, context, location,
        [this](const ui::IndexPath& path) { return lineAtIndexPath(path) != nullptr; },
        [this](ui::ViewController& editor, const ui::IndexPath& path) {
            selectedIndexPath_ = path;
            configureEditor(editor, path);
        });
}

void OfxTransactionViewController::previewingContextCommitViewController(
    ui::PreviewingContext&, ui::ViewController& controller) {
    commitImportPreview(navigationController(), controller, true);
}

// MARK: Table

int64_t OfxTransactionViewController::numberOfSectionsInTableView(ui::TableView&) {
    return isParsing_ ? 2 : 0;
}

int64_t OfxTransactionViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                     int64_t section) {
    // Must agree with the section count, which is 0 in this state.
    if (!isParsing_) {
        return 0;
    }
    if (section == 0) {
        // An empty list of new lines still gets one row for the placeholder. With no new and three
        // imported lines, the sections have 1 and 3 rows.
        return ofxNewTransactions_.empty() ? 1 : static_cast<int64_t>(ofxNewTransactions_.size());
    }
    return static_cast<int64_t>(importedTransactions_.size());
}

// Builds either the placeholder or a statement row. Cells are reused, so whatever can differ
// between rows is set again each time, including the values that switch something off.
ui::TableViewCellPtr OfxTransactionViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto line = lineAtIndexPath(path);
    if (!line) {
        auto placeholder = table.dequeueReusableCellWithIdentifier(kPlaceholderIdentifier, path);
        placeholder->setAccessibilityIdentifier("ofx.placeholder");
        placeholder->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        placeholder->setBackgroundColor(cg::Color::clear());
        if (const auto& label = placeholder->textLabel()) {
            label->setText(InterfaceLanguage::localizedString("NoTransactionsTitle"));
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setFont(UIFontOrvane::emptyLabelFont());
            label->setTextColor(tintColor().colorWithAlphaComponent(0.5));
        }
        return placeholder;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto* row = dynamic_cast<ImportedBalanceBillsTableViewCell*>(cell.get());
    if (!row) {
        return cell;
    }
    row->setAccessibilityIdentifier("ofx.row." + rowSuffix(path));
    row->setShowRunnningBalance(false);
    row->setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    UITableViewCellExtentions::addCenterTopSeparator(*row);
    const bool transfer =
        line->transaction()->transactionTypeIdentifier() == Transaction::kTransfer;
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // Transfers take no category here. The handler is cleared explicitly, since a reused cell may
    // still hold one from another row.
    if (transfer) {
        row->setCategoryReturnHandler(nullptr);
    } else {
        row->setCategoryReturnHandler([weakSelf](BillsTableViewCell& pressed) {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            auto table = screen ? screen->tableView() : nullptr;
            // The path is looked up when the button is pressed, not when the cell is built,
            // because rows can move in between. A cell that is no longer in the table gives no
            // path and the press is ignored.
            auto at = table ? table->indexPathForCell(pressed) : std::nullopt;
            if (at) {
                screen->selectCategoryAtIndexPath(*at);
            }
        });
    }
    row->setSelectCategoryMode(!transfer);
    // All rows share this width, so their sums line up. On iPad it doesn't fall below
    // kPadMinimumSumWidth; elsewhere the measured width is used as it is.
    const double width =
        std::max(maxDisplyedSum_, ui::Environment::current().isPad() ? kPadMinimumSumWidth : 0.0);
    row->configureForItem(line->transaction(), balance_, width);
    if (row->ofxCategoryButton) {
        row->ofxCategoryButton->setHidden(transfer);
        row->ofxCategoryButton->setAccessibilityIdentifier("ofx.category." + rowSuffix(path));
    }
    if (row->rightButtonsPanel) {
        // A reused cell still has its delete button, and adding another without clearing would
        // pile them up.
        row->rightButtonsPanel->removeAllButtons();
        if (auto button = row->rightButtonsPanel->addImageButtonWithType(kDeleteButtonType)) {
            button->setAccessibilityIdentifier("ofx.delete." + rowSuffix(path));
        }
        row->rightButtonsPanel->updateButtonsConstraints();
    }
    row->setDelegate(std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(shared_from_this()));
    return cell;
}

std::optional<double> OfxTransactionViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> OfxTransactionViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    // The imported section exists even when empty, so its header is given no height.
    if (section == 1 && importedTransactions_.empty()) {
        return 0.0;
    }
    return kHeaderHeight;
}

std::optional<double> OfxTransactionViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    return 0.0;
}

std::shared_ptr<ui::View> OfxTransactionViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    return importPreviewHeader(table, kHeaderIdentifier, section, !importedTransactions_.empty(),
                               tintColor());
}

void OfxTransactionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    // While a row is swiped open, a tap only closes it and doesn't open the editor.
    if (!openSwipes_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        closeSwipes();
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    auto line = lineAtIndexPath(path);
    if (!line) {
        return;
    }
    // The path must be set before the segue, because prepareForSegue uses it to configure the
    // editor.
    selectedItem_ = line->transaction();
    selectedIndexPath_ = path;
    performSegueWithIdentifier(TransactionEditing::kEditSegue,
                               std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

// MARK: Swipe rows

void OfxTransactionViewController::newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.beganSwiping(tableView().get(), cell);
}

void OfxTransactionViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.endedSwiping(tableView().get(), cell);
}

void OfxTransactionViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    // Asks before deleting. Nothing is removed until the user confirms in the sheet.
    auto table = tableView();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path || buttonType != kDeleteButtonType) {
        return;
    }
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // The path is copied for the sheet's action, which runs later, when the cell may already show
    // another row.
    const ui::IndexPath chosen = *path;
    sheet->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
        ui::AlertActionStyle::Destructive, [weakSelf, chosen](ui::AlertAction&) {
            if (auto screen =
                    std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
                // Swipes are closed before the delete, while the table still has the rows they
                // belong to. Passing true means an imported line's stored transaction is deleted
                // too.
                screen->closeSwipes();
                screen->deleteRowAtIndexPath(chosen, true);
            }
        }));
    // UIKit leaves a Cancel-style button out of an action sheet shown as a popover, as on iPad, so
    // there the button takes the default style to stay visible.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel,
        [weakSelf](ui::AlertAction&) {
            if (auto screen =
                    std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
                screen->closeSwipes();
            }
        }));
    presentViewController(sheet, true, nullptr);
}

}  // namespace orv
