/*
 * Lists the backup files of a chosen period and lets the user create, restore, share and delete
 * them. A load reads the list on a serial queue and hands it to the main queue, where it is
 * filtered by the period and shown; creating, deleting and changing the period all lead to that
 * same load. Creating, restoring and deleting are left to the shared BackupFlows, which reaches
 * the interface through the flow host this screen registers. The shown rows and the list of rows
 * with open button panels belong together, so new rows empty that list. Callbacks hold the screen
 * weakly, since queued blocks and flows can outlive it.
 */
#include "app/features/backup/BackupListViewController.h"

#include <algorithm>

#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupFlows.h"
#include "app/domain/backup/BackupHooks.h"
#include "app/domain/backup/Backuper.h"
#include "app/features/backup/BackupListFlowHost.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

constexpr const char* kNoProfileMessage = "BackupListViewController: Add: `profile` can't be nil";

std::string listText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// The edge swipe back of the screen's stack, when its navigation delegate drives one.
std::shared_ptr<ui::GestureRecognizer> popRecognizerOf(const ui::ViewController& screen) {
    auto navigation = screen.navigationController();
    auto delegate = navigation ? navigation->delegate() : nullptr;
    // The cast of a null delegate gives null too, so a screen outside a navigation stack leaves by
    // the same exit as one whose delegate drives no swipe.
    auto* source = dynamic_cast<PopGestureSource*>(delegate.get());
    if (!source || !source->popRecognizer()) {
        return nullptr;
    }
    return source->popRecognizer();
}

}  // namespace

BackupListViewController::BackupListViewController() = default;

BackupListViewController::~BackupListViewController() {
    // The host is taken away only while it is still this screen's own. If a newer backup screen
    // has registered its host in the meantime, that one must stay, or the newer screen's flows
    // would lose their interface.
    if (BackupFlows::shared().host() == flowHost_) {
        BackupFlows::shared().setHost(nullptr);
    }
}

std::shared_ptr<fnd::DispatchQueue> BackupListViewController::loadQueue() {
    // Made at the first call and kept. Being serial, it runs the loads in the order they were
    // asked for, so an older listing cannot arrive after a newer one and replace it.
    if (!loadQueue_) {
        loadQueue_ = fnd::DispatchQueue::makeSerial("queue.BackupListViewController");
    }
    return loadQueue_;
}

// MARK: - Life cycle

void BackupListViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    dataArray_.clear();
    swipedCellIndexPaths_.clear();
    auto table = tableView();
    if (table) {
        table->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        // The table's pan waits until the edge swipe has failed, so a drag that starts as a swipe
        // back does not scroll the list.
        if (auto pop = popRecognizerOf(*this)) {
            table->panGestureRecognizer()->requireGestureRecognizerToFail(pop);
        }
    }
    // The screen hosts the backup flows and is the application's backup screen from now on.
    flowHost_ = std::make_shared<BackupListFlowHost>(self<ui::ViewController>());
    // The screen owns the host and the host refers back to the screen weakly, so the two do not
    // keep each other alive.
    BackupFlows::shared().setHost(flowHost_);
    if (auto delegate = std::dynamic_pointer_cast<AppDelegate>(CommonAppDelegate::shared())) {
        delegate->setBackupViewController(self<ui::ViewController>());
    }
    // The title stays empty here because localize() sets it, which lets a change of language go
    // through the same code.
    addButton_ = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    addButton_->setAccessibilityIdentifier("backups.add");
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    addButton_->setAction([weakSelf](ui::BarButtonItem&) {
        if (auto screen = weakSelf.lock()) {
            screen->addButtonTap();
        }
    });
    navigationItem()->setRightBarButtonItem(addButton_);
    if (fnd::Device::isPad()) {
        closeButton_ = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
        closeButton_->setAccessibilityIdentifier("backups.close");
        closeButton_->setAction([weakSelf](ui::BarButtonItem&) {
            if (auto screen = weakSelf.lock()) {
                screen->closeButtonClick();
            }
        });
        navigationItem()->setLeftBarButtonItem(closeButton_);
    }
    // This comes after the buttons are made: localize() uses the add button without a null check
    // and the close button only if there is one.
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->localize();
        }
    });
    if (table) {
        table->registerCellLayout(SubtitleDetailsCell::kClassName, kCellIdentifier);
        table->setRowHeight(kRowHeight);
        table->setDataSource(self<BackupListViewController>());
        table->setDelegate(self<BackupListViewController>());
    }
    configureDateRangeView();
    loadData();
    // A screen pushed onto a stack gets a back item, which takes the left place from the iPad's
    // close button. With two controllers in the stack the back item is set; as the only one, the
    // screen keeps the close button on an iPad and has no left item from here on other devices.
    auto navigation = navigationController();
    if (navigation && navigation->viewControllers().size() >= 2) {
        navigationItem()->setLeftBarButtonItem(
            UIViewControllerOrvane::customBackNavigationItem(*this, [weakSelf] {
                if (auto screen = weakSelf.lock()) {
                    if (auto stack = screen->navigationController()) {
                        stack->popViewControllerAnimated(true);
                    }
                }
            }));
    }
    UIViewControllerOrvane::addThemeTarget(*this);
}

