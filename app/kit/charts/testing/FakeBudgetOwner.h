#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "platform/foundation/Date.h"

namespace orv {
class HistogramView;
}

namespace orv::testing {

// The budget screens' side of the histogram for tests: monthly periods with known sums, and the
// histogram's blocks answered as an owner must (more periods on either side, the visible sums
// filled at rest, then a redraw with a fresh scale). Every block call is logged in order
// ("start", "left 3", "right 3", "stop", "split", "select 4 2026-05").
class FakeBudgetOwner {
public:
    // 2026-01-01 00:00 UTC, where the tests' periods start.
    static constexpr double kJanuary2026 = 1767225600;

    // A month period starting at `firstMonthStart` (the first of a month, local time).
    FakeBudgetOwner();

    // `count` monthly periods from the month of `first`, ascending, filled with sums.
    std::vector<BudgetReportItemPtr> monthlyPeriods(fnd::Date first, int64_t count) const;
    // The sums the owner gives a period: plan and fact as functions of its month.
    static void fillSums(BudgetReportItem& item);

    // Sets the chart's period, content type and blocks and hands the histogram `items`.
    void attach(const std::shared_ptr<HistogramView>& histogram,
                std::vector<BudgetReportItemPtr> items);

    const std::shared_ptr<BudgetPeriod>& period() const { return period_; }
    // Called when the histogram asks for more periods, before they are inserted.
    void setBeforeInsert(std::function<void()> hook) { *beforeInsert_ = std::move(hook); }
    const std::vector<std::string>& log() const { return *log_; }
    void clearLog() { log_->clear(); }
    // The last period the chart reported as tapped, and its index.
    BudgetReportItemPtr selectedItem() const { return *selectedItem_; }
    int64_t selectedItemIndex() const { return *selectedIndex_; }
    // "yyyy-MM" of a period's start.
    static std::string monthKey(fnd::Date date);

private:
    std::shared_ptr<BudgetPeriod> period_;
    std::shared_ptr<std::function<void()>> beforeInsert_ =
        std::make_shared<std::function<void()>>();
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<BudgetReportItemPtr> selectedItem_ = std::make_shared<BudgetReportItemPtr>();
    std::shared_ptr<int64_t> selectedIndex_ = std::make_shared<int64_t>(-1);
};

}  // namespace orv::testing
