/*
 * Turns a budget's percent, flags and colours into up to three shape layers: a disc, a full or
 * remaining ring, and the used part of the ring. The setters only store values. The work happens
 * in draw, which takes a snapshot of all inputs, compares it with the last one, and calls
 * setUpLayers only when something differs. setUpLayers hides every layer and then brings back the
 * needed ones through layerFor, so no layer of an earlier state stays visible.
 */
#include "extensions/today/views/BudgetArcView.h"

#include <cmath>
#include <numbers>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetColors.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/ShapeLayer.h"

namespace orv::today {
namespace budget_arc_view {

// Angles start at three o'clock and grow clockwise, as y points down, so three quarters of a turn
// is the top.
constexpr double kArcTop = 3 * std::numbers::pi / 2;
constexpr double kArcFullTurn = 2 * std::numbers::pi;
// Below this a percent counts as an unused budget: the single-precision epsilon.
constexpr double kUnusedBudget = 1.0 / (1 << 23);
// The ring's width by the view's height: thin up to this, else wider.
constexpr double kThinRingHeight = 26;

}  // namespace budget_arc_view

using namespace budget_arc_view;

BudgetArcView::~BudgetArcView() {
    // Pairs with the registration in awakeFromNib, but also runs for a view that was never
    // awakened.
    TodayViewTheme::removeThemeTarget(*this);
}

void BudgetArcView::awakeFromNib() {
    ui::View::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    // Both flags are false on a view made in code, so without this call or a configured model no
    // ring is drawn.
    fillBorder_ = true;
    clockwiseFill_ = true;
    TodayViewTheme::addThemeTarget(*this);
}

void BudgetArcView::applyTheme() {
    // From here on the getters return these stored colours, even after the suite's theme changes;
    // until then they ask the palette on every call.
    negativeFillColor_ = WidgetColors::negativeFillColor();
    positiveFillColor_ = WidgetColors::positiveFillColor();
}

void BudgetArcView::configureWithViewModel(const BudgetArcViewModel& model) {
    setIsNegativeColor(model.isNegativeColor());
    setIsDisabledColor(model.isDisabledColor());
    // This setter asks for a redraw even when the value is the same, so configuring the view
    // always leads to a draw; the snapshot there decides whether any work is needed.
    setProcent(static_cast<double>(model.percent()));
    setFillBackground(model.fillBackground());
    setFillBorder(model.fillBorder());
    setCustomBorderWidth(model.customBorderWidth());
    setClockwiseFill(model.clockwiseFill());
}

void BudgetArcView::setProcent(double procent) {
    // There is no upper limit: 1.5 is kept as it is and later drawn like a full budget.
    procent_ = procent < 0 ? 0 : procent;
    setNeedsDisplay();
}

void BudgetArcView::setFillBackground(bool fill) {
    fillBackground_ = fill;
    setNeedsDisplay();
}

cg::Color BudgetArcView::negativeFillColor() const {
    return negativeFillColor_ ? *negativeFillColor_ : WidgetColors::negativeFillColor();
}

cg::Color BudgetArcView::positiveFillColor() const {
    return positiveFillColor_ ? *positiveFillColor_ : WidgetColors::positiveFillColor();
}

double BudgetArcView::lineWidth() const {
    if (customBorderWidth_) {
        // Going through float changes most fractions slightly: 0.1 comes back as double(0.1f),
        // while 1.5 stays exact.
        return static_cast<double>(static_cast<float>(*customBorderWidth_));
    }
    return bounds().height() <= kThinRingHeight ? 1 : 2;
}

fnd::Rect BudgetArcView::arcRect() const {
    // A stroke is centred on its path, so half of it lies outside. Insetting by that half keeps
    // the ring within the bounds: 60 points with a 2-point line give 58.
    const double half = lineWidth() / 2;
    return cg::insetBy(bounds(), half, half);
}

double BudgetArcView::diametrImageBackground() const {
    // At 60 points high this is 2 × (29 - 1) = 56. At 27 the inset height is 25, its half is
    // floored to 12, and the result is 2 × (12 - 1) = 22.
    const double diameter = 2 * (std::floor(arcRect().height() / 2) - lineWidth() / 2);
    return static_cast<double>(std::ceil(static_cast<float>(diameter)));
}

cg::Color BudgetArcView::valueColor(int64_t theme) const {
    // Disabled is tested first, so it wins when both flags are set.
    if (isDisabledColor_) {
        return WidgetColors::tintColor(theme);
    }
    return isNegativeColor_ ? WidgetColors::negativeValueColor(theme)
                            : WidgetColors::positiveValueColor(theme);
}

std::shared_ptr<ui::ShapeLayer>& BudgetArcView::layerFor(std::shared_ptr<ui::ShapeLayer>& slot,
                                                         bool strokeOnly) {
    if (!slot) {
        slot = ui::create<ui::ShapeLayer>();
        if (strokeOnly) {
            // No fill at all: a clear one would still be filled over the ring's whole disc.
            slot->setFillColor(std::nullopt);
        }
        layer()->addSublayer(slot);
    }
    // The paths are in the view's coordinates.
    slot->setFrame(bounds());
    // Undoes the hiding at the start of setUpLayers; a layer that is not asked for here stays
    // hidden.
    slot->setHidden(false);
    return slot;
}

void BudgetArcView::draw(cg::Context& context, const fnd::Rect& rect) {
    ui::View::draw(context, rect);
    // The suite's theme, read once for all the ring's colours.
    const Shown shown{TodayWidgetAddLogic::currentTheme(),
                      bounds(),
                      procent_,
                      fillBackground_,
                      fillBorder_,
                      isNegativeColor_,
                      isDisabledColor_,
                      clockwiseFill_,
                      customBorderWidth_,
                      negativeFillColor_,
                      positiveFillColor_};
    // Before the first draw shown_ is empty and equals no snapshot, so the layers do get set up.
    // Whatever setUpLayers reads must be in the snapshot or follow from it, as the line width
    // follows from the bounds and the custom width; a change in any other input would go
    // unnoticed.
    if (shown_ == shown) {
        return;
    }
    shown_ = shown;
    setUpLayers(shown);
}

void BudgetArcView::setUpLayers(const Shown& shown) {
    for (const auto& existing : {backgroundLayer_, borderLayer_, borderColorLayer_}) {
        if (existing) {
            existing->setHidden(true);
        }
    }
    const double w = lineWidth();
    const fnd::Rect ring = arcRect();
    const fnd::Point center{cg::midX(ring), cg::midY(ring)};
    // Whole points only: an inset height of 25 gives a radius of 12, not 12.5.
    const double r = std::trunc(ring.height() / 2);
    const bool used = procent_ >= 1;
    const int64_t theme = shown.theme;

    if (fillBackground_) {
        // The pale budget colour is the default; only a used-up budget replaces it below.
        cg::Color fill =
            WidgetColors::budgetColor(theme).colorWithAlphaComponent(WidgetColors::kBudgetFillAlpha);
        if (used && isDisabledColor_) {
            fill = WidgetColors::tintColor(theme)
                       .colorWithAlphaComponent(WidgetColors::kFillAlpha);
        } else if (used) {
            fill = isNegativeColor_ ? negativeFillColor() : positiveFillColor();
        }
        auto& disc = layerFor(backgroundLayer_, false);
        disc->setFillColor(fill);
        disc->setLineWidth(1);
        // The disc ends at the ring's inner edge: with a radius of 29 and a 2-point line it is 28.
        disc->setPath(cg::Path::arc(center, r - w / 2, 0, kArcFullTurn, clockwiseFill_));
    }
    if (!fillBorder_) {
        return;
    }
    const cg::Color budgetLine =
        WidgetColors::budgetColor(theme).colorWithAlphaComponent(WidgetColors::kBudgetLineAlpha);
    // At 0 both partial arcs would start and end at the top, with nothing to tell an empty arc
    // from a full one. Zero, nearly zero and used-up budgets therefore get one whole circle, and
    // the used-part layer stays hidden.
    if (used || std::fabs(procent_) < kUnusedBudget) {
        auto& whole = layerFor(borderLayer_, true);
        whole->setStrokeColor(used ? valueColor(theme) : budgetLine);
        whole->setLineWidth(w);
        whole->setPath(cg::Path::arc(center, r, 0, kArcFullTurn, clockwiseFill_));
        return;
    }
    // A quarter used ends at 3π/2 + π/2 = 2π, which is three o'clock.
    const double end = kArcTop + kArcFullTurn * procent_;
    auto& usedPart = layerFor(borderColorLayer_, true);
    usedPart->setStrokeColor(valueColor(theme));
    usedPart->setLineWidth(w);
    usedPart->setPath(cg::Path::arc(center, r, kArcTop, end, clockwiseFill_));
    auto& rest = layerFor(borderLayer_, true);
    rest->setStrokeColor(budgetLine);
    rest->setLineWidth(w);
    // Starts where the used part ends and goes on to the top, so that clockwise the two arcs close
    // the circle without overlapping.
    rest->setPath(cg::Path::arc(center, r, end, kArcTop, clockwiseFill_));
}

}  // namespace orv::today
