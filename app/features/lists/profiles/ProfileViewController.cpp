/*
 * Edits one profile in a table of two sections, the settings above and the delete button below.
 * loadContent() builds the cells once and keeps them in members; reloadCells() fills rows_ with
 * the names of the rows to show, and the table methods map those names back to cells. The switches
 * change working copies that reach the profile in save(), while the PIN rows hand the profile to
 * PasscodeViewController. Saving and deleting run in a later turn of the main queue, between a
 * begin and an end of updates on the accounts provider, and then close the screen.
 */
#include "app/features/lists/profiles/ProfileViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/UserAccount.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/features/lists/profiles/SpotlightSearchViewController.h"
#include "app/features/lists/spotlight/SearchDataSource.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/spotlight/SearchableIndex.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace orv {
namespace {

constexpr const char* kNameCellIdentifier = "NameCell";
constexpr const char* kPasswordCellIdentifier = "PasswordCell";
constexpr const char* kSwitchCellIdentifier = "ResetCell";
constexpr const char* kDeleteCellIdentifier = "deleteCell";
constexpr const char* kEntryCellIdentifier = "SpotlightSearchCel";

// Cuts white space at both ends: " My home " becomes "My home". For text of nothing but spaces the
// two searches pass each other, begin < end fails and the result is empty.
std::string trimmed(const std::string& text) {
    // The unsigned parameter matters: std::isspace is undefined for negative values, which the
    // bytes of UTF-8 text can be where char is signed.
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

std::string onOff(bool on) {
    return localizedText(on ? "OnButtonTitle" : "OFFButtonTitle");
}

// Gives null when the dequeued cell is missing or of another class, which is why the cells are
// checked for null wherever they are used.
template <typename Cell>
std::shared_ptr<Cell> makeCell(ui::TableView& table, const char* identifier) {
    return std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier));
}

// An iPad counts as having no force touch, whatever capability the environment reports.
bool forceTouchAvailable() {
    return !ui::Environment::current().isPad() &&
           ui::Environment::current().forceTouchCapability == ui::ForceTouchCapability::Available;
}

// Does nothing for a null cell or one without a title label, so relabel() can pass its cells
// unchecked.
void setCellTitle(const std::shared_ptr<BaseTableCell>& cell, const std::string& text) {
    if (auto label = cell ? rowTitleLabel(*cell) : nullptr) {
        label->setText(text);
    }
}

}  // namespace

ProfileViewController::~ProfileViewController() = default;

// A provider set on this screen wins over the shared one. The result can still be null, and
// callers check it.
std::shared_ptr<AccountDataProvider> ProfileViewController::accountsProvider() const {
    return accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
}

// MARK: loading

void ProfileViewController::loadContent() {
    // A profile not yet sent shows progress in its share row; rebuilding the rows on this
    // notification replaces that with the sharing line once the profile counts as sent.
    connections().observe(kSendProfilesFinishedNotification,
                          connections().guarded([this](const fnd::Notification&) { reloadCells(); }));
    firstLaunch_ = true;
    if (auto accounts = accountsProvider()) {
        // The cast leaves logic_ null when the provider's logic is of another type. PINLogic is
        // then built without it, and deleteProfile() skips the deletion.
        logic_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic());
    }
    pinLogic_ = logic_ ? std::make_unique<PINLogic>(logic_) : std::make_unique<PINLogic>();
    // Without a profile to edit the screen makes its own. isNew_ then hides the share and delete
    // rows, puts the cursor in the name field and picks the handler that save() calls.
    if (!profile_) {
        profile_ = UserAccount::create();
        isNew_ = true;
    }
    // Working copies for the switches. Changing them does not touch the profile, so leaving the
    // screen without saving drops them.
    simplePassword_ = profile_->isSimplePassword();
    enableReset_ = profile_->enableResetPassword();
    // A table that is already set is kept and only configured.
    if (!tableView_) {
        tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
        tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
        view()->addSubview(tableView_);
    }
    tableView_->setAccessibilityIdentifier("profile.table");
    if (ui::Environment::current().isPad()) {
        tableView_->setTableHeaderView(
            ui::create<ui::View>(fnd::Rect(0, 0, tableView_->bounds().size.width, 10)));
    }
    // Despite the member's name this view serves as the header of the second section, and its
    // height of 80 becomes that header's height.
    if (!footterView_) {
        footterView_ = ui::create<ui::View>(fnd::Rect(0, 0, 375, 80));
    }
    if (!textView_) {
        textView_ = ui::create<ui::TextView>(fnd::Rect(15, 0, 345, 80));
        textView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        footterView_->addSubview(textView_);
    }
    textView_->setEditable(false);
    textView_->setBackgroundColor(cg::Color::clear());
    textView_->setFont(UIFontOrvane::floatingLabelFont());
    textView_->setTextColor(UIColorOrvane::budgetLightTextColor());

    // Must come after the profile and the working copies are set, because the cells take their
    // first values from them.
    makeCells(*tableView_);

    // The button has to exist before nameChanged() runs below, or its enabled state would not be
    // set from the name.
    saveButton_ = ui::BarButtonItem::itemWithTitle(localizedText("SaveButtonTitle"),
                                                   ui::BarButtonItemStyle::Done);
    saveButton_->setAccessibilityIdentifier("profile.save");
    saveButton_->setAction(connections().guarded([this](ui::BarButtonItem&) { saveButtonClick(); }));
    navigationItem()->setRightBarButtonItem(saveButton_);
    setTitle(profile_->name());

    // The name's handler runs once now with the name given.
    nameChanged(profile_->name());
    tableView_->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    // rows_ is still empty here; reloadCells() just below gives the table its first rows.
    tableView_->setDataSource(self<ProfileViewController>());
    tableView_->setDelegate(self<ProfileViewController>());
    reloadCells();
}

