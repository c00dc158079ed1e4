/*
 * Lists categories for a filter and passes taps on to a data source that owns the selection.
 * reloadView copies the shown flow's categories into items_, which gives the row count and the
 * indents, while titles, icons and checks are asked of the source by index. Rows and source
 * indexes differ, so each lookup goes through sourceIndexForRow. The flow comes from the title's
 * selector if the source wants one, otherwise from the source itself.
 */
#include "app/features/lists/guides/FilterCategoryViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Categories.h"
#include "app/features/lists/guides/FilterCategoryTableViewCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

bool FilterCategoryViewController::showsIncome() const {
    auto source = categories();
    if (!source) {
        return false;
    }
    if (source->showTypeSelector()) {
        // Until viewWillAppear has built the selector, this answers expenses.
        return segmentedControl_ && segmentedControl_->selectedSegmentIndex() == kIncomeSegment;
    }
    // For a source with a single flow, type 1 is income and any other value counts as expenses.
    return source->flowType() == 1;
}

// Row 0 is the "all" row, so category rows start at 1. A source with both flows numbers its
// expenses first and its income after them: with 12 expenses, income row 3 is 2 + 12 = 14, while
// expense row 3 is simply 2. A source with one flow needs no shift. Don't call it for row 0, which
// gives an index that belongs to no category row.
int64_t FilterCategoryViewController::sourceIndexForRow(int64_t row) const {
    int64_t index = row - 1;
    auto source = categories();
    if (source && source->showTypeSelector() && showsIncome()) {
        index += static_cast<int64_t>(source->expenseItems().size());
    }
    return index;
}

// MARK: controller

void FilterCategoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    if (auto table = tableView()) {
        table->setSeparatorInset({0, 15, 0, 15});
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        // The identifier has to match the one used when dequeuing, or no cell is found for a row.
        table->registerCellLayout(FilterCategoryTableViewCell::kClassName, kCellIdentifier);
        table->setDataSource(self<FilterCategoryViewController>());
        table->setDelegate(self<FilterCategoryViewController>());
    }
    applyTheme();
}

void FilterCategoryViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto source = categories();
    // The screen can appear many times, for instance after another one that covered it closes.
    // Building the selector only once keeps the user's chosen flow and avoids a second action
    // connection.
    if (segmentedControl_ || !source || !source->showTypeSelector()) {
        return;
    }
    segmentedControl_ = ui::create<ui::SegmentedControl>();
    // The positions must agree with kIncomeSegment and kExpenseSegment, since showsIncome compares
    // the selected index with them.
    segmentedControl_->insertSegmentWithTitle(localizedText("IncomeTitle"), 0, false);
    segmentedControl_->insertSegmentWithTitle(localizedText("OutcomeTitle"), 1, false);
    segmentedControl_->setSelectedSegmentIndex(kExpenseSegment);
    segmentedControl_->setAccessibilityIdentifier("categoryFilter.flow");
    // The callback holds a bare pointer to the controller, so the connection must not outlive it;
    // that is why it is kept in a member.
    connections_.onAction(*segmentedControl_, ui::ControlEvent::ValueChanged,
                          [this] { segmentedControlValueChanged(); });
    const auto tint = tintColor();
    segmentedControl_->setBackgroundColor(UIColorOrvane::budgetFillColor());
    segmentedControl_->setSelectedSegmentTintColor(tint);
    fnd::TextAttributes normal;
    normal.foregroundColor = tint.rgba();
    segmentedControl_->setTitleTextAttributes(normal, ui::ControlStates::Normal);
    fnd::TextAttributes selected;
    selected.foregroundColor = UIColorOrvane::dateRangeFocusedTextColor().rgba();
    segmentedControl_->setTitleTextAttributes(selected, ui::ControlStates::Selected);
    segmentedControl_->sizeToFit();
    navigationItem()->setTitleView(segmentedControl_);
}

void FilterCategoryViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // items_ is first filled here, so until the screen has appeared the table has just the "all"
    // row. Each return to the screen also picks up changes in the source.
    reloadView();
}

void FilterCategoryViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (didFinishHandler_) {
        didFinishHandler_();
    }
}

void FilterCategoryViewController::applyTheme() {
    ViewController::applyTheme();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
}

void FilterCategoryViewController::segmentedControlValueChanged() { reloadView(); }

void FilterCategoryViewController::reloadView() {
    auto source = categories();
    // Without a source, or with one that lacks the category protocol, the list stays empty and
    // only the "all" row remains.
    items_.clear();
    if (source) {
        items_ = showsIncome() ? source->incomeItems() : source->expenseItems();
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// MARK: table

int64_t FilterCategoryViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                     int64_t section) {
    // The extra row is the "all" row. Section 1 has no rows and is there for its footer.
    return section == 0 ? static_cast<int64_t>(items_.size()) + 1 : 0;
}

ui::TableViewCellPtr FilterCategoryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto row = std::dynamic_pointer_cast<FilterCategoryTableViewCell>(cell);
    // A cell of another class or a missing source gives back the cell unfilled, because a table
    // needs some cell for each row.
    if (!row || !categoryDataSource_) {
        return cell;
    }
    // Set before filling, so the check mark's offset is worked out for a row without an accessory.
    row->setAccessoryType(ui::TableViewCellAccessoryType::None);
    if (path.row == 0) {
        row->setTextImageCheckedIndented(localizedText("FiltrTypeAllTitle"), nullptr,
                                         categoryDataSource_->isAllItemsSelected(), false);
    } else {
        // Two indexes are in play. With 12 expenses, income row 3 reads items_[2] for its parent
        // but asks the source about item 14.
        const int64_t index = sourceIndexForRow(path.row);
        const auto& category = items_[static_cast<size_t>(path.row - 1)];
        row->setTextImageCheckedIndented(categoryDataSource_->titleForItemAtIndex(index),
                                         categoryDataSource_->imageForItemAtIndex(index),
                                         categoryDataSource_->isItemAtIndexSelected(index),
                                         category && category->parentCategory() != nullptr);
    }
    // The table's own separators are turned off in viewDidLoad, so each row draws its line, using
    // the insets stored on the table.
    UITableViewCellExtensions::addBottomSeparatorWithInsets(*row, table.separatorInset());
    return cell;
}

std::optional<double> FilterCategoryViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t section) {
    return section == 1 ? 1.0 : 0.0;
}

std::shared_ptr<ui::View> FilterCategoryViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != 1) {
        return nullptr;
    }
    // A transparent strip one point high, matching the height reported for this section.
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().width(), 1));
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

void FilterCategoryViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (!categoryDataSource_ || path.section != 0) {
        return;
    }
    if (path.row == 0) {
        categoryDataSource_->selectAllItems();
    } else {
        categoryDataSource_->selectItemAtIndex(sourceIndexForRow(path.row));
    }
    // One tap can change the checks of several rows, such as the "all" row and the one tapped, so
    // the whole table is read again from the source.
    table.reloadData();
}

}  // namespace orv
