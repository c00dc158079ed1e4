/*
 * Lists bank statement files in two table groups, new and already imported, and sends the chosen
 * one on to the OFX preview or the CSV import. The first appearance starts a load on a background
 * queue; its answer returns to the main thread and fills sourceArray_, or directly opens a file
 * handed in from outside. Table callbacks read sourceArray_ through bounds-checked lookups, and
 * segues pick up the file that was stored just before they were performed. A flag shared with the
 * import steps keeps the popover open while one of them is running.
 */
#include "app/features/import/statements/MainOfxViewController.h"

#include <algorithm>
#include <filesystem>

#include "app/domain/import/ofx/OfxFile.h"
#include "app/features/import/statements/OfxHelpViewController.h"
#include "app/features/import/statements/OfxTransactionViewController.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// Changes only its own copy of the text. The lambda takes unsigned char because toupper is
// undefined for negative char values, which bytes above 127 can be.
std::string listHeaderText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Compares just the last three characters, lowercased, so "March.CSV" gives "csv" and matches. The
// length check comes first because size() - 3 is unsigned: for a two-character name it would wrap
// to a huge offset and substr would throw.
bool endsWithCsv(const std::string& name) {
    if (name.size() < 3) {
        return false;
    }
    std::string tail = name.substr(name.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == "csv";
}

// An item holds either an OFX file object or the bare name of a CSV file. A null file pointer
// yields an empty title instead of being dereferenced.
std::string itemName(const MainOfxViewController::ListItem& item) {
    if (const auto* file = std::get_if<std::shared_ptr<OfxFile>>(&item)) {
        return *file ? (*file)->fileName() : std::string();
    }
    return std::get<std::string>(item);
}

}  // namespace

MainOfxViewController::~MainOfxViewController() {
    if (operations_) {
        operations_->cancelAllOperations();
    }
}

void MainOfxViewController::viewDidLoad() {
    StatementImportScreen::viewDidLoad();
    // files_ stays null when there is no environment or no open profile; loadData then does
    // nothing, and a delete only touches the list on screen.
    if (auto environment = ModelEnvironment::shared()) {
        if (auto provider = environment->openProfileProvider()) {
            files_ = provider->getLogic<OfxFileLogic>();
        }
    }
    loadQueue_ = fnd::DispatchQueue::makeSerial(std::string(kClassName) + ".loadData");
    operations_ = fnd::OperationQueue::make(kClassName);
    operations_->setMaxConcurrentOperationCount(1);

    // The handlers below are kept by objects this screen holds, so they capture it weakly. A
    // strong pointer would form a cycle, and the screen would never be destroyed.
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto self = [weakSelf] { return std::dynamic_pointer_cast<MainOfxViewController>(weakSelf.lock()); };
    // The title starts empty because localize() sets it, and sets it again whenever the localize
    // handler runs.
    auto cancel = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    cancel->setAccessibilityIdentifier("statements.cancel");
    cancel->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->cancelButtonClick();
        }
    });
    auto helpImage = cg::Image::imageNamed("ofxHelp");
    auto help = ui::BarButtonItem::itemWithImage(
        helpImage ? helpImage->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                  : nullptr,
        ui::BarButtonItemStyle::Plain);
    help->setAccessibilityIdentifier("statements.help");
    help->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->ofxInfoButtonClick();
        }
    });
    navigationItem()->setLeftBarButtonItem(cancel);
    navigationItem()->setRightBarButtonItem(help);
    // Leaving goes through cancelButtonClick, which also calls closeReturnHandler_ on a phone; a
    // swipe back would skip that step.
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    if (auto table = tableView()) {
        // Cells and headers are dequeued by these identifiers, so both must be registered before
        // the table first asks the data source for rows.
        table->registerCellLayout(NewSwipeTableViewCell::kClassName, kCellIdentifier);
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kHeaderIdentifier);
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
}

void MainOfxViewController::localize() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("SelectOfxFileTitle"));
    if (auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(
            navigationItem()->leftBarButtonItem())) {
        left->setTitle(InterfaceLanguage::localizedString("CancelButtonTitle"));
    }
    // Row and header texts are produced while the table loads, so a new language shows only after
    // a reload. Before the first load there is nothing to refresh.
    if (auto table = tableView(); table && loaded_) {
        table->reloadData();
    }
}

