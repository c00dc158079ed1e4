/*
 * Builds the view trees of the picker rows and controls in code and registers each builder under
 * the class name it produces. A builder makes its objects through the layout context, places them
 * at a design width of 320 points or the screen's preferred width, hands the parts to their owner
 * through setters or fields, and returns the top-level object. Some trees follow later size
 * changes through autoresizing masks, others through constraints. Registration has to happen
 * before a layout is requested by name, and one builder here requests another's layout in that
 * way.
 */
#include "app/kit/uikit/pickers/PickerLayouts.h"

#include <memory>
#include <vector>

#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/pickers/CustomDatePeriodView.h"
#include "app/kit/uikit/pickers/DatePeriodViewController.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/pickers/HintCell.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// Sizes a row and its content view together, so that the frames placed in
// the content view keep their margins when the table sizes the row.
void sizePickerRow(ui::TableViewCell& cell, const fnd::Size& size) {
    // The cell comes first, because the content view takes its size from the cell's bounds.
    cell.setFrame({0, 0, size.width, size.height});
    cell.contentView()->setFrame(cell.bounds());
}

// A hint row: its text 15 points in from both edges, wrapping, centred
// vertically.
ui::Layouts::TopLevelObjects buildHintCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<HintCell>();
    cell->setFrame({0, 0, 320, 50});
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    // Zero removes the limit on lines, so a long hint wraps instead of being cut.
    title->setNumberOfLines(0);
    cell->setTitleLabel(title);
    cell->setTitleLeftConstraint(CellLayouts::placeTitle(content, title));
    // The constraint runs from the content to the title so that the margin is a positive number:
    // in a 320-point row with a margin of 15 the title ends at 305.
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
    const double half = kWidth / 2;
    auto start = context.make<ui::FloatingLabelTextField>();
    // Covers 15 to 160, a width of 145, so that it ends exactly where the end field begins.
    start->setFrame({CellLayouts::kTitleLeading, 0, half - CellLayouts::kTitleLeading, kHeight});
    start->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                               ui::Autoresizing::FlexibleRightMargin);
    auto end = context.make<ui::FloatingLabelTextField>();
    // Covers 160 to 285: half the width less the 30-point button and its 5-point margin.
    end->setFrame({half, 0, half - kClearSide - 5, kHeight});
    // The start field's mask is the mirror of this one. Each field shares added width with the
    // margin on the other field's side, so both grow when the view gets wider.
    end->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                             ui::Autoresizing::FlexibleLeftMargin);
    view->addSubview(start);
    view->addSubview(end);
    // The view owns the buttons and the buttons keep their actions, so a strong pointer in an
    // action would keep the view alive for good.
    std::weak_ptr<CustomDatePeriodView> owner = view;
    // The order matters: the buttons are collected in it and later handed over by position, start
    // first.
    const std::pair<std::shared_ptr<ui::FloatingLabelTextField>, void (CustomDatePeriodView::*)()>
        targets[] = {{start, &CustomDatePeriodView::startFieldTap},
                     {end, &CustomDatePeriodView::endFieldTap}};
    std::vector<std::shared_ptr<ui::Button>> taps;
    for (const auto& [field, action] : targets) {
        auto tap = context.make<ui::Button>();
        taps.push_back(tap);
        // Each button copies its field's frame and mask, so the two stay aligned as the view is
        // resized. Being added after both fields, it lies in front and takes the touch, which runs
        // the period's action rather than starting text editing.
        tap->setFrame(field->frame());
        tap->setAutoresizingMask(field->autoresizingMask());
        // The member pointer is copied into the closure, because the action is run long after the
        // local array has gone.
        tap->addAction(ui::ControlEvent::TouchUpInside, [owner, action = action] {
            if (auto period = owner.lock()) {
                ((*period).*action)();
            }
        });
        view->addSubview(tap);
    }
    auto clear = context.make<ui::Button>();
    // Occupies 285 to 315 across and 10 to 40 down, starting where the end field's tap target
    // stops, so the two do not compete for touches at this width.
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
    view->setTapTargets(taps[0], taps[1]);
    return {view};
}

// The range bar: an image view along the top edge, as wide as the control
// and as high as the bar, and the control's own height constraint.
ui::Layouts::TopLevelObjects buildDateRangeViewLayout(ui::LayoutContext& context) {
    auto view = context.make<DateRangeView>();
    view->setFrame({0, 0, 320, DateRangeView::kBarHeight});
    auto image = context.make<ui::ImageView>();
    image->setFrame({0, 0, 320, DateRangeView::kBarHeight});
    // Only the width follows the control. The image keeps the bar's height if the control becomes
    // taller.
    image->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    view->addSubview(image);
    // The control receives its height from this constraint as well as from the frame, so a parent
    // that uses constraints also gives it the bar's height.
    CellLayouts::activate(
        view->heightAnchor().constraintEqualToConstant(DateRangeView::kBarHeight));
    view->setBackgroundImageView(image);
    return {view};
}

