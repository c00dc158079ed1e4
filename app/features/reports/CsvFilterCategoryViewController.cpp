/*
 * Presents a category table that works in two modes chosen by showCreateNewCell_. In filter mode,
 * taps and long presses tick categories and write the ticks to the report filter settings. In the
 * other mode, a tap hands one value to returnValueHandler_ and pops the screen. Each appearance
 * reloads the income and expense lists and the stored ticks, then reloadView copies one list into
 * items_, which the table callbacks read. Ticks for both lists share selectedItems_, so switching
 * segments keeps them.
 */
#include "app/features/reports/CsvFilterCategoryViewController.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/lists/guides/FilterCategoryTableViewCell.h"
#include "app/kit/common/CategoryFlatFilterDataSource.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewCell.h"

namespace orv {
namespace {

// The cast gives null when the default handler is not a ReportFilterSettings, so callers test the
// result before reading or storing.
std::shared_ptr<ReportFilterSettings> pickerSettings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// Compares by primary key because a stored selection and a freshly loaded list may hold different
// objects for the same category. Two nulls count as equal; a null and a category do not.
bool samePickedCategory(const std::shared_ptr<Categories>& a, const std::shared_ptr<Categories>& b) {
    return a == b || (a && b && a->primaryKey() == b->primaryKey());
}

// Template rendering keeps the shape of the image and lets the view's tint supply the colour. Null
// comes back when scaling fails, which imageFor uses to move on to its default picture.
cg::ImagePtr pickerTemplateImage(const cg::ImagePtr& image, fnd::Size size) {
    auto scaled = UIImageExtensions::imageScaledToSize(image, size);
    return scaled ? scaled->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                  : nullptr;
}

// The screen is a table filling its view.
ui::Layouts::TopLevelObjects buildCategoryPicker(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    // The 375 by 667 frame is just a starting size; flexible width and height make the table
    // follow the root view when it is resized.
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier("categoryPicker.table");
    root->addSubview(table);
    // Hands the table to the controller being laid out. With an owner of another class the cast is
    // null and the table is merely placed in the view, so the controller methods check tableView()
    // before use.
    if (auto owner = context.ownerAs<CsvFilterCategoryViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

}  // namespace

// The screen is built in code, so awakeFromNib is called explicitly here, before the caller
// receives the object.
std::shared_ptr<CsvFilterCategoryViewController> CsvFilterCategoryViewController::instantiate() {
    auto screen = ui::create<CsvFilterCategoryViewController>();
    screen->awakeFromNib();
    return screen;
}

void CsvFilterCategoryViewController::registerLayouts() {
    // Ties the builder to kClassName, the key under which the layout is looked up.
    ui::Layouts::add(kClassName, &buildCategoryPicker);
}

CsvFilterCategoryViewController::CategoryList
CsvFilterCategoryViewController::flatCategoryArrayFromArray(const CategoryList& categories) {
    return CategoryFlatFilterDataSource::flatCategoryArrayFromArray(categories);
}

// MARK: Controller

void CsvFilterCategoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    longPress_ = ui::create<ui::LongPressGestureRecognizer>();
    // Once the long press is recognised, the touch is cancelled for the view beneath, so one press
    // does not also count as a row tap and toggle the category a second time.
    longPress_->setCancelsTouchesInView(true);
    // The controller keeps the recognizer in longPress_ and the recognizer keeps this closure.
    // Capturing a strong pointer would close that loop and keep the screen alive for good, hence
    // the weak one.
    std::weak_ptr<CsvFilterCategoryViewController> weak = self<CsvFilterCategoryViewController>();
    (void)longPress_->addAction([weak](ui::GestureRecognizer& recognizer) {
        if (auto picker = weak.lock()) {
            picker->handleLongPressGesture(recognizer);
        }
    });
    view()->addGestureRecognizer(longPress_);
    if (auto table = tableView()) {
        table->setSeparatorInset({0, 15, 0, 15});
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        // Registration has to come before the first dequeue with kCellIdentifier in
        // tableViewCellForRowAtIndexPath.
        table->registerCellLayout(FilterCategoryTableViewCell::kClassName, kCellIdentifier);
        table->setDataSource(self<CsvFilterCategoryViewController>());
        table->setDelegate(self<CsvFilterCategoryViewController>());
    }
    applyTheme();
}

void CsvFilterCategoryViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The control is built once. Returning to the screen leaves it alone, so the segment the user
    // chose survives.
    if (segmentedControl_) {
        return;
    }
    segmentedControl_ = ui::create<ui::SegmentedControl>();
    segmentedControl_->insertSegmentWithTitle(localizedText("IncomeTitle"), 0, false);
    segmentedControl_->insertSegmentWithTitle(localizedText("OutcomeTitle"), 1, false);
    segmentedControl_->setSelectedSegmentIndex(kExpenseSegment);
    segmentedControl_->setAccessibilityIdentifier("categoryPicker.flow");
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
    // With the create-new row shown, the flow is fixed by flowType_, so the control is not offered
    // in the title. It still exists and carries the segment index that reloadView reads.
    if (!showCreateNewCell_) {
        navigationItem()->setTitleView(segmentedControl_);
    }
}

void CsvFilterCategoryViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Rereads everything on each appearance, so the ticks in memory are replaced by what the
    // settings hold.
    reloadData();
}