void MainOfxViewController::viewDidAppear(bool animated) {
    StatementImportScreen::viewDidAppear(animated);
    // Runs on every appearance, but a finished list is not loaded again and a running load is not
    // doubled. After a handed-in file was opened, loaded_ is still false, so coming back here
    // loads the list then.
    if (!loaded_ && !loading_) {
        loadData();
    }
}

void MainOfxViewController::viewDidDisappear(bool animated) {
    StatementImportScreen::viewDidDisappear(animated);
    if (operations_) {
        operations_->cancelAllOperations();
    }
}

// Does the file lookups on the serial queue and leaves every change of the screen to a block on
// the main queue. The background block works on copies of files_ and fileToOpen_ and holds the
// screen weakly, so it neither reads members from another thread nor keeps a closed screen alive.
void MainOfxViewController::loadData() {
    if (!loadQueue_ || !files_) {
        return;
    }
    loading_ = true;
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto files = files_;
    auto name = fileToOpen_;
    loadQueue_->async([weakSelf, files, name] {
        // Answered on the main thread: what to do, with what.
        enum class Next { List, Csv, Preview };
        Next next = Next::List;
        std::shared_ptr<OfxFile> found;
        std::vector<OfxFileLogic::List> list;
        std::string csvName;
        if (name) {
            // The shell hands a path: the file is known by its name in the documents folder.
            const std::string fileName = std::filesystem::path(*name).filename().string();
            // A CSV file is recognised by its name alone and is not looked up in storage. For
            // "/inbox/March.CSV" the file name is "March.CSV", which goes straight to the CSV
            // step. Any other name must be found by getFileByName; if it isn't, next stays List
            // and the user sees the ordinary list.
            if (endsWithCsv(fileName)) {
                next = Next::Csv;
                csvName = fileName;
            } else if ((found = files->getFileByName(fileName))) {
                next = Next::Preview;
            }
        }
        if (next == Next::List) {
            list = files->getSortedArray();
            // The table works with two groups, section 0 for new files and section 1 for imported
            // ones. A shorter result is padded with empty groups, so both sections exist even when
            // there are no files.
            list.resize(2);
        }
        fnd::DispatchQueue::main().async([weakSelf, next, found, list = std::move(list), csvName] {
            auto screen = std::dynamic_pointer_cast<MainOfxViewController>(weakSelf.lock());
            if (!screen) {
                return;
            }
            // Both are reset before the switch, whichever way it goes. If fileToOpen_ were kept,
            // the next load would open the same file again instead of showing the list.
            screen->loading_ = false;
            screen->fileToOpen_.reset();
            switch (next) {
                case Next::List:
                    screen->showList(list);
                    break;
                case Next::Csv:
                    screen->openCsvFile(csvName);
                    break;
                case Next::Preview:
                    // Must be set before the segue is performed, because prepareForSegue takes the
                    // file from here; no row was selected that it could use instead.
                    screen->openedFile_ = found;
                    screen->performSegueWithIdentifier(kPreviewSegue, screen);
                    break;
            }
        });
    });
}

// loaded_ has to be true before the help is opened at the end: prepareForSegue tests it together
// with listIsEmpty() to tell a list that is really empty from one that has not been loaded yet.
void MainOfxViewController::showList(std::vector<OfxFileLogic::List> list) {
    sourceArray_ = std::move(list);
    loaded_ = true;
    auto table = tableView();
    if (table) {
        table->reloadData();
    }
    if (listIsEmpty()) {
        if (table) {
            table->setHidden(true);
        }
        ofxInfoButtonClick();
    }
}

// True when each group is empty, and also when there are no groups at all, as before the first
// load. Callers that care about the difference check loaded_ too.
bool MainOfxViewController::listIsEmpty() const {
    return std::all_of(sourceArray_.begin(), sourceArray_.end(),
                       [](const OfxFileLogic::List& group) { return group.empty(); });
}

