/*
 * Shows one switch for each entry of a fixed table that pairs a title key with the getter and
 * setter of an app-wide setting. The cells read and write the settings directly through that
 * table; the screen keeps no working copy. It only takes a snapshot of the values when it is about
 * to appear and compares it with the stored values when it has disappeared, to decide whether
 * other screens must be told. Titles are looked up while cells are filled, so a change of language
 * needs a table reload.
 */
#include "app/screens/settings/DecimalSettingsViewController.h"

#include <string>

#include "app/settings/AppWideSettings.h"
#include "app/settings/InterfaceLanguage.h"
#include "app/screens/settings/SettingsListSupport.h"
#include "app/uikit/cells/SwitchCell.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/cells/UITableViewOVReusableCell.h"
#include "app/uikit/views/AppearanceView.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// The header above the one section: next to nothing, so that the rows start at the top.
constexpr double kDecimalHeaderHeight = 0.01;

// One switch row. Plain function pointers suffice because the settings are static functions, and a
// cell's handler can copy them without holding on to the screen.
struct DecimalRow {
    const char* titleKey;
    bool (*value)();
    void (*setValue)(bool);
};

// The order here is the row order, the order of the DecimalSettings array and the number in each
// switch's identifier, so moving an entry moves all three. Keep kRowCount equal to the number of
// entries: a missing one would leave null pointers that currentDecimalSettings calls. The title
// keys are borrowed from other pages and need not resemble the setting; HelpPageTitle3 labels the
// balance switch.
const DecimalRow kDecimalRows[DecimalSettingsViewController::kRowCount] = {
    {"TransactionsPageTitle", &AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction,
     &AppWideSettings::setAlwaysDisplayDecimalFractionPartForTransaction},
    {"HelpPageTitle3", &AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance,
     &AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBalance},
    {"InOutcomePageTitle", &AppWideSettings::alwaysDisplayDecimalFractionPartOnBudget,
     &AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBudget},
    {"ReportsPageTitle", &AppWideSettings::alwaysDisplayDecimalFractionPartOnReports,
     &AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports},
};

}  // namespace

// Undoes the two registrations made in viewDidLoad.
DecimalSettingsViewController::~DecimalSettingsViewController() {
    UIViewControllerOrvane::setLocalizeHandler(*this, nullptr);
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void DecimalSettingsViewController::registerServices() {
    registerSettingsScreenClassOnce<DecimalSettingsViewController>();
    registerListLayout<DecimalSettingsViewController>(ui::TableViewStyle::Grouped,
                                                      "decimals.table");
    registerShowSegue<DecimalSettingsViewController>(kSegueIdentifier);
}

DecimalSettingsViewController::DecimalSettings
DecimalSettingsViewController::currentDecimalSettings() {
    DecimalSettings settings{};
    for (size_t row = 0; row < kRowCount; ++row) {
        settings[row] = kDecimalRows[row].value();
    }
    return settings;
}

const char* DecimalSettingsViewController::titleKeyOfRow(size_t row) {
    // A row past the end gives an empty string instead of reading beyond the table.
    return row < kRowCount ? kDecimalRows[row].titleKey : "";
}

// MARK: life cycle

void DecimalSettingsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // A table already set through setTableView is kept; otherwise one is made that fills the view
    // and resizes with it.
    if (!tableView_) {
        tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
        tableView_->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
        view()->addSubview(tableView_);
    }
    auto screen = self<DecimalSettingsViewController>();
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    waitForPopGesture(*tableView_, *this);
    UIViewControllerOrvane::addThemeTarget(*this);

    UITableViewOVReusableCell::ov_registerReusableCellClass<SwitchCell>(*tableView_,
                                                                        kCellIdentifier);
    tableView_->reloadData();

    std::weak_ptr<DecimalSettingsViewController> weakSelf = screen;
    // The handler holds the screen weakly: the destructor is what removes it, and a strong
    // reference kept in the handler could stop that destructor from ever running.
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto strong = weakSelf.lock()) {
            strong->localizeTexts();
        }
    });

    auto navigation = navigationController();
    // The back item is made only when another screen lies beneath this one. As the first screen of
    // its stack there is nothing to pop to, and backItem_ stays null.
    if (navigation && navigation->viewControllers().size() > 1) {
        backItem_ = UIViewControllerOrvane::customBackNavigationItem(*this, [weakSelf] {
            if (auto strong = weakSelf.lock()) {
                strong->backButtonClick();
            }
        });
        navigationItem()->setLeftBarButtonItem(backItem_);
    }
}

