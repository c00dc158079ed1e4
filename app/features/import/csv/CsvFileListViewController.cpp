/*
 * Lists the CSV files found by the open profile's logic, new ones in section 0 and imported ones
 * in section 1, and starts the import of the one picked. The first appearance queues a background
 * load, whose result goes through the main queue to showFiles and into sourceArray_, which the
 * table callbacks read. An unset sourceArray_ means "not loaded yet"; a loaded but empty one hides
 * the table and opens the help. Leaving the screen cancels a pending load, and the next appearance
 * starts it afresh.
 */
#include "app/features/import/csv/CsvFileListViewController.h"

#include <algorithm>
#include <filesystem>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/import/csv/CsvSelectParameterViewController.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/features/import/statements/OfxHelpViewController.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TextView.h"

namespace orv {

CsvFileListViewController::~CsvFileListViewController() {
    // The queue exists only once the view has loaded. A block already running may outlast the
    // screen, which is fine: it holds the logic itself and only a weak reference to the screen.
    if (loadOperations_) {
        loadOperations_->cancelAllOperations();
    }
}

void CsvFileListViewController::didInit() {
    StatementImportScreen::didInit();
    setTitle(InterfaceLanguage::localizedString("SelectOfxFileTitle"));
}

void CsvFileListViewController::viewDidLoad() {
    StatementImportScreen::viewDidLoad();
    loadOperations_ = fnd::OperationQueue::make(kClassName);
    // One load at a time: if a cancelled load is still reading when the screen comes back, the new
    // one waits for it.
    loadOperations_->setMaxConcurrentOperationCount(1);
    // The buttons and the localize handler get a weak reference, because a strong one would make a
    // cycle: the screen holds its navigation item, that holds the button, and the button's action
    // would hold the screen.
    std::weak_ptr<ui::ViewController> weak =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto self = [weak] { return std::dynamic_pointer_cast<CsvFileListViewController>(weak.lock()); };
    if (!ui::Environment::current().isPad()) {
        auto cancel = ui::BarButtonItem::itemWithTitle(
            InterfaceLanguage::localizedString("CancelButtonTitle"), ui::BarButtonItemStyle::Plain);
        cancel->setAccessibilityIdentifier("csvFiles.cancel");
        cancel->setAction([self](ui::BarButtonItem&) {
            if (auto screen = self()) {
                screen->cancelButtonClick();
            }
        });
        navigationItem()->setLeftBarButtonItem(cancel);
    }
    auto helpImage = cg::Image::imageNamed("ofxHelp");
    auto help = ui::BarButtonItem::itemWithImage(
        helpImage ? helpImage->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                  : nullptr,
        ui::BarButtonItemStyle::Plain);
    help->setAccessibilityIdentifier("csvFiles.help");
    help->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->ofxInfoButtonClick();
        }
    });
    navigationItem()->setRightBarButtonItem(help);
    // With no open profile logic_ stays null; loadArray then returns at once and the table keeps
    // zero sections.
    if (auto environment = ModelEnvironment::shared()) {
        if (auto provider = environment->openProfileProvider()) {
            logic_ = provider->getLogic<OfxFileLogic>();
        }
    }
    if (auto table = tableView()) {
        table->registerCellLayout(NewSwipeTableViewCell::kClassName, kCellIdentifier);
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kHeaderIdentifier);
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
        if (!ui::Environment::current().isPad()) {
            table->setTableHeaderView(ui::create<ui::View>(fnd::Rect(0, 0, 320, 15)));
        }
    }
    if (auto empty = noDataLabel()) {
        empty->setTextAlignment(fnd::TextAlignment::Left);
        empty->setFont(UIFontOrvane::titleCellFont());
        empty->setTextColor(tintColor());
        empty->setHidden(true);
    }
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
}

void CsvFileListViewController::localize() {
    setTitle(InterfaceLanguage::localizedString("SelectOfxFileTitle"));
    // On a pad viewDidLoad adds no cancel button, so the left item may be missing here.
    if (auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->leftBarButtonItem())) {
        left->setTitle(InterfaceLanguage::localizedString("CancelButtonTitle"));
    }
    if (auto empty = noDataLabel()) {
        empty->setText(formatLocalized(InterfaceLanguage::localizedString("OfxImportNoData"), {".csv"}));
    }
    // Before the first load there are no rows whose texts need renewing; showFiles reloads the
    // table when they arrive.
    if (auto table = tableView(); table && sourceArray_) {
        table->reloadData();
    }
}

