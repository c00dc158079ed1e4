#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/charts/XYPieChartDataSource.h"
#include "app/kit/charts/XYPieChartDelegate.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/View.h"

namespace fnd {
class Timer;
}

namespace orv {

class SliceLayer;

// A ring (or, with an inner ratio of 0, a pie) of slices from a data source.
// Slices carry centred labels, grow, shrink and move with an animation when
// the data change, are outlined under a finger, and a tap pushes a slice out
// as the selected one and tells the delegate. The slice layers are the
// sublayers of the inner view's layer, in slice order. Main thread only.
class XYPieChart : public ui::View, public ui::AnimationDelegate {
public:
    explicit XYPieChart(const fnd::Rect& frame = {});
    // A chart whose pie has the given centre and radius.
    static std::shared_ptr<XYPieChart> makeWithCenterRadius(const fnd::Rect& frame,
                                                            const fnd::Point& center,
                                                            double radius);

    std::shared_ptr<XYPieChartDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<XYPieChartDataSource> source) { dataSource_ = std::move(source); }
    std::shared_ptr<XYPieChartDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<XYPieChartDelegate> delegate) { delegate_ = std::move(delegate); }

    double startPieAngle() const { return startPieAngle_; }
    void setStartPieAngle(double angle) { startPieAngle_ = angle; }
    double animationSpeed() const { return animationSpeed_; }
    void setAnimationSpeed(double seconds) { animationSpeed_ = seconds; }
    const fnd::Point& pieCenter() const { return pieCenter_; }
    // Puts the inner view's centre at `center` of the chart.
    void setPieCenter(const fnd::Point& center);
    double pieRadius() const { return pieRadius_; }
    // Resizes the inner view around its centre.
    void setPieRadius(double radius);
    double pieInnerRadiusRatio() const { return pieInnerRadiusRatio_; }
    void setPieInnerRadiusRatio(double ratio) { pieInnerRadiusRatio_ = ratio; }
    bool showLabel() const { return showLabel_; }
    void setShowLabel(bool show) { showLabel_ = show; }
    const fnd::Font& labelFont() const { return labelFont_; }
    void setLabelFont(const fnd::Font& font) { labelFont_ = font; }
    const cg::Color& labelColor() const { return labelColor_; }
    void setLabelColor(const cg::Color& color) { labelColor_ = color; }
    const std::optional<cg::Color>& labelShadowColor() const { return labelShadowColor_; }
    void setLabelShadowColor(std::optional<cg::Color> color) { labelShadowColor_ = std::move(color); }
    double labelRadius() const { return labelRadius_; }
    void setLabelRadius(double radius) { labelRadius_ = radius; }
    double selectedSliceStroke() const { return selectedSliceStroke_; }
    void setSelectedSliceStroke(double stroke) { selectedSliceStroke_ = stroke; }
    double selectedSliceOffsetRadius() const { return selectedSliceOffsetRadius_; }
    void setSelectedSliceOffsetRadius(double offset) { selectedSliceOffsetRadius_ = offset; }
    bool showPercentage() const { return showPercentage_; }
    // Stores the flag and sets every label's text again.
    void setShowPercentage(bool show);
    const std::function<void()>& endUpdateAnimation() const { return endUpdateAnimation_; }
    void setEndUpdateAnimation(std::function<void()> block) { endUpdateAnimation_ = std::move(block); }

    // A disc behind the slices.
    void setPieBackgroundColor(std::optional<cg::Color> color);
    // Re-derives radius, centre, label font, label radius, push-out offset and
    // inner ratio from the chart's size.
    void reloadSize();

    void reloadData() { reloadData(true); }
    // Only when there is a data source with at least one slice.
    void reloadDataWithoutAnimation();
    void reloadData(bool animated);

    // Push a slice out or bring it back, without telling the delegate.
    void setSliceSelectedAtIndex(int64_t index);
    void setSliceDeselectedAtIndex(int64_t index);
    // The frame of slice `index`'s label in the chart's coordinates.
    fnd::Rect rectForPopoverAtIndex(int64_t index) const;
    // The bounds cut down to the frames of the chart layer's sublayers.
    fnd::Rect chartRect() const;

    std::shared_ptr<SliceLayer> createSliceLayer();
    void updateLabelForLayer(SliceLayer& layer, double value);
    // The colour of a percentage drawn on a slice of the given fill.
    cg::Color labelColorOn(const std::optional<cg::Color>& fill) const;
    // Outlines the slices under `point` (inner view coordinates); the index
    // of the last one, or -1.
    int64_t getCurrentSelectedOnTouch(const fnd::Point& point);
    void notifyDelegateOfSelectionChangeFrom(int64_t previous, int64_t next);
    void updateTimerFired();

    void animationDidStart(ui::BasicAnimation& animation) override;
    void animationDidStop(ui::BasicAnimation& animation, bool finished) override;

    void touchesBegan(const ui::TouchSet& touches) override;
    void touchesMoved(const ui::TouchSet& touches) override;
    void touchesEnded(const ui::TouchSet& touches) override;
    void touchesCancelled(const ui::TouchSet& touches) override;
    void layerBoundsDidChange(ui::Layer& layer, const fnd::Rect& oldBounds) override;

    // The ring or pie outline of a slice (clockwise from `startAngle`).
    static cg::Path slicePath(const fnd::Point& center, double radius, double startAngle,
                              double endAngle, double innerRatio);
    // The colour of slice `index` when its data source gives none.
    static cg::Color defaultColorForIndex(uint64_t index);

    const std::shared_ptr<ui::View>& pieView() const { return pieView_; }
    int64_t selectedSliceIndex() const { return selectedSliceIndex_; }
    // The slice layers in slice order.
    std::vector<std::shared_ptr<SliceLayer>> sliceLayers() const;
    // The frame timer while slice animations run.
    const std::shared_ptr<fnd::Timer>& animationTimer() const { return animationTimer_; }
    size_t runningAnimationCount() const { return animations_.size(); }

protected:
    void didInit() override;

private:
    std::shared_ptr<SliceLayer> sliceAt(int64_t index) const;
    void deriveGeometry();
    void setLabelText(SliceLayer& layer, double value, bool hideNonPositive);
    void placeLabel(SliceLayer& layer, double startAngle, double endAngle);
    void resetOutlines();

    std::weak_ptr<XYPieChartDataSource> dataSource_;
    std::weak_ptr<XYPieChartDelegate> delegate_;
    double startPieAngle_ = 0;
    double animationSpeed_ = 0;
    fnd::Point pieCenter_;
    double pieRadius_ = 0;
    double pieInnerRadiusRatio_ = 0;
    bool showLabel_ = true;
    fnd::Font labelFont_;
    cg::Color labelColor_;
    std::optional<cg::Color> labelShadowColor_;
    double labelRadius_ = 0;
    double selectedSliceStroke_ = 0;
    double selectedSliceOffsetRadius_ = 0;
    bool showPercentage_ = true;
    std::function<void()> endUpdateAnimation_;

    std::shared_ptr<ui::View> pieView_;
    int64_t selectedSliceIndex_ = -1;
    std::shared_ptr<fnd::Timer> animationTimer_;
    std::vector<const ui::BasicAnimation*> animations_;
    // No touch has ended yet: equal to no timestamp, a clock's 0 included.
    double lastTouchesEndedTimestamp_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace orv
