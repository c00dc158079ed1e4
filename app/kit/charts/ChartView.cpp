/*
 * Draws a ring chart with an optional title, percent labels, a centre total and a legend table,
 * and a second chart that shows two amounts as overlapping rings. setItems() formats and measures
 * the items, recalculateFrame() derives radius, centre and table frame from the view's size, and
 * marks() turns that state into an ordered list of bands, discs and texts. draw() only paints the
 * list, so later marks cover earlier ones. The legend rows are ChartCell objects, which take their
 * texts and column width from what setItems() stored.
 */
#include "app/kit/charts/ChartView.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/text/OVStringFitting.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/kit/charts/ChartCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace orv {
namespace {

constexpr double kLegendRowHeight = 35;
constexpr double kTitleOffset = 30;
constexpr double kInnerRatio = 1 - 1.2 / 3;
// In radians. Of a total of 100, an amount of 5 spans 0.314 and gets a percent label, while 4
// spans 0.251 and gets none.
constexpr double kLabelMinimumAngle = 0.3;
constexpr double kLabelRadius = 0.8;
constexpr double kDiscRatio = 0.8;
constexpr double kDiscRing = 7;

const cg::Color kEmptyRing(184 / 255.0, 184 / 255.0, 184 / 255.0, 0.1);
const cg::Color kOuterDisc(122 / 255.0, 144 / 255.0, 151 / 255.0);
const cg::Color kInnerDisc(76 / 255.0, 103 / 255.0, 112 / 255.0);

double textWidth(const std::string& text, const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->sizeOfString(text, font).width;
}

double ascender(const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->metricsForFont(font).ascender;
}

// A line of text whose baseline starts at `x`, `baseline`.
ChartView::Mark textOnBaseline(std::string text, const fnd::Font& font, const cg::Color& color,
                               double x, double baseline) {
    ChartView::Mark mark;
    mark.kind = ChartView::Mark::Kind::Text;
    mark.text = std::move(text);
    mark.font = font;
    mark.color = color;
    // A mark's origin is the top of its text, so the baseline is moved up by the font's ascender.
    mark.origin = {x, baseline - ascender(font)};
    return mark;
}

ChartView::Mark centredOnBaseline(std::string text, const fnd::Font& font, double centerX,
                                  double baseline) {
    // Measured first, because the text is moved away in the next statement.
    const double width = textWidth(text, font);
    return textOnBaseline(std::move(text), font, cg::Color::white(), centerX - width / 2, baseline);
}

// The radius the views take from their frame: the smaller side cut to whole points, times 0.45,
// rounded (halves away from zero).
double radiusForFrame(const fnd::Rect& frame) {
    // A frame of 300 by 219.6 gives 219 * 0.45 = 98.55, so a radius of 99.
    return std::round(std::trunc(std::min(frame.width(), frame.height())) * 0.45);
}

}  // namespace

ChartView::ChartView(const fnd::Rect& frame) : View(frame) {}

// The legend table exists only from here on. Until then setShowLegend() just records the flag and
// recalculateFrame() leaves the table out. The table starts with an empty frame and outside the
// view: recalculateFrame() places it and setShowLegend() adds it.
void ChartView::awakeFromNib() {
    View::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    tableView_ = ui::create<CustomTableView>(fnd::Rect());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(self<ChartView>());
    tableView_->setDelegate(self<ChartView>());
    tableView_->registerCellLayout(ChartCell::kClassName, "Cell");
    tableView_->setRowHeight(kLegendRowHeight);
}