void CsvFileListViewController::applyTheme() {
    StatementImportScreen::applyTheme();
    if (auto empty = noDataLabel()) {
        empty->setTextColor(tintColor());
    }
    if (auto table = tableView(); table && sourceArray_) {
        table->reloadData();
    }
}

void CsvFileListViewController::viewDidAppear(bool animated) {
    StatementImportScreen::viewDidAppear(animated);
    // Coming back from a later step keeps the list already loaded. Only a screen with neither a
    // result nor a load under way starts one, so a second appearance does not queue the same work
    // twice.
    if (!sourceArray_ && !loading_) {
        loadArray();
    }
}

void CsvFileListViewController::viewWillDisappear(bool animated) {
    StatementImportScreen::viewWillDisappear(animated);
    if (loadOperations_) {
        loadOperations_->cancelAllOperations();
    }
    // Cleared by hand because a cancelled load returns without calling showFiles, which is the
    // other place that resets the flag. Left at true, it would stop viewDidAppear from loading
    // again.
    loading_ = false;
}

void CsvFileListViewController::loadArray() {
    if (!logic_ || !loadOperations_) {
        return;
    }
    loading_ = true;
    std::weak_ptr<ui::ViewController> weak =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto logic = logic_;
    // The block needs its own operation to ask whether it was cancelled, but the operation does
    // not exist until the block is made. The holder is filled in afterwards, before the operation
    // is queued, and is weak so that the operation does not keep itself alive through its block.
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, weak, logic] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        auto files = logic->loadCsvFilesArray();
        // Brings the result to exactly two groups, which showFiles relies on when it indexes
        // sections 0 and 1. If the logic returned one group, an empty second one is added; a third
        // would be dropped.
        files.resize(2);
        // The screen and its list are touched on the main queue only. The strong reference to the
        // operation keeps its cancel flag readable until this runs.
        fnd::DispatchQueue::main().async([running, weak, files = std::move(files)]() mutable {
            auto screen = std::dynamic_pointer_cast<CsvFileListViewController>(weak.lock());
            // Asked again because the screen may have gone away, or been left, between the end of
            // the reading and this call.
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->showFiles(std::move(files));
        });
    });
    *holder = operation;
    loadOperations_->addOperation(operation);
}

void CsvFileListViewController::showFiles(std::vector<std::vector<std::string>> files) {
    loading_ = false;
    // Stored before the table reloads, since the reload asks the data source for the new counts.
    // From here on viewDidAppear no longer loads.
    sourceArray_ = std::move(files);
    auto table = tableView();
    if (table) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    }
    if (listIsEmpty()) {
        if (table) {
            table->setHidden(true);
        }
        // sourceArray_ is set and empty by now, so prepareForSegue also marks the help as needing
        // to close.
        ofxInfoButtonClick();
        return;
    }
    if (!fileToOpen_) {
        return;
    }
    // Only the last part of the path is compared, as the groups hold bare names: "inbox/march.csv"
    // looks for "march.csv". Section 0 is searched first, so a name present in both groups opens
    // from there.
    const std::string name = std::filesystem::path(*fileToOpen_).filename().string();
    for (int64_t section = 0; section < 2; ++section) {
        const auto& group = (*sourceArray_)[static_cast<size_t>(section)];
        auto found = std::find(group.begin(), group.end(), name);
        if (found != group.end()) {
            // Cleared before the selection, so the same file is not opened by itself a second
            // time.
            fileToOpen_.reset();
            selectFileAtIndexPath({section, found - group.begin()});
            return;
        }
    }
}

// True before the first load as well. A caller that must tell "nothing found" from "not loaded"
// has to test sourceArray_ too, as prepareForSegue does.
bool CsvFileListViewController::listIsEmpty() const {
    return !sourceArray_ ||
           std::all_of(sourceArray_->begin(), sourceArray_->end(),
                       [](const std::vector<std::string>& group) { return group.empty(); });
}

// Waits for the background part only. The results are handed over on the main queue, so a caller
// must let that queue run before the list is there.
void CsvFileListViewController::waitForLoads() {
    for (int round = 0; round < 3; ++round) {
        if (loadOperations_) {
            loadOperations_->waitUntilAllOperationsAreFinished();
        }
    }
}