// An empty block run with sync on a serial queue returns only once the blocks queued before it are
// done. The repeated rounds also catch work queued during an earlier one. The answer that loadData
// posts to the main queue is not waited for, so sourceArray_ may still be unchanged on return.
void MainOfxViewController::waitForLoads() {
    for (int round = 0; round < 3; ++round) {
        if (loadQueue_) {
            loadQueue_->sync([] {});
        }
        if (operations_) {
            operations_->waitUntilAllOperationsAreFinished();
        }
    }
}

// MARK: Actions

void MainOfxViewController::cancelButtonClick() {
    // On a tablet the whole navigation stack is dismissed and the root screen's fade is lifted
    // once that ends. The completion holds root itself, so it does not depend on this screen still
    // existing. closeReturnHandler_ belongs to the phone path below and is not called here.
    if (ui::Environment::current().isPad()) {
        auto root = rootViewController();
        auto navigation = navigationController();
        ui::ViewController& dismissing = navigation ? static_cast<ui::ViewController&>(*navigation)
                                                    : static_cast<ui::ViewController&>(*this);
        dismissing.dismissViewControllerAnimated(true, [root] {
            if (root) {
                UIViewControllerOrvane::setFadeView(*root, false);
            }
        });
        return;
    }
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // Goes back to the screen the import was started from, past whatever lies between; without a
    // known root it steps back by one screen.
    if (auto root = rootViewController()) {
        navigation->popToViewController(root, true);
    } else {
        navigation->popViewControllerAnimated(true);
    }
    if (closeReturnHandler_) {
        closeReturnHandler_(false);
    }
}

