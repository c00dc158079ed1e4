/*
 * Runs the table of a statement preview on hooks that a derived screen fills. The hooks supply
 * lines and transactions; this code turns them into rows, headers, editors, a category picker and
 * delete questions, and passes the answers back through lineEdited, categoryPicked and
 * deleteRowAtIndexPath. isParsing_ gates the table: while it is false there are no sections and a
 * firm press shows nothing. Slow work goes through runOnLoadQueue, which returns to the main
 * thread with a step to run on the screen. loadContent has to come first, since it makes the
 * queues and connects the table.
 */
#include "app/features/import/statements/ImportPreviewScreen.h"
#include "app/features/import/statements/ImportPreview.h"

#include <algorithm>
#include <cmath>

#include "app/domain/import/ofx/RunningImports.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// Section 1, row 4 gives "1.4", the tail shared by the accessibility ids of a row and its buttons.
std::string rowSuffix(const ui::IndexPath& path) {
    return std::to_string(path.section) + "." + std::to_string(path.row);
}

}  // namespace

ImportPreviewScreen::~ImportPreviewScreen() {
    // Cancelling only marks an operation that is already running; its work has to ask `cancelled`
    // to end early.
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

// MARK: Life cycle

void ImportPreviewScreen::loadContent() {
    if (auto environment = ModelEnvironment::shared()) {
        if (auto provider = environment->openProfileProvider()) {
            transactionLogic_ = provider->getLogic<TransactionLogic>();
        }
    }
    const std::string name = std::string(format().prefix) + ".preview";
    loadDataQueue_ = fnd::OperationQueue::make(name);
    // One operation at a time, in a queue of its own: an import queued after a reading does not
    // overlap it.
    loadDataQueue_->setMaxConcurrentOperationCount(1);
    q_loadData_ = fnd::DispatchQueue::makeSerial(name + ".work");
    makeBarButtons();
    // The identifiers are registered before the data source is set, because the cell and header
    // methods ask the table for views by these names.
    if (auto table = tableView()) {
        table->registerCellLayout(ImportedBalanceBillsTableViewCell::kClassName, kCellIdentifier);
        table->registerCellClass<ui::TableViewCell>(kPlaceholderIdentifier);
        table->registerHeaderFooterClass<ui::HeaderFooterView>(kHeaderIdentifier);
        table->setDataSource(
            std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
}

// The table is reloaded too, since headers and the placeholder fetch their localized texts only
// when they are drawn.
void ImportPreviewScreen::relabel() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("TransactionsPageTitle"));
    relabelBarButtons();
    reloadTable();
}

// Does not wait for the running operation. An answer already on its way to the main thread is
// dropped there by the check in runOnLoadQueue.
void ImportPreviewScreen::close() {
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

void ImportPreviewScreen::waitForLoads() {
    // Each round drains the operations, then the serial queue, where the empty sync returns once
    // the earlier blocks have run. Several rounds are needed because one queue can feed the other:
    // if an operation posts a block and that block adds an operation, the second round waits for
    // the latter.
    for (int round = 0; round < 3; ++round) {
        if (loadDataQueue_) {
            loadDataQueue_->waitUntilAllOperationsAreFinished();
        }
        if (q_loadData_) {
            q_loadData_->sync([] {});
        }
    }
}

void ImportPreviewScreen::runOnLoadQueue(LoadWork work, std::function<void()> stop) {
    if (!loadDataQueue_) {
        return;
    }
    // The operation holds the screen weakly, so long work does not keep a closed screen alive.
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // The block needs its own operation, which does not exist until `make` returns, so it reads it
    // from this holder. The pointer inside is weak because a strong one would close a cycle from
    // operation to block to holder and back, and the operation would never be freed.
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, weakSelf, work, stop] {
        auto running = holder->lock();
        // An operation cancelled while it waited in the queue ends here, before any work.
        if (!running || running->isCancelled()) {
            return;
        }
        // The program's end cancels the operation (and stops the work) and waits for it.
        const auto registration = RunningImports::begin(running, stop);
        // Without a registration the work does not start. With one, it lives to the end of the
        // block and so covers the whole of `work`.
        if (!registration) {
            return;
        }
        // `cancelled` also answers true once the operation is gone, so a copy of it that outlives
        // the operation still says stop.
        std::weak_ptr<fnd::Operation> weakRunning = running;
        MainStep then = work([weakRunning] {
            auto current = weakRunning.lock();
            return !current || current->isCancelled();
        });
        // Cancellation is checked again on the main thread, because close() may come after the
        // work has ended but before this step gets its turn. Capturing `running` strongly keeps
        // the operation there to be asked. An empty `then` means the work has nothing to tell the
        // screen.
        fnd::DispatchQueue::main().async([running, weakSelf, then] {
            auto screen = std::dynamic_pointer_cast<ImportPreviewScreen>(weakSelf.lock());
            if (!screen || running->isCancelled() || !then) {
                return;
            }
            then(*screen);
        });
    });
    *holder = operation;
    // Added only after the holder is filled; a block that started earlier would find it empty and
    // return without working.
    loadDataQueue_->addOperation(operation);
}