void CsvFilterCategoryViewController::applyTheme() {
    ViewController::applyTheme();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
        // Rows are rebuilt so that cells already on screen pick up the new theme. During
        // viewDidLoad this runs before reloadData has filled the lists.
        table->reloadData();
    }
}

void CsvFilterCategoryViewController::segmentedControlValueChanged() { reloadView(); }

// MARK: Lists

void CsvFilterCategoryViewController::reloadData() {
    // Both lists are emptied first, so without a provider or its logic the table shows no
    // categories instead of old ones.
    incomeItems_.clear();
    expenseItems_.clear();
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    if (auto logic = provider ? provider->getLogic<CategoryLogic>() : nullptr) {
        incomeItems_ = flatCategoryArrayFromArray(logic->arrayIncomeCategory());
        expenseItems_ = flatCategoryArrayFromArray(logic->arrayOutcomeCategory());
    }
    selectedItems_.clear();
    if (auto store = pickerSettings()) {
        if (auto stored = store->reportsCategory()) {
            selectedItems_ = *stored;
        }
    }
    // This must follow the loading of both lists, since selectAllCategories takes its categories
    // from them.
    if (selectedItems_.empty()) {
        // No stored filter means every category.
        selectAllCategories();
    }
    reloadView();
}

void CsvFilterCategoryViewController::reloadView() {
    // In create-new mode flowType_ decides the list: 2 selects expenses and any other value
    // income. The index is set before it is read below, so the hidden control and the rows agree.
    if (showCreateNewCell_ && segmentedControl_) {
        segmentedControl_->setSelectedSegmentIndex(flowType_ == 2 ? kExpenseSegment
                                                                  : kIncomeSegment);
        segmentedControl_->setHidden(true);
        if (navigationItem()->titleView() == segmentedControl_) {
            navigationItem()->setTitleView(nullptr);
        }
        navigationItem()->setTitle(title());
    }
    // Expenses are the fallback when no control exists yet and the flow is not fixed.
    int64_t segment = kExpenseSegment;
    if (segmentedControl_) {
        segment = segmentedControl_->selectedSegmentIndex();
    } else if (showCreateNewCell_) {
        segment = flowType_ == 2 ? kExpenseSegment : kIncomeSegment;
    }
    items_ = segment == kIncomeSegment ? incomeItems_ : expenseItems_;
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// MARK: Ticks

bool CsvFilterCategoryViewController::isTicked(const std::shared_ptr<Categories>& category) const {
    return std::any_of(selectedItems_.begin(), selectedItems_.end(),
                       [&](const auto& item) { return samePickedCategory(item, category); });
}

void CsvFilterCategoryViewController::tick(const std::shared_ptr<Categories>& category) {
    // Skipping nulls and categories already ticked keeps this method from adding duplicates to
    // selectedItems_.
    if (category && !isTicked(category)) {
        selectedItems_.push_back(category);
    }
}

void CsvFilterCategoryViewController::untick(const std::shared_ptr<Categories>& category) {
    // Removes every entry with the same key, so a repeated category in the stored list goes in one
    // call.
    selectedItems_.erase(std::remove_if(selectedItems_.begin(), selectedItems_.end(),
                                        [&](const auto& item) {
                                            return samePickedCategory(item, category);
                                        }),
                         selectedItems_.end());
}

// A parent's mark is worked out from its subcategories, not from its own entry. With three
// children and two ticked it shows unchecked; ticking the third checks it.
bool CsvFilterCategoryViewController::isChecked(const std::shared_ptr<Categories>& category) const {
    if (!category) {
        return false;
    }
    if (category->hasSubcategoriesStrong()) {
        const auto children = category->categoryArrayWithOutDeleteCategory();
        return std::all_of(children.begin(), children.end(),
                           [&](const auto& child) { return isTicked(child); });
    }
    return isTicked(category);
}

// Keeps just the categories that have no subcategories. A flat list of parent A, its children B
// and C, and a childless D gives B, C and D. Nulls are dropped.
CsvFilterCategoryViewController::CategoryList CsvFilterCategoryViewController::requiredOf(
    const CategoryList& list) {
    // A parent stands for its subcategories, which follow it in the flat list.
    CategoryList required;
    for (const auto& category : list) {
        if (category && !category->hasSubcategoriesStrong()) {
            required.push_back(category);
        }
    }
    return required;
}

bool CsvFilterCategoryViewController::isAllCategoriesSelected() const {
    // Answers false while either list is empty. Without this, the loops below would find nothing
    // unticked in two empty lists and report a full selection.
    if (incomeItems_.empty() || expenseItems_.empty()) {
        return false;
    }
    for (const CategoryList* list : {&expenseItems_, &incomeItems_}) {
        for (const auto& category : requiredOf(*list)) {
            if (!isTicked(category)) {
                return false;
            }
        }
    }
    return true;
}

// Adds what is missing to the current ticks and removes nothing. Both flows are covered, whichever
// segment is showing.
void CsvFilterCategoryViewController::selectAllCategories() {
    for (const CategoryList* list : {&expenseItems_, &incomeItems_}) {
        for (const auto& category : requiredOf(*list)) {
            tick(category);
        }
    }
}

// With emptyWhenAll set, a full selection is stored as an empty list, which reloadData reads back
// as every category. Otherwise the ticks are written out one by one, even when all are present.
void CsvFilterCategoryViewController::storeSelection(bool emptyWhenAll) {
    auto store = pickerSettings();
    if (!store) {
        return;
    }
    if (emptyWhenAll && isAllCategoriesSelected()) {
        store->setReportsCategory({});
    } else {
        store->setReportsCategory(selectedItems_);
    }
}

std::shared_ptr<Categories> CsvFilterCategoryViewController::categoryAtIndexPath(
    const ui::IndexPath& path) const {
    if (path.section != 0) {
        return nullptr;
    }
    // The extra rows sit above the categories, so they are subtracted first. With one extra row,
    // row 3 maps to items_[2], while row 0 gives -1 and therefore null. Callers treat null as a
    // row without a category.
    const int64_t index = path.row - extraRows();
    if (index < 0 || index >= static_cast<int64_t>(items_.size())) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

// MARK: Table

int64_t CsvFilterCategoryViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                        int64_t section) {
    return section == 0 ? extraRows() + static_cast<int64_t>(items_.size()) : 0;
}

// The category must not be null. A standard image that cannot be scaled, or a missing badge, leads
// to the default picture for the category's flow. A standard category never tries the badge.
std::shared_ptr<cg::Image> CsvFilterCategoryViewController::imageFor(
    const std::shared_ptr<Categories>& category) const {
    const fnd::Size size{kImageSide, kImageSide};
    if (category->isStandartImage()) {
        if (auto image = pickerTemplateImage(category->image(), size)) {
            return image;
        }
    } else if (auto badge = category->arcImageForSize(size)) {
        return badge;
    }
    return pickerTemplateImage(category->flowType() == Categories::kIncome
                             ? UIImageOrvane::defaultCategoryImageIn()
                             : UIImageOrvane::defaultCategoryImageOut(),
                         size);
}

ui::TableViewCellPtr CsvFilterCategoryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto row = std::dynamic_pointer_cast<FilterCategoryTableViewCell>(cell);
    if (!row) {
        return cell;
    }
    // Cells are reused, so the identifier and accessory are set again for each row.
    row->setAccessibilityIdentifier("categoryPicker.row." + std::to_string(path.row));
    row->setAccessoryType(ui::TableViewCellAccessoryType::None);
    // An index of -1 matches no row and so switches that row off. With both flags set, create-new
    // is row 0 and select-all row 1; with select-all alone, it moves up to row 0.
    const int64_t createNewRow = showCreateNewCell_ ? 0 : -1;
    const int64_t allRow = showSelectAllCell_ ? (showCreateNewCell_ ? 1 : 0) : -1;
    if (path.row == createNewRow) {
        row->setTextImageCheckedIndented(localizedText("CreateNewTitle"), nullptr, false, false);
    } else if (path.row == allRow) {
        row->setTextImageCheckedIndented(localizedText("FiltrTypeAllTitle"), nullptr,
                                         !showCreateNewCell_ && isAllCategoriesSelected(), false);
    } else if (auto category = categoryAtIndexPath(path)) {
        // Marks are suppressed in create-new mode, where a tap picks a single value. Subcategories
        // are indented under their parent.
        row->setTextImageCheckedIndented(category->name(), imageFor(category),
                                         !showCreateNewCell_ && isChecked(category),
                                         category->parentCategory() != nullptr);
    }
    UITableViewCellExtensions::addBottomSeparatorWithInsets(*row, table.separatorInset());
    return cell;
}