// Writes the formatted amount into the shared items themselves, so the caller's items change too.
// Only positive amounts count: 100, -20 and 50 give a total of 150. No list at all and an empty
// list both give zero widths and total, but marks() draws nothing for the first and a pale ring
// for the second.
void ChartView::setItems(std::optional<Items> items) {
    items_ = std::move(items);
    float total = 0;
    float widestName = 0;
    float widestAmount = 0;
    if (items_) {
        // These are the fonts ChartCell sets on its labels. Measuring with others would make the
        // amount column too narrow or too wide for the text.
        const fnd::Font titleFont = ChartCell::titleFont();
        const fnd::Font amountFont = UIFontOrvane::pieChartLegendValueFont();
        for (const auto& item : *items_) {
            if (item->value() > 0) {
                total += static_cast<float>(item->value());
            }
            // Has to come before the width is taken below, which measures this string.
            item->setAmountString(
                RoundingMethods::bankingRoundingString(item->shownValue(), item->currency().get()));
            widestName =
                std::max(widestName, static_cast<float>(textWidth(item->name(), titleFont)));
            widestAmount = std::max(
                widestAmount, static_cast<float>(textWidth(item->amountString(), amountFont)));
        }
    }
    totalValue_ = total;
    maxWidth_ = widestName;
    maxAmountWidth_ = widestAmount;
    recalculateFrame();
    // Goes through setShowLegend() again to reload the rows, and to add the table if the flag was
    // set before the table existed.
    if (showLegend_) {
        setShowLegend(true);
    }
}

void ChartView::setChartName(std::string name) {
    chartName_ = std::move(name);
    setNeedsDisplay();
}

void ChartView::setChartTitle(std::optional<std::string> title) {
    chartTitle_ = std::move(title);
    // A title moves the centre of the ring down, so the geometry is computed anew, where a new
    // chart name needs just a redraw.
    recalculateFrame();
}

void ChartView::setShowLegend(bool show) {
    showLegend_ = show;
    if (!tableView_) {
        return;
    }
    if (!show) {
        tableView_->removeFromSuperview();
        return;
    }
    // Adds the table only once, while the reload below runs on each call, so calling this with
    // true again is a way to refresh the rows.
    if (!tableView_->superview()) {
        addSubview(tableView_);
    }
    tableView_->reloadData();
}

void ChartView::setHideText(bool hide) {
    hideText_ = hide;
    setNeedsDisplay();
}

void ChartView::setFrame(const fnd::Rect& frame) {
    // Compared before View::setFrame(), after which frame() would already give the new size. A
    // mere move keeps the geometry.
    const bool resized = frame.size != this->frame().size;
    View::setFrame(frame);
    if (resized) {
        recalculateFrame();
    }
}

// A frame of 300 by 400 without a title gives radius 135 and centre (150, 136), one point of space
// above the ring. The legend starts at 136 + 135 + 10 = 281, is as wide as the ring, 270, and
// takes the remaining 119 points. With a title the centre and the legend move down by 30.
void ChartView::recalculateFrame() {
    const fnd::Rect f = frame();
    radius_ = static_cast<float>(radiusForFrame(f));
    const double r = radius_;
    centerPoint_ = {std::round(f.width() / 2), r + 1 + (chartTitle_ ? kTitleOffset : 0)};
    if (tableView_) {
        const double top = centerPoint_.y + r + 10;
        tableView_->setFrame(fnd::Rect(centerPoint_.x - r, top, 2 * r, f.height() - top));
    }
    setNeedsDisplay();
}

fnd::Size ChartView::chartSize() const {
    return {2.0 * radius_, 2.0 * radius_};
}

fnd::Rect ChartView::chartRect() const {
    const double r = radius_;
    return fnd::Rect(centerPoint_.x - r, centerPoint_.y - r, 2 * r, 2 * r);
}

std::shared_ptr<fnd::NumberFormatter> ChartView::numberFormatterPercent() {
    // Built on the first call and shared by all charts, so it keeps the locale in force at that
    // moment.
    static const std::shared_ptr<fnd::NumberFormatter> formatter = [] {
        auto made = std::make_shared<fnd::NumberFormatter>();
        made->setLocaleIdentifier(OVLocale::localeForFormatter().localeIdentifier());
        made->setNumberStyle(fnd::NumberFormatter::Style::Percent);
        made->setMinimumFractionDigits(1);
        made->setMaximumFractionDigits(1);
        return made;
    }();
    return formatter;
}

fnd::Point ChartView::drawingCenter() const {
    return {std::trunc(centerPoint_.x), std::trunc(centerPoint_.y)};
}

// The inner edge runs from the full turn back to 0, against the outer one, so that the filled path
// leaves the middle open.
ChartView::Mark ChartView::ring(const fnd::Point& center, double outer, double inner,
                                const cg::Color& color) {
    Mark mark;
    mark.kind = Mark::Kind::Band;
    mark.color = color;
    mark.center = center;
    mark.outerRadius = outer;
    mark.innerRadius = inner;
    mark.outerStart = 0;
    mark.outerEnd = kFullTurn;
    mark.innerStart = kFullTurn;
    mark.innerEnd = 0;
    return mark;
}