void BackupListViewController::localize() {
    setTitle(listText("BackupDialogTitle"));
    addButton_->setTitle(listText("AddButtonTitle"));
    // The close button exists only on an iPad.
    if (closeButton_) {
        closeButton_->setTitle(listText("CloseButtonTitle"));
    }
}

void BackupListViewController::configureDateRangeView() {
    auto range = dateRangeView();
    if (!range) {
        return;
    }
    range->setAccessibilityIdentifier("backups.period");
    range->setNeedShowCustomPicker(true);
    range->setShowMorePeriodTypes(BDateRange::factPeriodTypes());
    range->setShowMore(true);
    range->setParentViewController(self<ui::ViewController>());
    range->selectPeriodWithType(kInitialPeriodType);
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    // The action is added after the initial period is chosen, so it serves later changes; the
    // first load is started by viewDidLoad() itself.
    range->addAction(ui::ControlEvent::ValueChanged, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->dateRangeViewValueChanged();
        }
    });
}

void BackupListViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto profile = openProfile();
    const auto& invited = BackupHooks::shared().isInvitedProfile;
    // Checked at each appearance, since the open profile may have changed while the screen was
    // away. A profile shared by another owner cannot be backed up from here; with no hook or no
    // open profile the button stays enabled, and createBackup() deals with the missing profile.
    addButton_->setEnabled(!(profile && invited && invited(profile->primaryKey())));
}

void BackupListViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (pathToRestoreBackup_) {
        const std::optional<std::string> path = std::move(pathToRestoreBackup_);
        // A moved-from optional still counts as holding a value, so without the reset the next
        // appearance would enter this branch again. Clearing it before the restore starts makes
        // each path serve once.
        pathToRestoreBackup_.reset();
        restoreBackupWithUrl(path);
    }
}

void BackupListViewController::applyTheme() {
    ViewController::applyTheme();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
        // Fonts and the detail colour are set while a cell is being filled, so the visible rows
        // take the new theme only when they are asked for again.
        table->reloadData();
    }
}

// MARK: - Rows

void BackupListViewController::loadData() {
    // Reads the file list away from the main thread and comes back to it for everything that
    // touches the screen. The period is read at that second step, so a load that was under way
    // when the period changed is filtered by the new period, not by the one it started with.
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    loadQueue()->async([weakSelf] {
        auto listed = Backuper::sharedBackuper().getBackupFileInfoList();
        fnd::DispatchQueue::main().async([weakSelf, listed] {
            if (auto screen = weakSelf.lock()) {
                // A missing list is shown as an empty one, so showRows() still runs and counts the
                // load.
                screen->showRows(listed ? screen->rowsOfPeriod(*listed)
                                        : std::vector<std::shared_ptr<BackupFileInfo>>{});
            }
        });
    });
}