// Makes one cell per row and holds it in a member for the life of the screen, so typed text and
// switch positions survive scrolling and reloads. Layouts are registered first, since dequeuing
// looks them up by identifier. Several rows share one layout and differ in accessibility
// identifier, title and handler.
void ProfileViewController::makeCells(ui::TableView& table) {
    table.registerCellLayout(TextFieldCell::kClassName, kNameCellIdentifier);
    table.registerCellLayout(BaseTableCell::kClassName, kPasswordCellIdentifier);
    table.registerCellLayout(SwitchCell::kClassName, kSwitchCellIdentifier);
    table.registerCellLayout(ButtonCell::kClassName, kDeleteCellIdentifier);
    table.registerCellLayout(TitleTextCell::kClassName, kEntryCellIdentifier);
    const auto tint = UIColorOrvane::tintColor();

    nameCell_ = makeCell<TextFieldCell>(table, kNameCellIdentifier);
    if (nameCell_) {
        if (auto field = nameCell_->textField()) {
            field->setText(profile_->name());
            field->setAutocapitalizationType(2);  // sentences
            field->setAccessibilityIdentifier("profile.name");
        }
        nameCell_->setEditable(true);
        // The tint may be absent here; applyTheme() handles the same case by leaving the colours
        // alone.
        nameCell_->setCellTintColor(tint);
        nameCell_->setUseCustomSelection(false);
        nameCell_->setReturnStringHandler(
            connections().guarded([this](const std::string& text) { nameChanged(text); }));
        UITableViewCellExtensions::addCenterBottomSeparator(*nameCell_);
    }
    auto passwordCell = [&](const char* control) {
        auto cell = makeCell<BaseTableCell>(table, kPasswordCellIdentifier);
        if (cell) {
            cell->setUseCustomSelection(true);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->setAccessibilityIdentifier(control);
            UITableViewCellExtensions::addCenterBottomSeparator(*cell);
        }
        return cell;
    };
    setPasswordCell_ = passwordCell("profile.setPassword");
    changePasswordCell_ = passwordCell("profile.changePassword");
    deletePasswordCell_ = passwordCell("profile.deletePassword");
    auto entryCell = [&](const char* control) {
        auto cell = makeCell<TitleTextCell>(table, kEntryCellIdentifier);
        if (cell) {
            cell->setUseCustomSelection(true);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->setAccessibilityIdentifier(control);
            UITableViewCellExtensions::addCenterBottomSeparator(*cell);
        }
        return cell;
    };
    shareCell_ = entryCell("profile.share");
    todayWidgetCell_ = entryCell("profile.todayWidget");
    spotlightSearchCell_ = entryCell("profile.spotlight");
    forceTouchSegueCell_ = entryCell("profile.quickActions");
    // Builds a switch row. The control gets the plain identifier and the cell the same with
    // ".cell" added, so "profile.reset" finds the switch and "profile.reset.cell" its row.
    auto switchCell = [&](const char* control, bool on, std::function<void(bool)> changed) {
        auto cell = makeCell<SwitchCell>(table, kSwitchCellIdentifier);
        if (cell) {
            cell->setUseCustomSelection(false);
            cell->setAccessibilityIdentifier(std::string(control) + ".cell");
            if (auto control_ = cell->switchControl()) {
                // The starting value is set before the handler is attached, so it cannot be taken
                // for a change by the user.
                control_->setOn(on);
                control_->setAccessibilityIdentifier(control);
            }
            cell->setReturnHandler(connections().guarded(std::move(changed)));
            UITableViewCellExtensions::addCenterBottomSeparator(*cell);
        }
        return cell;
    };
    resetCell_ = switchCell("profile.reset", enableReset_, [this](bool on) { enableReset_ = on; });
    simplePasswordCell_ = switchCell("profile.simple", simplePassword_,
                                     [this](bool on) { simplePasswordChanged(on); });
    // The switch starts on if the profile wants biometrics and the device can use them now.
    // biometricsAvailable() alone is not enough: it is also true for failures such as nothing
    // being enrolled, where the row shows but the switch has to be off. The second check covers
    // that case.
    useTouchID_ = biometricsAvailable() && profile_->useTouchID();
    if (auto context = AuthApplicationDelegate::shared()->laContext();
        !context || !context->canEvaluatePolicy(
                        ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics)) {
        useTouchID_ = false;
    }
    touchIDCell_ =
        switchCell("profile.touchID", useTouchID_, [this](bool on) { touchIDChanged(on); });

    deleteCell_ = makeCell<ButtonCell>(table, kDeleteCellIdentifier);
    if (deleteCell_) {
        deleteCell_->setStyle(0);
        if (auto button = deleteCell_->button()) {
            button->setAccessibilityIdentifier("profile.delete");
        }
        // Deletion hangs on the button inside the cell; selecting the row itself just deselects
        // it.
        deleteCell_->setButtonTap(connections().guarded([this] { showDeleteSheet(); }));
    }
}

