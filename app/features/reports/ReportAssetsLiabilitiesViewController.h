#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/domain/reports/engine/ReportDataSource.h"
#include "app/features/reports/BarPieChartViewController.h"

namespace orv {

// The assets and liabilities report (ReportType::AssetsLiabilities): what the profile owns and owes now. The top level
// shows the assets total ("81995467-…") and the liabilities total ("CBEA098A-…") with the net
// total in the ring's hole; a total opens its groups, a group its accounts, an account its
// transaction list (only with `allowShowTransactions`). Every level is a new screen of this class
// sharing one data source. Opened from the accounts tab (`showFromBalanceTab`) it heads a
// presented navigation controller of its own and shows a Close button.
class ReportAssetsLiabilitiesViewController : public BarPieChartViewController,
                                              public ReportDataSourceTarget {
public:
    static constexpr const char* kClassName = "ReportAssetsLiabilitiesViewController";
    static constexpr const char* kAssetsKey = "81995467-E93A-4757-9A00-CAF96AE9A30A";
    static constexpr const char* kLiabilitiesKey = "CBEA098A-7F0A-481C-B73B-A85C1F9BCC66";
    // The Close button turns a ring into bars first, over this long.
    static constexpr double kCloseSwitchDuration = 0.4;

    using BarPieChartViewController::BarPieChartViewController;
    ~ReportAssetsLiabilitiesViewController() override;

    static std::shared_ptr<ReportAssetsLiabilitiesViewController> instantiate();
    static void registerLayouts();

    const std::vector<std::string>& rootItemPath() const { return rootItemPath_; }
    void setRootItemPath(std::vector<std::string> path) { rootItemPath_ = std::move(path); }
    bool isRootItemLiabilities() const { return isRootItemLiabilities_; }
    void setIsRootItemLiabilities(bool liabilities) { isRootItemLiabilities_ = liabilities; }
    const std::shared_ptr<ReportAssetsLiabilitiesDataSource>& dataSource() const {
        return dataSource_;
    }
    void setDataSource(std::shared_ptr<ReportAssetsLiabilitiesDataSource> source);
    bool allowShowTransactions() const { return allowShowTransactions_; }
    void setAllowShowTransactions(bool allow) { allowShowTransactions_ = allow; }
    const std::shared_ptr<ui::BarButtonItem>& closeButton() const { return closeButton_; }

    void closeButtonClick() override;
    void totalViewClick() override;

    // MARK: Hooks of the base
    void reloadData() override;
    void reloadDataInBackgroundOperation(const std::shared_ptr<fnd::Operation>& operation) override;
    void reloadView() override;
    void updatePieChartTotal() override;
    void showDetailsForItem(const ReportItemPtr& item) override;
    std::shared_ptr<ui::ViewController> detailsViewControllerForItem(
        const ReportItemPtr& item) override;
    // A group opens its accounts; an account (below the top levels, where a row without parts
    // is a total) opens its transactions while they may be shown.
    bool opensDetailsForItem(const ReportItem& item) const override;
    void configureTableViews() override;
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart& pieChart, uint64_t index) override;

    void reportDataSourceWillStartReloadData(ReportDataSource& source) override;
    void reportDataSourceDidFinishReloadData(ReportDataSource& source) override;

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::string className() const override { return kClassName; }

    // The width the legend gives a value text: the single-precision width rounded up, plus 1.
    static double legendWidthOfText(const std::string& text);

private:
    bool presentedAlone() const;
    void leaveDataSource();

    std::vector<std::string> rootItemPath_;
    bool isRootItemLiabilities_ = false;
    std::shared_ptr<ReportAssetsLiabilitiesDataSource> dataSource_;
    bool allowShowTransactions_ = false;
    std::shared_ptr<ui::BarButtonItem> closeButton_;
};

}  // namespace orv