// MARK: State

std::shared_ptr<ui::BarButtonItem> ImportPreviewScreen::rightButton() {
    return std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->rightBarButtonItem());
}

void ImportPreviewScreen::loadMaxDisplayedSum() {
    const auto width = longestAmountWidth();
    // Rounds and adds one point of room: 72.4 becomes 72, then 73. Without any amount the width is
    // 0. Cells read the stored value, so it has to be worked out before the reload that should
    // show it.
    maxDisplyedSum_ = width ? std::round(std::round(*width) + 1) : 0;
}

void ImportPreviewScreen::reloadTable() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void ImportPreviewScreen::closeSwipes() {
    openSwipes_.closeAll(tableView().get());
}

// Pops everything above this screen, however many screens have been opened over it.
void ImportPreviewScreen::popToSelf() {
    auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (auto navigation = navigationController()) {
        navigation->popToViewController(me, true);
    }
}

// Clears what selectCategoryAtIndexPath set and leaves selectedIndexPath_ alone, which belongs to
// the editor.
void ImportPreviewScreen::forgetCategoryRow() {
    selectedItem_.reset();
    selectedCellIndexPath_.reset();
    selectedCellLine_.reset();
}

std::optional<ui::IndexPath> ImportPreviewScreen::pathOfLine(const fnd::ObjectPtr& line) const {
    if (!line) {
        return std::nullopt;
    }
    // Includes the imported section: with two sections of new lines it goes through 0, 1 and 2.
    // Lines are compared as pointers, so two lines with equal contents are still told apart. A
    // line no longer in the lists gives no path.
    for (int64_t section = 0; section <= importedSection(); ++section) {
        for (int64_t row = 0; row < lineCount(section); ++row) {
            if (lineAt({section, row}) == line) {
                return ui::IndexPath{section, row};
            }
        }
    }
    return std::nullopt;
}

bool ImportPreviewScreen::deleteStored(const std::shared_ptr<Transaction>& stored) {
    // A line without a stored transaction counts as deleted, so the caller can go on to drop it.
    if (!stored || !transactionLogic_) {
        return true;
    }
    auto environment = ModelEnvironment::shared();
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        environment ? environment->openProfileProvider() : nullptr);
    // The provider is asked only for its test mode; when it is missing or of another class, the
    // ordinary delete is used.
    const fnd::Status deleted = provider && provider->testMode()
                                    ? transactionLogic_->deleteRegisteredTransactionDirect(stored)
                                    : transactionLogic_->deleteRegisteredTransactionNow(stored);
    return deleted.ok();
}

void ImportPreviewScreen::showMessage(const std::string& message, std::function<void()> ok) {
    auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OkButtonTitle"), ui::AlertActionStyle::Default,
        [ok](ui::AlertAction&) {
            // The handler is optional, and calling an empty std::function would throw.
            if (ok) {
                ok();
            }
        }));
    presentViewController(alert, true, nullptr);
}

// MARK: Category