// Writes the localized texts into cells that already exist, so it can run again without rebuilding
// them. The details and the table are refreshed at the end to take up the new texts.
void ProfileViewController::relabel() {
    if (saveButton_) {
        saveButton_->setTitle(localizedText("SaveButtonTitle"));
        // This only disables the button; enabling it is left to nameChanged(), which also looks at
        // the name.
        if (isInvitedProfile()) {
            saveButton_->setEnabled(false);
        }
    }
    if (deleteCell_ && deleteCell_->button()) {
        deleteCell_->button()->setTitle(localizedText("DeleteShortButtonTitle"),
                                        ui::ControlStates::Normal);
    }
    setCellTitle(resetCell_, localizedText("EnableRestorePassword"));
    if (nameCell_) {
        nameCell_->setPlaceholder(localizedText("AccountNameTitle"));
    }
    if (textView_) {
        textView_->setText(localizedText("DescriptionRestorePassword"));
    }
    setCellTitle(setPasswordCell_, localizedText("ProfileChangePIN"));
    setCellTitle(changePasswordCell_, localizedText("ChangePinCellTitle"));
    setCellTitle(deletePasswordCell_, localizedText("DeletePinCellTitle"));
    setCellTitle(simplePasswordCell_, localizedText("SimplePasswordCellTitle"));
    setCellTitle(shareCell_, localizedText("ShareProfileCellTitle"));
    auto context = AuthApplicationDelegate::shared()->laContext();
    // As in LocalAuthentication, the biometry type is filled in by evaluating the policy, so the
    // call is made for that effect and its answer is dropped. Without it the Face ID comparison
    // below could fail on a Face ID device.
    if (context) {
        (void)context->canEvaluatePolicy(
            ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics);
    }
    setCellTitle(touchIDCell_, context && context->biometryType() == ui::BiometryType::FaceID
                               ? "Face ID"
                               : "Touch ID");
    setCellTitle(todayWidgetCell_, localizedText("TodayWidgetTitle"));
    setCellTitle(spotlightSearchCell_, localizedText("SpotlightSearchTitle"));
    setCellTitle(forceTouchSegueCell_, localizedText("QuickActionsTitle"));
    refreshDetails();
    if (tableView_) {
        tableView_->reloadData();
    }
}