std::optional<double> CsvFilterCategoryViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t section) {
    // Gives section 1 a one-point footer, matched by the clear view built in the next method;
    // other sections get zero height.
    return section == 1 ? 1.0 : 0.0;
}

std::shared_ptr<ui::View> CsvFilterCategoryViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != 1) {
        return nullptr;
    }
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().width(), 1));
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

void CsvFilterCategoryViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.section != 0) {
        return;
    }
    if (showCreateNewCell_) {
        CsvPickedValue value;
        // Row 0 reports an empty string, which the handler can tell apart from the category object
        // sent for other rows.
        if (path.row == 0) {
            value = std::string();
        } else {
            auto category = categoryAtIndexPath(path);
            if (!category || category->hasSubcategoriesStrong()) {
                // A parent with subcategories stands for them and cannot take a value.
                return;
            }
            value = fnd::ObjectPtr(category);
        }
        // The handler runs before the pop, while this screen is still on the navigation stack.
        if (returnValueHandler_) {
            returnValueHandler_(value);
        }
        if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
        return;
    }
    // Row 0 can be tested directly because create-new mode, which would take that row, has already
    // returned.
    if (showSelectAllCell_ && path.row == 0) {
        if (isAllCategoriesSelected()) {
            selectedItems_.clear();
        } else {
            selectAllCategories();
        }
        // Both ends store no filter.
        if (auto store = pickerSettings()) {
            store->setReportsCategory({});
        }
        table.reloadData();
        return;
    }
    auto category = categoryAtIndexPath(path);
    if (!category) {
        return;
    }
    if (category->hasSubcategoriesStrong()) {
        // The state is read once, before the loop. Asking again for each child would go wrong:
        // unticking the first of three ticked children makes the parent unchecked, and the second
        // would then be ticked rather than unticked.
        const bool checked = isChecked(category);
        for (const auto& child : category->categoryArrayWithOutDeleteCategory()) {
            if (checked) {
                untick(child);
            } else {
                tick(child);
            }
        }
    } else if (isTicked(category)) {
        untick(category);
    } else {
        tick(category);
    }
    table.reloadData();
    // Each tap is saved at once, so there is no separate confirm step. Completing the selection
    // this way removes the filter.
    storeSelection(true);
}

void CsvFilterCategoryViewController::handleLongPressGesture(ui::GestureRecognizer& recognizer) {
    // Mapping a statement's values never changes the reports' filter.
    if (showCreateNewCell_ || recognizer.state() != ui::GestureRecognizerState::Began) {
        return;
    }
    auto table = tableView();
    if (!table) {
        return;
    }
    // The point is taken in the table's own coordinates, so scrolling is accounted for. A press
    // outside the rows, or on an extra row, yields no category and changes nothing.
    auto path = table->indexPathForRowAtPoint(recognizer.locationInView(table.get()));
    auto category = path ? categoryAtIndexPath(*path) : nullptr;
    if (!category) {
        return;
    }
    if (isTicked(category)) {
        untick(category);
    } else {
        tick(category);
    }
    // Unlike a tap, a long press stores the explicit list even when it completes the selection.
    storeSelection(false);
    table->reloadData();
}

}  // namespace orv
