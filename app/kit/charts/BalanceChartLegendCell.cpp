/*
 * Builds and lays out a legend row with a colour mark, a title and a right-aligned amount. The
 * chart sets the texts and one shared width for the amount column, and the layout pass gives the
 * title whatever room is left. The cell refers to its subviews weakly, so each use first checks
 * that they still exist.
 */
#include "app/kit/charts/BalanceChartLegendCell.h"

#include <algorithm>

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr double kLegendMarkSide = 12;
constexpr double kLegendMarkX = 8;
constexpr double kLegendTitleX = 28;
constexpr double kLegendGap = 8;

}  // namespace

struct BalanceChartLegendCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<BalanceChartLegendCell>(ui::TableViewCellStyle::Default, "Cell");
        cell->setFrame(fnd::Rect(0, 0, 320, 29));
        auto content = cell->contentView();
        // The mark starts centred in the 29 high row: (29 - 12) / 2 = 8.5. The layout pass works
        // this out again for the real height.
        auto mark =
            context.make<ui::View>(fnd::Rect(kLegendMarkX, 8.5, kLegendMarkSide, kLegendMarkSide));
        mark->layer()->setCornerRadius(3);
        mark->layer()->setMasksToBounds(true);
        content->addSubview(mark);
        cell->colorView_ = mark;
        auto title = context.make<ui::Label>(fnd::Rect(kLegendTitleX, 0, 200, 29));
        title->setTextColor(cg::Color::white());
        content->addSubview(title);
        cell->titleLabel_ = title;
        auto value = context.make<ui::Label>(fnd::Rect(240, 0, 72, 29));
        value->setTextColor(cg::Color::white());
        value->setTextAlignment(fnd::TextAlignment::Right);
        content->addSubview(value);
        cell->valueLabel_ = value;
        cell->setBackgroundColor(cg::Color::clear());
        // White texts on the chart's backdrop, kept through theme changes.
        UITableViewCellExtensions::setTextColor(*cell, cg::Color::white());
        return {cell};
    }
};

void BalanceChartLegendCell::registerLayouts() {
    ui::Layouts::add(kClassName, &BalanceChartLegendCellLayout::build);
}

void BalanceChartLegendCell::setColor(const cg::Color& color, const std::string& title,
                                      const std::string& value) {
    if (auto mark = colorView()) {
        mark->setBackgroundColor(color);
    }
    if (auto label = titleLabel()) {
        label->setText(title);
    }
    if (auto label = valueLabel()) {
        label->setText(value);
    }
}

// Stores the width for the next layout pass, which reads it. The chart passes the same width to
// its legend rows, so their amounts form one column.
void BalanceChartLegendCell::setValueLabelWith(double width) {
    valueWidth_ = width;
    setNeedsLayout();
}

void BalanceChartLegendCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    const fnd::Rect content = contentView()->bounds();
    auto mark = colorView();
    auto title = titleLabel();
    auto value = valueLabel();
    // With a subview gone, the remaining ones keep the frames they had.
    if (!mark || !title || !value) {
        return;
    }
    mark->setFrame(fnd::Rect(kLegendMarkX, (content.height() - kLegendMarkSide) / 2,
                             kLegendMarkSide, kLegendMarkSide));
    // The fonts are fetched again in each layout pass, so a changed font takes effect with the
    // next one.
    title->setFont(UIFontOrvane::pieChartLegendTitleFont());
    value->setFont(UIFontOrvane::pieChartLegendValueFont());
    // In a row 320 wide with an amount column of 60, the amount starts at 320 - 8 - 60 = 252 and
    // the title gets 252 - 8 - 28 = 216. When the amount leaves no room, the title's width stops
    // at 0.
    const double valueX = content.width() - kLegendGap - valueWidth_;
    value->setFrame(fnd::Rect(valueX, 0, valueWidth_, content.height()));
    title->setFrame(fnd::Rect(kLegendTitleX, 0, std::max(0.0, valueX - kLegendGap - kLegendTitleX),
                              content.height()));
}

}  // namespace orv
