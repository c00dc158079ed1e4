#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class SegmentedControl;
}

namespace orv {

class Categories;

// The category filter: the categories of one flow as a list, each subcategory indented under
// its parent, after an "all" row. A report's filter offers both flows through a selector in
// the title (income, expense; expense first); the goal editor shows one flow. Taps go straight
// to the source, which stores them. `didFinishHandler` runs whenever the screen is covered,
// popped or dismissed.
class FilterCategoryViewController : public ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "FilterCategoryViewController";
    static constexpr const char* kSegue = "FilterCategoryViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr int64_t kIncomeSegment = 0;
    static constexpr int64_t kExpenseSegment = 1;

    using DidFinishHandler = std::function<void()>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    using ViewController::ViewController;

    const std::shared_ptr<FilterDataSource>& categoryDataSource() const {
        return categoryDataSource_;
    }
    // A source that also follows CategoryFilterDataSourceProtocol.
    void setCategoryDataSource(std::shared_ptr<FilterDataSource> source) {
        categoryDataSource_ = std::move(source);
    }
    void setDidFinishHandler(DidFinishHandler handler) { didFinishHandler_ = std::move(handler); }
    const CategoryList& items() const { return items_; }
    const std::shared_ptr<ui::SegmentedControl>& segmentedControl() const {
        return segmentedControl_;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }

    // The source's index of a category row (row 0 is the "all" row).
    int64_t sourceIndexForRow(int64_t row) const;
    void reloadView();
    void segmentedControlValueChanged();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void applyTheme() override;

    int64_t numberOfSectionsInTableView(ui::TableView& /*table*/) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    std::string className() const override { return kClassName; }

private:
    CategoryFilterDataSourceProtocol* categories() const {
        return dynamic_cast<CategoryFilterDataSourceProtocol*>(categoryDataSource_.get());
    }
    bool showsIncome() const;

    std::shared_ptr<FilterDataSource> categoryDataSource_;
    DidFinishHandler didFinishHandler_;
    CategoryList items_;
    std::shared_ptr<ui::SegmentedControl> segmentedControl_;
    std::weak_ptr<ui::TableView> tableView_;
    ScreenConnections connections_;
};

}  // namespace orv
