/*
 * Drives a table of report filter fields, where a tap leads to a picker chosen by the field's
 * type. The fields come in through setSettingsDataSource; a tap puts the tapped field in
 * selectedDataSource_ and performs a segue, and prepareForSegue hands that same object to the
 * picker. When the screen appears again, the rows and the Reset button are read afresh from the
 * fields, so no result is passed back. Reset asks the delegate first and falls back on the fields.
 * The helpers in report_filter_screen work on the screen, buttons and table passed to them and
 * keep no state of their own.
 */
#include "app/features/reports/ReportFilterViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/features/lists/guides/FilterCategoryViewController.h"
#include "app/features/lists/guides/GuideFilterListViewController.h"
#include "app/features/reports/ReportViews.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableViewCell.h"

namespace orv {
namespace {

// The field rows sit in section 0. The table also reports a section 1, which has no rows and just
// carries the footer.
constexpr int64_t kFieldsSection = 0;

// The screen is a table filling its view.
ui::Layouts::TopLevelObjects buildFilterScreen(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    // Both frames start at 375 by 667. Flexible width and height make the table follow the root
    // view when it is resized, so those numbers are just a starting size.
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier("filter.table");
    root->addSubview(table);
    // The screen keeps the table through a weak pointer, so the view tree has to own it once this
    // function returns.
    if (auto owner = context.ownerAs<ReportFilterViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

}  // namespace

// The screen is made in code here, so awakeFromNib is called by hand before the caller gets it.
std::shared_ptr<ReportFilterViewController> ReportFilterViewController::instantiate() {
    auto screen = ui::create<ReportFilterViewController>();
    screen->awakeFromNib();
    return screen;
}

void ReportFilterViewController::registerLayouts() {
    // The key is the same string that className() returns, so the two must change together.
    ui::Layouts::add(kClassName, &buildFilterScreen);
}

// Categories is the one type with its own picker. A new field type opens the list picker unless a
// case is added here.
std::string ReportFilterViewController::segueForFieldType(FilterFieldType fieldType) {
    return fieldType == FilterFieldType::Categories ? kCategorySegue : kListSegue;
}

// MARK: Set-up

namespace report_filter_screen {

// Returns the close button so that the caller can keep it and tint it later. A null table skips
// the table part and still sets up the navigation item.
std::shared_ptr<ui::BarButtonItem> setUp(ViewController& screen, const char* closeIdentifier,
                                         std::function<void()> close, ui::TableView* table) {
    if (ui::Environment::current().isPad()) {
        screen.setPreferredContentSize(ReportViewController::kFilterPopoverSize);
    }
    UIViewControllerOrvane::addThemeTarget(screen);
    screen.setNeedApplyTitleTextAttributesTheme(true);
    screen.setTitle(localizedText("ReportFiltrTitle"));
    auto closeItem = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
    closeItem->setAccessibilityIdentifier(closeIdentifier);
    // The button keeps this callback, and the calling screen keeps the button, so a callback that
    // held the screen strongly would form a cycle.
    closeItem->setAction([close = std::move(close)](ui::BarButtonItem&) { close(); });
    screen.navigationItem()->setLeftBarButtonItem(closeItem);
    if (table) {
        // The built-in separators are switched off below, yet the inset still counts: the cell
        // code reads it back from the table for the bottom line it adds, which leaves 15 points
        // free at the left and right.
        table->setSeparatorInset({0, ReportFilterViewController::kSeparatorInset, 0,
                                  ReportFilterViewController::kSeparatorInset});
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
        // Cells are dequeued with this same identifier, so the registration has to come before the
        // table asks for its first row.
        table->registerCellLayout(ReportFilterViewCell::kClassName,
                                  ReportFilterViewController::kCellIdentifier);
    }
    return closeItem;
}

// Each pointer may be null, so this can run before the buttons or the table exist.
void applyTheme(const cg::Color& tint, ui::BarButtonItem* close, ui::BarButtonItem* reset,
                ui::TableView* table) {
    if (close) {
        close->setTintColor(tint);
    }
    if (reset) {
        reset->setTintColor(tint);
    }
    if (table) {
        UITableViewOVReusableCell::applyTheme(*table);
        // Rows take the tint while they are being built, so a new tint reaches them through a
        // reload.
        table->reloadData();
    }
}

}  // namespace report_filter_screen

void ReportFilterViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto table = tableView();
    // The set-up registers the cell layout, so it runs before the table gets its data source
    // below.
    closeItem_ = report_filter_screen::setUp(
        *this, "filter.close", connections_.guarded([this] { closeButtonClick(); }), table.get());
    updateNavigationItemRightBarButtonItem();
    if (table) {
        table->setDataSource(self<ReportFilterViewController>());
        table->setDelegate(self<ReportFilterViewController>());
    }
    // Comes last because both buttons must exist by now to receive the tint.
    applyTheme();
}

void ReportFilterViewController::applyTheme() {
    ViewController::applyTheme();
    report_filter_screen::applyTheme(tintColor(), closeItem_.get(), resetItem_.get(),
                                     tableView().get());
}

void ReportFilterViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Coming back from a picker passes through here. The fields may hold new choices by then, so
    // the Reset state and the row details are both read again.
    updateNavigationItemRightBarButtonItem();
    reloadData();
    if (auto table = tableView()) {
        // Undoes the lock set by the row tap. Without it the table would stay dead after the first
        // picker closes.
        table->setUserInteractionEnabled(true);
    }
}

void ReportFilterViewController::reloadData() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// MARK: Reset

bool ReportFilterViewController::isResetEnabled() {
    if (auto delegate = filterDelegate()) {
        // The delegate says whether the filter is the default, which is the opposite of having
        // something to reset, hence the negation. True disables Reset even with a field set, false
        // enables it even with none set, and no value falls through to the fields.
        if (auto isDefault = delegate->reportFilterViewControllerIsDefaultFilter(*this)) {
            return !*isDefault;
        }
    }
    // One set field is enough. Null entries are skipped here, as they are in the reset and in the
    // row code.
    for (const auto& field : settingsDataSource_) {
        if (field && field->isFilterSetted()) {
            return true;
        }
    }
    return false;
}

// The first call builds the button and later calls reuse it, so the popover anchor and the pointer
// given out by resetButton() stay the same object.
void ReportFilterViewController::updateNavigationItemRightBarButtonItem() {
    if (!resetItem_) {
        resetItem_ = ui::BarButtonItem::itemWithTitle(localizedText("ResetButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        resetItem_->setAccessibilityIdentifier("filter.reset");
        resetItem_->setTintColor(tintColor());
        resetItem_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { clearButtonClicked(); }));
        navigationItem()->setRightBarButtonItem(resetItem_);
    } else {
        // Reading the title again lets a changed language show without a new button.
        resetItem_->setTitle(localizedText("ResetButtonTitle"));
    }
    resetItem_->setEnabled(isResetEnabled());
}

void ReportFilterViewController::clearButtonClicked() {
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    // The sheet keeps its actions, so a strong pointer here would keep the screen alive for as
    // long as the sheet. If the screen has gone, the action does nothing.
    std::weak_ptr<ReportFilterViewController> weak = self<ReportFilterViewController>();
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("ResetButtonTitle"),
                                                      ui::AlertActionStyle::Destructive,
                                                      [weak](ui::AlertAction&) {
                                                          if (auto screen = weak.lock()) {
                                                              screen->resetFilter();
                                                          }
                                                      }));
    // UIKit leaves a Cancel-style action out of a sheet shown as a popover, so on a tablet the
    // button takes the default style to stay visible.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel, nullptr));
    if (pad && resetItem_) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        // A popover needs its anchor before it is presented, and here that is the Reset button
        // itself.
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setBarButtonItem(resetItem_);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void ReportFilterViewController::resetFilter() {
    bool resetByDelegate = false;
    if (auto delegate = filterDelegate()) {
        // No delegate, no answer and an answer of false all end as false, so the fields are reset
        // below. True alone leaves them as they are.
        resetByDelegate = delegate->reportFilterViewControllerResetFilter(*this).value_or(false);
    }
    if (!resetByDelegate) {
        for (const auto& field : settingsDataSource_) {
            if (field) {
                field->reset();
            }
        }
    }
    // Runs whoever did the reset, since the button state and the row details depend on the outcome
    // either way.
    updateNavigationItemRightBarButtonItem();
    reloadData();
}