// Updates the badges and the values at the end of the link rows. These settings can change on the
// screens the rows open, so viewWillAppear() calls this again on the way back.
void ProfileViewController::refreshDetails() {
    auto badges = BadgeManager::sharedManager();
    if (spotlightSearchCell_) {
        spotlightSearchCell_->showBadge(badges && badges->showBadgeProfileSearchNow(),
                                        localizedText("NewTitle"));
        spotlightSearchCell_->setDetailText(
            onOff(SearchDataSource::isSpotlightSearchActivatedForAccount(profile_)));
    }
    if (forceTouchSegueCell_) {
        forceTouchSegueCell_->showBadge(badges && badges->showBadgeProfileForceTouchNow(),
                                        localizedText("NewTitle"));
        if (forceTouchAvailable()) {
            const QuickActionProfile account{profile_->primaryKey(), profile_->hasPassword()};
            const bool planned = AppWideSettings::forceTouchPlannedEnabledForAccount(account);
            const bool recurring = AppWideSettings::forceTouchRecurringEnabledForAccount(account);
            // Two settings are folded into one word: both on gives the "on" text, planned alone
            // "DuesoonTitle", recurring alone "FrequentTitle", and neither the "off" text.
            forceTouchSegueCell_->setDetailText(planned && recurring ? localizedText("OnButtonTitle")
                                                : planned ? localizedText("DuesoonTitle")
                                                : recurring ? localizedText("FrequentTitle")
                                                            : localizedText("OFFButtonTitle"));
        }
    }
    // The hook's presence is tested as well as the cell's: calling an empty std::function would
    // throw.
    const auto hooks = ProfileScreensHooks::shared();
    if (todayWidgetCell_ && hooks.allowTodayWidgetTransactionsForAccount) {
        todayWidgetCell_->setDetailText(onOff(hooks.allowTodayWidgetTransactionsForAccount(*profile_)));
    }
}

// Runs for each text the name cell reports and once while loading. A name of spaces still enables
// Save here; saveAccount() trims it and lets checkName() decide. An invited profile keeps Save
// disabled whatever the name.
void ProfileViewController::nameChanged(const std::string& text) {
    setTitle(text);
    if (saveButton_) {
        saveButton_->setEnabled(!text.empty() && !isInvitedProfile());
    }
}

// Tells whether the device has biometrics at all, not whether they work now. Any failure other
// than BiometryNotAvailable still counts as available, so with nothing enrolled the row stays
// visible and touchIDChanged() can explain the problem when the switch is turned on.
bool ProfileViewController::biometricsAvailable() const {
    auto context = AuthApplicationDelegate::shared()->laContext();
    if (!context) {
        return false;
    }
    std::optional<fnd::Error> error;
    if (context->canEvaluatePolicy(ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics,
                                   &error)) {
        return true;
    }
    return !error ||
           error->code != static_cast<int64_t>(ui::AuthenticationErrorCode::BiometryNotAvailable);
}

bool ProfileViewController::isInvitedProfile() const {
    return profile_ && ProfileScreensHooks::shared().invited(*profile_);
}

bool ProfileViewController::showsDeleteRow() const {
    // A new profile has nothing stored to delete, and one that reports itself as the last cannot
    // be deleted either.
    return profile_ && !isNew_ && !profile_->isLast();
}

// Rebuilds the list of visible rows from the present state; the order of the push_back calls is
// the order on screen. With no hooks, no indexing, no force touch, no biometrics and no PIN the
// result is four rows: name, set PIN, simple PIN and reset. It needs profile_, so it must not run
// before loadContent() has set it.
void ProfileViewController::reloadCells() {
    rows_.clear();
    const auto hooks = ProfileScreensHooks::shared();
    rows_.push_back(kNameRow);
    // 2 stands for the cloud service. A new profile has no share row, since it has not been saved
    // yet.
    if (hooks.syncServiceType() == 2 && !isNew_ && shareCell_) {
        rows_.push_back(kShareRow);
        // Until the profile has been sent, the row shows progress in place of the arrow and the
        // sharing line. Both branches set all three properties because the same cell is used for
        // both states.
        if (hooks.sentToServer(*profile_)) {
            shareCell_->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            shareCell_->setShowProgress(false);
            shareCell_->setDetailText(hooks.sharingLine(*profile_));
        } else {
            shareCell_->setAccessoryType(ui::TableViewCellAccessoryType::None);
            shareCell_->setShowProgress(true);
            shareCell_->setDetailText({});
        }
    }
    if (hooks.allowTodayWidgetTransactionsForAccount) {
        rows_.push_back(kTodayWidgetRow);
    }
    if (cs::SearchableIndex::isIndexingAvailable()) {
        rows_.push_back(kSpotlightRow);
    }
    if (forceTouchAvailable()) {
        rows_.push_back(kQuickActionsRow);
    }
    if (nameCell_) {
        // The name of a profile owned by another user can be read but not changed.
        nameCell_->setEditable(!isInvitedProfile());
        if (auto field = nameCell_->textField()) {
            field->setEnabled(!isInvitedProfile());
        }
    }
    const bool hasPassword = profile_->hasPassword();
    // With a PIN there are two rows, delete and change; without one a single row sets it. The
    // passcode screen's success handler runs this method again to switch between them.
    if (hasPassword) {
        rows_.push_back(kDeletePasswordRow);
        rows_.push_back(kChangePasswordRow);
    } else {
        rows_.push_back(kSetPasswordRow);
    }
    rows_.push_back(kSimplePasswordRow);
    if (biometricsAvailable()) {
        rows_.push_back(kTouchIDRow);
    }
    rows_.push_back(kResetRow);

    // Biometrics and reset depend on a PIN, so without one their switches are disabled and their
    // titles turn light. The simple PIN switch stays usable, because its value decides the kind of
    // PIN that is set next.
    const auto tint = UIColorOrvane::tintColor();
    for (const auto& cell : {touchIDCell_, resetCell_}) {
        if (!cell) {
            continue;
        }
        if (auto control = cell->switchControl()) {
            control->setEnabled(hasPassword);
        }
        if (auto title = rowTitleLabel(*cell)) {
            title->setTextColor(hasPassword && tint ? *tint : UIColorOrvane::budgetLightTextColor());
        }
    }
    if (simplePasswordCell_ && simplePasswordCell_->switchControl()) {
        // Brings the switch back in line with the working copy, which a passcode change may have
        // altered.
        simplePasswordCell_->switchControl()->setOn(simplePassword_);
    }
    if (tableView_) {
        tableView_->reloadData();
    }
}

