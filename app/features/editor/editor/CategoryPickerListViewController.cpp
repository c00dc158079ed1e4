/*
 * Lists the categories of one flow as a flat table and hands the chosen one to pickerAction_.
 * reloadData fetches the categories, flattens parents and children into items_ and then reloads
 * the table, whose callbacks look rows up in items_ by index. A tap on a category without
 * subcategories goes through pickValue, which reports it and closes the screen; cancelling closes
 * it without a report.
 */
#include "app/features/editor/editor/CategoryPickerListViewController.h"

#include <algorithm>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/editor/editor/CategoryPickerListCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

// Two objects with the same primary key count as one category. Null equals nothing, so when there
// is no category to leave out, no row is dropped.
bool sameCategory(const std::shared_ptr<Categories>& a, const std::shared_ptr<Categories>& b) {
    return a && b && (a == b || a->primaryKey() == b->primaryKey());
}

// Sorts its own copy, leaving the caller's list as it was; the stable sort keeps categories of
// equal name in the order they came.
std::vector<std::shared_ptr<Categories>> sortedByName(
    std::vector<std::shared_ptr<Categories>> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::shared_ptr<Categories>& a,
                        const std::shared_ptr<Categories>& b) { return a->name() < b->name(); });
    return list;
}

}  // namespace

CategoryPickerListViewController::~CategoryPickerListViewController() {
    pickedValue_.reset();
    pickerAction_ = nullptr;
    items_.clear();
}

void CategoryPickerListViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    setTitle(InterfaceLanguage::localizedString("SelectCategoryTitle"));
    auto cancel = ui::BarButtonItem::itemWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"), ui::BarButtonItemStyle::Plain);
    cancel->setAccessibilityIdentifier("categoryList.cancel");
    cancel->setAction(connections().guarded([this](ui::BarButtonItem&) { cancelButtonClicked(); }));
    navigationItem()->setLeftBarButtonItem(cancel);

    auto table = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(cg::Color::clear());
    table->setAccessibilityIdentifier("categoryList.table");
    // The class name selects the layout that CategoryPickerListCell::registerLayout adds; the
    // identifier is what the rows are dequeued by.
    table->registerCellLayout(CategoryPickerListCell::kClassName, kCellIdentifier);
    auto owner = self<CategoryPickerListViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(owner));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(owner));
    view()->addSubview(table);
    // Stored before reloadData, which reaches the table through tableView().
    tableView_ = table;
    reloadData();
}

void CategoryPickerListViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (auto table = tableView()) {
        // Rows read the tint colour when they are configured, so a theme change has to configure
        // them again.
        table->reloadData();
    }
}

void CategoryPickerListViewController::reloadData() {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    auto logic = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    if (logic) {
        // A flow type of 1 means income; every other value lists the outcome categories.
        items_ = flatCategoryArrayFromArray(flowType_ == 1 ? logic->arrayIncomeCategory()
                                                           : logic->arrayOutcomeCategory());
    } else {
        // With no open profile or no logic the old rows are dropped, so the table shows an empty
        // list.
        items_.clear();
    }
    reloadView();
}

void CategoryPickerListViewController::reloadView() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

std::vector<std::shared_ptr<Categories>>
CategoryPickerListViewController::flatCategoryArrayFromArray(
    const std::vector<std::shared_ptr<Categories>>& categories) const {
    // Every input category is in the sorted list, so each parent's children can follow it as the
    // sorted list is walked once; the left-out category (parent or child) is skipped where it
    // stands, and a left-out parent takes its children with it.
    const auto left = notShowObject();
    // For example, Travel and Food, where Food has Lunch and Bar, give Food, Bar, Lunch, Travel.
    // Leaving out Lunch gives Food, Bar, Travel; leaving out Food gives Travel alone. The reserve
    // counts the input categories only, and the vector grows as children are added.
    std::vector<std::shared_ptr<Categories>> rows;
    rows.reserve(categories.size());
    for (const auto& category : sortedByName(categories)) {
        if (!category || sameCategory(category, left)) {
            continue;
        }
        rows.push_back(category);
        if (!category->hasSubcategoriesStrong()) {
            continue;
        }
        for (const auto& child : sortedByName(category->categoryArrayWithOutDeleteCategory())) {
            if (child && !sameCategory(child, left)) {
                rows.push_back(child);
            }
        }
    }
    return rows;
}

int64_t CategoryPickerListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(items_.size());
}

ui::TableViewCellPtr CategoryPickerListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto row = std::dynamic_pointer_cast<CategoryPickerListCell>(cell);
    // A negative row turns into a huge unsigned number, so the one upper-bound check below catches
    // it too.
    const auto index = static_cast<size_t>(path.row);
    if (!row || index >= items_.size()) {
        return cell;
    }
    const auto& category = items_[index];
    row->configureForCategory(category);
    row->setAccessoryType(ui::TableViewCellAccessoryType::None);
    row->setSeparatorInset(table.separatorInset());
    row->setAccessibilityIdentifier("categoryList." + category->primaryKey());
    return row;
}

std::optional<double> CategoryPickerListViewController::tableViewHeightForFooterInSection(
    ui::TableView& table, int64_t section) {
    // The last section alone gets a footer. The view callback below makes the same test, and the
    // two must agree for the space and its view to match.
    return section == numberOfSectionsInTableView(table) - 1 ? kFooterHeight : 0.0;
}

std::shared_ptr<ui::View> CategoryPickerListViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != numberOfSectionsInTableView(table) - 1) {
        return nullptr;
    }
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().size.width, kFooterHeight));
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

void CategoryPickerListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto index = static_cast<size_t>(path.row);
    // A category with subcategories acts as a heading: its row is deselected but nothing is
    // picked. The entry is used without a null check because flatCategoryArrayFromArray adds no
    // null rows.
    if (index >= items_.size() || items_[index]->hasSubcategoriesStrong()) {
        return;
    }
    pickValue(items_[index]);
}

void CategoryPickerListViewController::pickValue(const std::shared_ptr<Categories>& category) {
    // Without an action the value is not stored, yet the screen still closes.
    if (pickerAction_) {
        pickedValue_ = category;
        // Calls a local copy, so the callable survives even if the action replaces or clears
        // pickerAction_ while it runs.
        auto action = pickerAction_;
        action(category);
    }
    auto navigation = navigationController();
    // On an iPad, a screen on top of a stack of two or more goes back one step. As the only screen
    // of its stack, or on other devices, it is dismissed instead.
    if (ui::Environment::current().isPad() && navigation &&
        navigation->viewControllers().size() > 1 && navigation->topViewController().get() == this) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    dismiss();
}

void CategoryPickerListViewController::cancelButtonClicked() {
    // Neither pickedValue_ nor pickerAction_ is touched, so the owner gets no call.
    dismiss();
}

}  // namespace orv
