/*
 * Builds the pickers' views in code and registers each builder under the class name of its root
 * view. A builder makes its views through the layout context, places them with frames, resizing
 * masks or constraints, hands them to the root's outlets and returns the root as the single
 * top-level object.
 */
#include "app/uikit/pickers/PickerLayouts.h"

#include "app/uikit/cells/CellLayouts.h"
#include "app/uikit/pickers/CustomDatePeriodView.h"
#include "app/uikit/pickers/DateRangeView.h"
#include "app/uikit/pickers/HintCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// A hint row: its text 15 points in from both edges, wrapping, centred
// vertically.
ui::Layouts::TopLevelObjects buildHintCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<HintCell>();
    cell->setFrame({0, 0, 320, 50});
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    // Zero means no limit on lines, which lets a long hint wrap.
    title->setNumberOfLines(0);
    cell->setTitleLabel(title);
    cell->setTitleLeftConstraint(CellLayouts::placeTitle(content, title));
    // Written from the content's edge to the title's, so the positive constant keeps the title
    // inside the trailing edge.
    CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
        title->trailingAnchor(), CellLayouts::kTitleLeading));
    return {cell};
}

// A period's two fields side by side, each under a clear tap target, and a
// 30-point clear button at the trailing end of the end field.
ui::Layouts::TopLevelObjects buildCustomDatePeriodViewLayout(ui::LayoutContext& context) {
    constexpr double kWidth = 320;
    constexpr double kHeight = 50;
    constexpr double kClearSide = 30;
    auto view = context.make<CustomDatePeriodView>();
    view->setFrame({0, 0, kWidth, kHeight});
    // The fields meet at 160. The end field is 160 - 30 - 5 = 125 wide and stops at 285, exactly
    // where the clear button begins.
    const double half = kWidth / 2;
    auto start = context.make<ui::FloatingLabelTextField>();
    start->setFrame({CellLayouts::kTitleLeading, 0, half - CellLayouts::kTitleLeading, kHeight});
    start->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                               ui::Autoresizing::FlexibleRightMargin);
    auto end = context.make<ui::FloatingLabelTextField>();
    end->setFrame({half, 0, half - kClearSide - 5, kHeight});
    end->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                             ui::Autoresizing::FlexibleLeftMargin);
    view->addSubview(start);
    view->addSubview(end);
    // The buttons are subviews of the period view and keep their actions; a strong pointer in an
    // action would form a cycle and keep the view alive for good.
    std::weak_ptr<CustomDatePeriodView> owner = view;
    const std::pair<std::shared_ptr<ui::FloatingLabelTextField>, void (CustomDatePeriodView::*)()>
        targets[] = {{start, &CustomDatePeriodView::startFieldTap},
                     {end, &CustomDatePeriodView::endFieldTap}};
    for (const auto& [field, action] : targets) {
        auto tap = context.make<ui::Button>();
        // Sharing the field's frame and mask keeps the target over it when the view is resized. It
        // is added after both fields, so it lies on top and takes the tap in the field's place.
        tap->setFrame(field->frame());
        tap->setAutoresizingMask(field->autoresizingMask());
        // The init capture makes a copy of the member pointer: C++17 does not allow a structured
        // binding to be captured directly, and the loop variable is gone by the time of a tap.
        tap->addAction(ui::ControlEvent::TouchUpInside, [owner, action = action] {
            if (auto period = owner.lock()) {
                ((*period).*action)();
            }
        });
        view->addSubview(tap);
    }
    auto clear = context.make<ui::Button>();
    // Centred vertically at (50 - 30) / 2 = 10, with 5 points left at the trailing edge.
    clear->setFrame({kWidth - kClearSide - 5, (kHeight - kClearSide) / 2, kClearSide, kClearSide});
    clear->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    clear->addAction(ui::ControlEvent::TouchUpInside, [owner] {
        if (auto period = owner.lock()) {
            period->clearButtonTap();
        }
    });
    view->addSubview(clear);
    view->setStartField(start);
    view->setEndField(end);
    view->setClearButton(clear);
    return {view};
}

// The range bar: an image view along the top edge, as wide as the control
// and as high as the bar, and the control's own height constraint.
ui::Layouts::TopLevelObjects buildDateRangeViewLayout(ui::LayoutContext& context) {
    auto view = context.make<DateRangeView>();
    view->setFrame({0, 0, 320, DateRangeView::kBarHeight});
    auto image = context.make<ui::ImageView>();
    image->setFrame({0, 0, 320, DateRangeView::kBarHeight});
    image->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    view->addSubview(image);
    CellLayouts::activate(
        view->heightAnchor().constraintEqualToConstant(DateRangeView::kBarHeight));
    view->setBackgroundImageView(image);
    return {view};
}

}  // namespace

// The builders are passed as functions, not run here. The names must match those used to load the
// views, as in Layouts::firstOfClass with DateRangeView::kClassName.
void PickerLayouts::registerLayouts() {
    ui::Layouts::add(DateRangeView::kClassName, buildDateRangeViewLayout);
    ui::Layouts::add(HintCell::kClassName, buildHintCellLayout);
    ui::Layouts::add(CustomDatePeriodView::kClassName, buildCustomDatePeriodViewLayout);
}

}  // namespace orv