void ImportPreviewScreen::selectCategoryAtIndexPath(const ui::IndexPath& path) {
    auto line = lineAt(path);
    auto transaction = transactionAt(path);
    // Ends quietly for the placeholder row and for a transaction the format does not let the user
    // categorise.
    if (!line || !transaction || !picksCategoryFor(*transaction)) {
        return;
    }
    // All three are set before the segue, because prepareForSegue reads the item and the line from
    // them. The line is kept beside the path since a path may point at another line once rows have
    // moved.
    selectedItem_ = transaction;
    selectedCellIndexPath_ = path;
    selectedCellLine_ = line;
    performSegueWithIdentifier(CategoryPicking::kSegue,
                               std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

// MARK: Editor

void ImportPreviewScreen::configureEditor(ui::ViewController& controller,
                                          const ui::IndexPath& path) {
    // Does nothing for a controller that is not a transaction editor or a row without a
    // transaction.
    auto* editor = dynamic_cast<TransactionEditing*>(&controller);
    auto transaction = transactionAt(path);
    if (!editor || !transaction) {
        return;
    }
    // An imported line edits the stored transaction itself. A new line gets a copy, so leaving the
    // editor without saving keeps the line as it was; the saved object comes back through
    // lineEdited.
    if (path.section == importedSection()) {
        editor->setItem(transaction);
    } else {
        editor->setItemEditing(transaction->copyObject());
    }
    editor->setRootViewController(
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
    // Brings the editor's save and delete back to this screen, which finds the row by
    // selectedIndexPath_.
    editor->setDelegate(
        std::dynamic_pointer_cast<TransactionViewControllerDelegate>(shared_from_this()));
}

void ImportPreviewScreen::prepareForSegue(ui::StoryboardSegue& segue,
                                          const std::shared_ptr<ui::Object>& sender) {
    StatementImportKitScreen::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    // The destination may be wrapped in a navigation controller; the screen to fill is the one on
    // top.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    if (!destination) {
        return;
    }
    if (segue.identifier() == TransactionEditing::kEditSegue) {
        if (selectedIndexPath_) {
            configureEditor(*destination, *selectedIndexPath_);
        }
        // The editor works from the path, so the item set by the row tap is dropped and
        // selectedItem_ is left free for the category picker.
        selectedItem_.reset();
    } else if (segue.identifier() == CategoryPicking::kSegue) {
        auto* picker = dynamic_cast<CategoryPicking*>(destination.get());
        if (!picker || !selectedItem_) {
            return;
        }
        // Flow type 1 asks for income categories; anything that is not income gets 2.
        picker->setFlowType(selectedItem_->isIncome() ? 1 : 2);
        if (auto screen = std::dynamic_pointer_cast<ViewController>(destination)) {
            screen->setRootViewController(
                std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
        }
        // Screen and picker are both held weakly by the action. A strong pointer to the picker
        // inside its own action would keep the picker alive.
        auto self = weakScreen<ImportPreviewScreen>();
        std::weak_ptr<ui::ViewController> weakPicker = destination;
        // Copied now, so the answer reaches the line whose button was pressed even if
        // selectedCellLine_ has been cleared or changed by then.
        auto line = selectedCellLine_;
        picker->setPickerAction([self, weakPicker, line](const fnd::ObjectPtr& picked) {
            auto screen = self();
            if (!screen) {
                return;
            }
            screen->categoryPicked(line, picked);
            if (auto* stopping = dynamic_cast<CategoryPicking*>(weakPicker.lock().get())) {
                stopping->stopLoading();
            }
        });
    }
}

void ImportPreviewScreen::transactionViewControllerDidSaveTransaction(
    ui::ViewController&, const fnd::ObjectPtr& object, bool) {
    auto saved = std::dynamic_pointer_cast<Transaction>(object);
    // Comes before the checks, so the editor closes even when there is no row to update.
    popToSelf();
    if (!saved || !selectedIndexPath_) {
        return;
    }
    // The path is copied and the field cleared before lineEdited runs, so the finished edit no
    // longer counts as open while the line changes.
    const ui::IndexPath path = *selectedIndexPath_;
    selectedIndexPath_.reset();
    // A path that no longer leads to a line is ignored.
    if (lineAt(path)) {
        lineEdited(path, saved);
    }
}

void ImportPreviewScreen::transactionViewControllerDidDeleteTransaction(ui::ViewController&,
                                                                        const fnd::ObjectPtr&) {
    // The editor reports a deletion already made, hence `false`: only the row has to go. The field
    // is cleared after the call because deleteRowAtIndexPath takes the path by reference to it.
    if (selectedIndexPath_) {
        deleteRowAtIndexPath(*selectedIndexPath_, false);
    }
    selectedIndexPath_.reset();
}

// MARK: Previews

std::shared_ptr<ui::View> ImportPreviewScreen::sourceViewForPreviewing() {
    return tableView();
}

std::shared_ptr<ui::ViewController> ImportPreviewScreen::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    auto table = tableView();
    if (!table || !isParsing_) {
        return nullptr;
    }
    return importPreviewEditorAt(
        *table, context, location,
        [this](const ui::IndexPath& path) { return lineAt(path) != nullptr; },
        [this](ui::ViewController& editor, const ui::IndexPath& path) {
            // Remembers the row just as a tap does, so a save or delete in the committed editor
            // finds it. The capture of `this` is used only while importPreviewEditorAt runs.
            selectedIndexPath_ = path;
            configureEditor(editor, path);
        });
}

void ImportPreviewScreen::previewingContextCommitViewController(ui::PreviewingContext&,
                                                                ui::ViewController& controller) {
    commitImportPreview(navigationController(), controller, format().commitsPreviewAnimated);
}

// MARK: Table

int64_t ImportPreviewScreen::numberOfSectionsInTableView(ui::TableView&) {
    // The imported lines add one section after the new ones, so one section of new lines makes two
    // in all. That section exists even when it is empty, with no rows and a header of no height.
    return isParsing_ ? importedSection() + 1 : 0;
}

int64_t ImportPreviewScreen::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    if (!isParsing_) {
        return 0;
    }
    // Has to agree with the cell method: a new section without lines reports 1 row, which is then
    // drawn as the placeholder, while an empty imported section reports 0.
    const int64_t lines = lineCount(section);
    // An empty group of new lines shows the placeholder.
    return section < importedSection() && lines == 0 ? 1 : lines;
}

ui::TableViewCellPtr ImportPreviewScreen::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const std::string prefix = format().prefix;
    // The line is checked first, so transactionAt is not asked about a placeholder row. A line
    // without a transaction is drawn as the placeholder too.
    auto transaction = lineAt(path) ? transactionAt(path) : nullptr;
    if (!transaction) {
        auto placeholder = table.dequeueReusableCellWithIdentifier(kPlaceholderIdentifier, path);
        placeholder->setAccessibilityIdentifier(prefix + ".placeholder");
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
    // A cell of another class is returned as it came, since there is nothing here to fill.
    if (!row) {
        return cell;
    }
    row->setAccessibilityIdentifier(prefix + ".row." + rowSuffix(path));
    row->setShowRunnningBalance(false);
    row->setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    UITableViewCellExtensions::addCenterTopSeparator(*row);
    const bool transfer = transaction->transactionTypeIdentifier() == Transaction::kTransfer;
    // Cells are reused, so a transfer has to clear the handler, or a press would still run the one
    // set for an earlier row.
    if (transfer) {
        row->setCategoryReturnHandler(nullptr);
    } else {
        auto self = weakScreen<ImportPreviewScreen>();
        row->setCategoryReturnHandler([self](BillsTableViewCell& pressed) {
            auto screen = self();
            auto table = screen ? screen->tableView() : nullptr;
            // The path is asked for when the button is pressed, because rows may have moved since
            // the cell was filled.
            auto at = table ? table->indexPathForCell(pressed) : std::nullopt;
            if (at) {
                screen->selectCategoryAtIndexPath(*at);
            }
        });
    }
    row->setSelectCategoryMode(!transfer);
    auto environment = UIKitEnvironment::shared();
    // The tablet minimum is given up on the split screen unless the format keeps it there.
    const bool padWidth =
        ui::Environment::current().isPad() &&
        (format().padWidthOnSplitScreen || !(environment && environment->showOnSplitScreen()));
    // With a longest amount of 73 the column is 100 wide where the tablet minimum applies and 73
    // elsewhere; 140 stays 140 in both cases.
    const double width = std::max(maxDisplyedSum_, padWidth ? kPadMinimumSumWidth : 0.0);
    row->configureForItem(transaction, accountAt(path), width);
    const std::string problem = problemAt(path);
    // Set after configureForItem, so that the problem is the text left in the subtitle.
    if (!problem.empty() && row->subtitleLabel) {
        row->subtitleLabel->setText(problem);
        row->subtitleLabel->setTextColor(UIColorOrvane::warningTextColor());
    }
    if (row->ofxCategoryButton) {
        // Set for both cases, since a reused cell may still hide the button from a transfer.
        row->ofxCategoryButton->setHidden(transfer);
        row->ofxCategoryButton->setAccessibilityIdentifier(prefix + ".category." + rowSuffix(path));
    }
    if (row->rightButtonsPanel) {
        // A reused row still has its delete button; without this it would gain another each time
        // it is filled.
        row->rightButtonsPanel->removeAllButtons();
        if (auto button = row->rightButtonsPanel->addImageButtonWithType(kDeleteButtonType)) {
            button->setAccessibilityIdentifier(prefix + ".delete." + rowSuffix(path));
        }
        row->rightButtonsPanel->updateButtonsConstraints();
    }
    row->setDelegate(std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(shared_from_this()));
    return cell;
}

std::optional<double> ImportPreviewScreen::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                            const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> ImportPreviewScreen::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                             int64_t section) {
    // Without imported lines the section's title is empty as well, and the zero height keeps a
    // blank band from showing.
    if (section == importedSection() && lineCount(section) == 0) {
        return 0.0;
    }
    return kHeaderHeight;
}

