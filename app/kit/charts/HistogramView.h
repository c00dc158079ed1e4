#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/charts/HistogramScrollView.h"
#include "app/kit/charts/UIChartGraphAndLineView.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/ScrollView.h"

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

class BudgetPeriod;
class KeyValueObserver;

// The period histogram of the budget tab: a horizontal scroll view holding the chart
// (`UIChartGraphAndLineView`) as a strip of 200 places, a strip on its left reserved for axis
// labels, a period label and a total label. It is the scroll view's delegate: it tells the owner
// when scrolling starts and stops, asks for more periods when the user scrolls past the loaded
// ones, recentres the strip at either end, snaps to whole places after a fling and shows the
// period label while the user scrolls. Owners drive it through the blocks; see the README for
// what each block must do. Main thread only.
class HistogramView : public BoundsObservableView,
                      public ui::ScrollViewDelegate,
                      public ThemeApplying {
public:
    static constexpr const char* kClassName = "HistogramView";
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();
    static constexpr int64_t kPlaces = 200;
    // Seconds without a scroll event after which scrolling counts as ended.
    static constexpr double kEndScrollingDelay = 0.4;

    using CountBlock = std::function<void(int64_t count)>;
    using Block = std::function<void()>;

    using BoundsObservableView::BoundsObservableView;
    ~HistogramView() override;

    // Registers the "HistogramView" and "HistogramCell" layouts.
    static void registerLayouts();
    // A histogram from its layout.
    static std::shared_ptr<HistogramView> loadFromNib();

    void awakeFromNib() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<UIChartGraphAndLineView>& graphView() const { return graphView_; }
    std::shared_ptr<ui::Label> periodLabel() const { return periodLabel_.lock(); }
    std::shared_ptr<ui::Label> totalLabel() const { return totalLabel_.lock(); }
    std::shared_ptr<ui::View> signYView() const { return signYView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> widthSignYConstraints() const {
        return widthSignYConstraints_.lock();
    }

    BudgetItemList itemsArray() const;
    void setItemsArray(BudgetItemList items);
    void setItemsArray(BudgetItemList items, bool animated);
    void insertItemsLeft(std::vector<BudgetReportItemPtr> items);
    void insertItemsRight(std::vector<BudgetReportItemPtr> items);
    int64_t selectedIndex() const;
    void setSelectedIndex(int64_t index);
    int64_t chartMode() const;
    void setChartMode(int64_t mode);

    void setSwipeLeft(CountBlock block) { swipeLeft_ = std::move(block); }
    void setSwipeRight(CountBlock block) { swipeRight_ = std::move(block); }
    void setStopSwipe(Block block) { stopSwipe_ = std::move(block); }
    void setStartSwipe(Block block) { startSwipe_ = std::move(block); }
    void setReloadForSplitScreen(Block block) { reloadForSplitScreen_ = std::move(block); }
    const std::shared_ptr<BudgetPeriod>& period() const { return period_; }
    void setPeriod(std::shared_ptr<BudgetPeriod> period) { period_ = std::move(period); }
    int32_t scrollDirection() const { return scrollDirection_; }
    fnd::Point offset() const { return offset_; }
    fnd::Point lastContentOffset() const { return lastContentOffset_; }

    void clearChart();
    void scrollToIndex(int64_t index);
    // The index of the first period holding the date (in whole seconds), kNotFound when none.
    int64_t selectedIndex(fnd::Date date) const;
    int64_t indexForSelectedPeriod() const;
    std::optional<fnd::Date> firstShowChartDate(bool exactly) const;
    std::optional<fnd::Date> lastShowChartDate(bool exactly) const;
    fnd::Point endGraphPoint() const;
    int64_t numberOfVisibleItems() const;
    std::vector<BudgetReportItemPtr> checkNeedAddItems(bool insert);
    std::vector<BudgetReportItemPtr> addItemsAtLeft(int64_t count) const;
    std::vector<BudgetReportItemPtr> addItemsAtRight(int64_t count) const;
    std::vector<BudgetReportItemPtr> visibleArray();
    // The visible periods handed to `block` on a global queue.
    void visibleArray(std::function<void(std::vector<BudgetReportItemPtr>)> block);
    void hideLabels(bool animated);
    void hideLabels() { hideLabels(true); }
    void configureForSplitScreen();
    void applyTheme() override;
    double minimumGraphWidht() const;
    double widthSignY() const;
    void setGraphViewRect(const fnd::Rect& ignored = {});
    void endScrollingByTimer();

    // The process-wide scroll state shared by every histogram.
    static bool isDragging();
    static bool isDecelerating();
    static bool isSnapped();

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, const fnd::Point& velocity,
                                   fnd::Point& targetContentOffset) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

protected:
    void didInit() override;

private:
    friend struct HistogramLayout;

    void commonInit();
    void createGraphViewIfNeed();
    void widthDidChange();
    void cancelDelayedCalls();
    void scheduleEndScrolling();
    void recentre(bool leftEnd);
    std::shared_ptr<ui::ScrollViewDelegate> selfAsDelegate();

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<UIChartGraphAndLineView> graphView_;
    std::weak_ptr<ui::Label> periodLabel_;
    std::weak_ptr<ui::Label> totalLabel_;
    CountBlock swipeLeft_;
    CountBlock swipeRight_;
    Block stopSwipe_;
    Block startSwipe_;
    Block reloadForSplitScreen_;
    std::shared_ptr<BudgetPeriod> period_;
    int32_t scrollDirection_ = 0;
    std::shared_ptr<KeyValueObserver> observer_;
    std::weak_ptr<ui::View> signYView_;
    std::weak_ptr<ui::LayoutConstraint> widthSignYConstraints_;
    fnd::Point offset_;
    fnd::Point lastContentOffset_;
};

}  // namespace orv