void MainOfxViewController::ofxInfoButtonClick() {
    performSegueWithIdentifier(kHelpSegue, std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

// Refuses while an import step is open: openCsvFile and the preview segue clear
// allowDismissPopup_, and the handlers given to those steps set it again when they end, fail or,
// for CSV, are cancelled. When dismissal is allowed, the root's fade is lifted here, since
// cancelButtonClick is not involved.
bool MainOfxViewController::popoverShouldDismiss() {
    if (!allowDismissPopup_) {
        return false;
    }
    if (auto root = rootViewController()) {
        UIViewControllerOrvane::setFadeView(*root, false);
    }
    return true;
}

// Allows dismissal before calling the outer handler, so that handler can already close the
// popover.
void MainOfxViewController::importEnded(bool imported) {
    allowDismissPopup_ = true;
    if (endImportHandler_) {
        endImportHandler_(imported);
    }
}

// Returns null for a path outside the current groups, which can happen when the list changed after
// the path was taken. The pointer leads into sourceArray_ and is valid only until that array
// changes.
const MainOfxViewController::ListItem* MainOfxViewController::itemAt(
    const ui::IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<int64_t>(sourceArray_.size())) {
        return nullptr;
    }
    const auto& group = sourceArray_[path.section];
    if (path.row < 0 || path.row >= static_cast<int64_t>(group.size())) {
        return nullptr;
    }
    return &group[path.row];
}

void MainOfxViewController::openFileAtIndexPath(const ui::IndexPath& path) {
    const auto* item = itemAt(path);
    if (!item) {
        return;
    }
    // Stored before the segue, because prepareForSegue looks the file up again by this path. For a
    // CSV item openCsvFile clears it, as the name is passed directly.
    selectedFileIndexPath_ = path;
    if (std::holds_alternative<std::shared_ptr<OfxFile>>(*item)) {
        performSegueWithIdentifier(kPreviewSegue, std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
    } else {
        openCsvFile(std::get<std::string>(*item));
    }
}

// Builds the first CSV step in code instead of through a segue. If the registry returns no
// controller of the expected type, nothing is opened and the popover can still be dismissed as
// before.
void MainOfxViewController::openCsvFile(const std::string& name) {
    auto made = ControllerRegistry::instantiate(CsvImportFirstStep::kControllerID);
    auto* step = dynamic_cast<CsvImportFirstStep*>(made.get());
    selectedFileIndexPath_.reset();
    if (!step) {
        return;
    }
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto self = [weakSelf] { return std::dynamic_pointer_cast<MainOfxViewController>(weakSelf.lock()); };
    // The name must be relative to the documents folder: joining a path with an absolute one would
    // drop the folder. This is why loadData cuts a handed-in path down to its file name.
    step->setFilePath((DatabaseProvider::documentsPath() / name).string());
    step->setIsMain(true);
    step->setColumnIndex(0);
    step->setSelectedBalance(balance_);
    step->setImportHandler([self](bool imported) {
        if (auto screen = self()) {
            screen->importEnded(imported);
        }
    });
    auto allow = [self] {
        if (auto screen = self()) {
            screen->allowDismissPopup_ = true;
        }
    };
    step->setErrorHandler(allow);
    step->setCancelHandler(allow);
    allowDismissPopup_ = false;
    if (auto navigation = navigationController()) {
        navigation->pushViewController(made, true);
    }
}

// Removes the row from the list and the table first, then the file from storage. A path that no
// longer matches an item is ignored.
void MainOfxViewController::deleteFileAtIndexPath(const ui::IndexPath& path) {
    const auto* found = itemAt(path);
    if (!found) {
        return;
    }
    // A copy, because the erase below invalidates the pointer from itemAt, and the item is still
    // needed to delete the file.
    const ListItem item = *found;
    auto& group = sourceArray_[path.section];
    // Must come before the reload, which asks for the new row count. Deleting row 1 of three
    // leaves two, and the former row 2 becomes row 1; stored paths and open swipes would then
    // point at the wrong rows, so they are dropped as well.
    group.erase(group.begin() + path.row);
    selectedFileIndexPath_.reset();
    openSwipes_.clear();
    if (auto table = tableView()) {
        table->reloadSections(ui::IndexSet{path.section}, ui::TableViewRowAnimation::Automatic);
    }
    if (!files_) {
        return;
    }
    if (const auto* file = std::get_if<std::shared_ptr<OfxFile>>(&item)) {
        files_->deleteObject(*file);
    } else {
        files_->deleteCsvFile(std::get<std::string>(item));
    }
}

void MainOfxViewController::closeSwipes() {
    openSwipes_.closeAll(tableView().get());
}

// MARK: Segues

void MainOfxViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                            const std::shared_ptr<ui::Object>& sender) {
    StatementImportScreen::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    // The destination may come wrapped in its own navigation controller; the screen to set up is
    // then the one on top of it.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto self = [weakSelf] { return std::dynamic_pointer_cast<MainOfxViewController>(weakSelf.lock()); };
    if (segue.identifier() == kPreviewSegue) {
        auto preview = std::dynamic_pointer_cast<OfxTransactionViewController>(destination);
        if (!preview) {
            return;
        }
        // A file handed in from outside wins over the selected row. It is cleared after use,
        // otherwise a later tap on a row would open the earlier file again.
        std::shared_ptr<OfxFile> file = openedFile_;
        if (!file && selectedFileIndexPath_) {
            if (const auto* item = itemAt(*selectedFileIndexPath_)) {
                if (const auto* ofx = std::get_if<std::shared_ptr<OfxFile>>(item)) {
                    file = *ofx;
                }
            }
        }
        openedFile_.reset();
        preview->setOfxFile(file);
        preview->setBalance(balance_);
        preview->setImportHandler([self](bool imported) {
            if (auto screen = self()) {
                screen->importEnded(imported);
            }
        });
        preview->setErrorHandler([self] {
            if (auto screen = self()) {
                screen->allowDismissPopup_ = true;
            }
        });
        allowDismissPopup_ = false;
    } else if (segue.identifier() == kHelpSegue) {
        auto help = std::dynamic_pointer_cast<OfxHelpViewController>(destination);
        // Only help opened over an empty, finished list is told to close and given the root
        // screen. Opened from the help button while files are listed, it is left as it is.
        if (help && loaded_ && listIsEmpty()) {
            help->setNeedClose(true);
            help->setRootViewController(rootViewController());
        }
    }
}

// MARK: Table

int64_t MainOfxViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int64_t>(sourceArray_.size());
}

int64_t MainOfxViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(sourceArray_.size())) {
        return 0;
    }
    return static_cast<int64_t>(sourceArray_[section].size());
}