// Only a missing list draws nothing; an empty one still gets its ring, name and total. The chart
// title is added before any check of `hideText_`, so hiding the texts does not hide it.
std::vector<ChartView::Mark> ChartView::marks() const {
    std::vector<Mark> marks;
    if (!items_) {
        return marks;
    }
    const fnd::Rect f = frame();
    if (chartTitle_) {
        const fnd::Font font = fnd::Font::systemFontOfSize(17);
        const std::string title = fnd::UnicodeString::uppercase(*chartTitle_);
        const double width = textWidth(title, font);
        Mark mark;
        mark.kind = Mark::Kind::Text;
        mark.text = title;
        mark.font = font;
        mark.color = cg::Color::white();
        mark.origin = {(f.width() - width) / 2, 1};
        marks.push_back(mark);
    }
    const fnd::Point c = drawingCenter();
    const double radius = radius_;
    // Takes 1.2 / 3, or 0.4, off the radius: 135 gives an inner edge of 81.
    const double ri = static_cast<float>(radius_ - radius_ * 1.2f / 3);
    float total = 0;
    // Summed again from the items, while the centre text prints the total kept by setItems().
    // Changing an item's value afterwards therefore alters the slices at the next draw but not the
    // printed sum; call setItems() again to update both.
    for (const auto& item : *items_) {
        if (item->value() >= 0) {
            total += static_cast<float>(item->value());
        }
    }
    // Zero when no amount is positive. Each item then draws a full ring over the one before, and
    // the last item's colour is the one seen.
    const double f2 = total > 0 ? kFullTurn / total : 0;
    if (items_->empty()) {
        marks.push_back(ring(c, radius, ri, kEmptyRing));
    }
    double start = 0;
    double previousGap = kGap;
    const fnd::Font labelFont = fnd::Font::boldSystemFontOfSize(13);
    for (const auto& item : *items_) {
        const double v = item->value();
        // A negative amount takes no part of the ring and does not move the next slice.
        if (f2 > 0 && v < 0) {
            continue;
        }
        const double angle = f2 * v;
        // A slice too narrow for two of the previous gaps gets none itself. That makes
        // `previousGap` 0, so the next slice gets a gap however narrow it is, a case the widening
        // below has to handle.
        const double g = angle > 2 * previousGap ? kGap : 0;
        double sweep = f2 == 0 ? kFullTurn : angle;
        // The inner edge loses a gap at each end, so a sweep below 2 * g would turn it backwards.
        // Two slices of exactly kGap show it: the first gets no gap and keeps its size, the second
        // gets one and is widened to 2.1 * g, which leaves 0.1 * g of inner edge.
        if (f2 != 0 && sweep < 2 * g) {
            sweep = 2.1 * g;
        }
        Mark slice;
        slice.kind = Mark::Kind::Band;
        slice.color = item->color();
        slice.center = c;
        slice.outerRadius = radius;
        slice.innerRadius = ri;
        // The outer edge gives up 0.7 of a gap and the inner edge a whole one. As the inner radius
        // is 0.6 of the outer, this makes the space between slices nearly even in width: 0.7
        // against 0.6 times the same length.
        slice.outerStart = start + 0.7 * g;
        slice.outerEnd = start + sweep - 0.7 * g;
        slice.innerStart = start + sweep - g;
        slice.innerEnd = start + g;
        marks.push_back(slice);
        // Tests the true angle and not the widened sweep. It is 0 when there is no positive total,
        // so the division by `total` below is not reached in that case.
        if (!hideText_ && angle >= kLabelMinimumAngle) {
            const std::string text = numberFormatterPercent()->stringFromNumber(v / total);
            const double m = start + angle / 2;
            // Centred on the slice's middle angle at 0.8 of the radius, halfway between the ring's
            // edges at 0.6 and 1. The baseline goes 4 points lower so that the digits, not their
            // feet, sit on that spot.
            marks.push_back(textOnBaseline(
                text, labelFont, UIColorOrvane::sumTextColor(),
                c.x - textWidth(text, labelFont) / 2 + kLabelRadius * radius * std::cos(m) + 1,
                c.y + 4 + kLabelRadius * radius * std::sin(m)));
        }
        // Moves on by the true angle, so a widened slice overlaps its neighbour and the ring still
        // closes after exactly one turn.
        start += angle;
        previousGap = g;
    }
    if (hideText_) {
        return marks;
    }
    // For a radius of 135 the discs have radii 0.8 * 81 = 64.8 and 57.8, and the larger one shows
    // as a 7-point rim. An empty list gets no discs, only the name and total inside its pale ring.
    if (!items_->empty()) {
        Mark outer;
        outer.kind = Mark::Kind::Disc;
        outer.center = c;
        outer.outerRadius = kDiscRatio * ri;
        outer.color = kOuterDisc;
        marks.push_back(outer);
        Mark inner = outer;
        inner.outerRadius = kDiscRatio * ri - kDiscRing;
        inner.color = kInnerDisc;
        marks.push_back(inner);
    }
    marks.push_back(centredOnBaseline(chartName_, fnd::Font::systemFontOfSize(17), c.x, c.y + 15));
    auto currency =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    const std::string total_text =
        RoundingMethods::bankingRoundingString(totalValue_, currency.get());
    // The diameter of the inner disc, 115.6 for a radius of 135, is the width the total is fitted
    // to, so that a long sum stays inside the disc.
    const double side = 2 * (kDiscRatio * ri - kDiscRing);
    const fnd::Font fitted = OVStringFitting::getFontToFitInRect(
        total_text, fnd::Rect(0, 0, side, 20), UIFontOrvane::pieChartLabelFont(), 10);
    marks.push_back(centredOnBaseline(total_text, fitted, c.x, c.y - 6));
    return marks;
}