// MARK: appearance

void ProfileViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
    // A new profile starts with the cursor in the name field, on the first appearance only.
    // firstLaunch_ is cleared so that coming back from another screen does not open the keyboard
    // again. The iPad waits for viewDidAppear().
    if (isNew_ && firstLaunch_ && !ui::Environment::current().isPad()) {
        if (nameCell_ && nameCell_->textField()) {
            nameCell_->textField()->becomeFirstResponder();
        }
        firstLaunch_ = false;
    }
    refreshDetails();
}

void ProfileViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    if (isNew_ && firstLaunch_ && ui::Environment::current().isPad()) {
        firstLaunch_ = false;
        // Queued so that the focus is taken after this appearance callback has returned.
        fnd::DispatchQueue::main().async(connections().guarded([this] {
            if (nameCell_ && nameCell_->textField()) {
                nameCell_->textField()->becomeFirstResponder();
            }
        }));
    }
}

void ProfileViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (textView_) {
        textView_->setTextColor(UIColorOrvane::budgetLightTextColor());
        textView_->setTintColor(UIColorOrvane::budgetLightTextColor());
    }
    // The reset title gets its font here and is missing from the list below, because its colour
    // depends on the PIN and is set in reloadCells(). The biometric cell is left out of that list
    // too, and reloadCells() colours its title in the same way.
    if (auto title = resetCell_ ? rowTitleLabel(*resetCell_) : nullptr) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    if (auto tint = UIColorOrvane::tintColor()) {
        for (const auto& cell : std::vector<std::shared_ptr<BaseTableCell>>{
                 nameCell_, setPasswordCell_, changePasswordCell_, deletePasswordCell_,
                 simplePasswordCell_, shareCell_, todayWidgetCell_, spotlightSearchCell_,
                 forceTouchSegueCell_}) {
            if (!cell) {
                continue;
            }
            cell->setTintColor(*tint);
            if (auto title = rowTitleLabel(*cell)) {
                title->setTextColor(*tint);
                title->setFont(UIFontOrvane::titleCellFont());
            }
        }
        // The detail texts of the link rows stay light, so they stand apart from the tinted
        // titles.
        for (const auto& cell : {shareCell_, todayWidgetCell_, spotlightSearchCell_,
                                 forceTouchSegueCell_}) {
            if (cell && cell->detailLabel()) {
                cell->detailLabel()->setTextColor(UIColorOrvane::budgetLightTextColor());
            }
        }
        if (backButton()) {
            backButton()->setTintColor(tint);
        }
    }
    // A name cell means that makeCells() has run and profile_ is set. Before that reloadCells()
    // would dereference a null profile.
    if (nameCell_) {
        reloadCells();
    }
}

// MARK: table

int64_t ProfileViewController::numberOfSectionsInTableView(ui::TableView&) {
    // The second section remains even without a delete row, because its header carries the text
    // about restoring the password.
    return 2;
}

int64_t ProfileViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    if (section == 0) {
        return static_cast<int64_t>(rows_.size());
    }
    return showsDeleteRow() ? 1 : 0;
}