std::optional<std::string> CsvFileListViewController::fileForIndexPath(
    const ui::IndexPath& path) const {
    // The signed values are checked against zero before the casts to size_t, where a negative one
    // would turn into a huge index. With groups of 3 and 0 files, {0, 2} gives the third name,
    // while {0, 3} and {1, 0} give nothing.
    if (!sourceArray_ || path.section < 0 ||
        path.section >= static_cast<int64_t>(sourceArray_->size())) {
        return std::nullopt;
    }
    const auto& group = (*sourceArray_)[static_cast<size_t>(path.section)];
    if (path.row < 0 || path.row >= static_cast<int64_t>(group.size())) {
        return std::nullopt;
    }
    return group[static_cast<size_t>(path.row)];
}

// MARK: Actions

void CsvFileListViewController::selectFileAtIndexPath(const ui::IndexPath& path) {
    auto name = fileForIndexPath(path);
    if (!name) {
        return;
    }
    // Remembered even if the next screen cannot be made; a deletion clears it.
    selectedFileIndexPath_ = path;
    auto step = std::dynamic_pointer_cast<CsvSelectParameterViewController>(
        ControllerRegistry::instantiate(CsvViewController::kColumnScreenID));
    if (!step) {
        return;
    }
    // The row holds a bare name, and for both sections the file is looked for in the documents
    // folder. The path, the main flag and column 0 are set before the push, so the step has them
    // before it is shown.
    step->setFilePath((DatabaseProvider::documentsPath() / *name).string());
    step->setIsMain(true);
    step->setColumnIndex(0);
    if (auto navigation = navigationController()) {
        navigation->pushViewController(step, true);
    }
}

void CsvFileListViewController::deleteOfxFileAtIndexPath(const ui::IndexPath& path) {
    // The name is a copy, so it is still valid for deleteCsvFile after the entry is erased.
    auto name = fileForIndexPath(path);
    if (!name) {
        return;
    }
    auto& group = (*sourceArray_)[static_cast<size_t>(path.section)];
    // The list has to shrink before the section reloads, because the table asks for its row count
    // again. Deleting row 1 of 4 leaves three rows, and the old row 2 becomes row 1.
    group.erase(group.begin() + path.row);
    // Rows below the deleted one move up, so a remembered path could now point to another file.
    selectedFileIndexPath_.reset();
    if (auto table = tableView()) {
        table->beginUpdates();
        // The whole section is reloaded, not just one row removed, so the remaining rows get
        // identifiers and separators that match their new positions, and the header is asked for
        // again in case the group is now empty.
        table->reloadSections(ui::IndexSet{path.section}, ui::TableViewRowAnimation::Fade);
        table->endUpdates();
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
    if (logic_) {
        logic_->deleteCsvFile(*name);
    }
}

void CsvFileListViewController::ofxInfoButtonClick() {
    performSegueWithIdentifier(kHelpSegue, std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

void CsvFileListViewController::cancelButtonClick() {
    if (auto navigation = navigationController()) {
        UINavigationControllerOrvane::popViewControllerAnimated(*navigation, true, nullptr);
    }
}

void CsvFileListViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    std::function<void()> completion) {
    // The completion is called as soon as closeAll returns and may be null.
    openSwipes_.closeAll(tableView().get());
    if (completion) {
        completion();
    }
}

void CsvFileListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                const std::shared_ptr<ui::Object>& sender) {
    StatementImportScreen::prepareForSegue(segue, sender);
    if (segue.identifier() != kHelpSegue) {
        return;
    }
    auto help = std::dynamic_pointer_cast<OfxHelpViewController>(segue.destinationViewController());
    if (!help) {
        return;
    }
    // The help screen is told that it was opened from the CSV list, whichever way the segue was
    // started.
    help->setCsvHelp(true);
    // Help opened from the button while the list is still loading must not be marked, hence the
    // test of sourceArray_ before listIsEmpty.
    if (sourceArray_ && listIsEmpty()) {
        help->setNeedClose(true);
    }
}

// MARK: Table

int64_t CsvFileListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return sourceArray_ ? static_cast<int64_t>(sourceArray_->size()) : 0;
}

int64_t CsvFileListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    if (!sourceArray_ || section < 0 || section >= static_cast<int64_t>(sourceArray_->size())) {
        return 0;
    }
    return static_cast<int64_t>((*sourceArray_)[static_cast<size_t>(section)].size());
}

