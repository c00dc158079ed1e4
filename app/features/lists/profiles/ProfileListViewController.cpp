/*
 * Shows the profiles in a table and carries out the choice of one. loadData fills profileArray_,
 * which the table callbacks index by row, and a queued block then adds the sharing lines and
 * reloads the table. A tapped row goes through chooseRow, which wraps the work in the accounts
 * provider's begin and end of updates, to selectProfile on the main queue. There a switching list
 * moves the last-used mark and reloads the account, while a selectable list just reports the
 * choice. The editor opens by segue, with its row passed in selectedIndexPath_.
 */
#include "app/features/lists/profiles/ProfileListViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/features/lists/profiles/ProfileTableCell.h"
#include "app/features/lists/profiles/ProfileViewController.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

std::shared_ptr<BaseSettingsHandler> openProfileSettings() {
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

// Compares keys, so two objects for one profile count as the same; null matches nothing, not even
// another null.
bool sameProfile(const std::shared_ptr<UserAccount>& a, const std::shared_ptr<UserAccount>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

}  // namespace

ProfileListViewController::~ProfileListViewController() {
    // loadContent points logic_ and profileLogic_ at one object, but each registration has its own
    // observer, so both are taken off.
    if (logic_) {
        logic_->removeTarget(logicObserver_);
    }
    if (profileLogic_) {
        profileLogic_->removeTarget(profileLogicObserver_);
    }
}

void ProfileListViewController::loadContent() {
    auto accounts = accountsProvider();
    // With no provider, or a logic of another type, both pointers stay null and the list is simply
    // empty.
    profileLogic_ =
        accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                 : nullptr;
    logic_ = profileLogic_;
    if (profileLogic_) {
        // This registration lasts until the destructor, unlike the one under logicObserver_, which
        // observeLogic adds and selectProfile removes.
        profileLogic_->addTarget(profileLogicObserver_,
                                 connections().guarded([this] { loadData(); }));
    }
    connections().observe(kSharedInfoChangedNotification,
                          connections().guarded([this](const fnd::Notification&) { loadData(); }));
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    if (!tableView_) {
        tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
        view()->addSubview(tableView_);
    }
    tableView_->setAccessibilityIdentifier("profiles.table");
    tableView_->registerCellLayout(ProfileTableCell::kClassName, kCellIdentifier);
    tableView_->setRowHeight(UITableViewOVReusableCell::defaultRowHeight());

    // When editing is blocked there is no add button, and the rows hide their editor buttons too.
    if (!blockEditProfiles_) {
        addButton_ = ui::BarButtonItem::itemWithTitle(localizedText("AddButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        addButton_->setAccessibilityIdentifier("profiles.add");
        addButton_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { addButtonClick(); }));
        navigationItem()->setRightBarButtonItem(addButton_);
    }
    if (ui::Environment::current().isPad()) {
        closeButton_ = makeCloseButton("profiles.close");
    }
    // The array is filled before the table gets its data source, so the first row count it asks
    // for is the real one.
    loadData();
    tableView_->setDataSource(self<ProfileListViewController>());
    tableView_->setDelegate(self<ProfileListViewController>());
}

void ProfileListViewController::relabel() {
    setTitle(localizedText("SelectAccountButtonTitle"));
    // Either button may be missing: the add button when editing is blocked, the close button off
    // the tablet.
    if (addButton_) {
        addButton_->setTitle(localizedText("AddButtonTitle"));
    }
    if (closeButton_) {
        closeButton_->setTitle(localizedText("CloseButtonTitle"));
    }
}

void ProfileListViewController::applyTheme() {
    BaseScreen::applyTheme();
    // Row colours are set while cells are built, so a new theme shows only after a reload. The
    // table may not exist yet when the theme is applied.
    if (tableView_) {
        tableView_->reloadData();
    }
}

void ProfileListViewController::observeLogic() {
    if (!logic_) {
        return;
    }
    // Removing first keeps a single registration however often the screen appears. This call also
    // restores the observer that selectProfile took off.
    logic_->removeTarget(logicObserver_);
    logic_->addTarget(logicObserver_, connections().guarded([this] { loadData(); }));
}

void ProfileListViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    observeLogic();
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
    // Check marks and badges are read while cells are built, so a return to the list has to
    // rebuild them.
    if (tableView_) {
        tableView_->reloadData();
    }
}