// Turns a row name from rows_ into its cell. A name added in reloadCells() needs an entry here
// too, or its row comes out as an empty cell.
std::shared_ptr<ui::TableViewCell> ProfileViewController::cellOfRow(const std::string& row) const {
    if (row == kNameRow) return nameCell_;
    if (row == kShareRow) return shareCell_;
    if (row == kTodayWidgetRow) return todayWidgetCell_;
    if (row == kSpotlightRow) return spotlightSearchCell_;
    if (row == kQuickActionsRow) return forceTouchSegueCell_;
    if (row == kDeletePasswordRow) return deletePasswordCell_;
    if (row == kChangePasswordRow) return changePasswordCell_;
    if (row == kSetPasswordRow) return setPasswordCell_;
    if (row == kSimplePasswordRow) return simplePasswordCell_;
    if (row == kTouchIDRow) return touchIDCell_;
    if (row == kResetRow) return resetCell_;
    return nullptr;
}

ui::TableViewCellPtr ProfileViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    if (path.section == 1) {
        return deleteCell_;
    }
    // A path beyond the present rows gives null instead of reading past the end of rows_.
    if (path.row < 0 || static_cast<size_t>(path.row) >= rows_.size()) {
        return nullptr;
    }
    auto cell = cellOfRow(rows_[static_cast<size_t>(path.row)]);
    // A cell that could not be made is replaced by an empty one, so the row count and the cells
    // still agree.
    return cell ? cell : ui::create<ui::TableViewCell>();
}

// The heights have to match tableViewViewForHeaderInSection(): nothing above the first section, a
// fixed gap with no view for an invited profile, and otherwise the height of the description view.
std::optional<double> ProfileViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                              int64_t section) {
    if (section == 0) {
        return 0;
    }
    if (isInvitedProfile()) {
        return kInvitedHeaderHeight;
    }
    return footterView_ ? footterView_->bounds().size.height : 0;
}

std::shared_ptr<ui::View> ProfileViewController::tableViewViewForHeaderInSection(ui::TableView&,
                                                                                 int64_t section) {
    if (section == 0 || isInvitedProfile()) {
        return nullptr;
    }
    if (footterView_) {
        footterView_->setBackgroundColor(cg::Color::clear());
    }
    return footterView_;
}

void ProfileViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) {
    // Editing ends before anything opens, so the keyboard is not left standing over the next
    // screen.
    endNameEditing();
    // This also catches the delete section and paths that no longer fit rows_.
    if (path.section != 0 || path.row < 0 || static_cast<size_t>(path.row) >= rows_.size()) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // The name is copied because the handler below may run after reloadCells() has rebuilt rows_,
    // when the same index could mean another row.
    const std::string row = rows_[static_cast<size_t>(path.row)];
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections().guarded([this, row] {
            // Name and switch rows match no branch: they are worked through their own controls,
            // and a tap just plays the deselection.
            if (row == kSetPasswordRow || row == kDeletePasswordRow ||
                row == kChangePasswordRow) {
                showPasscode(row);
            } else if (row == kTodayWidgetRow) {
                performSegueWithIdentifier(kTodayWidgetSegue, nullptr);
            } else if (row == kSpotlightRow) {
                performSegueWithIdentifier(kSpotlightSearchSegue, nullptr);
            } else if (row == kQuickActionsRow) {
                performSegueWithIdentifier(kForceTouchSegue, nullptr);
            } else if (row == kShareRow) {
                shareCellClick();
            }
        }));
}

// Opens the passcode screen in the mode that belongs to the row. simplePasswordChanged()
// configures the passcode screen too, so all its settings are written again here; the null cancel
// handler and the false switching flag clear what a change of PIN kind may have left behind.
void ProfileViewController::showPasscode(const std::string& row) {
    auto passcode = PasscodeViewController::instance();
    passcode->setUserAccountOrBackupFileInfo(profile_);
    passcode->setIsSimple(simplePassword_);
    passcode->setIsUserSwitchingBetweenPasscodeModes(false);
    // Setting or deleting the PIN changes which rows exist and whether the dependent switches are
    // enabled, so the rows are rebuilt.
    passcode->setSuccessHandler(connections().guarded([this] { reloadCells(); }));
    passcode->setCancelHandler(nullptr);
    auto self = this->self<ProfileViewController>();
    if (row == kSetPasswordRow) {
        passcode->showForEnablingPasscodeInViewController(self);
    } else if (row == kDeletePasswordRow) {
        passcode->showForTurningOffPasscodeInViewController(self);
    } else {
        passcode->showForChangingPasscodeInViewController(self);
    }
}

void ProfileViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                            const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    if (segue.identifier() == kSpotlightSearchSegue) {
        // Opening the screen tells the badge manager that the feature has been seen;
        // refreshDetails() asks it again when this screen comes back.
        if (auto badges = BadgeManager::sharedManager()) {
            badges->searchWasShowed();
        }
    } else if (segue.identifier() == kForceTouchSegue) {
        if (auto badges = BadgeManager::sharedManager()) {
            badges->forceTouchWasShowed();
        }
    }
    // Any destination that implements ProfileEditingScreen gets the profile here, so a new link
    // row needs no code of its own for that.
    if (auto screen = std::dynamic_pointer_cast<ProfileEditingScreen>(destination)) {
        screen->setProfile(profile_);
    }
}

void ProfileViewController::shareCellClick() {
    const auto hooks = ProfileScreensHooks::shared();
    // The hooks are fetched anew at the tap and may differ from those the row was built with, so
    // the service is checked again.
    if (hooks.syncServiceType() != 2 || !hooks.makeSharedProfileScreen) {
        return;
    }
    auto screen = hooks.makeSharedProfileScreen(profile_);
    // The factory may return null, and then the tap opens nothing.
    if (auto navigation = navigationController(); screen && navigation) {
        navigation->pushViewController(screen, true);
    }
}

// MARK: switches

void ProfileViewController::simplePasswordChanged(bool on) {
    // Without a PIN the choice is just remembered and used when one is set or the profile is
    // saved. With a PIN the user has to enter a new one of the other kind, so the passcode screen
    // opens in its switching mode.
    simplePassword_ = on;
    if (!profile_->hasPassword()) {
        return;
    }
    auto passcode = PasscodeViewController::instance();
    passcode->setUserAccountOrBackupFileInfo(profile_);
    passcode->setIsUserSwitchingBetweenPasscodeModes(true);
    passcode->setIsSimple(on);
    // On success and on cancel alike the profile, not the switch, says which kind is in force. If
    // the user turns off a simple PIN and then cancels, the working copy goes from false back to
    // true and the switch slides back.
    passcode->setSuccessHandler(connections().guarded([this] {
        simplePassword_ = profile_->isSimplePassword();
        reloadCells();
    }));
    passcode->setCancelHandler(connections().guarded([this] {
        simplePassword_ = profile_->isSimplePassword();
        if (simplePasswordCell_ && simplePasswordCell_->switchControl()) {
            simplePasswordCell_->switchControl()->setOn(simplePassword_, true);
        }
    }));
    passcode->showForChangingPasscodeInViewController(self<ProfileViewController>());
}

void ProfileViewController::touchIDChanged(bool on) {
    useTouchID_ = on;
    OV_LOG_INFO("ProfileEditController change touchId value = " + std::to_string(on ? 1 : 0) +
                " profile = " + profile_->primaryKey());
    auto context = AuthApplicationDelegate::shared()->laContext();
    // Turning biometrics off needs no check. Turning them on goes through only if the policy can
    // be evaluated now; otherwise the alert below appears and the change is undone.
    if (!on || (context && context->canEvaluatePolicy(
                               ui::AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics))) {
        return;
    }
    OV_LOG_INFO("ProfileEditController reset touchId value becouse policy can be evaluated "
                "profile = " +
                profile_->primaryKey());
    // Without a context the wording falls back to Touch ID.
    const bool face = context && context->biometryType() == ui::BiometryType::FaceID;
    auto alert = ui::AlertController::alertControllerWithTitle(
        localizedText(face ? "FaceIDErrorTitle" : "TouchIDErrorTitle"),
        localizedText(face ? "FaceIDErrorMessage" : "TouchIDErrorMessage"),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                      ui::AlertActionStyle::Default, nullptr));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(alert, true, nullptr);
    // The working copy and the switch are both set back, or save() would store a value that the
    // device cannot honour.
    useTouchID_ = false;
    if (touchIDCell_ && touchIDCell_->switchControl()) {
        touchIDCell_->switchControl()->setOn(false, true);
    }
}

// MARK: saving

void ProfileViewController::endNameEditing() {
    // The keyboard is dismissed only if the name field has it; a missing cell or field is passed
    // over.
    if (nameCell_ && nameCell_->textField() && nameCell_->textField()->isFirstResponder()) {
        nameCell_->textField()->resignFirstResponder();
    }
}

void ProfileViewController::saveButtonClick() {
    endNameEditing();
    saveAccount();
}

void ProfileViewController::cancelButtonClick() {
    // The handler is copied first because popping may release this screen and its members. Its
    // null argument tells the caller that there is no edited profile.
    auto handler = returnValueHandler_;
    popSelf();
    if (handler) {
        handler(nullptr);
    }
}

