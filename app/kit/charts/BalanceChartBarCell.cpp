/*
 * Builds and lays out a bar row whose name and sum are drawn twice, once behind the bar and once
 * inside it. The two copies coincide, so as the bar grows its edge seems to recolour the text it
 * passes. The share is turned into a width held in the constraint's constant, and the layout pass
 * reads that constant to place the bar and then the texts. Code that sets the constant directly
 * must therefore ask for a layout pass to see the change.
 */
#include "app/kit/charts/BalanceChartBarCell.h"

#include <algorithm>

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr double kBarRowInset = 8;
constexpr double kBarTextInset = 8;

}  // namespace

struct BalanceChartBarCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<BalanceChartBarCell>(ui::TableViewCellStyle::Default, "Cell");
        cell->setFrame(fnd::Rect(0, 0, 320, 72));
        auto content = cell->contentView();
        auto nameBehind = context.make<ui::Label>();
        auto sumBehind = context.make<ui::Label>();
        sumBehind->setTextAlignment(fnd::TextAlignment::Right);
        // The labels behind go in before the bar so that the bar covers them.
        content->addSubview(nameBehind);
        content->addSubview(sumBehind);
        auto bar = context.make<ui::View>(
            fnd::Rect(BalanceChartBarCell::kSideInset, kBarRowInset, 1, 72 - 2 * kBarRowInset));
        // Clipping cuts the riding labels at the bar's edge; without it both copies would show
        // along the whole row.
        bar->setClipsToBounds(true);
        bar->layer()->setCornerRadius(3);
        content->addSubview(bar);
        auto name = context.make<ui::Label>();
        auto sum = context.make<ui::Label>();
        sum->setTextAlignment(fnd::TextAlignment::Right);
        for (const auto& riding : {name, sum}) {
            riding->setTextColor(cg::Color::white());
            bar->addSubview(riding);
        }
        // The bar's width is the constraint's constant, applied by the row's layout pass.
        auto width = bar->widthAnchor().constraintEqualToConstant(1);
        width->setActive(true);
        cell->barView_ = bar;
        cell->nameLabel_ = name;
        cell->sumLabel_ = sum;
        cell->nameBackgroundLabel_ = nameBehind;
        cell->sumBackgroundLabel_ = sumBehind;
        cell->barViewWidthConstraint_ = width;
        cell->setBackgroundColor(cg::Color::clear());
        // White texts on the chart's backdrop and on the bars, kept through theme changes.
        UITableViewCellExtensions::setTextColor(*cell, cg::Color::white());
        return {cell};
    }
};

void BalanceChartBarCell::registerLayouts() {
    ui::Layouts::add(kClassName, &BalanceChartBarCellLayout::build);
}

void BalanceChartBarCell::setName(const std::string& name) {
    for (const auto& label : {nameLabel(), nameBackgroundLabel()}) {
        if (label) {
            label->setText(name);
        }
    }
}

void BalanceChartBarCell::setSumString(const std::string& sum) {
    for (const auto& label : {sumLabel(), sumBackgroundLabel()}) {
        if (label) {
            label->setText(sum);
        }
    }
}

// In a row 320 wide a fraction of 0.5 gives 0.5 * (320 - 30) = 145, and a fraction of 0 gives 1.
// The fraction is kept so that setFrame can apply it again to another width.
void BalanceChartBarCell::setFactPercent(double fraction) {
    factPercent_ = fraction;
    if (barViewWidthConstraint_) {
        barViewWidthConstraint_->setConstant(
            std::max(1.0, fraction * (bounds().width() - 2 * kSideInset)));
    }
    setNeedsLayout();
}

void BalanceChartBarCell::setFrame(const fnd::Rect& frame) {
    // Compared before the base call, which replaces the old frame.
    const bool resized = frame.width() != this->frame().width();
    BaseTableCell::setFrame(frame);
    if (resized) {
        setFactPercent(factPercent_);
    }
}

void BalanceChartBarCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    auto bar = barView();
    if (!bar || !barViewWidthConstraint_) {
        return;
    }
    const fnd::Rect content = contentView()->bounds();
    // The width comes from the constant and not from factPercent_, so a chart that collapses the
    // bar to 0 is obeyed until the share is applied again.
    bar->setFrame(fnd::Rect(kSideInset, kBarRowInset, barViewWidthConstraint_->constant(),
                            content.height() - 2 * kBarRowInset));
    placeTexts();
}

void BalanceChartBarCell::placeTexts() {
    auto bar = barView();
    const fnd::Rect content = contentView()->bounds();
    // For a content area of 320 by 72 this is x 23, y 8, width 320 - 46 = 274 and height 56. A
    // very narrow row gets width 0 instead of a negative one.
    const fnd::Rect line(kSideInset + kBarTextInset, kBarRowInset,
                         std::max(0.0, content.width() - 2 * (kSideInset + kBarTextInset)),
                         content.height() - 2 * kBarRowInset);
    const fnd::Font font = UIFontOrvane::pieChartLegendTitleFont();
    const fnd::Font sumFont = UIFontOrvane::pieChartLegendValueFont();
    auto name = nameLabel();
    auto sum = sumLabel();
    auto nameBehind = nameBackgroundLabel();
    auto sumBehind = sumBackgroundLabel();
    if (!name || !sum || !nameBehind || !sumBehind) {
        return;
    }
    nameBehind->setFont(font);
    name->setFont(font);
    sumBehind->setFont(sumFont);
    sum->setFont(sumFont);
    nameBehind->setFrame(line);
    sumBehind->setFrame(line);
    // The riding texts lie exactly over the ones behind, in the bar's coordinates.
    const fnd::Rect onBar = cg::offsetBy(line, -bar->frame().origin.x, -bar->frame().origin.y);
    // With the bar at (15, 8), the line at (23, 8) becomes (8, 0) here. Both keep the full line
    // width even when the bar is shorter, so the right-aligned sums still coincide.
    name->setFrame(onBar);
    sum->setFrame(onBar);
}

}  // namespace orv