// Keeps the order of the given list. Null entries and files without a creation date are dropped,
// which is why the code that fills the cells can use a row's item without checking it.
std::vector<std::shared_ptr<BackupFileInfo>> BackupListViewController::rowsOfPeriod(
    const std::vector<std::shared_ptr<BackupFileInfo>>& all) const {
    auto range = dateRangeView();
    std::vector<std::shared_ptr<BackupFileInfo>> rows;
    for (const auto& item : all) {
        const auto date = item ? item->creationDate() : std::nullopt;
        if (!date) {
            continue;
        }
        // Both bounds are inclusive and a missing bound is open. For a period from 1 to 29
        // February, a backup dated exactly at the start or at the end is kept, and one dated a
        // second before the start is left out.
        if (range && ((range->startDate() && *date < *range->startDate()) ||
                      (range->endDate() && *range->endDate() < *date))) {
            continue;
        }
        rows.push_back(item);
    }
    return rows;
}

void BackupListViewController::showRows(std::vector<std::shared_ptr<BackupFileInfo>> rows) {
    dataArray_ = std::move(rows);
    // The index paths describe positions in the old rows; kept, they would mark other backups as
    // open.
    swipedCellIndexPaths_.clear();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    }
    // Counted before the callback, so the callback sees a number that includes this load.
    ++loadsShown_;
    if (rowsShown_) {
        rowsShown_();
    }
}

int64_t BackupListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

int64_t BackupListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(dataArray_.size());
}

std::optional<double> BackupListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

ui::TableViewCellPtr BackupListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<SubtitleDetailsCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier, path));
    // A path outside the rows gives the cell back unfilled instead of reading past the array.
    if (!cell || path.row < 0 || path.row >= static_cast<int64_t>(dataArray_.size())) {
        return cell;
    }
    const auto& item = dataArray_[static_cast<size_t>(path.row)];
    // The panel's buttons build on this identifier: row 0 is "backups.row.0" and its buttons are
    // "backups.row.0.delete" and "backups.row.0.share".
    const std::string id = "backups.row." + std::to_string(path.row);
    cell->setAccessibilityIdentifier(id);
    // The profile's name in the title look of rows, the date, size and automatic label under
    // it in the smaller, lighter detail look.
    if (auto title = cell->titleLabel()) {
        title->setText(item->accountName());
        title->setFont(UIFontOrvane::titleCellFont());
    }
    if (cell->detailLabel) {
        cell->detailLabel->setText(item->detailString());
        cell->detailLabel->setFont(UIFontOrvane::detailCellFont());
        cell->detailLabel->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setUseCustomSelection(true);
    cell->setDelegate(std::static_pointer_cast<NewSwipeTableViewCellDelegate>(
        self<BackupListViewController>()));
    // The panel's button handler takes the backup from the cell, so it acts on the item the cell
    // was filled with even if the row numbers have moved since.
    cell->setObject(item);
    if (auto& panel = cell->rightButtonsPanel) {
        // Cells are reused, so the buttons of the previous use must go or they would pile up.
        panel->removeAllButtons();
        panel->addImageButtonWithType(ButtonsPanelButtonTypeDelete)
            ->setAccessibilityIdentifier(id + ".delete");
        panel->addImageButtonWithType(ButtonsPanelButtonTypeShare)
            ->setAccessibilityIdentifier(id + ".share");
        panel->updateButtonsConstraints();
    }
    const bool open = std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(),
                                path) != swipedCellIndexPaths_.end();
    // State 0 is the closed one. A reused cell may still be open from another row, and it is
    // closed here unless this row is listed as open.
    if (!open && cell->currentState() != 0) {
        cell->setCurrentState(0);
    }
    // As with the table's own pan, the row's swipe yields to the edge swipe back.
    if (auto pop = popRecognizerOf(*this); pop && cell->panGestureRecognizer()) {
        cell->panGestureRecognizer()->requireGestureRecognizerToFail(pop);
    }
    cell->setNeedsUpdateConstraints();
    return cell;
}

void BackupListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    // While a panel is open, a tap on a row only closes the panels; otherwise a tap meant to
    // dismiss them would start a restore.
    if (!swipedCellIndexPaths_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    if (path.row < 0 || path.row >= static_cast<int64_t>(dataArray_.size())) {
        return;
    }
    // The item is held by the callback, so a reload during the deselect animation cannot change
    // which backup is restored.
    auto item = dataArray_[static_cast<size_t>(path.row)];
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [weakSelf, item] {
        if (auto screen = weakSelf.lock()) {
            screen->restoreBackup(item);
        }
    });
}

