/*
 * Builds the plan row in code and styles its three labels. The layout function makes the cell,
 * places the labels in its swipeable content and hands them to the cell, which keeps only weak
 * pointers to them. Fonts are set once on waking, while colours are set on waking and again on
 * each theme change. Styling checks each label first, so a cell without them is still usable.
 */
#include "app/features/budget/BudgetPlanTableViewCell.h"

#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// The row, 320 × 50: the periodicity (20 high) at 6 over the period (16 high) at 27, both from
// 15 points in; the amount right-aligned in a 130-point column 15 points from the trailing edge.
constexpr double kPlanRowWidth = 320;
constexpr double kPlanRowHeight = 50;
constexpr double kPlanRowInset = 15;
constexpr double kPlanSumWidth = 130;

}  // namespace

// A friend of the cell, because it fills the private label pointers.
struct BudgetPlanTableViewCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<BudgetPlanTableViewCell>();
        // The swipe row has to be built first: cellContentView is dereferenced below without a
        // check.
        CellLayouts::buildSwipeRow(context, *cell, false);
        cell->setFrame({0, 0, kPlanRowWidth, kPlanRowHeight});
        cell->contentView()->setFrame(cell->bounds());
        auto& box = *cell->cellContentView;
        // 320 - 2 * 15 - 130 - 8 = 152 points, so the text ends at 167 and the amount starts at
        // 175, which leaves the gap of 8.
        const double textWidth = kPlanRowWidth - 2 * kPlanRowInset - kPlanSumWidth - 8;
        const auto label = [&](fnd::Rect frame, ui::AutoresizingMask mask,
                               fnd::TextAlignment alignment) {
            auto made = context.make<ui::Label>();
            made->setFrame(frame);
            made->setAutoresizingMask(mask);
            made->setTextAlignment(alignment);
            // The content view has to hold the label, as the cell's own pointers are weak and the
            // local ones end with this function.
            box.addSubview(made);
            return made;
        };
        auto periodicity = label({kPlanRowInset, 6, textWidth, 20}, ui::Autoresizing::FlexibleWidth,
                                 fnd::TextAlignment::Natural);
        auto date = label({kPlanRowInset, 27, textWidth, 16}, ui::Autoresizing::FlexibleWidth,
                          fnd::TextAlignment::Natural);
        // As the row widens, the left margin grows and the amount keeps its 130 points, while the
        // text labels take up the extra width. The column is the full row height, unlike the two
        // stacked labels.
        auto sum =
            label({kPlanRowWidth - kPlanRowInset - kPlanSumWidth, 0, kPlanSumWidth, kPlanRowHeight},
                  ui::Autoresizing::FlexibleLeftMargin, fnd::TextAlignment::Right);
        cell->periodicityLabel_ = periodicity;
        cell->dateLabel_ = date;
        cell->sumLabel_ = sum;
        return ui::Layouts::TopLevelObjects{cell};
    }
};

void BudgetPlanTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, &BudgetPlanTableViewCellLayout::build);
}

void BudgetPlanTableViewCell::awakeFromNib() {
    NewSwipeTableViewCell::awakeFromNib();
    if (auto label = periodicityLabel()) {
        label->setFont(UIFontOrvane::titleCellFont());
    }
    if (auto label = dateLabel()) {
        label->setFont(UIFontOrvane::smallAmountCellFont());
    }
    if (auto label = sumLabel()) {
        label->setFont(UIFontOrvane::titleCellFont());
    }
    applySurfaceColor();
    updateColors();
}

void BudgetPlanTableViewCell::applyTheme() {
    NewSwipeTableViewCell::applyTheme();
    applySurfaceColor();
    updateColors();
}

// Without a tint colour the labels keep the colours they had. The date uses the same tint at half
// opacity, which sets it below the other two.
void BudgetPlanTableViewCell::updateColors() {
    const auto tint = UIColorOrvane::tintColor();
    if (!tint) {
        return;
    }
    for (const auto& label : {sumLabel(), periodicityLabel()}) {
        if (label) {
            label->setTextColor(*tint);
        }
    }
    if (auto label = dateLabel()) {
        label->setTextColor(tint->colorWithAlphaComponent(0.5));
    }
}

}  // namespace orv