ui::TableViewCellPtr CsvFileListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto* row = dynamic_cast<NewSwipeTableViewCell*>(cell.get());
    auto name = fileForIndexPath(path);
    // A path outside the list gets the dequeued cell back unconfigured, since the table still
    // needs a cell.
    if (!row || !name) {
        return cell;
    }
    const std::string suffix = std::to_string(path.section) + "." + std::to_string(path.row);
    row->setAccessibilityIdentifier("csvFiles.row." + suffix);
    if (auto title = row->titleLabel()) {
        title->setText(*name);
        title->setTextColor(tintColor());
    }
    row->setUseCustomSelection(true);
    // Cells are reused, so both cases are set outright: a cell that served row 3 may come back as
    // row 0 and would otherwise keep its line at the top.
    if (path.row == 0) {
        UITableViewCellExtensions::removeTopSeparator(*row);
    } else {
        UITableViewCellExtensions::addCenterTopSeparator(*row);
    }
    if (row->rightButtonsPanel) {
        // A reused cell still has the button from its last row; without this each reuse would add
        // one more delete button.
        row->rightButtonsPanel->removeAllButtons();
        if (auto button = row->rightButtonsPanel->addImageButtonWithType(kDeleteButtonType)) {
            button->setAccessibilityIdentifier("csvFiles.delete." + suffix);
        }
        row->rightButtonsPanel->updateButtonsConstraints();
    }
    row->setDelegate(std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(shared_from_this()));
    return cell;
}

std::optional<double> CsvFileListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> CsvFileListViewController::tableViewHeightForHeaderInSection(
    ui::TableView& table, int64_t section) {
    // A group without files shrinks its header to the empty height, so with 3 new files and none
    // imported only the first header has its full height.
    return tableViewNumberOfRowsInSection(table, section) > 0 ? kHeaderHeight : kEmptyHeight;
}

std::optional<double> CsvFileListViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                                   int64_t) {
    return kEmptyHeight;
}

std::shared_ptr<ui::View> CsvFileListViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    auto view = table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier);
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(view);
    if (!header) {
        return view;
    }
    if (auto title = header->titleLabel()) {
        // The title is blanked for an empty group rather than skipped, because a reused header may
        // still carry the other section's text.
        title->setText(tableViewNumberOfRowsInSection(table, section) == 0
                           ? std::string()
                           : fnd::UnicodeString::uppercase(InterfaceLanguage::localizedString(
                                 section == 0 ? "NewOfxTitle" : "OfxImported")));
    }
    if (auto sum = header->sumLabel()) {
        sum->setText(std::string());
    }
    return header;
}

void CsvFileListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& path) {
    // While a row is swiped open, a tap only closes it and deselects the tapped row; opening a
    // file takes a second tap.
    if (!openSwipes_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    std::weak_ptr<ui::ViewController> weak =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // The file opens once the deselect animation calls back. The screen may be gone by then, hence
    // the weak reference, and selectFileAtIndexPath checks the path again.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [weak, path] {
        if (auto screen = std::dynamic_pointer_cast<CsvFileListViewController>(weak.lock())) {
            screen->selectFileAtIndexPath(path);
        }
    });
}

// MARK: Swipe rows

std::optional<bool> CsvFileListViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    auto table = tableView();
    // A cell that the table no longer places has no index path, so a delete could not be tied to a
    // file; such a cell may not start a swipe.
    return table && table->indexPathForCell(cell).has_value();
}

void CsvFileListViewController::newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.beganSwiping(tableView().get(), cell);
}

void CsvFileListViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.endedSwiping(tableView().get(), cell);
}

void CsvFileListViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto table = tableView();
    // The row is looked up from the cell at the moment of the tap, as the row number in its
    // identifier is only a label. A hidden table counts as having no row.
    auto path = table && !table->isHidden() ? table->indexPathForCell(cell) : std::nullopt;
    if (!path || buttonType != kDeleteButtonType) {
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                               ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weak =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // Copied for the alert's action, which runs after this method has returned.
    const ui::IndexPath chosen = *path;
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
        ui::AlertActionStyle::Destructive, [weak, chosen](ui::AlertAction&) {
            auto screen = std::dynamic_pointer_cast<CsvFileListViewController>(weak.lock());
            if (!screen) {
                return;
            }
            // The open swipe is closed before the delete, while the cell still belongs to its row;
            // the section reload may replace it.
            screen->hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            screen->deleteOfxFileAtIndexPath(chosen);
        }));
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"), ui::AlertActionStyle::Cancel,
        nullptr));
    if (auto alertView = alert->view()) {
        alertView->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
    presentViewController(alert, true, nullptr);
}

}  // namespace orv