// MARK: - Swipe panels

std::optional<bool> BackupListViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    auto table = tableView();
    const auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path) {
        return false;
    }
    // Swiping a row that is not open closes the others first, so one panel shows at a time. A row
    // already listed keeps its panel, since this swipe may be the one that closes it.
    if (std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(), *path) ==
        swipedCellIndexPaths_.end()) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
    }
    return true;
}

void BackupListViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    auto table = tableView();
    const auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path) {
        return;
    }
    auto found = std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(), *path);
    // The list follows the state the swipe ended in: an open row is added once, however often it
    // is swiped, and a closed one is removed.
    if (cell.currentState() != 0) {
        if (found == swipedCellIndexPaths_.end()) {
            swipedCellIndexPaths_.push_back(*path);
        }
    } else if (found != swipedCellIndexPaths_.end()) {
        swipedCellIndexPaths_.erase(found);
    }
}

void BackupListViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t /*index*/, int32_t buttonType) {
    auto item = std::static_pointer_cast<BackupFileInfo>(cell.object());
    if (!item) {
        return;
    }
    if (buttonType == ButtonsPanelButtonTypeShare) {
        // The share button itself is looked up by its tag, because on an iPad the sheet's popover
        // points at it. If it is not found, the source stays null and presentShareSheet() picks
        // another anchor.
        std::shared_ptr<ui::View> source;
        if (cell.rightButtonsPanel) {
            for (const auto& button : cell.rightButtonsPanel->buttons()) {
                if (button->tag() == ButtonsPanelButtonTypeShare) {
                    source = button;
                }
            }
        }
        presentShareSheet(item->filePath(), source);
        return;
    }
    if (buttonType == ButtonsPanelButtonTypeDelete) {
        std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
        // The result is ignored: the panels close and the list is read again even after a failed
        // or refused deletion, so the rows match the files that are really there.
        BackupFlows::shared().deleteBackups({item}, [weakSelf](bool) {
            if (auto screen = weakSelf.lock()) {
                screen->hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                screen->loadData();
            }
        });
    }
}

void BackupListViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    std::function<void()> completion) {
    if (auto table = tableView()) {
        for (const auto& path : swipedCellIndexPaths_) {
            auto cell =
                std::dynamic_pointer_cast<NewSwipeTableViewCell>(table->cellForRowAtIndexPath(path));
            if (cell && cell->currentState() != 0) {
                cell->setCurrentState(0, true, nullptr);
            }
        }
    }
    swipedCellIndexPaths_.clear();
    // Called at once, without waiting for the closing animation.
    if (completion) {
        completion();
    }
}

// MARK: - Sharing