void ReportFilterViewController::closeButtonClick() {
    dismiss();
}

// MARK: Pickers

void ReportFilterViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                 const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    // The picker may come wrapped in a navigation controller, so the controller on top of it is
    // the one to configure.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    if (auto list = std::dynamic_pointer_cast<GuideFilterListViewController>(destination)) {
        // The row tap sets selectedDataSource_ before it performs the segue. Turning that order
        // round would hand over the previous field.
        list->setFilterDataSource(selectedDataSource_);
        list->setReportType(reportType_);
    } else if (auto categories =
                   std::dynamic_pointer_cast<FilterCategoryViewController>(destination)) {
        // The category picker gets the field alone, without the report type that the list picker
        // also receives.
        categories->setCategoryDataSource(selectedDataSource_);
    }
}

// MARK: Table

int64_t ReportFilterViewController::numberOfSectionsInTableView(ui::TableView& /*table*/) {
    return 2;
}

int64_t ReportFilterViewController::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                                   int64_t section) {
    return section == kFieldsSection ? static_cast<int64_t>(settingsDataSource_.size()) : 0;
}

ui::TableViewCellPtr ReportFilterViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    auto row = std::dynamic_pointer_cast<ReportFilterViewCell>(cell);
    // An index outside the fields still returns the dequeued cell, just without content. With 6
    // fields, rows 0 to 5 are filled and row 6 is not.
    if (path.row < 0 || path.row >= static_cast<int64_t>(settingsDataSource_.size())) {
        return cell;
    }
    const auto& field = settingsDataSource_[static_cast<size_t>(path.row)];
    const cg::Color tint = tintColor();
    if (row && field) {
        if (auto title = row->filterTitleLabel()) {
            title->setText(field->title());
            title->setTextColor(tint);
        }
        row->setFilterText(field->detailTitle(), nullptr);
        row->setShowClearButton(false);
        // The identifier ends in the number behind the enum value, so renumbering FilterFieldType
        // changes the identifiers that tests tap.
        row->setAccessibilityIdentifier("filter.row." + std::to_string(static_cast<int64_t>(field->fieldType())));
    }
    // Applies to a cell of another class too, which then gets the separator and arrow but no
    // title.
    if (cell) {
        UITableViewCellExtensions::addBottomSeparatorWithInsets(*cell, table.separatorInset());
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setTintColor(tint);
        cell->layoutIfNeeded();
    }
    return cell;
}

