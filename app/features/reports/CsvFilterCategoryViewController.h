#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/reports/CsvPickedValue.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class GestureRecognizer;
class LongPressGestureRecognizer;
class SegmentedControl;
}  // namespace ui

namespace orv {

class Categories;

// The income or expense categories of the open profile as a flat list (each top category by
// name, followed by its live subcategories by name, indented), in two modes:
//
// - Report filter (`setShowSelectAllCell(true)`): an "all" row first, a selector of income and
//   expense in the title (expense first); every tap stores the category filter of the reports
//   at once (the settings post "reportFilterUpdateNotification"). A category with
//   subcategories stands for them: it is ticked while all its live subcategories are, and a
//   tap ticks or unticks all of them. A long press toggles the pressed category itself.
// - Value mapping, for a statement's values: the title, `setShowCreateNewCell(true)`,
//   `setFlowType` (2 expense, anything else income) and `setReturnValueHandler`. Row 0 is the
//   create-new row and hands over the empty text; a category row hands over the category and
//   goes back; a category with subcategories cannot be chosen. No selector, no ticks, and a
//   long press does nothing, so mapping never touches the report filter.
//
// Controls: "categoryPicker.table", rows "categoryPicker.row.<row>", the selector
// "categoryPicker.flow".
class CsvFilterCategoryViewController : public ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CsvFilterCategoryViewController";
    static constexpr const char* kSegue = "CsvFilterCategoryViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr int64_t kIncomeSegment = 0;
    static constexpr int64_t kExpenseSegment = 1;
    static constexpr double kImageSide = 24;

    using CategoryList = std::vector<std::shared_ptr<Categories>>;
    using ReturnValueHandler = std::function<void(const CsvPickedValue& value)>;

    using ViewController::ViewController;

    static std::shared_ptr<CsvFilterCategoryViewController> instantiate();
    static void registerLayouts();

    // MARK: Set-up by the presenter
    bool showSelectAllCell() const { return showSelectAllCell_; }
    void setShowSelectAllCell(bool show) { showSelectAllCell_ = show; }
    bool showCreateNewCell() const { return showCreateNewCell_; }
    void setShowCreateNewCell(bool show) { showCreateNewCell_ = show; }
    int64_t flowType() const { return flowType_; }
    void setFlowType(int64_t flowType) { flowType_ = flowType; }
    void setReturnValueHandler(ReturnValueHandler handler) {
        returnValueHandler_ = std::move(handler);
    }

    // MARK: State
    const CategoryList& items() const { return items_; }
    const CategoryList& selectedItems() const { return selectedItems_; }
    const CategoryList& incomeItems() const { return incomeItems_; }
    const CategoryList& expenseItems() const { return expenseItems_; }
    const std::shared_ptr<ui::SegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
        return longPress_;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }

    // Rebuilds both lists, reads the stored filter again (none selects everything) and shows
    // the list.
    void reloadData();
    // Shows the list of the selected segment.
    void reloadView();
    // Whether a category row shows its tick.
    bool isChecked(const std::shared_ptr<Categories>& category) const;
    bool isAllCategoriesSelected() const;
    // Ticks every category without subcategories and every live subcategory (parents stay).
    void selectAllCategories();
    // The category of a row; none for the create-new and "all" rows and outside the list.
    std::shared_ptr<Categories> categoryAtIndexPath(const ui::IndexPath& path) const;
    static CategoryList flatCategoryArrayFromArray(const CategoryList& categories);

    void segmentedControlValueChanged();
    void handleLongPressGesture(ui::GestureRecognizer& recognizer);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    int64_t numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    int64_t extraRows() const {
        return (showCreateNewCell_ ? 1 : 0) + (showSelectAllCell_ ? 1 : 0);
    }
    bool isTicked(const std::shared_ptr<Categories>& category) const;
    void tick(const std::shared_ptr<Categories>& category);
    void untick(const std::shared_ptr<Categories>& category);
    // The categories the "all" state requires in one list.
    static CategoryList requiredOf(const CategoryList& list);
    void storeSelection(bool emptyWhenAll);
    std::shared_ptr<cg::Image> imageFor(const std::shared_ptr<Categories>& category) const;

    bool showSelectAllCell_ = false;
    bool showCreateNewCell_ = false;
    int64_t flowType_ = 0;
    ReturnValueHandler returnValueHandler_;
    CategoryList items_;
    CategoryList selectedItems_;
    CategoryList incomeItems_;
    CategoryList expenseItems_;
    std::shared_ptr<ui::SegmentedControl> segmentedControl_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::weak_ptr<ui::TableView> tableView_;
    ScreenConnections connections_;
};

}  // namespace orv