// The period list: a plain table filling the screen's view.
ui::Layouts::TopLevelObjects buildDatePeriodViewControllerLayout(ui::LayoutContext& context) {
    auto view = context.make<ui::View>();
    view->setFrame({0, 0, DatePeriodViewController::kPreferredWidth, 400});
    auto table = context.make<ui::TableView>();
    // The 400-point height is just a starting size: the table fills the view and follows it in
    // both directions.
    table->setFrame(view->bounds());
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view->addSubview(table);
    // The table is handed over only if the layout is loaded for a period list controller; with
    // another owner, or none, the view is still returned with the table inside.
    if (auto owner = context.ownerAs<DatePeriodViewController>()) {
        owner->setTableView(table);
    }
    return {view};
}

// A selection row: the text field in the top 50 points (15 in at the sides,
// 2 at top and bottom), the picker under it as wide as the row, hidden.
template <typename Cell>
std::shared_ptr<Cell> buildSelectRow(ui::LayoutContext& context,
                                     const std::shared_ptr<ui::View>& picker) {
    constexpr double kWidth = 320;
    auto cell = context.make<Cell>();
    CellLayouts::buildSwipeRow(context, *cell, false);
    cell->cellContentView->setBackgroundColor(cg::Color::clear());
    auto& content = *cell->contentView();
    auto field = context.make<ui::FloatingLabelTextField>();
    CellLayouts::addConstrained(content, field);
    CellLayouts::activate(field->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), CellLayouts::kTitleLeading));
    // The field hangs from the top and has a fixed height, with no tie to the bottom, so it stays
    // in place when the row grows for the picker. With a closed height of 50 it covers 2 to 48.
    CellLayouts::activate(field->topAnchor().constraintEqualToAnchor(content.topAnchor(), 2));
    CellLayouts::activate(
        field->heightAnchor().constraintEqualToConstant(SelectCell::kClosedHeight - 4));
    // The cell keeps this constraint, which sets the gap between the field and the row's trailing
    // edge.
    cell->setTextFieldRightConstraint(
        CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
            field->trailingAnchor(), CellLayouts::kTitleLeading)));
    cell->setTextField(field);
    // Without a picker the row is just its field, and the cell is given no picker view.
    if (picker) {
        // The picker starts right below the closed part, so a closed 50-point row has no room for
        // it and an open one needs 50 + 216 = 266 points.
        picker->setFrame({0, SelectCell::kClosedHeight, kWidth, CustomDatePicker::kHeight});
        picker->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        picker->setHidden(true);
        // Wheel rows turned past the picker's edge would otherwise be drawn over the field above.
        picker->setClipsToBounds(true);
        content.addSubview(picker);
        cell->setPickerView(picker);
    }
    return cell;
}

ui::Layouts::TopLevelObjects buildSelectCellLayout(ui::LayoutContext& context) {
    // The plain row gets an empty view in the picker's place; the two builders below pass a real
    // one through the same code.
    return {buildSelectRow<SelectCell>(context, context.make<ui::View>())};
}

ui::Layouts::TopLevelObjects buildSelectDateCellLayout(ui::LayoutContext& context) {
    return {buildSelectRow<SelectDateCell>(context, context.make<CustomDatePicker>())};
}

ui::Layouts::TopLevelObjects buildSelectPickerCellLayout(ui::LayoutContext& context) {
    return {buildSelectRow<SelectPickerCell>(context, context.make<ui::PickerView>())};
}

// The date picker filling a 216-point row over its background view.
ui::Layouts::TopLevelObjects buildDatePickerCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<DatePickerCell>();
    sizePickerRow(*cell, {320, DatePickerCell::kHeight});
    auto& content = *cell->contentView();
    auto background = context.make<ui::View>();
    background->setFrame(content.bounds());
    background->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    // Added before the picker so that it lies behind it.
    content.addSubview(background);
    auto picker = context.make<CustomDatePicker>();
    picker->setFrame(content.bounds());
    picker->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content.addSubview(picker);
    cell->setPickerBackgroundView(background);
    cell->setDatePicker(picker);
    return {cell};
}

// The period's fields filling a 50-point row.
ui::Layouts::TopLevelObjects buildCustomDatePeriodCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<CustomDatePeriodCell>();
    sizePickerRow(*cell, {320, 50});
    auto& content = *cell->contentView();
    // The fields come from their own registered layout rather than being built again here. If that
    // layout gives nothing, the row is returned without a period.
    auto period = ui::Layouts::firstOfClass<CustomDatePeriodView>(CustomDatePeriodView::kClassName);
    if (period) {
        period->setFrame(content.bounds());
        period->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
        content.addSubview(period);
        cell->setCustomDatePeriod(period);
    }
    return {cell};
}

