/*
 * Draws a ring chart whose slices are layers of an inner view, each spanning a start and an end
 * angle in radians. reloadData asks the data source for values, turns them into angles and either
 * sets the paths at once or starts angle animations; while those run, one timer rebuilds the paths
 * and label positions from the presented angles. A touch outlines the slice under the finger, and
 * its end moves the slice outwards or back and tells the delegate. Slice paths and labels use the
 * inner view's coordinates, so the radius and centre must be settled before any path is built.
 */
#include "app/kit/charts/XYPieChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "app/kit/charts/SliceLayer.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Contrast.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Transaction.h"

namespace orv {
namespace {

// The y axis points down and sin(3π/2) is -1, so slices begin at the top of the circle.
constexpr double kStartPieAngle = 3 * std::numbers::pi / 2;
constexpr double kAnimationSpeed = 0.5;
// The hole's share of the radius; slicePath draws a full wedge when the ratio is 0.
constexpr float kInnerRadiusRatio = 0.55f;
constexpr double kSliceZ = 100;
// The outline under a finger lies above every slice: the largest
// single-precision number.
constexpr double kOutlineZ = std::numeric_limits<float>::max();
constexpr double kSliceLineWidth = 0.5;
constexpr float kFrameInterval = 1.0f / 60;

// Changes made inside run without implicit animations.
template <typename Changes>
void withoutActions(Changes&& changes) {
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    changes();
    ui::Transaction::commit();
}

// A tenth of the whole radius, in integer division: 145.9 gives 14. Below 60 the size is fixed at
// 5 and above 249 at 24, so labels stay within that range whatever the radius.
fnd::Font labelFontForRadius(double radius) {
    const auto whole = static_cast<int64_t>(std::floor(radius));
    double size = static_cast<double>(whole / 10);
    if (whole < 60) {
        size = 5;
    } else if (whole > 249) {
        size = 24;
    }
    return fnd::Font::boldSystemFontOfSize(size);
}

// The angle is in radians and, with y pointing down, grows clockwise on the screen.
fnd::Point onCircle(const fnd::Point& center, double radius, double angle) {
    return {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
}

// The angle the layer shows at this moment, which during an animation differs from its own stored
// angle. Without a presented value it is 0, so both ends meet and the slice has no area.
double presentedAngle(const SliceLayer& layer, const char* key) {
    auto value = layer.presentationValueForKey(key);
    return value ? std::get<double>(*value) : 0;
}

}  // namespace

XYPieChart::XYPieChart(const fnd::Rect& frame) : View(frame) {}

std::shared_ptr<XYPieChart> XYPieChart::makeWithCenterRadius(const fnd::Rect& frame,
                                                             const fnd::Point& center,
                                                             double radius) {
    auto chart = ui::create<XYPieChart>(frame);
    // Replaces what was derived from the frame. The centre comes first, because setPieRadius then
    // resizes the inner view around it. The label font and label radius stay derived from the
    // frame, and a later change of size derives centre and radius from the bounds again.
    chart->setPieCenter(center);
    chart->setPieRadius(radius);
    return chart;
}

void XYPieChart::didInit() {
    View::didInit();
    setBackgroundColor(cg::Color::clear());
    // Needed before deriveGeometry, whose setters move and resize this view.
    pieView_ = ui::create<ui::View>(frame());
    pieView_->setBackgroundColor(cg::Color::clear());
    addSubview(pieView_);
    selectedSliceIndex_ = -1;
    animations_.clear();
    animationSpeed_ = kAnimationSpeed;
    startPieAngle_ = kStartPieAngle;
    selectedSliceStroke_ = 3;
    deriveGeometry();
    labelColor_ = UIColorOrvane::sumTextColor();
    showLabel_ = true;
    showPercentage_ = true;
}

// Fits the pie into the bounds with a 10-point margin. For 300 by 200 the radius is 100 - 10 = 90,
// the font size 9, the label radius floor(67.5) = 67 and the selection offset max(9, 10) = 10.
void XYPieChart::deriveGeometry() {
    const fnd::Rect bounds = layer()->bounds();
    const double w = bounds.width();
    const double h = bounds.height();
    pieInnerRadiusRatio_ = kInnerRadiusRatio;
    setPieRadius(std::min(w / 2, h / 2) - 10);
    // After the radius, so that pieCenter_ is half of the resized inner view, which is the radius
    // in both directions.
    setPieCenter({w / 2, h / 2});
    labelFont_ = labelFontForRadius(pieRadius_);
    labelRadius_ = std::floor(static_cast<float>(0.75 * pieRadius_));
    selectedSliceOffsetRadius_ = std::max(pieRadius_ / 10, 10.0);
}

// Takes the centre in this view's coordinates and stores it in the inner view's, where the slices
// are drawn.
void XYPieChart::setPieCenter(const fnd::Point& center) {
    pieView_->setCenter(center);
    const fnd::Rect frame = pieView_->frame();
    pieCenter_ = {frame.width() / 2, frame.height() / 2};
}

// Resizes the inner view to a square around the centre it already has. With origin (50, 0),
// pieCenter_ (100, 100) and radius 90, the centre stays at (150, 100) and the new origin is (60,
// 10).
void XYPieChart::setPieRadius(double radius) {
    pieRadius_ = radius;
    const fnd::Point origin = pieView_->frame().origin;
    pieView_->setFrame(fnd::Rect(origin.x + pieCenter_.x - radius, origin.y + pieCenter_.y - radius,
                                 2 * radius, 2 * radius));
    // Only after the frame is set, since the frame is worked out from the old centre.
    pieCenter_ = {radius, radius};
    // Rounds the square to a circle, so the background colour shows as a disc.
    pieView_->layer()->setCornerRadius(radius);
}

void XYPieChart::setPieBackgroundColor(std::optional<cg::Color> color) {
    pieView_->setBackgroundColor(std::move(color));
}

void XYPieChart::layerBoundsDidChange(ui::Layer& changed, const fnd::Rect& oldBounds) {
    View::layerBoundsDidChange(changed, oldBounds);
    // The inner view does not exist until didInit has made it, and a change of the bounds' origin
    // alone leaves the pie's size as it is.
    if (pieView_ && &changed == layer().get() && changed.bounds().size != oldBounds.size) {
        reloadSize();
    }
}

void XYPieChart::reloadSize() {
    const fnd::Rect bounds = layer()->bounds();
    pieView_->setFrame(fnd::Rect(0, 0, bounds.width(), bounds.height()));
    // The inner view's centre is the pie's until the radius places it.
    pieCenter_ = {bounds.width() / 2, bounds.height() / 2};
    deriveGeometry();
    // Called with its own value for the side effect: label texts are measured again with the new
    // font and label radius, and those that no longer fit their arc are emptied.
    setShowPercentage(showPercentage_);
    withoutActions([this] {
        // Rebuilt from the stored angles. If an animation is running, its next frame replaces
        // these paths with the presented angles.
        for (const auto& slice : sliceLayers()) {
            slice->setPath(slicePath(pieCenter_, pieRadius_, slice->startAngle(),
                                     slice->endAngle(), pieInnerRadiusRatio_));
            placeLabel(*slice, slice->startAngle(), slice->endAngle());
        }
    });
}

// A ring piece runs along the inner arc from end to start and back along the outer arc from start
// to end. The arcs take opposite direction flags so that the outline goes round the piece once,
// and close() adds the last straight edge. Equal angles leave a path without area.
cg::Path XYPieChart::slicePath(const fnd::Point& center, double radius, double startAngle,
                               double endAngle, double innerRatio) {
    cg::Path path;
    if (innerRatio != 0) {
        path.addArc(center, radius * innerRatio, endAngle, startAngle, false);
        path.addArc(center, radius, startAngle, endAngle, true);
    } else {
        path.moveTo(center);
        path.addArc(center, radius, startAngle, endAngle, true);
    }
    path.close();
    return path;
}

namespace {

// Converts hue, saturation and brightness to an opaque colour. The hue circle has six sectors; in
// each, one channel is at its highest (v), one at its lowest (p), and the third falls (q) or rises
// (t) with the fraction f.
cg::Color colorFromHSB(double hue, double saturation, double brightness) {
    // Keeps only the fraction, so 1.02 counts as 0.02.
    hue = hue - std::floor(hue);
    const double h = hue * 6;
    // A hue just below zero can round to exactly 1 in the line above, which makes h 6; the
    // remainder brings that back to sector 0.
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double v = brightness;
    const double p = v * (1 - saturation);
    const double q = v * (1 - saturation * f);
    const double t = v * (1 - saturation * (1 - f));
    switch (sector) {
        case 0:
            return cg::Color(v, t, p, 1);
        case 1:
            return cg::Color(q, v, p, 1);
        case 2:
            return cg::Color(p, v, t, 1);
        case 3:
            return cg::Color(p, q, v, 1);
        case 4:
            return cg::Color(t, p, v, 1);
        default:
            return cg::Color(v, p, q, 1);
    }
}

}  // namespace

// Eight saturations from 0.3 to 1.0 for each of twenty hues, so the colours repeat after 160
// slices. Index 10 gives hue 1/20 + 0.02 = 0.07 and saturation 0.5.
cg::Color XYPieChart::defaultColorForIndex(uint64_t index) {
    const double hue = static_cast<double>((index / 8) % 20) / 20 + 0.02;
    const double saturation = static_cast<double>((index % 8) + 3) / 10;
    return colorFromHSB(hue, saturation, 0.91);
}

// The order of the sublayers is the order of the slices, and reloadData reuses layers by that
// position.
std::vector<std::shared_ptr<SliceLayer>> XYPieChart::sliceLayers() const {
    std::vector<std::shared_ptr<SliceLayer>> slices;
    for (const auto& sublayer : pieView_->layer()->sublayers()) {
        if (auto slice = std::dynamic_pointer_cast<SliceLayer>(sublayer)) {
            slices.push_back(slice);
        }
    }
    return slices;
}

// Counts among all sublayers of the inner view, while sliceLayers() counts slices only. The two
// agree as long as the inner view's layer holds nothing but slices. An index of -1 or past the end
// gives null.
std::shared_ptr<SliceLayer> XYPieChart::sliceAt(int64_t index) const {
    const auto& sublayers = pieView_->layer()->sublayers();
    if (index < 0 || static_cast<size_t>(index) >= sublayers.size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<SliceLayer>(sublayers[static_cast<size_t>(index)]);
}

// MARK: labels

void XYPieChart::setShowPercentage(bool show) {
    showPercentage_ = show;
    for (const auto& slice : sliceLayers()) {
        auto label = slice->label();
        if (!label) {
            continue;
        }
        // Labels are only hidden here; updateLabelForLayer is what shows them again when
        // showLabel_ is on.
        if (!showLabel_) {
            label->setHidden(true);
            continue;
        }
        // With false a value of zero or less does not empty the label by itself, though the test
        // of the arc's length still applies.
        setLabelText(*slice, slice->value(), false);
    }
}

// The percentage comes first, then the slice's own text, then the rounded value. It reads the
// slice's percentage even when no percentage is shown, so that must be set before the call.
void XYPieChart::setLabelText(SliceLayer& slice, double value, bool hideNonPositive) {
    auto label = slice.label();
    char buffer[64];
    std::string text;
    if (showPercentage_) {
        // Rounded to whole percent: a share of 0.256 reads 26%.
        std::snprintf(buffer, sizeof buffer, "%0.0f%%", slice.percentage() * 100);
        text = buffer;
    } else if (slice.text()) {
        text = *slice.text();
    } else {
        std::snprintf(buffer, sizeof buffer, "%0.0f", value);
        text = buffer;
    }
    const fnd::Size size = fnd::TextMeasurer::shared()->sizeOfString(text, labelFont_);
    // The length of the slice's arc at the label's distance from the centre. With a label radius
    // of 67 and a share of 0.05 it is about 21 points, and a text longer than that in either
    // direction would run into the neighbouring slices.
    const double arc = 2 * std::numbers::pi * labelRadius_ * slice.percentage();
    withoutActions([&] {
        if ((hideNonPositive && value <= 0) || arc < std::max(size.width, size.height)) {
            // The text is emptied and the layer not hidden, so the hidden flag keeps following
            // showLabel_ alone.
            label->setString(std::string());
            return;
        }
        label->setString(text);
        label->setBounds(fnd::Rect(0, 0, size.width, size.height));
    });
}

// Reads the slice's fill colour, percentage and text, so a caller must set those first, as
// reloadData does.
void XYPieChart::updateLabelForLayer(SliceLayer& slice, double value) {
    auto label = slice.label();
    if (!label) {
        return;
    }
    label->setFontSize(labelFont_.pointSize());
    label->setHidden(!showLabel_);
    label->setForegroundColor(labelColorOn(slice.fillColor()));
    if (!showLabel_) {
        return;
    }
    setLabelText(slice, value, true);
}

cg::Color XYPieChart::labelColorOn(const std::optional<cg::Color>& fill) const {
    // The chart's label colour where it reads on the slice (4.5:1); white or black, whichever
    // reads better, on slices it would vanish on (the sum colour of a dark theme on a light
    // slice, of a light one on a dark slice).
    if (!fill || fill->alpha() < 1 || cg::contrastRatio(labelColor_, *fill) >= 4.5) {
        // Also used without a fill or on a see-through one, where the colour behind the slice
        // decides how the text reads.
        return labelColor_;
    }
    return cg::readableTextColorOn(*fill);
}

// Centres the label on the middle of the arc. The position is in the slice's own coordinates, so
// the label moves along when the slice is selected.
void XYPieChart::placeLabel(SliceLayer& slice, double startAngle, double endAngle) {
    auto label = slice.label();
    if (!label) {
        return;
    }
    const double middle = (startAngle + endAngle) / 2;
    fnd::Point position = onCircle(pieCenter_, labelRadius_, middle);
    // A single NaN from the data source makes the sum NaN and with it every slice's end angle;
    // such a label goes to the origin instead of an undefined position.
    if (std::isnan(position.x) || std::isnan(position.y)) {
        position = {0, 0};
    }
    withoutActions([&] { label->setPosition(position); });
}

std::shared_ptr<SliceLayer> XYPieChart::createSliceLayer() {
    auto slice = ui::create<SliceLayer>();
    slice->setZPosition(0);
    slice->setStrokeColor(std::nullopt);
    slice->setLineWidth(kSliceLineWidth);
    auto label = ui::create<ui::TextLayer>();
    label->setContentsScale(UIScreenExtension::customMainScreen()->scale());
    label->setFont(labelFont_);
    label->setFontSize(labelFont_.pointSize());
    // The position then means the label's centre, so a text of another size stays centred on the
    // same point.
    label->setAnchorPoint({0.5, 0.5});
    label->setAlignmentMode(ui::TextAlignmentMode::Center);
    label->setBackgroundColor(cg::Color::clear());
    label->setForegroundColor(labelColor_);
    if (labelShadowColor_) {
        label->setShadowColor(labelShadowColor_);
        label->setShadowOffset({0, 0});
        label->setShadowOpacity(1);
        label->setShadowRadius(2);
    }
    withoutActions([&] {
        // Any short text will do for a first size; setLabelText sets the real one when it has a
        // text to show.
        const fnd::Size size = fnd::TextMeasurer::shared()->sizeOfString("0", labelFont_);
        label->setFrame(fnd::Rect(0, 0, size.width, size.height));
        label->setPosition({pieCenter_.x + labelRadius_, pieCenter_.y});
    });
    // A sublayer of the slice and not of the pie, which keeps the inner view's layer free of
    // anything but slices.
    slice->addSublayer(label);
    return slice;
}

// MARK: reload

void XYPieChart::reloadDataWithoutAnimation() {
    auto source = dataSource();
    // Unlike reloadData, this leaves the present slices as they are when the source has none to
    // give.
    if (!source || source->numberOfSlicesInPieChart(*this) == 0) {
        return;
    }
    reloadData(false);
}

// Puts the selection back, reads all values, and then updates the slices by index: layers already
// there are reused, missing ones are added at the end and surplus ones removed. Without a data
// source nothing changes.
void XYPieChart::reloadData(bool animated) {
    auto source = dataSource();
    if (!source) {
        return;
    }
    // The selection is dropped without telling the delegate; selected slices just move back to
    // their place.
    selectedSliceIndex_ = -1;
    {
        const auto existing = sliceLayers();
        for (size_t i = 0; i < existing.size(); ++i) {
            if (existing[i]->isSelected()) {
                setSliceDeselectedAtIndex(static_cast<int64_t>(i));
            }
        }
    }

    const uint64_t count = source->numberOfSlicesInPieChart(*this);
    std::vector<double> values;
    values.reserve(count);
    double sum = 0;
    for (uint64_t i = 0; i < count; ++i) {
        values.push_back(source->valueForSliceAtIndex(*this, i));
        sum += values.back();
    }
    std::vector<double> angles;
    angles.reserve(count);
    // Each value takes its share of the full circle: 1, 1 and 2 give π/2, π/2 and π. A sum of zero
    // gives zero angles and avoids the division.
    for (double value : values) {
        angles.push_back(sum != 0 ? 2 * std::numbers::pi * value / sum : 0);
    }

    // Each way out below has to commit this transaction, the early return included.
    if (animated) {
        ui::Transaction::begin();
        ui::Transaction::setAnimationDuration(animationSpeed_);
    }
    // Touches are off while the slices change; both ways out turn them on again.
    pieView_->setUserInteractionEnabled(false);
    // Held weakly by the type, so a running animation does not keep the chart alive.
    const std::weak_ptr<ui::AnimationDelegate> self = this->self<XYPieChart>();
    auto layers = sliceLayers();

    // With nothing to show, the slices close up at the start angle but stay as layers for the next
    // reload to reuse.
    if (!layers.empty() && (count == 0 || sum <= 0)) {
        for (const auto& slice : layers) {
            // A value of 0 empties the label's text.
            updateLabelForLayer(*slice, 0);
            if (animated) {
                slice->createArcAnimationForKey("startAngle", startPieAngle_, startPieAngle_, self);
                slice->createArcAnimationForKey("endAngle", startPieAngle_, startPieAngle_, self);
            } else {
                withoutActions([&] {
                    slice->setPath(slicePath(pieCenter_, pieRadius_, startPieAngle_,
                                             startPieAngle_, pieInnerRadiusRatio_));
                });
                // The closed angles are what a later reload grows from.
                slice->setStartAngle(startPieAngle_);
                slice->setEndAngle(startPieAngle_);
            }
        }
        // The chart takes touches again once it has settled on no slices.
        pieView_->setUserInteractionEnabled(true);
        if (animated) {
            ui::Transaction::commit();
        }
        return;
    }

    const bool growFromStart = layers.empty();
    double before = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // Each slice starts where the one before it ended. For the shares π/2, π/2 and π the
        // starts are 3π/2, 2π and 5π/2, and the last end is 7π/2, one full turn after the first
        // start.
        const double startTarget = startPieAngle_ + before;
        const double endTarget = startTarget + angles[i];
        before += angles[i];

        std::shared_ptr<SliceLayer> slice;
        if (i < layers.size()) {
            slice = layers[i];
        } else {
            slice = createSliceLayer();
            // Added at the end, so the layer's position among its siblings equals the slice's
            // index.
            pieView_->layer()->addSublayer(slice);
        }
        // On the first fill every slice opens out from the top. When the chart already has slices,
        // the target itself is passed as the starting value, for newly added slices too.
        const double fromStart = growFromStart ? startPieAngle_ : startTarget;
        const double fromEnd = growFromStart ? startPieAngle_ : endTarget;

        // Value, percentage, colour and text are all set before updateLabelForLayer, which builds
        // the label from them.
        slice->setValue(values[i]);
        slice->setPercentage(sum != 0 ? values[i] / sum : 0);
        const cg::Color color =
            source->colorForSliceAtIndex(*this, i).value_or(defaultColorForIndex(i));
        slice->setFillColor(color);
        slice->setStrokeColor(color);
        // A source without texts leaves the slice's earlier text in place.
        if (source->respondsToTextForSlice()) {
            slice->setText(source->textForSliceAtIndex(*this, i));
        }
        updateLabelForLayer(*slice, values[i]);
        if (animated) {
            slice->createArcAnimationForKey("startAngle", fromStart, startTarget, self);
            slice->createArcAnimationForKey("endAngle", fromEnd, endTarget, self);
        } else {
            withoutActions([&] {
                slice->setPath(slicePath(pieCenter_, pieRadius_, startTarget, endTarget,
                                         pieInnerRadiusRatio_));
            });
            slice->setStartAngle(startTarget);
            slice->setEndAngle(endTarget);
            // An arc animation from an earlier animated reload would otherwise go on showing its
            // own angles.
            slice->removeAllAnimations();
            // No timer runs for this case, so the label is placed here; in the animated case
            // updateTimerFired does it on every frame.
            placeLabel(*slice, startTarget, endTarget);
        }
    }

    // Layers no slice took leave the chart.
    for (size_t i = count; i < layers.size(); ++i) {
        const auto& retired = layers[i];
        for (const auto& key : retired->animationKeys()) {
            auto animation = retired->animationForKey(key);
            // The list holds plain pointers, so the entry goes before the animation does. With its
            // delegate cleared, the animation no longer reports its end here.
            std::erase(animations_, animation.get());
            animation->setDelegate({});
        }
        withoutActions([&] {
            retired->setFillColor(backgroundColor());
            retired->removeAllAnimations();
            retired->setZPosition(0);
            if (auto label = retired->label()) {
                label->setHidden(true);
            }
            retired->removeFromSuperlayer();
        });
    }
    // The removed animations will not call animationDidStop, so if they were the last ones
    // running, the timer has to be stopped here.
    if (animations_.empty() && animationTimer_) {
        animationTimer_->invalidate();
        animationTimer_.reset();
    }

    for (const auto& slice : sliceLayers()) {
        slice->setZPosition(kSliceZ);
        slice->setShown();
    }
    pieView_->setUserInteractionEnabled(true);
    if (animated) {
        ui::Transaction::commit();
    }
}

// MARK: frames during animations

void XYPieChart::animationDidStart(ui::BasicAnimation& animation) {
    // One timer serves all running animations, two for each slice; the first to start creates it.
    if (!animationTimer_) {
        // The repeating timer holds the chart weakly, so it does not keep it alive.
        std::weak_ptr<XYPieChart> weak = self<XYPieChart>();
        animationTimer_ = fnd::Timer::scheduledTimer(kFrameInterval, true, [weak](fnd::Timer&) {
            if (auto chart = weak.lock()) {
                chart->updateTimerFired();
            }
        });
    }
    // The address serves only to recognise the animation when it stops, and is taken out then or
    // when its slice is removed.
    animations_.push_back(&animation);
}

void XYPieChart::animationDidStop(ui::BasicAnimation& animation, bool /*finished*/) {
    auto found = std::find(animations_.begin(), animations_.end(), &animation);
    if (found != animations_.end()) {
        animations_.erase(found);
    }
    // The timer runs on until the last animation has stopped; both angles of every slice must have
    // arrived.
    if (!animations_.empty() || !animationTimer_) {
        return;
    }
    animationTimer_->invalidate();
    animationTimer_.reset();
    // The last frame tick may have come just before the end: draw the
    // final angles once more.
    updateTimerFired();
    // Called after the final frame is drawn, so the callback finds the chart in its end state.
    if (endUpdateAnimation_) {
        endUpdateAnimation_();
    }
}

void XYPieChart::updateTimerFired() {
    // Each frame's path is final for that frame: no implicit animation.
    withoutActions([this] {
        // Slices that are not moving are redrawn as well, from their presented angles.
        for (const auto& slice : sliceLayers()) {
            const double start = presentedAngle(*slice, "startAngle");
            const double end = presentedAngle(*slice, "endAngle");
            slice->setPath(slicePath(pieCenter_, pieRadius_, start, end, pieInnerRadiusRatio_));
            placeLabel(*slice, start, end);
        }
    });
}

// MARK: touches and selection

int64_t XYPieChart::getCurrentSelectedOnTouch(const fnd::Point& point) {
    // Finding the slice also changes its look: the slice under the point gets the outline and all
    // others their plain edge. The point is in the inner view's coordinates, and -1 means no slice
    // holds it.
    int64_t selected = -1;
    const auto slices = sliceLayers();
    const cg::Color outline = UIColorOrvane::tintColor().value_or(tintColor());
    for (size_t i = 0; i < slices.size(); ++i) {
        auto& slice = *slices[i];
        const bool inside = slice.path() && slice.path()->contains(point, cg::FillRule::Winding);
        if (inside) {
            slice.setLineWidth(selectedSliceStroke_);
            slice.setStrokeColor(outline);
            slice.setLineJoin(cg::LineJoin::Bevel);
            slice.setZPosition(kOutlineZ);
            // If two paths hold the point, the later slice is the one reported.
            selected = static_cast<int64_t>(i);
        } else {
            slice.setZPosition(kSliceZ);
            slice.setStrokeColor(slice.fillColor());
            slice.setLineWidth(kSliceLineWidth);
        }
    }
    return selected;
}

void XYPieChart::resetOutlines() {
    for (const auto& slice : sliceLayers()) {
        slice->setZPosition(kSliceZ);
        slice->setStrokeColor(slice->fillColor());
        slice->setLineWidth(kSliceLineWidth);
    }
}

void XYPieChart::touchesBegan(const ui::TouchSet& touches) {
    touchesMoved(touches);
}

void XYPieChart::touchesMoved(const ui::TouchSet& touches) {
    if (touches.empty()) {
        return;
    }
    // Only the outline is wanted while the finger moves, so the result is not used.
    getCurrentSelectedOnTouch(touches.front()->locationInView(pieView_.get()));
}

void XYPieChart::touchesEnded(const ui::TouchSet& touches) {
    if (touches.empty()) {
        return;
    }
    const auto& touch = touches.front();
    // The same end of a touch can arrive twice with one timestamp. Handling it again would count
    // as a second tap and undo the selection.
    if (touch->timestamp() == lastTouchesEndedTimestamp_) {
        return;
    }
    lastTouchesEndedTimestamp_ = touch->timestamp();
    const int64_t index = getCurrentSelectedOnTouch(touch->locationInView(pieView_.get()));
    notifyDelegateOfSelectionChangeFrom(selectedSliceIndex_, index);
    // Ends like a cancelled touch, which takes the outline off again.
    touchesCancelled(touches);
}

void XYPieChart::touchesCancelled(const ui::TouchSet& /*touches*/) {
    resetOutlines();
}

// Takes the slice selected before and the one just tapped, -1 for none. A second tap on the same
// slice switches it; a tap on another moves the old one back before the new one comes out. For
// each change the delegate hears "will" before the layer moves and "did" after it.
void XYPieChart::notifyDelegateOfSelectionChangeFrom(int64_t previous, int64_t next) {
    auto select = [this](int64_t index) {
        const auto slice = static_cast<uint64_t>(index);
        if (auto target = delegate()) {
            target->willSelectSliceAtIndex(*this, slice);
        }
        setSliceSelectedAtIndex(index);
        selectedSliceIndex_ = index;
        // Fetched again, because the delegate may have gone away or been replaced since the first
        // call.
        if (auto target = delegate()) {
            target->didSelectSliceAtIndex(*this, slice);
        }
    };
    auto deselect = [this](int64_t index) {
        const auto slice = static_cast<uint64_t>(index);
        if (auto target = delegate()) {
            target->willDeselectSliceAtIndex(*this, slice);
        }
        setSliceDeselectedAtIndex(index);
        if (auto target = delegate()) {
            target->didDeselectSliceAtIndex(*this, slice);
        }
    };
    if (previous == next) {
        if (previous == -1 || selectedSliceOffsetRadius_ <= 0) {
            return;
        }
        auto slice = sliceAt(previous);
        if (!slice) {
            return;
        }
        // The layer's own flag decides and not the index, since selectedSliceIndex_ can still name
        // a slice that has moved back: after slice 2 is selected and a tap misses the pie, the
        // next tap on 2 selects it again.
        if (slice->isSelected()) {
            deselect(previous);
            selectedSliceIndex_ = -1;
        } else {
            select(previous);
        }
        return;
    }
    if (previous != -1) {
        deselect(previous);
    }
    if (next != -1) {
        select(next);
    }
}

// Moves the slice along the middle of its arc without telling the delegate. A slice from 3π/2 to
// 2π has its middle at 7π/4, so an offset of 10 moves it about 7.07 right and 7.07 up.
void XYPieChart::setSliceSelectedAtIndex(int64_t index) {
    if (selectedSliceOffsetRadius_ <= 0) {
        return;
    }
    auto slice = sliceAt(index);
    // The offset is added to the present position, so selecting a slice twice would push it out
    // twice as far.
    if (!slice || slice->isSelected()) {
        return;
    }
    const double middle = (slice->startAngle() + slice->endAngle()) / 2;
    const fnd::Point at = slice->position();
    slice->setPosition({at.x + selectedSliceOffsetRadius_ * std::cos(middle),
                        at.y + selectedSliceOffsetRadius_ * std::sin(middle)});
    slice->setIsSelected(true);
}

void XYPieChart::setSliceDeselectedAtIndex(int64_t index) {
    if (selectedSliceOffsetRadius_ <= 0) {
        return;
    }
    auto slice = sliceAt(index);
    if (!slice || !slice->isSelected()) {
        return;
    }
    // Slices rest at the origin of the inner view, so no offset has to be taken back.
    slice->setPosition({0, 0});
    slice->setIsSelected(false);
}

// The label's frame in this view's coordinates, converted from the slice to the inner view and
// from there to this one, so a selected slice's offset is included. Without a slice or label the
// rectangle is empty.
fnd::Rect XYPieChart::rectForPopoverAtIndex(int64_t index) const {
    auto slice = sliceAt(index);
    if (!slice || !slice->label()) {
        return {};
    }
    const fnd::Rect inPie = slice->convertRectToSuperlayer(slice->label()->frame());
    return pieView_->convertRectToView(inPie, this);
}

// The part of the bounds that all sublayers have in common. A sublayer that does not overlap the
// rest makes the result an empty rectangle.
fnd::Rect XYPieChart::chartRect() const {
    fnd::Rect rect = bounds();
    for (const auto& sublayer : layer()->sublayers()) {
        rect = cg::intersection(rect, sublayer->frame()).value_or(fnd::Rect());
    }
    return rect;
}

}  // namespace orv