std::optional<double> ImportPreviewScreen::tableViewHeightForFooterInSection(ui::TableView&,
                                                                             int64_t) {
    return 0.0;
}

std::shared_ptr<ui::View> ImportPreviewScreen::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                              int64_t section) {
    if (section < importedSection()) {
        return newLinesHeader(table, section);
    }
    // importPreviewHeader takes the section as a kind, not an index: with two sections of new
    // lines the imported ones stand at index 2, yet 1 is passed to get their title.
    return importPreviewHeader(table, kHeaderIdentifier, 1, lineCount(importedSection()) > 0,
                               tintColor());
}

// Passes 0 for every section of new lines, so all of them share one title unless a format
// overrides this.
std::shared_ptr<ui::View> ImportPreviewScreen::newLinesHeader(ui::TableView& table, int64_t) {
    return importPreviewHeader(table, kHeaderIdentifier, 0, lineCount(importedSection()) > 0,
                               tintColor());
}

void ImportPreviewScreen::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) {
    // While a swipe is open, a tap only closes it and opens no editor.
    if (!openSwipes_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        closeSwipes();
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    // The placeholder can be tapped, but it has nothing to edit.
    if (!lineAt(path)) {
        return;
    }
    selectedItem_ = transactionAt(path);
    // Set before the segue, because prepareForSegue fills the editor from this path; it stays set
    // afterwards for the editor's save or delete.
    selectedIndexPath_ = path;
    performSegueWithIdentifier(TransactionEditing::kEditSegue,
                               std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

// MARK: Swipe rows

void ImportPreviewScreen::newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.beganSwiping(tableView().get(), cell);
}

void ImportPreviewScreen::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.endedSwiping(tableView().get(), cell);
}

void ImportPreviewScreen::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto table = tableView();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    // Buttons are told apart by type, not by their place in the panel. A cell that is no longer in
    // the table has no path, and its press is ignored.
    if (path && buttonType == kDeleteButtonType) {
        askToDelete(*path);
    }
}

