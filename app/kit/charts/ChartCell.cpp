/*
 * Builds and lays out one legend row: a colour square at the left, the name in the cell's own text
 * label and the amount in a column at the right edge. The layout builder makes the views with
 * starting frames, awakeFromNib() sets the looks that do not depend on the item, and
 * layoutSubviews() places the views from the width given to setMaxAmountWidth(). That setter only
 * stores the number, so it has to run before the layout pass that should use it.
 */
#include "app/kit/charts/ChartCell.h"

#include <algorithm>

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr double kChartCellRowHeight = 35;
constexpr double kChartCellSquareSide = 14;
constexpr double kChartCellTitleGap = 15;
constexpr double kChartCellAmountGap = 5;

}  // namespace

// The "ChartCell" layout: the colour square and the amount label in the content view, beside
// the cell's own text label.
struct ChartCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<ChartCell>(ui::TableViewCellStyle::Default, "Cell");
        cell->setFrame(fnd::Rect(0, 0, 320, kChartCellRowHeight));
        auto content = cell->contentView();
        auto square =
            context.make<ui::View>(fnd::Rect(0, (kChartCellRowHeight - kChartCellSquareSide) / 2,
                                             kChartCellSquareSide, kChartCellSquareSide));
        content->addSubview(square);
        // Held weakly: colorView() returns null once nothing else keeps the square alive, so
        // awakeFromNib() and layoutSubviews() test it before use.
        cell->colorView_ = square;
        auto amount = context.make<ui::Label>(fnd::Rect(240, 0, 80, kChartCellRowHeight));
        amount->setTextAlignment(fnd::TextAlignment::Right);
        content->addSubview(amount);
        cell->amountLabel_ = amount;
        return {cell};
    }
};

void ChartCell::registerLayouts() {
    ui::Layouts::add(kClassName, &ChartCellLayout::build);
}

fnd::Font ChartCell::titleFont() {
    return UIFontOrvane::pieChartLegendTitleFont();
}

fnd::Font ChartCell::amountFont() {
    return UIFontOrvane::pieChartLegendValueFont();
}

void ChartCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Kept by the row through theme changes, which otherwise tint a row's labels.
    UITableViewCellExtensions::setTextColor(*this, cg::Color::white());
    textLabel()->setTextColor(cg::Color::white());
    if (auto amount = amountLabel()) {
        amount->setTextColor(cg::Color::white());
    }
    if (auto square = colorView()) {
        square->layer()->setCornerRadius(3);
        square->layer()->setMasksToBounds(true);
    }
}

void ChartCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    auto square = colorView();
    auto amount = amountLabel();
    const auto& title = textLabel();
    title->setFont(titleFont());
    if (amount) {
        amount->setFont(amountFont());
    }
    // The fonts are set by now. Without both views the title keeps the frame it had after the base
    // class's layout.
    if (!square || !amount) {
        return;
    }
    const fnd::Rect content = contentView()->frame();
    fnd::Rect squareFrame = square->frame();
    squareFrame.origin = {content.origin.x, (content.height() - squareFrame.height()) / 2};
    square->setFrame(squareFrame);

    fnd::Rect titleFrame = title->frame();
    titleFrame.origin.x = cg::maxX(squareFrame) + kChartCellTitleGap;
    // In a 300-point row with a widest amount of 60 the title gets 300 - 14 - 15 - 60 - 5 = 206
    // points. An amount column wider than the room makes this negative, hence the floor at 0
    // below.
    const float titleWidth = static_cast<float>(content.width()) -
                             static_cast<float>(cg::maxX(squareFrame)) -
                             static_cast<float>(kChartCellTitleGap) - maxAmountWidth_ -
                             static_cast<float>(kChartCellAmountGap);
    titleFrame.size.width = std::max(titleWidth, 0.0f);
    title->setFrame(titleFrame);

    // The room the title leaves: 300 - 235 - 5 = 60, equal to the widest amount as long as the
    // title was not cut to 0. With a widest amount of 400 the label starts at -100 but is 300 - 29
    // - 5 = 266 points wide.
    const float amountWidth = static_cast<float>(content.width()) -
                              static_cast<float>(cg::maxX(titleFrame)) -
                              static_cast<float>(kChartCellAmountGap);
    amount->setFrame(fnd::Rect(cg::maxX(content) - maxAmountWidth_, titleFrame.origin.y,
                               amountWidth, titleFrame.height()));
}

}  // namespace orv
