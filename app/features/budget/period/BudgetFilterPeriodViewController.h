#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class Button;
}

namespace orv {

class SettingsHandler;

// A compact picker of budget periods of one periodicity: an endless table
// centred on the chosen period that grows by twelve periods at either end.
// A pick reports the period (`periodChanged` with YES) and closes, saving
// nothing; the custom-period button opens the settings screen, whose period
// is saved, reported (with NO) and becomes the list's new centre.
class BudgetFilterPeriodViewController : public ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public OVLoadQueues {
public:
    static constexpr const char* kClassName = "BudgetFilterPeriodViewController";
    static constexpr const char* kSettingsSegue = "BudgetSettingsFilterPeriodViewController";
    static constexpr int kPeriodsOnLoad = 24;
    static constexpr int kPeriodsPerExtension = 12;

    using PeriodChanged = std::function<void(const BudgetPeriod& period, bool picked)>;

    BudgetFilterPeriodViewController();
    static void registerLayout();

    bool showOnBalance() const { return showOnBalance_; }
    // With YES the period becomes the transaction-list period of the open
    // profile (set the period first).
    void setShowOnBalance(bool show);
    const BudgetPeriod& period() const { return period_; }
    void setPeriod(const BudgetPeriod& period) { period_ = period; }
    void setPeriodChanged(PeriodChanged handler) { periodChanged_ = std::move(handler); }
    const std::vector<BudgetPeriod>& dataArray() const { return dataArray_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<ui::Button> customButton() const { return customButton_.lock(); }

    // Rebuilds the list around `period` on the load queue.
    void loadData();
    // Appends `count` consecutive periods of `kind`'s type from `start`
    // (any thread: `kind` is the caller's copy).
    static void addPeriodFrom(const BudgetPeriod& kind, fnd::Date start, int count,
                              std::vector<BudgetPeriod>& target);
    void addPeriodToEnd();
    void addPeriodToBegin();
    void closeButtonTap();

    // MARK: table and scrolling
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // MARK: the settings screen
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    // A period returned by the settings screen.
    void settingsReturned(const BudgetPeriod& period);

    void viewDidLoad() override;
    std::string className() const override { return kClassName; }

private:
    friend struct BudgetFilterPeriodLayout;
    void initializeView();
    static std::shared_ptr<SettingsHandler> openSettings();

    bool showOnBalance_ = false;
    BudgetPeriod period_;
    PeriodChanged periodChanged_;
    std::vector<BudgetPeriod> dataArray_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::Button> customButton_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::weak_ptr<ui::View> lineVIew_;
    std::weak_ptr<ui::View> contentView_;
    fnd::Point lastContentOffset_;
};

}  // namespace orv