// Checks the name, then starts the save in two steps: the wait view goes up now and the writing
// follows in the next turn of the main queue.
void ProfileViewController::saveAccount() {
    auto field = nameCell_ ? nameCell_->textField() : nullptr;
    const std::string text = field ? field->text() : std::string();
    const std::string name = trimmed(text);
    // The trimmed name goes back into the field because save() reads the field again instead of
    // being handed the name.
    if (field && name != text) {
        field->setText(name);
    }
    // A refused name leaves the screen open, with neither the wait view shown nor an update begun.
    if (!pinLogic_ || !pinLogic_->checkName(name)) {
        return;
    }
    showWaitViewOfType(kSaveWaitViewType);
    // One turn of the run loop lets the wait view show before the writes.
    fnd::DispatchQueue::main().async(connections().guarded([this] {
        // Opens the group of updates that release() in save() closes; the two calls have to stay
        // paired.
        if (auto accounts = accountsProvider()) {
            accounts->beginUpdatesWithWaitView(false);
        }
        save();
    }));
}

void ProfileViewController::save() {
    auto accounts = accountsProvider();
    // Undoes what saveAccount() began, the wait view and the open updates. Both ways out of this
    // method must call it, or the wait view would stay up.
    auto release = [&] {
        hideWaitView();
        if (accounts) {
            accounts->endUpdatesWithWaitView(false);
        }
    };
    auto field = nameCell_ ? nameCell_->textField() : nullptr;
    const std::string name = field ? field->text() : std::string();
    // The biometric switch reaches the profile only now, so that a refused save keeps the
    // stored value.
    const bool touchIDBefore = profile_->useTouchID();
    profile_->setUseTouchID(useTouchID_);
    if (!pinLogic_->saveName(name, enableReset_, simplePassword_, profile_)) {
        profile_->setUseTouchID(touchIDBefore);
        release();
        return;
    }
    // The old value is remembered because isNew_ is cleared before the handlers run: from here on
    // the profile counts as stored, but the choice of handler still depends on how the screen was
    // opened.
    const bool wasNew = isNew_;
    isNew_ = false;
    if (wasNew) {
        if (returnNewValueHandler_) {
            returnNewValueHandler_(profile_);
        }
    } else if (returnValueHandler_) {
        returnValueHandler_(profile_);
    }
    // The handlers have run while the updates were still open; now the updates end, and the screen
    // closes last.
    release();
    popSelf();
}

// MARK: deleting

void ProfileViewController::showDeleteSheet() {
    // The sheet has no message unless iCloud is in use, when it carries the extra iCloud text.
    std::optional<std::string> message;
    if (AppWideSettings::useiCloudFromUserDefaults()) {
        message = localizedText("DeleteAccountiCloudAlertMessage");
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(std::nullopt, message,
                                                               ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("DeleteAccountButtonTitle"), ui::AlertActionStyle::Destructive,
        connections().guarded([this](ui::AlertAction&) { deleteAccount(); })));
    const bool pad = ui::Environment::current().isPad();
    // In a popover UIKit leaves out an action of the Cancel style, so on the iPad the button is
    // given the Default style to stay visible.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel, nullptr));
    // On the iPad an action sheet appears as a popover and needs an anchor; UIKit raises an
    // exception without one. The arrow points down, which places the sheet above the delete
    // button.
    if (pad && deleteCell_ && deleteCell_->button()) {
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(deleteCell_->button());
            popover->setSourceRect(deleteCell_->button()->bounds());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
        }
    }
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(sheet, true, nullptr);
}

// Works like saveAccount(): the wait view first, then the deletion in the next turn of the main
// queue, so that the view can be drawn. The updates begun here end in deleteProfile().
void ProfileViewController::deleteAccount() {
    showWaitViewOfType(0);
    fnd::DispatchQueue::main().async(connections().guarded([this] {
        if (auto accounts = accountsProvider()) {
            accounts->beginUpdatesWithWaitView(false);
        }
        deleteProfile();
    }));
}

void ProfileViewController::deleteProfile() {
    // Asked before the deletion, while the profile is still intact, since the hook takes the
    // profile itself.
    const bool invited = isInvitedProfile();
    // Without account logic nothing is deleted, but the wait view and the updates are still closed
    // below.
    if (logic_) {
        logic_->deleteAccount(profile_, UserAccountSyncLogic::appSourceID(), true, !invited);
    }
    hideWaitView();
    if (auto accounts = accountsProvider()) {
        accounts->endUpdatesWithWaitView(false);
    }
    popSelf();
}

void ProfileViewController::popSelf() {
    // A handler may have closed the screen already.
    auto navigation = navigationController();
    // Popping without this check would remove whatever screen is on top, for example the one below
    // if a handler has already closed this one.
    if (navigation && navigation->topViewController() == self<ProfileViewController>()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace orv
