#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Font.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
class Layer;
class ScrollView;
class ShapeLayer;
class GestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui

namespace orv {

class BudgetPeriod;
class Currency;
class KeyValueObserver;

// The periods a histogram shows, ascending by date. A list is handed over as one object: giving
// the chart the list it already shows changes nothing.
using BudgetItemList = std::shared_ptr<const std::vector<BudgetReportItemPtr>>;

// The drawing surface of the budget period histogram: a strip of `maximimuCountItem` places of
// the item width, each with a pale column; period i of the list sits at place
// `indexCompensation` + i with a bar of its fact amount, a step line at its plan plus rollover
// and, when selected, a darker column with an underline. The vertical scale comes from the
// visible periods only and is frozen while the user scrolls. The chart lies in a horizontal
// scroll view, its superview, which the histogram drives. Main thread only.
class UIChartGraphAndLineView : public ui::View,
                                public ui::AnimationDelegate,
                                public ui::ScrollViewDelegate,
                                public ThemeApplying {
public:
    static constexpr const char* kClassName = "UIChartGraphAndLineView";
    static constexpr int64_t kUnsetCompensation = std::numeric_limits<int64_t>::max();
    static constexpr double kDefaultAnimationDuration = 0.5;

    using SelectBlock = std::function<void(const BudgetReportItemPtr& item, int64_t index)>;

    using ui::View::View;
    ~UIChartGraphAndLineView() override;

    // The default item width that every set-up and split-screen change writes: 74 on a
    // full-screen iPad Pro, 58 on other full-screen iPads, 32 otherwise.
    static double widthItem();

    const BudgetItemList& itemsArray() const { return itemsArray_; }
    void setItemsArray(BudgetItemList items);
    void setItemsArray(BudgetItemList items, bool animated);
    void setItemsArray(BudgetItemList items, bool drawNow, bool correctIndexCompensation);
    // Prepends or appends periods (ascending, adjoining the list); from another thread the call
    // is made again on the main queue.
    void insertItemsLeft(std::vector<BudgetReportItemPtr> items);
    void insertItemsRight(std::vector<BudgetReportItemPtr> items);
    // Recentre the strip when the scroll view reached its left or right end.
    void offsetItemsLeft();
    void offsetItemsRight();

    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    int64_t chartMode() const { return chartMode_; }
    void setChartMode(int64_t mode);
    int64_t maximimuCountItem() const { return maximimuCountItem_; }
    void setMaximimuCountItem(int64_t count) { maximimuCountItem_ = count; }
    int64_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
    bool empty() const { return empty_; }
    bool rolloverOn() const { return rolloverOn_; }
    void setRolloverOn(bool on) { rolloverOn_ = on; }
    std::shared_ptr<ui::View> signYView() const { return signYView_.lock(); }
    void setSignYView(std::weak_ptr<ui::View> view) { signYView_ = std::move(view); }
    std::shared_ptr<ui::Label> periodLabel() const { return periodLabel_.lock(); }
    void setPeriodLabel(std::weak_ptr<ui::Label> label) { periodLabel_ = std::move(label); }
    std::shared_ptr<ui::Label> totalLabel() const { return totalLabel_.lock(); }
    void setTotalLabel(std::weak_ptr<ui::Label> label) { totalLabel_ = std::move(label); }
    const SelectBlock& selectBudgetItem() const { return selectBudgetItem_; }
    void setSelectBudgetItem(SelectBlock block) { selectBudgetItem_ = std::move(block); }
    const std::function<void()>& popupTap() const { return popupTap_; }
    void setPopupTap(std::function<void()> block) { popupTap_ = std::move(block); }
    int64_t countStartAnimation() const { return countStartAnimation_; }
    // Back to 0 with a draw waiting: the draw runs now.
    void setCountStartAnimation(int64_t count);
    std::shared_ptr<BudgetPeriod> budgetPeriod() const { return budgetPeriod_.lock(); }
    void setBudgetPeriod(std::weak_ptr<BudgetPeriod> period) { budgetPeriod_ = std::move(period); }
    int32_t contentType() const { return contentType_; }
    void setContentType(int32_t type) { contentType_ = type; }
    bool needDrawAfterStopScrolling() const { return needDrawAfterStopScrolling_; }
    void setNeedDrawAfterStopScrolling(bool need);
    bool needDrawAfterCompleteAnimation() const { return needDrawAfterCompleteAnimation_; }
    int64_t indexCompensation() const { return indexCompensation_; }
    bool isiPad() const { return isiPad_; }
    // The chart's own item width (k).
    double itemWidth() const { return itemWidth_; }
    double lineWidth() const;

    std::shared_ptr<ui::Layer> fillBarLayers() const { return fillBarLayers_.lock(); }
    std::shared_ptr<ui::Layer> barLayers() const { return barLayers_.lock(); }
    std::shared_ptr<ui::ShapeLayer> lineLayer() const { return lineLayer_.lock(); }
    std::shared_ptr<ui::ShapeLayer> selectionLayer() const { return selectionLayer_.lock(); }

    // The scale of the visible periods and the graph area.
    double totalMax() const { return totalMax_; }
    double totalMin() const { return totalMin_; }
    double total() const { return total_; }
    double dy() const { return dy_; }
    float dHeight() const { return dHeight_; }
    float maxSignYValue() const { return maxSignYValue_; }
    const fnd::Rect& graphRect() const { return graphRect_; }
    // The horizontal inset of columns and bars.
    double insetX() const;
    // The height of a value in the graph area.
    double valueY(double value) const;

    void calcBorderAndDrawIfPossible(bool drawNow);
    void reloadBudgetItem(const std::shared_ptr<void>& ignored = nullptr);
    void drawChart();
    void drawChartIfPossible();
    void drawChartIfPossibleAndRecalcBorder();
    void clearChart();
    void configureForSplitScreen();
    std::vector<BudgetReportItemPtr> visibleItems() const;
    std::optional<fnd::Date> nearestItemForPoint(fnd::Point point, bool exactly) const;
    int64_t countFromItemAtIndex(int64_t index, fnd::Point point) const;
    fnd::Rect rectForItemAtIndex(int64_t slot) const;
    fnd::Rect fillRectForItemAtIndex(int64_t slot) const;
    fnd::Rect barRectForItemAtIndex(int64_t slot) const;
    fnd::Rect rectForItemAtItemIndex(int64_t index) const;
    fnd::Rect fillRectForItemAtItemIndex(int64_t index) const;
    const fnd::Rect& drawedChartRect() const { return drawedChartRect_; }
    // Snaps the scroll view to whole places: direction 1 towards earlier periods, 2 towards later
    // ones. True when a snap scroll was started.
    bool finishScroll(int32_t direction);
    bool finishScroll(int32_t direction, bool needRedraw, bool animated);
    void setTotalLabelValue();
    void reloadTotalLabelValue();
    void applyTheme() override;
    void handleLongPressGesture(ui::GestureRecognizer& recognizer);
    // Tap selection at a point of the chart.
    void selectItemAtPoint(fnd::Point point);

    // Offered with the chart's interface; unused by the histogram.
    double defaultSideIndent() const { return 0; }
    std::optional<fnd::Date> firstVisibleItem() const { return std::nullopt; }
    void reloadChart() { drawChart(); }
    void hidePeriodLabelIfNeed();
    static fnd::Font smallTextFont();
    // Axis labels in the label strip, over `signYLabelArray` (the histogram does not use them).
    const std::vector<std::shared_ptr<ui::Label>>& signYLabelArray() const {
        return signYLabelArray_;
    }
    std::shared_ptr<ui::Label> createLabel(double value);
    std::shared_ptr<ui::Label> signYLabelAtIndex(size_t index, double value);
    void removeSignYLabelAfterIndex(size_t index);
    void setRectSignYLabel(ui::Label& label, double value, const fnd::Rect& backgroundRect);
    // The chart is not its scroll view's delegate; a delegate may forward these.
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // The period label's fade in and out, and the title fade.
    void hidePeriodLabel();
    void showPeriodLabel();
    void addAnimationForLabel(ui::Label& label);

    void setFrame(const fnd::Rect& frame) override;
    void layoutSubviews() override;
    std::optional<std::shared_ptr<ui::BasicAnimation>> actionForLayer(
        ui::Layer& layer, const std::string& key) override;
    void drawLayer(ui::Layer& layer, cg::Context& context) override;
    void layerBoundsDidChange(ui::Layer& layer, const fnd::Rect& oldBounds) override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::ScrollView> scrollView() const;
    std::shared_ptr<ui::BasicAnimation> defaultAnimation();
    void computeDeviceWidths();
    void calcPeakValue();
    void calcInitialPeakValue();
    fnd::Rect visibleRect() const;
    bool itemIsVisible(int64_t index) const;
    void createFillBarItems();
    void createBarItems();
    void createLines();
    void growBar(const std::shared_ptr<ui::ShapeLayer>& layer, int64_t slot, fnd::Rect target);
    cg::Color colorBarForItem(const BudgetReportItem& item) const;
    void insertBarLayerAtFront();
    void removeFrontBarLayer();
    void correctCompensationIndex(const BudgetItemList& oldArray, const BudgetItemList& newArray);
    void changeWidthItemIfNeed();
    void superviewBoundsChanged();
    void redrawColumns();
    std::string periodTitle(BudgetPeriod& period, fnd::Date start, fnd::Date end);

    // What the last period title was made from: the period (its type and start decide the
    // pattern) and the two dates.
    struct TitleKey {
        const BudgetPeriod* period = nullptr;
        int32_t periodicityType = 0;
        std::optional<fnd::Date> periodStart;
        fnd::Date start;
        fnd::Date end;
        friend bool operator==(const TitleKey&, const TitleKey&) = default;
    };
    std::optional<std::pair<TitleKey, std::string>> lastTitle_;

    BudgetItemList itemsArray_ = std::make_shared<const std::vector<BudgetReportItemPtr>>();
    std::shared_ptr<Currency> currency_;
    int64_t chartMode_ = 0;
    int64_t maximimuCountItem_ = 0;
    int64_t selectedIndex_ = -1;
    bool empty_ = false;
    bool rolloverOn_ = false;
    std::weak_ptr<ui::View> signYView_;
    std::weak_ptr<ui::Label> periodLabel_;
    std::weak_ptr<ui::Label> totalLabel_;
    SelectBlock selectBudgetItem_;
    std::function<void()> popupTap_;
    int64_t countStartAnimation_ = 0;
    std::weak_ptr<BudgetPeriod> budgetPeriod_;
    int32_t contentType_ = 0;
    bool needDrawAfterStopScrolling_ = false;
    bool needDrawAfterCompleteAnimation_ = false;
    int64_t indexCompensation_ = kUnsetCompensation;
    fnd::Rect drawedChartRect_;
    std::shared_ptr<KeyValueObserver> observer_;
    bool isiPad_ = false;
    std::weak_ptr<ui::Layer> fillBarLayers_;
    std::weak_ptr<ui::Layer> barLayers_;
    std::weak_ptr<ui::ShapeLayer> lineLayer_;
    std::weak_ptr<ui::ShapeLayer> selectionLayer_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::vector<std::shared_ptr<ui::Label>> signYLabelArray_;

    double itemWidth_ = 32;
    double planLineWidth_ = 1;
    double totalMax_ = 0;
    double totalMin_ = 0;
    double total_ = 0;
    double dy_ = 1;
    float dHeight_ = 0;
    float maxSignYValue_ = 0;
    fnd::Rect graphRect_;
};

}  // namespace orv
