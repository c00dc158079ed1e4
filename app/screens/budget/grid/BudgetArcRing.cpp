#include "app/screens/budget/grid/BudgetArcRing.h"

#include <cmath>
#include <mutex>

#include "app/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace orv {

namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

BudgetArcRing::Factory& registeredFactory() {
    static BudgetArcRing::Factory factory;
    return factory;
}

}  // namespace

std::shared_ptr<BudgetArcRing> BudgetArcRing::make(const fnd::Rect& frame) {
    // The factory is copied under the lock and called after its release, since the mutex is not
    // recursive and a factory calling make() or setFactory() would deadlock.
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        factory = registeredFactory();
    }
    if (factory) {
        if (auto ring = factory(frame)) {
            return ring;
        }
    }
    return ui::create<BudgetArcStandInView>(frame);
}

void BudgetArcRing::setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(factoryMutex());
    registeredFactory() = std::move(factory);
}

void BudgetArcStandInView::setProcent(double procent) {
    // Values above 1 are kept: 1.4 reads back as 1.4, and draw() caps only the arc.
    procent_ = procent < 0 ? 0 : procent;
    setNeedsDisplay();
}

void BudgetArcStandInView::setFillBackground(bool fill) {
    fillBackground_ = fill;
    setNeedsDisplay();
}

void BudgetArcStandInView::setFillBorder(bool fill) {
    fillBorder_ = fill;
    setNeedsDisplay();
}

void BudgetArcStandInView::setIsNegativeColor(bool negative) {
    negativeColor_ = negative;
    setNeedsDisplay();
}

void BudgetArcStandInView::setIsDisabledColor(bool disabled) {
    disabledColor_ = disabled;
    setNeedsDisplay();
}

void BudgetArcStandInView::setPositiveFillColor(std::optional<cg::Color> color) {
    positiveFill_ = std::move(color);
    setNeedsDisplay();
}

void BudgetArcStandInView::setNegativeFillColor(std::optional<cg::Color> color) {
    negativeFill_ = std::move(color);
    setNeedsDisplay();
}

void BudgetArcStandInView::setCustomLineWidth(std::optional<double> width) {
    customLineWidth_ = width;
    setNeedsDisplay();
}

double BudgetArcStandInView::lineWidth() const {
    if (customLineWidth_) {
        return *customLineWidth_;
    }
    return bounds().size.height <= 21 ? 1 : 3;
}

double BudgetArcStandInView::diametrImageBackground() const {
    // Height 40 with line width 3 gives 2 * (20 - 1.5) = 37. Only the height counts here, while
    // draw() fits the smaller side.
    return std::ceil(2 * (std::floor(bounds().size.height / 2) - lineWidth() / 2));
}

void BudgetArcStandInView::copyMainPropertyFrom(const BudgetArcRing& other) {
    setFrame(other.frame());
    setContentMode(other.contentMode());
    // Writing the fields directly lets one redraw request cover them all. The custom line width is
    // not in the BudgetArcRing interface, so this view keeps its own.
    positiveFill_ = other.positiveFillColor();
    negativeFill_ = other.negativeFillColor();
    negativeColor_ = other.isNegativeColor();
    procent_ = other.procent();
    fillBorder_ = other.fillBorder();
    fillBackground_ = other.fillBackground();
    disabledColor_ = other.isDisabledColor();
    setNeedsDisplay();
}

void BudgetArcStandInView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    const fnd::Rect b = bounds();
    const double width = lineWidth();
    // A stroke is centred on its path, so half its width comes off: 40 by 40 gives 20 - 1.5 =
    // 18.5, with the outer edge at 20.
    const double radius = std::floor(std::min(b.size.width, b.size.height) / 2) - width / 2;
    if (radius <= 0) {
        return;
    }
    const fnd::Point centre{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    cg::Color value = negativeColor_ ? negativeFill_.value_or(UIColorOrvane::negativeValueColor())
                                     : positiveFill_.value_or(UIColorOrvane::positiveValueColor());
    // Disabled wins over both value colours, which remain the fallback when there is no tint.
    if (disabledColor_) {
        value = UIColorOrvane::tintColor().value_or(value);
    }
    if (fillBackground_) {
        context.setFillColor(value.colorWithAlphaComponent(0.15));
        context.fill(cg::Path::arc(centre, radius, 0, 2 * M_PI, true));
    }
    context.setLineWidth(width);
    if (fillBorder_) {
        context.setStrokeColor(value.colorWithAlphaComponent(0.3));
        context.stroke(cg::Path::arc(centre, radius, 0, 2 * M_PI, true));
    }
    // A turn of 0.25 sweeps from -π/2 to 0. The arc is stroked last so that it covers the track.
    const double turn = std::min(procent_, 1.0);
    if (turn > 0) {
        context.setStrokeColor(value);
        const double start = -M_PI / 2;
        context.stroke(cg::Path::arc(centre, radius, start, start + 2 * M_PI * turn, true));
    }
}

}  // namespace orv
