/*
 * Turns a fraction and a few flags into a list of circle strokes, then paints that list. The
 * setters, the view model and the copy method store state and at most ask for a redraw; strokes()
 * works out geometry and colours from that state on each call and draw() replays the result. Line
 * colours are read from the theme at that moment, while the two full-disc fill colours may be
 * stored, by applyTheme or by a caller.
 */
#include "app/kit/charts/BudgetArcView.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ShapeLayer.h"

namespace orv {
namespace {

// Angles grow clockwise on screen because y points down, so three quarters of a turn from 3
// o'clock is 12 o'clock.
constexpr double kTop = 3 * std::numbers::pi / 2;
constexpr double kFullTurn = 2 * std::numbers::pi;
// The disabled disc's alpha, 0.15 as the single-precision value it was given in.
constexpr double kDisabledFillAlpha = static_cast<double>(0.15f);

cg::Color themeTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

// Undoes the registration made in awakeFromNib, so the theme's target list does not keep a view
// that is gone.
BudgetArcView::~BudgetArcView() {
    UIViewThemeTarget::removeThemeTarget(*this);
}

void BudgetArcView::awakeFromNib() {
    ui::View::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    // Both flags start out false, so a view created in code has no ring until this runs or a
    // caller sets them.
    fillBorder_ = true;
    clockwiseFill_ = true;
    UIViewThemeTarget::addThemeTarget(*this);
}

// Overwrites fill colours a caller has set. It does not ask for a redraw itself.
void BudgetArcView::applyTheme() {
    negativeFillColor_ = UIColorOrvane::negativeFillColor();
    positiveFillColor_ = UIColorOrvane::positiveFillColor();
}

void BudgetArcView::copyMainPropertyFrom(const ui::View& source) {
    UIViewCopy::copyViewProperties(*this, source);
    // Any view can be the source: the general view properties are already copied, and the arc
    // state follows only from another BudgetArcView.
    const auto* other = dynamic_cast<const BudgetArcView*>(&source);
    if (!other) {
        return;
    }
    isNegativeColor_ = other->isNegativeColor_;
    setProcent(other->procent_);
    fillBorder_ = other->fillBorder_;
    setFillBackground(other->fillBackground_);
    clockwiseFill_ = other->clockwiseFill_;
}

void BudgetArcView::configureWithViewModel(const BudgetArcViewModel& model) {
    isNegativeColor_ = model.isNegativeColor();
    isDisabledColor_ = model.isDisabledColor();
    // The two setters mark the view for redraw; the plain fields written after them still count,
    // because drawing happens later.
    setProcent(static_cast<double>(model.percent()));
    setFillBackground(model.fillBackground());
    fillBorder_ = model.fillBorder();
    customBorderWidth_ = model.customBorderWidth();
    clockwiseFill_ = model.clockwiseFill();
}

void BudgetArcView::setProcent(double procent) {
    // Only the lower end is clamped: 1.2 stays readable as 1.2, and strokes() treats it as a full
    // ring.
    procent_ = procent < 0 ? 0 : procent;
    setNeedsDisplay();
}

void BudgetArcView::setFillBackground(bool fill) {
    fillBackground_ = fill;
    setNeedsDisplay();
}

cg::Color BudgetArcView::negativeFillColor() const {
    return negativeFillColor_.value_or(UIColorOrvane::negativeFillColor());
}

cg::Color BudgetArcView::positiveFillColor() const {
    return positiveFillColor_.value_or(UIColorOrvane::positiveFillColor());
}

void BudgetArcView::setBackgroundLayer(std::shared_ptr<ui::ShapeLayer> layer) {
    backgroundLayer_ = std::move(layer);
}

void BudgetArcView::setBorderLayer(std::shared_ptr<ui::ShapeLayer> layer) {
    borderLayer_ = std::move(layer);
}

void BudgetArcView::setBorderColorLayer(std::shared_ptr<ui::ShapeLayer> layer) {
    borderColorLayer_ = std::move(layer);
}

double BudgetArcView::lineWidth() const {
    if (customBorderWidth_) {
        return static_cast<double>(static_cast<float>(*customBorderWidth_));
    }
    return bounds().height() <= 21 ? 1 : 3;
}

fnd::Rect BudgetArcView::arcRect() const {
    const double half = lineWidth() / 2;
    // A stroke lies half on each side of its path, so this inset keeps the ring inside the bounds:
    // 40 high with width 3 gives a rect 37 high.
    return cg::insetBy(bounds(), half, half);
}

double BudgetArcView::diametrImageBackground() const {
    const float h = static_cast<float>(arcRect().height());
    const float w = static_cast<float>(lineWidth());
    // Height 25 with width 2.5 gives h 22.5, floor(11.25) = 11, then 2 * (11 - 1.25) = 19.5,
    // rounded up to 20.
    return static_cast<double>(std::ceil(2.0f * (std::floor(h / 2.0f) - w / 2.0f)));
}

cg::Color BudgetArcView::stateColor() const {
    if (isDisabledColor_) {
        return themeTint();
    }
    return isNegativeColor_ ? UIColorOrvane::negativeValueColor()
                            : UIColorOrvane::positiveValueColor();
}

std::vector<BudgetArcView::Stroke> BudgetArcView::strokes() const {
    std::vector<Stroke> result;
    const double w = lineWidth();
    const fnd::Rect arc = arcRect();
    const fnd::Point c{cg::midX(arc), cg::midY(arc)};
    const double r = std::trunc(arc.height() / 2);
    const bool full = procent_ >= 1;

    if (fillBackground_) {
        Stroke disc;
        disc.kind = Stroke::Kind::Disc;
        disc.center = c;
        // Ends the disc at the ring's inner edge: radius 18 and width 3 give 16.5.
        disc.radius = r - w / 2;
        disc.startAngle = 0;
        disc.endAngle = kFullTurn;
        disc.clockwise = clockwiseFill_;
        if (full && isDisabledColor_) {
            disc.color = themeTint().colorWithAlphaComponent(kDisabledFillAlpha);
        } else if (full) {
            disc.color = isNegativeColor_ ? negativeFillColor() : positiveFillColor();
        } else {
            disc.color = UIColorOrvane::budgetFillColor();
        }
        result.push_back(disc);
    }
    if (!fillBorder_) {
        return result;
    }
    auto arcStroke = [&](double start, double end, const cg::Color& color) {
        Stroke stroke;
        stroke.center = c;
        stroke.radius = r;
        stroke.startAngle = start;
        stroke.endAngle = end;
        stroke.clockwise = clockwiseFill_;
        stroke.width = w;
        stroke.color = color;
        result.push_back(stroke);
    };
    // From 1 upwards one closed circle replaces the two arcs, so 1.2 does not wrap round and start
    // a second lap.
    if (full) {
        arcStroke(0, kFullTurn, stateColor());
    } else if (std::fabs(procent_) < std::numeric_limits<double>::epsilon()) {
        // At zero both arcs would start and end at the top, leaving no span to show, so the
        // neutral ring is drawn as one full circle.
        arcStroke(0, kFullTurn, UIColorOrvane::budgetLineColor());
    } else {
        // For 0.25 the end is 3π/2 + π/2 = 2π, which is 3 o'clock when drawn clockwise; the
        // neutral arc then runs on from there to the top.
        const double end = kTop + kFullTurn * procent_;
        arcStroke(kTop, end, stateColor());
        arcStroke(end, kTop, UIColorOrvane::budgetLineColor());
    }
    return result;
}

void BudgetArcView::draw(cg::Context& context, const fnd::Rect& rect) {
    ui::View::draw(context, rect);
    for (const auto& layer : {borderLayer_, borderColorLayer_, backgroundLayer_}) {
        if (layer) {
            layer->setHidden(true);
        }
    }
    for (const Stroke& stroke : strokes()) {
        context.beginPath();
        context.addArc(stroke.center.x, stroke.center.y, stroke.radius, stroke.startAngle,
                       stroke.endAngle, stroke.clockwise);
        if (stroke.kind == Stroke::Kind::Disc) {
            context.setFillColor(stroke.color);
            context.fillPath();
        } else {
            context.setLineWidth(stroke.width);
            context.setStrokeColor(stroke.color);
            context.strokePath();
        }
    }
}

}  // namespace orv
