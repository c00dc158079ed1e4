/*
 * Shows two switch rows for one profile and writes each flip to AppWideSettings as it happens. The
 * profile has to be set before the view loads, because viewDidLoad builds both cells once and
 * their switches and handlers take the account from it at that moment. The table is then handed
 * those two cells instead of dequeuing one per request. Titles are not part of building a cell:
 * localizeTexts fills them in through the localize handler.
 */
#include "app/screens/settings/ForceTouchViewController.h"

#include "app/model/UserAccount.h"
#include "app/settings/AppWideSettings.h"
#include "app/settings/InterfaceLanguage.h"
#include "app/screens/settings/SettingsListSupport.h"
#include "app/shell/services/ApplicationShortcutController.h"
#include "app/uikit/cells/SwitchCell.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/cells/UITableViewOVReusableCell.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// A null profile becomes nullopt, so the settings calls get an empty account and nothing is
// dereferenced. Otherwise the result is a snapshot: a password set or removed later does not
// change a copy already taken.
std::optional<QuickActionProfile> quickActionsOf(const std::shared_ptr<UserAccount>& profile) {
    if (!profile) {
        return std::nullopt;
    }
    return QuickActionProfile{profile->primaryKey(), profile->hasPassword()};
}

}  // namespace

// Pairs with addThemeTarget in viewDidLoad, and also runs for a screen whose view never loaded.
ForceTouchViewController::~ForceTouchViewController() {
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void ForceTouchViewController::registerServices() {
    registerSettingsScreenClassOnce<ForceTouchViewController>();
    registerListLayout<ForceTouchViewController>(ui::TableViewStyle::Grouped, "forceTouch.table");
    registerShowSegue<ForceTouchViewController>(kSegueIdentifier);
}

// MARK: life cycle

void ForceTouchViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Without a table from the layout one is made here, so the rest of the method can dereference
    // tableView_ unchecked.
    if (!tableView_) {
        tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
        tableView_->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
        view()->addSubview(tableView_);
    }
    auto screen = self<ForceTouchViewController>();
    UIViewControllerOrvane::addThemeTarget(*this);
    setTitle(InterfaceLanguage::localizedString("QuickActionsTitle"));

    // Registration comes before makeSwitchCell, which dequeues from this table.
    UITableViewOVReusableCell::ov_registerReusableCellClass<SwitchCell>(*tableView_,
                                                                        kPlannedCellIdentifier);
    UITableViewOVReusableCell::ov_registerReusableCellClass<SwitchCell>(*tableView_,
                                                                        kRecurringCellIdentifier);
    if (ui::Environment::current().isPad()) {
        tableView_->setTableHeaderView(ui::create<ui::View>(
            fnd::Rect(0, 0, tableView_->bounds().size.width, kPadHeaderHeight)));
    }
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setBackgroundView(nullptr);

    // The screen holds backButton_, so a strong pointer in that item's handler could keep the
    // screen alive through its own member. The handlers lock the weak pointer and do nothing once
    // the screen is gone.
    std::weak_ptr<ForceTouchViewController> weakSelf = screen;
    backButton_ = UIViewControllerOrvane::customBackNavigationItem(*this, [weakSelf] {
        if (auto strong = weakSelf.lock()) {
            strong->backButtonClick();
        }
    });
    navigationItem()->setLeftBarButtonItem(backButton_);

    plannedCell_ = makeSwitchCell(true);
    recurringCell_ = makeSwitchCell(false);
    // The list asks for its rows only once both exist.
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));

    // Set after the cells are made, because localizeTexts dereferences both without a check.
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto strong = weakSelf.lock()) {
            strong->localizeTexts();
        }
    });
}

// The flag picks the identifier for tests, the setting that is read and the setting that is
// written; all else is the same for both rows.
std::shared_ptr<SwitchCell> ForceTouchViewController::makeSwitchCell(bool planned) {
    // Both rows are made from the planned row's identifier.
    auto cell = std::dynamic_pointer_cast<SwitchCell>(
        tableView_->dequeueReusableCellWithIdentifier(kPlannedCellIdentifier));
    // The cast yields null both for a missing cell and for one of another class, and a fresh
    // SwitchCell covers either case.
    if (!cell) {
        cell = ui::create<SwitchCell>();
    }
    // Read once and copied into the handler, so a flip is stored under the account the switch was
    // read from, even if setProfile is called afterwards.
    const auto account = quickActionsOf(profile_);
    if (auto control = cell->switchControl()) {
        control->setAccessibilityIdentifier(planned ? "forceTouch.planned"
                                                    : "forceTouch.recurring");
        control->setOn(planned ? AppWideSettings::forceTouchPlannedEnabledForAccount(account)
                               : AppWideSettings::forceTouchRecurringEnabledForAccount(account));
    }
    cell->setUseCustomSelection(false);
    // Installed after setOn, so showing the stored value does not come back through this handler
    // as a flip. It captures plain values and not the screen.
    cell->setReturnHandler([account, planned](bool on) {
        if (planned) {
            AppWideSettings::setForceTouchPlannedEnabled(on, account);
        } else {
            AppWideSettings::setForceTouchRecurringEnabled(on, account);
        }
    });
    UITableViewCellExtentions::addCenterBottomSeparator(*cell);
    return cell;
}

void ForceTouchViewController::localizeTexts() {
    setTitle(InterfaceLanguage::localizedString("QuickActionsTitle"));
    if (auto title = rowTitleLabel(*plannedCell_)) {
        title->setText(InterfaceLanguage::localizedString("DuesoonTitle"));
    }
    if (auto title = rowTitleLabel(*recurringCell_)) {
        title->setText(InterfaceLanguage::localizedString("FrequentTitle"));
    }
}

// Flips only save; the rebuild waits until the screen goes. Flipping both rows thus costs two
// writes but one rebuild. Without a profile nothing is rebuilt.
void ForceTouchViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // The platform is at version 14 or later here, so the quick actions always exist.
    if (profile_ && profile_->isLast()) {
        ApplicationShortcutController::sharedInstance()->updateApplicationShortcutItems();
    }
}

// Can be called before viewDidLoad has run, when the table may be unset and backButton_ is still
// null, hence the separate checks.
void ForceTouchViewController::applyTheme() {
    ViewController::applyTheme();
    if (isViewLoaded() && tableView_) {
        UITableViewOVReusableCell::applyTheme(*tableView_);
    }
    if (backButton_) {
        backButton_->setTintColor(UIColorOrvane::tintColor());
    }
}

// MARK: actions

void ForceTouchViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: table

int64_t ForceTouchViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return 2;
}

// Row 0 is the planned cell and the other row the recurring one, matching the count of 2 above.
// Since the same objects return on a reload, the switches keep their state and the settings are
// not read again.
ui::TableViewCellPtr ForceTouchViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    return path.row == 0 ? plannedCell_ : recurringCell_;
}

std::optional<double> ForceTouchViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

void ForceTouchViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
}

}  // namespace orv