void BackupListViewController::presentShareSheet(const std::string& filePath,
                                                 const std::shared_ptr<ui::View>& source) {
    auto sheet = ui::create<ui::ActivityViewController>(
        std::vector<std::shared_ptr<ui::ActivityItemSource>>{
            std::make_shared<ui::FixedActivityItem>(ui::ActivityItem::fileURL(filePath))});
    // The sheet's buttons take the platform's colour while it shows; the theme's tint comes
    // back when it is done.
    auto window = view()->window();
    if (window) {
        window->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
    // The sheet can outlast the window, so the handler holds it weakly and skips the tint if it
    // has gone.
    std::weak_ptr<ui::Window> weakWindow = window;
    sheet->setCompletionHandler([weakWindow](const std::string&, bool) {
        if (auto shown = weakWindow.lock()) {
            shown->setTintColor(UIColorOrvane::tintColor());
        }
    });
    if (fnd::Device::isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            // Without a source, as when shareBackup() opens the sheet, the popover points at the
            // period control.
            auto anchor = source ? source : std::static_pointer_cast<ui::View>(dateRangeView());
            popover->setSourceView(anchor);
            if (anchor) {
                popover->setSourceRect(anchor->bounds());
            }
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    // The host and the tests find the sheet by this id.
    sheet->view()->setAccessibilityIdentifier("backups.shareSheet");
    shareSheet_ = sheet;
    presentViewController(sheet, true, nullptr);
}

void BackupListViewController::shareBackup() {
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    // The profile and its newest backup are looked up after the delay, so a backup finished during
    // it is the one shared. If the screen goes away in that time, nothing is shown.
    fnd::DispatchQueue::main().asyncAfter(kShareDelay, [weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        auto profile = screen->openProfile();
        if (!profile) {
            OV_LOG_ERROR(kNoProfileMessage);
            return;
        }
        auto newest = Backuper::sharedBackuper().lastBackupForProfile(profile);
        if (!newest) {
            return;
        }
        screen->presentShareSheet(newest->filePath(), nullptr);
    });
}

// MARK: - Creating and restoring

std::shared_ptr<UserAccount> BackupListViewController::openProfile() const {
    // The last account of the list counts as the open one. The answer is null when there is no
    // list, no such account, or one of another type.
    auto accounts = Backuper::profileList();
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

void BackupListViewController::addButtonTap() {
    createBackup(nullptr);
}

void BackupListViewController::createBackup(std::function<void()> completion) {
    auto profile = openProfile();
    // Without an open profile nothing is started and the completion is not called.
    if (!profile) {
        OV_LOG_ERROR(kNoProfileMessage);
        return;
    }
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    // The list is read again whatever the result. The caller's completion does not depend on the
    // screen and runs even if it has closed meanwhile.
    BackupFlows::shared().createBackup(profile, [weakSelf, completion](bool) {
        if (auto screen = weakSelf.lock()) {
            screen->loadData();
        }
        if (completion) {
            completion();
        }
    });
}

void BackupListViewController::restoreBackupWithUrl(const std::optional<std::string>& path) {
    if (!path || path->empty()) {
        return;
    }
    // The list is refreshed first, so it is up to date even when the file turns out not to be
    // usable.
    loadData();
    auto info = Backuper::checkFileForBackup(*path);
    // A file is offered for restoring only if it yields both a profile name and a creation date;
    // one with a name but no date is passed over silently.
    if (!info || info->accountName().empty() || !info->creationDate()) {
        return;
    }
    restoreBackup(info);
}

void BackupListViewController::restoreBackup(const std::shared_ptr<BackupFileInfo>& info) {
    if (!info) {
        return;
    }
    // Online banking is stopped before the profile's load state is reset and the restore begins,
    // so its operations do not go on working on data about to be replaced.
    if (const auto& cancel = BackupHooks::shared().cancelAllOnlineBankingOperations) {
        cancel();
    }
    if (flowHost_) {
        flowHost_->resetOnlineBankingLoadInfo(info->accountPrimaryKey());
    }
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    // The restore starts in a later turn of the main queue, after the current tap or transition
    // code has returned. The block holds the backup's info itself, so the flow is started even if
    // the screen has gone; only setting the host and leaving need the screen.
    fnd::DispatchQueue::main().async([weakSelf, info] {
        if (auto screen = weakSelf.lock(); screen && screen->flowHost_) {
            // The flows belong to the screen shown last.
            BackupFlows::shared().setHost(screen->flowHost_);
        }
        BackupFlows::shared().restoreBackup(info, [weakSelf](bool restored) {
            auto screen = weakSelf.lock();
            // After a cancelled or failed restore the screen stays, so another backup can be
            // chosen.
            if (screen && restored) {
                screen->leaveAfterRestore();
            }
        });
    });
}

void BackupListViewController::leaveAfterRestore() {
    // The restore has reopened the profile through the application delegate already.
    if (fnd::Device::isPad()) {
        // On an iPad the screen is closed as a presented one, just as its close button does;
        // elsewhere the whole stack goes back to its root.
        dismissViewControllerAnimated(true, nullptr);
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
}

void BackupListViewController::closeButtonClick() {
    dismissViewControllerAnimated(true, nullptr);
}

void BackupListViewController::dateRangeViewValueChanged() {
    std::weak_ptr<BackupListViewController> weakSelf = self<BackupListViewController>();
    // Put off to the next turn of the main queue, so the period control has finished its own event
    // before the load begins. The files are read again rather than filtered from the shown rows,
    // because those hold only the previous period's backups.
    fnd::DispatchQueue::main().async([weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->loadData();
        }
    });
}

void BackupListViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void BackupListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

}  // namespace orv