void DecimalSettingsViewController::localizeTexts() {
    setTitle(InterfaceLanguage::localizedString("DecimalSettingsTitle"));
    if (ui::Environment::current().isPad()) {
        // The close button of a screen shown alone; the back item keeps its arrow.
        auto left =
            std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->leftBarButtonItem());
        if (left && left != backItem_) {
            left->setTitle(InterfaceLanguage::localizedString("CloseButtonTitle"));
        }
    }
    // Row titles are set only while a cell is filled, so the reload is what brings them into the
    // new language.
    tableView_->reloadData();
}

void DecimalSettingsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        const auto values =
            AppearanceView::navigationBarValues(AppearanceView::receiver<AppearanceView>());
        if (values.appearance) {
            navigation->navigationBar()->setShadowImage(values.appearance->shadowImage);
        }
    }
    // The baseline for viewDidDisappear, taken anew on each appearance so that a change already
    // announced is not announced again after the next visit.
    decimalSettings_ = currentDecimalSettings();
}

void DecimalSettingsViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Compares all four values at once, so several flips in one visit lead to a single post. With
    // a baseline of off, off, off, off, turning on row 2 differs and posts. The queued block
    // captures nothing, so the post goes out even if the screen is gone by then.
    if (currentDecimalSettings() != decimalSettings_) {
        fnd::DispatchQueue::main().async([] {
            fnd::NotificationCenter::defaultCenter().post(kDecimalSettingsDidChangedNotification);
        });
    }
}

void DecimalSettingsViewController::applyTheme() {
    ViewController::applyTheme();
    // The theme can be applied before the view is loaded, when there may be no table yet.
    if (isViewLoaded() && tableView_) {
        UITableViewOVReusableCell::applyTheme(*tableView_);
    }
}

// MARK: actions

void DecimalSettingsViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void DecimalSettingsViewController::closeButtonClick() {
    // Dismisses through the navigation controller, so the whole stack goes, whereas the back
    // button pops just this screen.
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
}

// MARK: table

int64_t DecimalSettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

int64_t DecimalSettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(kRowCount);
}

std::optional<double> DecimalSettingsViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

ui::TableViewCellPtr DecimalSettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto made = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto cell = std::dynamic_pointer_cast<SwitchCell>(made);
    const auto row = static_cast<size_t>(path.row);
    // A cell of another class or a row outside the table is returned as dequeued, without being
    // filled. A negative row is caught too: as size_t, -1 becomes the largest value and fails the
    // same check.
    if (!cell || row >= kRowCount) {
        return made;
    }
    const DecimalRow& decimal = kDecimalRows[row];
    cell->setUseCustomSelection(false);
    UITableViewCellExtentions::addCenterBottomSeparator(*cell);
    if (auto title = rowTitleLabel(*cell)) {
        title->setFont(UIFontOrvane::titleCellFont());
        title->setText(InterfaceLanguage::localizedString(decimal.titleKey));
    }
    if (auto control = cell->switchControl()) {
        // The number is the row's index in kDecimalRows, so the budget switch is
        // "decimals.switch.2".
        control->setAccessibilityIdentifier("decimals.switch." + std::to_string(row));
        control->setOn(decimal.value());
    }
    // Set on every fill because a reused cell may still carry the setter of another row. The
    // lambda copies the function pointer and not the screen, so a cell does not keep the screen
    // alive.
    cell->setReturnHandler([setValue = decimal.setValue](bool on) { setValue(on); });
    return cell;
}

std::optional<double> DecimalSettingsViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t) {
    return kDecimalHeaderHeight;
}

std::shared_ptr<ui::View> DecimalSettingsViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t) {
    auto header =
        ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().size.width, kDecimalHeaderHeight));
    header->setBackgroundColor(cg::Color::clear());
    return header;
}

std::optional<double> DecimalSettingsViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    return 0;
}

void DecimalSettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& path) {
    // A tap on the row only plays the deselection; the setting changes through the switch's
    // handler alone.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, nullptr);
}

}  // namespace orv