// Places `view` at `frame` in `container`, keeping its margins as the
// container grows.
void placeInRow(ui::View& container, const std::shared_ptr<ui::View>& view, const fnd::Rect& frame,
                ui::AutoresizingMask mask = ui::Autoresizing::FlexibleWidth |
                                            ui::Autoresizing::FlexibleHeight) {
    // With the default mask the margins stay fixed and the view takes up the growth: a view 290
    // wide in a 320-point row becomes 345 wide when the row is widened to 375.
    view->setFrame(frame);
    view->setAutoresizingMask(mask);
    container.addSubview(view);
}

// The segmented control 15 points in at the sides and 8 at top and bottom
// of a 50-point row.
ui::Layouts::TopLevelObjects buildSegmentedCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<OVSegmentedTableViewCell>();
    sizePickerRow(*cell, {320, 50});
    auto control = context.make<ui::SegmentedControl>();
    placeInRow(*cell->contentView(), control, {15, 8, 290, 34});
    cell->setSegmentedControl(control);
    return {cell};
}

// Title 15 points in and 11 from the top, the subtitle 2 under it, the
// button after the title at the trailing edge, centred vertically.
ui::Layouts::TopLevelObjects buildAccessoryButtonCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<OVAccessoryButtonCell>();
    sizePickerRow(*cell, {320, 44});
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    title->setNumberOfLines(0);
    auto subtitle = context.make<ui::Label>();
    subtitle->setNumberOfLines(0);
    subtitle->setFont(fnd::Font::systemFontOfSize(13));
    auto button = context.make<ui::Button>();
    // All three must be inside the content view before they are constrained to each other, since a
    // constraint needs a common ancestor.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{title, subtitle, button}) {
        CellLayouts::addConstrained(content, view);
    }
    CellLayouts::activate(title->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), CellLayouts::kTitleLeading));
    CellLayouts::activate(title->topAnchor().constraintEqualToAnchor(content.topAnchor(), 11));
    CellLayouts::activate(
        subtitle->leadingAnchor().constraintEqualToAnchor(title->leadingAnchor()));
    CellLayouts::activate(
        subtitle->trailingAnchor().constraintEqualToAnchor(title->trailingAnchor()));
    cell->subtitleTopLayoutConstraint = CellLayouts::activate(
        subtitle->topAnchor().constraintEqualToAnchor(title->bottomAnchor(), 2));
    // A minimum rather than an exact distance: the row may be taller than its text, but the
    // subtitle never comes closer than 11 points to the bottom.
    CellLayouts::activate(
        content.bottomAnchor().constraintGreaterThanOrEqualToAnchor(subtitle->bottomAnchor(), 11));
    // Created but not activated. It asks for the bottom 11 points under the title, while the
    // minimum above asks for 11 under the subtitle, so both hold only if the subtitle has no
    // height and its gap is zero. Activating it with the 2-point gap in place would be a conflict,
    // 11 against at least 13.
    cell->titleBottomLayoutConstraint =
        content.bottomAnchor().constraintEqualToAnchor(title->bottomAnchor(), 11);
    cell->buttonLeadingLayoutConstraint = CellLayouts::activate(
        button->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 8));
    // The title takes the row's width up to its trailing margin when no button is shown (the
    // button's leading constraint is then off), and up to the button otherwise: the button is
    // as wide as its picture.
    auto titleTrailing = content.trailingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 15);
    // This must stay below the required priority. With the button chain active and the button 0
    // wide, the title ends 8 points before the edge, not 15; the lower priority lets the chain win
    // instead of producing a conflict.
    titleTrailing->setPriority(ui::kLayoutPriorityDefaultHigh);
    CellLayouts::activate(titleTrailing);
    // The button starts with no width and no trailing margin. The cell keeps both constraints, so
    // their constants can be changed later without building new ones.
    cell->buttonWidthLayoutConstraint = CellLayouts::activate(button->widthAnchor().constraintEqualToConstant(0));
    cell->buttonTrailingLayoutConstraint = CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(button->trailingAnchor(), 0));
    CellLayouts::activate(button->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    cell->setTitleLabel(title);
    cell->setSubtitleLabel(subtitle);
    cell->setButton(button);
    return {cell};
}