std::optional<double> ReportFilterViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& /*table*/, const ui::IndexPath& /*path*/) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> ReportFilterViewController::tableViewHeightForFooterInSection(
    ui::TableView& table, int64_t section) {
    // Only the last section closes with a thin clear footer.
    return section == numberOfSectionsInTableView(table) - 1 ? 1.0 : 0.0;
}

std::shared_ptr<ui::View> ReportFilterViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != numberOfSectionsInTableView(table) - 1) {
        return nullptr;
    }
    // One point high to match the 1.0 that the footer height method gives for this section. With
    // two sections that is section 1, while section 0 gets no view and height 0.
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().width(), 1));
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

void ReportFilterViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                  const ui::IndexPath& path) {
    if (path.section != kFieldsSection || path.row < 0 ||
        path.row >= static_cast<int64_t>(settingsDataSource_.size())) {
        return;
    }
    // Stored before the segue starts, because prepareForSegue reads it while the segue runs.
    selectedDataSource_ = settingsDataSource_[static_cast<size_t>(path.row)];
    if (!selectedDataSource_) {
        return;
    }
    const std::string segue = segueForFieldType(selectedDataSource_->fieldType());
    // Until the screen shows again, a second tap would open a second picker.
    table.setUserInteractionEnabled(false);
    // When the segue is not performed, no picker opens and viewWillAppear will not follow, so the
    // touches are turned back on here.
    if (!performSegueWithIdentifier(segue, nullptr)) {
        table.setUserInteractionEnabled(true);
    }
}

}  // namespace orv
