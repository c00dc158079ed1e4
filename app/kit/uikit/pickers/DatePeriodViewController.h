#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace orv {

// The list of ready-made periods a range bar opens in a popover on the
// tablet: one row a period type, the checked type marked, a choice handed
// back through selectPeriod once the row's deselection has finished.
class DatePeriodViewController : public ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "DatePeriodViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kPreferredWidth = 375;
    using SelectPeriod = std::function<void(int64_t periodType)>;

    using ViewController::ViewController;

    void setSelectPeriod(SelectPeriod handler) { selectPeriod_ = std::move(handler); }
    int64_t seletedPeriodType() const { return seletedPeriodType_; }
    void setSeletedPeriodType(int64_t type) { seletedPeriodType_ = type; }
    const std::vector<int64_t>& showMorePeriodTypes() const { return showMorePeriodTypes_; }
    void setShowMorePeriodTypes(std::vector<int64_t> types) {
        showMorePeriodTypes_ = std::move(types);
    }
    // The types shown, set when the view loads.
    const std::vector<int64_t>& dataArray() const { return dataArray_; }

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }

    void viewDidLoad() override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    SelectPeriod selectPeriod_;
    int64_t seletedPeriodType_ = 0;
    std::vector<int64_t> showMorePeriodTypes_;
    std::vector<int64_t> dataArray_;
    std::weak_ptr<ui::TableView> tableView_;
};

}  // namespace orv