void ChartView::draw(cg::Context& context, const fnd::Rect& rect) {
    View::draw(context, rect);
    for (const Mark& mark : marks()) {
        switch (mark.kind) {
            case Mark::Kind::Band:
                context.beginPath();
                // Out along the outer edge and back along the inner one; the straight sides of the
                // band come from joining the two arcs and closing the path.
                context.addArc(mark.center.x, mark.center.y, mark.outerRadius, mark.outerStart,
                               mark.outerEnd, true);
                context.addArc(mark.center.x, mark.center.y, mark.innerRadius, mark.innerStart,
                               mark.innerEnd, false);
                context.closePath();
                context.setFillColor(mark.color);
                context.fillPath();
                break;
            case Mark::Kind::Disc:
                context.setFillColor(mark.color);
                context.fillEllipseInRect(fnd::Rect(mark.center.x - mark.outerRadius,
                                                    mark.center.y - mark.outerRadius,
                                                    2 * mark.outerRadius, 2 * mark.outerRadius));
                break;
            case Mark::Kind::Text: {
                fnd::TextAttributes attributes;
                attributes.font = mark.font;
                attributes.foregroundColor = mark.color.rgba();
                context.drawText(mark.text, mark.origin, attributes);
                break;
            }
        }
    }
}

// MARK: Legend

int64_t ChartView::tableViewNumberOfRowsInSection(ui::TableView& /*table*/, int64_t /*section*/) {
    return items_ ? static_cast<int64_t>(items_->size()) : 0;
}

ui::TableViewCellPtr ChartView::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    auto row = std::dynamic_pointer_cast<ChartCell>(cell);
    // The table may still ask for a row of an earlier, longer list. The cell is then returned as
    // it was dequeued, without reading past the items.
    if (!row || !items_ || indexPath.row >= static_cast<int64_t>(items_->size())) {
        return cell;
    }
    const auto& item = (*items_)[static_cast<size_t>(indexPath.row)];
    row->textLabel()->setText(item->name());
    if (auto square = row->colorView()) {
        square->setBackgroundColor(item->color());
    }
    if (auto amount = row->amountLabel()) {
        amount->setText(item->amountString());
    }
    row->setIndentationWidth(0);
    row->setMaxAmountWidth(maxAmountWidth_);
    row->setMaxWidth(maxWidth_);
    return row;
}