void ProfileListViewController::viewWillDisappear(bool animated) {
    BaseScreen::viewWillDisappear(animated);
    // The new-profile marks last for one showing of the list; leaving it clears them all.
    if (auto settings = openProfileSettings()) {
        settings->resetAllMarkAsNewProfile();
    }
}

void ProfileListViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) {
        tableView_->reloadData();
        refade();
    }
}

void ProfileListViewController::scrollViewDidScroll(ui::ScrollView&) {
    refade();
}

void ProfileListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    refade();
}

void ProfileListViewController::refade() {
    if (tableView_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

std::shared_ptr<AccountDataProvider> ProfileListViewController::accountsProvider() const {
    // An injected provider wins over the shared one.
    return accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
}

// MARK: data

void ProfileListViewController::loadData() {
    // The array is rebuilt here, but the table reloads later, from the block queued below. Until
    // then the table may ask for rows that no longer exist, which is why the row callbacks check
    // their range.
    profileArray_.clear();
    if (logic_) {
        for (const auto& record : logic_->allAccountForList()) {
            if (auto profile = std::dynamic_pointer_cast<UserAccount>(record)) {
                profileArray_.push_back(profile);
            }
        }
    }
    loadSharedUserDataWithOperation(nullptr);
}

void ProfileListViewController::loadSharedUserDataWithOperation(
    const std::shared_ptr<fnd::Operation>& operation) {
    // A null operation, as loadData passes, counts as never cancelled. The test is repeated after
    // the lines are gathered and again on the main queue, so a cancelled run changes nothing on
    // screen.
    auto cancelled = [operation] { return operation && operation->isCancelled(); };
    if (cancelled()) {
        return;
    }
    // Gathered in a local map and put in place in one step with the reload. For any other service
    // type the map stays empty, which clears lines shown earlier.
    std::map<std::string, std::string> lines;
    const auto hooks = ProfileScreensHooks::shared();
    if (hooks.syncServiceType() == 2) {
        for (const auto& profile : profileArray_) {
            lines[profile->primaryKey()] = hooks.sharingLine(*profile);
        }
    }
    if (cancelled()) {
        return;
    }
    auto apply = connections().guarded([this, lines, cancelled] {
        if (cancelled()) {
            return;
        }
        profilesSharedData_ = lines;
        if (tableView_) {
            tableView_->reloadData();
        }
    });
    fnd::DispatchQueue::main().async(apply);
}

// MARK: table

int64_t ProfileListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

int64_t ProfileListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(profileArray_.size());
}

std::optional<double> ProfileListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

ui::TableViewCellPtr ProfileListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<ProfileTableCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier, path));
    // If the array shrank from 5 profiles to 3 before the reload, a request for row 4 gets an
    // unfilled cell instead of reading past the end.
    if (!cell || path.row < 0 || static_cast<size_t>(path.row) >= profileArray_.size()) {
        return cell;
    }
    const auto& profile = profileArray_[static_cast<size_t>(path.row)];
    const auto tint = UIColorOrvane::tintColor();
    if (tint) {
        cell->setTintColor(*tint);
    }
    if (auto title = cell->titleLabel()) {
        if (tint) {
            title->setTextColor(*tint);
        }
        title->setFont(UIFontOrvane::titleCellFont());
        title->setText(profile->name());
    }
    cell->setUseCustomSelection(true);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    UITableViewCellExtensions::addImageBottomSeparator(*cell);

    if (profile->loading()) {
        cell->showActivityIndicator();
        if (cell->accessoryButton()) {
            cell->accessoryButton()->setHidden(true);
        }
    } else {
        // Undoes what a loading profile may have left in a reused cell: the running indicator and
        // the hidden editor button.
        cell->hideActivityIndicator();
        if (auto title = cell->titleLabel(); title && tint) {
            title->setTextColor(*tint);
        }
        if (cell->checkMarkView()) {
            cell->checkMarkView()->setHidden(!profile->isLast());
        }
        if (cell->accessoryButton()) {
            cell->accessoryButton()->setHidden(blockEditProfiles_);
        }
    }
    if (auto detail = cell->detailLabel()) {
        const auto found = profilesSharedData_.find(profile->primaryKey());
        // A profile without a line gets empty text, or a reused cell would show another profile's.
        detail->setText(found != profilesSharedData_.end() ? found->second : std::string());
        detail->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    // Cleared first because cells are reused. A loading row then shows no badge, the last-used
    // profile can show only the count, and the others can show only the new mark; a last-used
    // profile that is also marked new does not get the new label.
    cell->showBadge(false, {});
    if (!profile->loading()) {
        if (profile->isLast()) {
            auto badges = BadgeManager::sharedManager();
            if (badges && badges->showBadgeProfileNow()) {
                cell->showBadge(true, badges->countProfileString().value_or(std::string()));
            }
        } else if (auto settings = openProfileSettings();
                   settings && settings->isMarkedAsNewProfileWithPrimaryKey(profile->primaryKey())) {
            cell->showBadge(true, localizedText("NewTitle"));
        }
    }
    cell->setAccessibilityIdentifier("profiles.row." + profile->name());
    if (auto button = cell->accessoryButton()) {
        button->setAccessibilityIdentifier("profiles.editor." + profile->name());
        button->setTag(path.row);
    }
    cell->setEditorButtonAction(
        connections().guarded([this](int64_t row) { accessoryButtonAction(row); }));
    {
    }
    cell->setNeedsLayout();
    return cell;
}

void ProfileListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& path) {
    if (path.row < 0 || static_cast<size_t>(path.row) >= profileArray_.size()) {
        return;
    }
    // The profile itself travels on: the rows may be reloaded meanwhile.
    auto profile = profileArray_[static_cast<size_t>(path.row)];
    // The choice is handed over as the callback of the deselect animation instead of being made
    // here.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections().guarded([this, profile, path] { chooseRow(profile, path); }));
}

void ProfileListViewController::chooseRow(const std::shared_ptr<UserAccount>& profile,
                                          const ui::IndexPath& path) {
    // isNewAccount_ is set when a freshly added profile is reported. After adding A, a tap on A
    // keeps the flag and the return handler hears true; a tap on B clears it.
    if (!sameProfile(lastAccountChange_, profile)) {
        isNewAccount_ = false;
    }
    // selectProfile returns early for a loading profile and would not reach hideWaitView, so no
    // wait view is put up for one.
    if (!profile->loading()) {
        showWaitViewOfType(0);
    }
    // The queued work must not keep a closed screen alive. If the screen is gone, the selection is
    // skipped but the updates are still ended.
    std::weak_ptr<ProfileListViewController> weakSelf = self<ProfileListViewController>();
    auto accounts = accountsProvider();
    fnd::DispatchQueue::global().async([weakSelf, accounts, profile, path] {
        if (accounts) {
            accounts->beginUpdatesWithWaitView(true);
        }
        if (const auto hooks = ProfileScreensHooks::shared(); hooks.cancelAllBankingOperations) {
            hooks.cancelAllBankingOperations();
        }
        // Synchronous, so that endUpdatesWithWaitView cannot run before selectProfile has
        // returned; it also makes the capture by reference valid. This has to be called off the
        // main queue, where waiting for the main queue would deadlock.
        fnd::DispatchQueue::main().sync([&] {
            if (auto screen = weakSelf.lock()) {
                screen->selectProfile(profile, path, true);
            }
        });
        if (accounts) {
            accounts->endUpdatesWithWaitView(true);
        }
    });
}

// MARK: choosing

