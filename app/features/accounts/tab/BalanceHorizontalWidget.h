#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace orv {

// The header of the accounts tab on a phone: two bars, assets and liabilities, each as long as
// its share of the larger total, with the amount written over it. Taps go to `clickView`, which
// covers the header and opens the assets and liabilities report.
class BalanceHorizontalWidget : public ui::View,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "BalanceHorizontalWidget";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kRowHeight = 35;
    using ui::View::View;

    double totalAssets() const { return totalAssets_; }
    void setTotalAssets(double value) { totalAssets_ = value; }
    double totalLiabilities() const { return totalLiabilities_; }
    void setTotalLiabilities(double value) { totalLiabilities_ = value; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    std::shared_ptr<ui::Button> clickView() const { return clickView_.lock(); }
    void setClickView(const std::shared_ptr<ui::Button>& button) { clickView_ = button; }

    // A bar's share: the value over the larger total (taken as 0 when negative); 0 when that
    // total is 0.
    static double fractionForValue(double value, double totalAssets, double totalLiabilities);

    void awakeFromNib() override;
    void reloadData();
    void layoutSubviews() override;
    void applyTheme();

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;

    std::string className() const override { return kClassName; }

private:
    double totalAssets_ = 0;
    double totalLiabilities_ = 0;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::Button> clickView_;
};

}  // namespace orv