void ImportPreviewScreen::askToDelete(const ui::IndexPath& path) {
    const ImportPreviewFormat& shape = format();
    const bool pad = ui::Environment::current().isPad();
    auto question = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt,
        shape.asksDeleteInSheet ? ui::AlertControllerStyle::ActionSheet
                                : ui::AlertControllerStyle::Alert);
    auto self = weakScreen<ImportPreviewScreen>();
    // Taken before the question is shown, while `path` still leads to the swiped line; pathOfLine
    // needs it to find the line later.
    auto line = lineAt(path);
    const bool findAgain = shape.deleteFindsLineAgain;
    question->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
        ui::AlertActionStyle::Destructive, [self, line, path, findAgain](ui::AlertAction&) {
            auto screen = self();
            if (!screen) {
                return;
            }
            screen->closeSwipes();
            // If the line was at row 3 and a row above it went away while the question was open,
            // the search gives row 2, whereas the kept path would still say 3. A line that is gone
            // gives no path, and nothing is deleted.
            const auto at = findAgain ? screen->pathOfLine(line) : std::optional(path);
            if (at) {
                // `true` asks for the stored transaction of an imported line to be deleted as
                // well, unlike the call made after the editor's own delete.
                screen->deleteRowAtIndexPath(*at, true);
            }
        }));
    // On a tablet an action sheet is shown as a popover, which leaves out actions of the Cancel
    // style; as a Default action the button stays visible there.
    question->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"),
        shape.asksDeleteInSheet && pad ? ui::AlertActionStyle::Default
                                       : ui::AlertActionStyle::Cancel,
        [self](ui::AlertAction&) {
            // The row is still swiped open while the question shows, so Cancel has to close it
            // too.
            if (auto screen = self()) {
                screen->closeSwipes();
            }
        }));
    if (!shape.asksDeleteInSheet) {
        question->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
    presentViewController(question, true, nullptr);
}

}  // namespace orv