// The picker filling a 216-point row.
ui::Layouts::TopLevelObjects buildCustomPickerCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<OVCustomPickerTableViewCell>();
    sizePickerRow(*cell, {320, CustomDatePicker::kHeight});
    auto picker = context.make<CustomPickerView>();
    // The bounds are those set by the sizing call above, which therefore has to come first.
    placeInRow(*cell->contentView(), picker, cell->contentView()->bounds());
    cell->setPicker(picker);
    return {cell};
}

// The text view 15 points in at the sides and 6 at top and bottom.
ui::Layouts::TopLevelObjects buildHintLinkCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<OVHintLinkCell>();
    sizePickerRow(*cell, {320, 60});
    auto view = context.make<ui::TextView>();
    view->setEditable(false);
    view->setBackgroundColor(cg::Color::clear());
    placeInRow(*cell->contentView(), view, {15, 6, 290, 48});
    cell->setTextView(view);
    return {cell};
}

// The hint 15 points in at the sides and 6 at top and bottom.
ui::Layouts::TopLevelObjects buildOVHintCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<OVHintCell>();
    sizePickerRow(*cell, {320, 44});
    auto label = context.make<ui::Label>();
    label->setNumberOfLines(0);
    placeInRow(*cell->contentView(), label, {15, 6, 290, 32});
    cell->setHintLabel(label);
    return {cell};
}

// A 24-point picture 15 points in, centred, the text 12 points after it.
ui::Layouts::TopLevelObjects buildInfoCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<OVInfoCell>();
    sizePickerRow(*cell, {320, 60});
    auto image = context.make<ui::ImageView>();
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    // The top is (60 - 24) / 2 = 18. Only the margins above and below are flexible, so the picture
    // stays 24 points square and centred in a taller row.
    placeInRow(*cell->contentView(), image, {15, 18, 24, 24},
               ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    auto label = context.make<ui::Label>();
    // The text starts at 15 + 24 + 12 = 51 and ends at 305, 15 points from the edge.
    placeInRow(*cell->contentView(), label, {51, 6, 254, 48});
    cell->setInfoImageView(image);
    cell->setInfoLabel(label);
    return {cell};
}

// The title 15 points in; the switch 15 from the trailing edge, centred.
ui::Layouts::TopLevelObjects buildOVSwitchCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<OVSwitchCell>();
    sizePickerRow(*cell, {320, 50});
    auto title = context.make<ui::Label>();
    placeInRow(*cell->contentView(), title, {15, 0, 225, 50});
    auto control = context.make<ui::Switch>();
    // The left is 320 - 15 - 51 = 254 and the top (50 - 31) / 2 = 9.5. The title ends at 240, 14
    // points before the switch. A wider row widens the title and moves the switch, which keeps its
    // size.
    placeInRow(*cell->contentView(), control, {254, 9.5, 51, 31},
               ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin |
                   ui::Autoresizing::FlexibleBottomMargin);
    cell->setTitleLabel(title);
    cell->setSwitchControl(control);
    return {cell};
}

}  // namespace

// Only the functions are stored here; none is run. The order of the lines is therefore free: the
// period cell's builder asks for the period view's layout when a cell is made, by which time the
// last line has been registered too.
void PickerLayouts::registerLayouts() {
    ui::Layouts::add(OVSegmentedTableViewCell::kClassName, buildSegmentedCellLayout);
    ui::Layouts::add(OVAccessoryButtonCell::kClassName, buildAccessoryButtonCellLayout);
    ui::Layouts::add(OVCustomPickerTableViewCell::kClassName, buildCustomPickerCellLayout);
    ui::Layouts::add(OVHintLinkCell::kClassName, buildHintLinkCellLayout);
    ui::Layouts::add(OVHintCell::kClassName, buildOVHintCellLayout);
    ui::Layouts::add(OVInfoCell::kClassName, buildInfoCellLayout);
    ui::Layouts::add(OVSwitchCell::kClassName, buildOVSwitchCellLayout);
    ui::Layouts::add(SelectCell::kClassName, buildSelectCellLayout);
    ui::Layouts::add(SelectDateCell::kClassName, buildSelectDateCellLayout);
    ui::Layouts::add(SelectPickerCell::kClassName, buildSelectPickerCellLayout);
    ui::Layouts::add(DatePickerCell::kClassName, buildDatePickerCellLayout);
    ui::Layouts::add(CustomDatePeriodCell::kClassName, buildCustomDatePeriodCellLayout);
    ui::Layouts::add(DatePeriodViewController::kClassName, buildDatePeriodViewControllerLayout);
    ui::Layouts::add(DateRangeView::kClassName, buildDateRangeViewLayout);
    ui::Layouts::add(HintCell::kClassName, buildHintCellLayout);
    ui::Layouts::add(CustomDatePeriodView::kClassName, buildCustomDatePeriodViewLayout);
}

}  // namespace orv