void ProfileListViewController::selectProfile(const std::shared_ptr<UserAccount>& profile,
                                              const std::optional<ui::IndexPath>& path,
                                              bool needClose) {
    if (!profile || profile->loading()) {
        return;
    }
    // The observer stays off after the edits below, until observeLogic adds it again at the next
    // appearance.
    if (logic_) {
        logic_->removeTarget(logicObserver_);
    }
    if (auto settings = openProfileSettings()) {
        settings->markProfileWithPrimaryKey(profile->primaryKey(), false);
    }
    // Collects the rows to redraw: the chosen one and those that lose the check mark.
    std::vector<ui::IndexPath> rows;
    if (path) {
        rows.push_back(*path);
    }
    if (!isSelectableList_) {
        // Skipped when the profile is already the last used and this screen has made a change
        // before. A first pick of the current profile still goes through, so lastAccountChange_ is
        // set for saveLastAccountIfNeed.
        if ((!profile->isLast() || !lastAccountChange_) && logic_) {
            // The loops run over a copy, so edits made on the way cannot disturb the iteration.
            std::vector<std::shared_ptr<UserAccount>> copy;
            if (auto objects = logic_->arrayObject()) {
                for (const auto& object : objects->snapshot()) {
                    if (auto account = std::dynamic_pointer_cast<UserAccount>(object)) {
                        copy.push_back(account);
                    }
                }
            }
            // A profile coming from the editor has no row yet, so it is looked up by key.
            if (!path) {
                for (size_t i = 0; i < copy.size(); ++i) {
                    if (sameProfile(copy[i], profile)) {
                        rows.push_back(ui::IndexPath::forRow(static_cast<int64_t>(i), 0));
                        break;
                    }
                }
            }
            // Takes the mark from every loaded profile that holds it, the chosen one included if
            // it does. The mark is therefore set on the chosen profile after this loop, not
            // before.
            for (size_t i = 0; i < copy.size(); ++i) {
                const auto& other = copy[i];
                if (other->loading() || !other->isLast()) {
                    continue;
                }
                other->setIsLast(false);
                logic_->removeTarget(logicObserver_);
                logic_->editAccount(other, false, UserAccountSyncLogic::appSourceID());
                const auto row = ui::IndexPath::forRow(static_cast<int64_t>(i), 0);
                // With row 2 chosen and the old mark on row 0, rows becomes 2, 0. If row 2 itself
                // held the mark, it is not added a second time.
                if (!path || !(row == *path)) {
                    rows.push_back(row);
                }
            }
            // Queued, so on the main queue it runs after this method has returned, and the rows
            // are redrawn with the new marks in place.
            fnd::DispatchQueue::main().async(connections().guarded([this, rows] {
                if (!tableView_) {
                    return;
                }
                // The table may have changed by the time this runs. With a count of 3, row 2 is
                // kept and row 3 is dropped, as reloading a row the table does not have is an
                // error.
                const int64_t count = tableView_->numberOfRowsInSection(0);
                std::vector<ui::IndexPath> shown;
                for (const auto& row : rows) {
                    if (row.row >= 0 && row.row < count) {
                        shown.push_back(row);
                    }
                }
                tableView_->reloadRowsAtIndexPaths(shown, ui::TableViewRowAnimation::Automatic);
                refade();
            }));
            profile->setIsLast(true);
            logic_->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
            lastAccountChange_ = profile;
            // Makes saveLastAccountIfNeed go ahead even when the chosen profile is the one already
            // open.
            needSelectNewAccount_ = true;
        }
        saveLastAccountIfNeed();
    }
    // Queued behind the row reload above, so the handlers hear of the choice after the switch has
    // been made and the wait view hidden.
    fnd::DispatchQueue::main().async(connections().guarded([this, profile, needClose] {
        hideWaitView();
        // This is the path of a profile just added in the editor: it is reported as new and the
        // list stays open. The flag is set before the call so that it already holds while the
        // handler runs.
        if (!needClose) {
            if (selectNewHandler_) {
                isNewAccount_ = true;
                selectNewHandler_(profile);
            }
            return;
        }
        // An opener with a return handler takes over closing as well; the list closes itself only
        // without one, dismissing its navigation controller on a tablet and popping on a phone.
        if (returnValueHandler_) {
            returnValueHandler_(profile, isNewAccount_);
        } else if (ui::Environment::current().isPad()) {
            if (auto navigation = navigationController()) {
                navigation->dismissViewControllerAnimated(true, nullptr);
            }
        } else if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
    }));
}

