/*
 * Chooses which ring a tile gets and fits a BudgetArcView behind the BudgetArcRing interface.
 * make() tries the process-wide factory first and otherwise builds a BudgetArcChartRing, which
 * hands its progress and flags to one child arc. That child is created in didInit(), and the
 * forwarding methods use it unchecked, so they need didInit() to have run. The two fill colours
 * are held in the ring as well as passed on, so the getters can still report none.
 */
#include "app/features/budget/grid/BudgetArcRing.h"

#include <cstdio>
#include <mutex>

#include "app/kit/charts/BudgetArcView.h"

namespace orv {

namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so setFactory() also works from another file's static initialiser. Hold
// factoryMutex() while touching the returned reference.
BudgetArcRing::Factory& registeredFactory() {
    static BudgetArcRing::Factory factory;
    return factory;
}

}  // namespace

void BudgetArcRing::describeForDump(ui::DumpAttributes& attributes) const {
    ui::View::describeForDump(attributes);
    char text[32];
    // Two decimals are kept, so 0.154 is dumped as "0.15"; text too long for the buffer is cut,
    // not overrun.
    std::snprintf(text, sizeof text, "%.2f", procent());
    attributes.emplace_back("progress", text);
}

std::shared_ptr<BudgetArcRing> BudgetArcRing::make(const fnd::Rect& frame) {
    Factory factory;
    {
        // The factory is copied under the lock and called after it is released. A factory that
        // itself calls make() or setFactory() would otherwise block on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(factoryMutex());
        factory = registeredFactory();
    }
    if (factory) {
        // A factory may decline by returning null; the chart ring below is then used.
        if (auto ring = factory(frame)) {
            return ring;
        }
    }
    return ui::create<BudgetArcChartRing>(frame);
}

void BudgetArcRing::setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(factoryMutex());
    registeredFactory() = std::move(factory);
}

void BudgetArcChartRing::didInit() {
    BudgetArcRing::didInit();
    setBackgroundColor(cg::Color::clear());
    arc_ = ui::create<BudgetArcView>(bounds());
    arc_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    arc_->setUserInteractionEnabled(false);
    // The tiles' rings come from a layout file, where the view sets itself up on waking.
    arc_->awakeFromNib();
    arc_->applyTheme();
    addSubview(arc_);
}

void BudgetArcChartRing::redraw() {
    arc_->setNeedsDisplay();
}

double BudgetArcChartRing::procent() const {
    return arc_->procent();
}

void BudgetArcChartRing::setProcent(double procent) {
    arc_->setProcent(procent);
}

bool BudgetArcChartRing::fillBackground() const {
    return arc_->fillBackground();
}

void BudgetArcChartRing::setFillBackground(bool fill) {
    arc_->setFillBackground(fill);
}

bool BudgetArcChartRing::fillBorder() const {
    return arc_->fillBorder();
}

void BudgetArcChartRing::setFillBorder(bool fill) {
    arc_->setFillBorder(fill);
    redraw();
}

bool BudgetArcChartRing::isNegativeColor() const {
    return arc_->isNegativeColor();
}

void BudgetArcChartRing::setIsNegativeColor(bool negative) {
    arc_->setIsNegativeColor(negative);
    redraw();
}

bool BudgetArcChartRing::isDisabledColor() const {
    return arc_->isDisabledColor();
}

void BudgetArcChartRing::setIsDisabledColor(bool disabled) {
    arc_->setIsDisabledColor(disabled);
    redraw();
}

void BudgetArcChartRing::setPositiveFillColor(std::optional<cg::Color> color) {
    // Copied before the next line moves the argument away.
    positiveFill_ = color;
    arc_->setPositiveFillColor(std::move(color));
    redraw();
}

void BudgetArcChartRing::setNegativeFillColor(std::optional<cg::Color> color) {
    negativeFill_ = color;
    arc_->setNegativeFillColor(std::move(color));
    redraw();
}

double BudgetArcChartRing::diametrImageBackground() const {
    return arc_->diametrImageBackground();
}

// The frame is set first so that bounds() below already has the new size. Colours go through this
// class's setters to keep the stored optionals in step with the arc.
void BudgetArcChartRing::copyMainPropertyFrom(const BudgetArcRing& other) {
    setFrame(other.frame());
    setContentMode(other.contentMode());
    arc_->setFrame(bounds());
    setPositiveFillColor(other.positiveFillColor());
    setNegativeFillColor(other.negativeFillColor());
    arc_->setIsNegativeColor(other.isNegativeColor());
    arc_->setFillBorder(other.fillBorder());
    arc_->setIsDisabledColor(other.isDisabledColor());
    arc_->setFillBackground(other.fillBackground());
    arc_->setProcent(other.procent());
}

}  // namespace orv