ui::TableViewCellPtr MainOfxViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    // The cell is dequeued before the checks because the table must get one back in any case; an
    // unexpected cell type or a stale path returns it without contents.
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto* row = dynamic_cast<NewSwipeTableViewCell*>(cell.get());
    const auto* item = itemAt(path);
    if (!row || !item) {
        return cell;
    }
    row->setAccessibilityIdentifier("statements.row." + std::to_string(path.section) + "." +
                                    std::to_string(path.row));
    if (auto title = row->titleLabel()) {
        title->setText(itemName(*item));
        title->setTextColor(tintColor());
    }
    // Cells are reused, so the separator is removed explicitly for the first row and not merely
    // left out: the cell may have served a lower row before.
    if (path.row == 0) {
        UITableViewCellExtensions::removeCenterTopSeparator(*row);
    } else {
        UITableViewCellExtensions::addCenterTopSeparator(*row);
    }
    if (row->rightButtonsPanel) {
        // A reused cell still carries the buttons of its previous row; without clearing them, each
        // reuse would add another delete button.
        row->rightButtonsPanel->removeAllButtons();
        if (auto button = row->rightButtonsPanel->addImageButtonWithType(kDeleteButtonType)) {
            button->setAccessibilityIdentifier("statements.delete." + std::to_string(path.section) + "." + std::to_string(path.row));
        }
        row->rightButtonsPanel->updateButtonsConstraints();
    }
    row->setDelegate(std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(shared_from_this()));
    return cell;
}

std::optional<double> MainOfxViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> MainOfxViewController::tableViewHeightForHeaderInSection(ui::TableView& table,
                                                                               int64_t section) {
    // An empty group keeps its section, so section numbers stay fixed, but its header shrinks to
    // kEmptyHeight. Deleting the last file of a group has the same effect on the next reload.
    return tableViewNumberOfRowsInSection(table, section) > 0 ? kHeaderHeight : kEmptyHeight;
}

std::optional<double> MainOfxViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                               int64_t) {
    return kEmptyHeight;
}

std::shared_ptr<ui::View> MainOfxViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    auto view = table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier);
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(view);
    if (!header) {
        return view;
    }
    if (auto title = header->titleLabel()) {
        // The text is also cleared for an empty group, as a reused header may still show the title
        // of the other one.
        title->setText(tableViewNumberOfRowsInSection(table, section) == 0
                           ? std::string()
                           : listHeaderText(InterfaceLanguage::localizedString(
                                 section == 0 ? "NewOfxTitle" : "OfxImported")));
    }
    if (auto sum = header->sumLabel()) {
        sum->setText(std::string());
    }
    return header;
}

void MainOfxViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) {
    // While a row is swiped open, a tap only closes it and opens no file; the next tap selects as
    // usual.
    if (!openSwipes_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        closeSwipes();
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    openFileAtIndexPath(path);
}

// MARK: Swipe rows

std::optional<bool> MainOfxViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    auto table = tableView();
    // A cell the table cannot place has no path, and the delete button would have no row to act
    // on, so its swipe is refused.
    return table && table->indexPathForCell(cell).has_value();
}

void MainOfxViewController::newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.beganSwiping(tableView().get(), cell);
}

void MainOfxViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.endedSwiping(tableView().get(), cell);
}

// Asks before deleting. Nothing is removed until the destructive answer; both answers close the
// open swipes.
void MainOfxViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto table = tableView();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path || buttonType != kDeleteButtonType) {
        return;
    }
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                               ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // The position is kept, not the cell, since the table may reuse the cell for another row
    // before the answer comes. deleteFileAtIndexPath checks the position again.
    const ui::IndexPath chosen = *path;
    sheet->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
        ui::AlertActionStyle::Destructive, [weakSelf, chosen](ui::AlertAction&) {
            if (auto screen = std::dynamic_pointer_cast<MainOfxViewController>(weakSelf.lock())) {
                // Has to come first: deleteFileAtIndexPath clears openSwipes_, after which there
                // would be no record of the row to close.
                screen->closeSwipes();
                screen->deleteFileAtIndexPath(chosen);
            }
        }));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel,
        [weakSelf](ui::AlertAction&) {
            if (auto screen = std::dynamic_pointer_cast<MainOfxViewController>(weakSelf.lock())) {
                screen->closeSwipes();
            }
        }));
    presentViewController(sheet, true, nullptr);
}

}  // namespace orv