void ProfileListViewController::saveLastAccountIfNeed() {
    auto accounts = accountsProvider();
    std::string openKey;
    if (auto provider = accounts ? std::dynamic_pointer_cast<DatabaseProvider>(
                                       accounts->dataProvider())
                                 : nullptr) {
        openKey = provider->accountPrimaryKey();
    }
    // Nothing is switched when the chosen profile is already open, unless needSelectNewAccount_
    // asks for it.
    if (accounts && lastAccountChange_ &&
        (openKey != lastAccountChange_->primaryKey() || needSelectNewAccount_)) {
        // The new choice is recorded, marked and saved before reloadAccount is called, so that the
        // reload comes after the stored state has changed.
        accounts->setLastAccount(lastAccountChange_);
        lastAccountChange_->setIsLast(true);
        if (logic_) {
            logic_->saveLastAccount();
        }
        AuthApplicationDelegate::shared()->reloadAccount();
    }
    // Runs without a switch as well, since the marks may have moved.
    if (tableView_) {
        tableView_->reloadData();
    }
}

// MARK: buttons and the editor

void ProfileListViewController::addButtonClick() {
    // An empty path tells prepareForSegue to give the editor no profile, which is how a new one is
    // started.
    selectedIndexPath_.reset();
    performSegueWithIdentifier(kProfileSegue, nullptr);
}

void ProfileListViewController::accessoryButtonAction(int64_t row) {
    // The row comes from a cell built earlier, and the array may have been reloaded since.
    if (row < 0 || static_cast<size_t>(row) >= profileArray_.size()) {
        return;
    }
    const auto profile = profileArray_[static_cast<size_t>(row)];
    if (profile->loading()) {
        return;
    }
    // The segue is performed without a sender, so the row waits here for prepareForSegue, also
    // while the passcode is being asked for.
    selectedIndexPath_ = ui::IndexPath::forRow(row, 0);
    if (auto settings = openProfileSettings()) {
        settings->markProfileWithPrimaryKey(profile->primaryKey(), false);
    }
    if (!profile->hasPassword()) {
        performSegueWithIdentifier(kProfileSegue, nullptr);
        return;
    }
    auto passcode = PasscodeViewController::instance();
    passcode->setUserAccountOrBackupFileInfo(profile);
    passcode->setIsSimple(profile->isSimplePassword());
    passcode->setSuccessHandler(
        connections().guarded([this] { performSegueWithIdentifier(kProfileSegue, nullptr); }));
    // A cancelled passcode forgets the row, so it cannot carry over to a later opening of the
    // editor.
    passcode->setCancelHandler(connections().guarded([this] { selectedIndexPath_.reset(); }));
    passcode->showForEditLoginInViewController(self<ProfileListViewController>());
}

void ProfileListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    if (segue.identifier() != kProfileSegue) {
        return;
    }
    auto editor = std::dynamic_pointer_cast<ProfileViewController>(segue.destinationViewController());
    if (!editor) {
        return;
    }
    if (selectedIndexPath_ && selectedIndexPath_->row >= 0 &&
        static_cast<size_t>(selectedIndexPath_->row) < profileArray_.size()) {
        editor->setProfile(profileArray_[static_cast<size_t>(selectedIndexPath_->row)]);
    }
    // Used up once read; each opening of the editor sets or clears the path anew.
    selectedIndexPath_.reset();
    editor->setAccountsProvider(accounts_);
    editor->setReturnNewValueHandler(
        connections().guarded([this](const std::shared_ptr<UserAccount>& profile) {
            if (!profile) {
                return;
            }
            // Reloaded first, so the array already includes the new profile. A switching list then
            // makes it current without closing; a selectable list leaves the choice to a tap.
            loadData();
            if (!isSelectableList_) {
                selectProfile(profile, std::nullopt, false);
            }
        }));
}

void ProfileListViewController::backButtonClick() {
    // The opener's handler replaces the base class's way back rather than adding to it.
    if (closeHandler_) {
        closeHandler_();
        return;
    }
    BaseScreen::backButtonClick();
}

void ProfileListViewController::closeButtonClick() {
    dismissViewControllerAnimated(true, nullptr);
}

}  // namespace orv
