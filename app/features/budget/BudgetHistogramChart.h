#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "platform/foundation/Date.h"

namespace orv {

class BudgetPeriod;
class Currency;
class HistogramView;

// The bars of one histogram array; the list object is replaced, never changed, so two arrays are
// the same when their pointers are. Null stands for "no array" (an empty cache).
using HistogramBars = std::shared_ptr<const std::vector<BudgetReportItemPtr>>;

// What the budget screen asks of its histogram: the scrolling view and its chart as one object.
// The screen drives it on the main thread only. The chart views' histogram answers through
// `HistogramViewChart`; tests hand the screen a recording stand-in.
class BudgetHistogramChart {
public:
    virtual ~BudgetHistogramChart() = default;

    // MARK: the scrolling view
    virtual HistogramBars itemsArray() const = 0;
    // An empty list empties the histogram.
    virtual void setItemsArray(HistogramBars items, bool animated) = 0;
    // The date of the bar under the left (right) edge of the visible area; without one there,
    // and unless `exactly`, the first bar's; none for an empty chart.
    virtual std::optional<fnd::Date> firstShowChartDate(bool exactly) const = 0;
    virtual std::optional<fnd::Date> lastShowChartDate(bool exactly) const = 0;
    virtual int64_t numberOfVisibleItems() const = 0;
    // The bars on screen, with any the view adds at its edges to fill the visible area.
    virtual std::vector<BudgetReportItemPtr> visibleArray() = 0;
    // 1 the last drag went towards earlier periods, 2 towards later ones, 0 neither.
    virtual int32_t scrollDirection() const = 0;
    virtual void clearChart() = 0;
    virtual void setHidden(bool hidden) = 0;

    // MARK: the chart
    // The width of one bar's place in points.
    virtual double widthItem() const = 0;
    virtual void setContentType(int32_t type) = 0;
    virtual void setBudgetPeriod(const std::shared_ptr<BudgetPeriod>& period) = 0;
    virtual void setCurrency(std::shared_ptr<Currency> currency) = 0;
    virtual void setRolloverOn(bool on) = 0;
    // Redraws the chart after a bar's figures changed.
    virtual void reloadBudgetItem(const BudgetReportItemPtr& item) = 0;
    virtual void insertItemsLeft(std::vector<BudgetReportItemPtr> items) = 0;
    virtual void insertItemsRight(std::vector<BudgetReportItemPtr> items) = 0;
    virtual bool needDrawAfterStopScrolling() const = 0;
    virtual void setNeedDrawAfterStopScrolling(bool need) = 0;
    virtual void calcBorderAndDrawIfPossible(bool force) = 0;

    // What makes the screen's histogram from the view its layout made (none when the chart
    // views' layout is not registered). Until one is registered the screen drives none.
    using Factory =
        std::function<std::shared_ptr<BudgetHistogramChart>(const std::shared_ptr<HistogramView>&)>;
    static void registerFactory(Factory factory);
    static const Factory& registeredFactory();
};

// The chart views' histogram behind the screen's interface; it holds the view weakly (the
// screen's view tree owns it) and does nothing once the view is gone.
class HistogramViewChart : public BudgetHistogramChart {
public:
    explicit HistogramViewChart(const std::shared_ptr<HistogramView>& view) : view_(view) {}
    // The factory that drives a made histogram view (none without one).
    static BudgetHistogramChart::Factory factory();

    HistogramBars itemsArray() const override;
    void setItemsArray(HistogramBars items, bool animated) override;
    std::optional<fnd::Date> firstShowChartDate(bool exactly) const override;
    std::optional<fnd::Date> lastShowChartDate(bool exactly) const override;
    int64_t numberOfVisibleItems() const override;
    std::vector<BudgetReportItemPtr> visibleArray() override;
    int32_t scrollDirection() const override;
    void clearChart() override;
    void setHidden(bool hidden) override;
    double widthItem() const override;
    void setContentType(int32_t type) override;
    void setBudgetPeriod(const std::shared_ptr<BudgetPeriod>& period) override;
    void setCurrency(std::shared_ptr<Currency> currency) override;
    void setRolloverOn(bool on) override;
    void reloadBudgetItem(const BudgetReportItemPtr& item) override;
    void insertItemsLeft(std::vector<BudgetReportItemPtr> items) override;
    void insertItemsRight(std::vector<BudgetReportItemPtr> items) override;
    bool needDrawAfterStopScrolling() const override;
    void setNeedDrawAfterStopScrolling(bool need) override;
    void calcBorderAndDrawIfPossible(bool force) override;

private:
    std::weak_ptr<HistogramView> view_;
};

}  // namespace orv