std::optional<double> ChartView::tableViewHeightForRowAtIndexPath(ui::TableView& /*table*/,
                                                                  const ui::IndexPath& /*path*/) {
    return kLegendRowHeight;
}

// MARK: Double chart

void DoubleChartView::awakeFromNib() {
    ChartView::awakeFromNib();
    // recalculateFrame(), chartRect() and marks() all use this distance, so a new value needs the
    // radius computed again before the next draw.
    chartIndent_ = 9.5f;
}

// Makes room for the ring behind, which reaches `chartIndent_` further out. For a frame 300 wide
// and at least as high, the radius is 135 - 9.5 = 125.5 and the centre y is 125.5 + 9.5 + 1 = 136,
// as in the plain chart without a title. Neither a title nor a legend table is given space here.
void DoubleChartView::recalculateFrame() {
    const fnd::Rect f = frame();
    const double r = radiusForFrame(f) - chartIndent_;
    setRadius(static_cast<float>(r));
    setCenterPoint({std::round(f.width() / 2), static_cast<double>(radius()) + chartIndent_ + 1});
    setNeedsDisplay();
}

fnd::Rect DoubleChartView::chartRect() const {
    const double half = static_cast<double>(radius()) + chartIndent_;
    return fnd::Rect(centerPoint().x - half, centerPoint().y - half, 2 * half, 2 * half);
}

// Draws at most two rings and no text. The largest positive amount is a full ring in front, and
// the smallest amount is an arc behind it, measured against the largest: with 200 and 50 the arc
// covers a quarter of a turn. Items in between are not drawn.
std::vector<ChartView::Mark> DoubleChartView::marks() const {
    std::vector<Mark> marks;
    if (!items()) {
        return marks;
    }
    const Items& all = *items();
    const fnd::Point c = drawingCenter();
    const double radius = this->radius();
    if (all.empty()) {
        marks.push_back(
            ring(c, radius, 0.6 * radius, cg::Color(184 / 255.0, 184 / 255.0, 184 / 255.0, 0.1)));
        return marks;
    }
    // Ties keep the earlier item. The smallest may be zero or negative, while the largest stays
    // null unless some amount is positive. When both picks are the same item, as in a list of one,
    // only the front ring is drawn.
    std::shared_ptr<ChartItem> larger;
    std::shared_ptr<ChartItem> smaller;
    for (const auto& item : all) {
        if (item->value() > 0 && (!larger || item->value() > larger->value())) {
            larger = item;
        }
        if (!smaller || item->value() < smaller->value()) {
            smaller = item;
        }
    }
    const double f = larger ? kFullTurn / larger->value() : 0;
    if (smaller && smaller != larger) {
        constexpr double kShortest = 0.02094395;
        constexpr double kWidened = 0.021991149;
        constexpr double kTop = -kFullTurn / 4;
        const double outer = radius + chartIndent_;
        const double angle = f * smaller->value();
        double sweep = f == 0 ? kFullTurn : angle;
        // Amounts under about 1.2 degrees, including zero and negative ones, are shown as a sliver
        // of about 1.26 degrees. With 1 against 1000 the angle is 0.0063 and the sweep becomes
        // 0.022.
        if (f != 0 && sweep < kShortest) {
            sweep = kWidened;
        }
        // Decided by the true angle, so a widened sliver has no gap cut from it.
        const double g = angle > kShortest ? kGap : 0;
        Mark behind;
        behind.kind = Mark::Kind::Band;
        behind.color = smaller->color();
        behind.center = c;
        behind.outerRadius = outer;
        behind.innerRadius = 0.6 * outer;
        // Starts a quarter turn before angle 0, at the top of the circle, unlike the slices of the
        // plain chart, which start at the right.
        behind.outerStart = kTop + 0.7 * g;
        behind.outerEnd = kTop + sweep - 0.7 * g;
        behind.innerStart = kTop + sweep - g;
        behind.innerEnd = kTop + g;
        // Added before the front ring so that the latter covers it. With a radius of 125.5 this
        // arc spans 81 to 135 and the front ring 75.3 to 125.5, which leaves a 9.5-point rim of
        // the arc in sight.
        marks.push_back(behind);
    }
    if (larger) {
        marks.push_back(ring(c, radius, 0.6 * radius, larger->color()));
    }
    return marks;
}

}  // namespace orv
