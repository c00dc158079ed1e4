/*
 * Builds the views of an account register once and then positions them whenever it is asked.
 * buildViews creates each view, stores it in the BalanceViewLogic and stacks most of them in the
 * root from top to bottom, using the fixed summary height. layoutViews works only from what the
 * logic holds: it reads the summary cell's height, the hidden flags and the range offsets, and
 * recomputes the frames from them. It keeps no state of its own, so a change to one of those
 * inputs moves the views only at the next layoutViews call.
 */
#include "app/features/accounts/register/RegisterPane.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"

namespace orv {

void RegisterPane::buildViews(BalanceViewLogic& logic, ui::View& root) {
    const fnd::Rect bounds = root.bounds();
    const double width = bounds.width();
    root.setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    logic.balanceTableView = ui::create<ui::TableView>(fnd::Rect(0, 0, width, kSummaryHeight));
    logic.balanceTableView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.balanceTableView->setAccessibilityIdentifier("register.header");
    // The summary lies on the screen's ground as the rows do; a table's own white would leave
    // the tinted texts unreadable in dark themes.
    logic.balanceTableView->setBackgroundColor(cg::Color::clear());
    root.addSubview(logic.balanceTableView);

    // A date range view found in the layouts is preferred; a plainly created one stands in when
    // there is none, so the pointer is set before the frame is applied.
    logic.dateRangeView = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    if (!logic.dateRangeView) {
        logic.dateRangeView = ui::create<DateRangeView>();
    }
    logic.dateRangeView->setFrame(fnd::Rect(0, kSummaryHeight, width, kBarHeight));
    logic.dateRangeView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.dateRangeView->setAccessibilityIdentifier("register.range");
    root.addSubview(logic.dateRangeView);

    // Takes the same strip as the date range and is added after it, so it lies in front when both
    // are visible.
    logic.textView = ui::create<ui::View>(fnd::Rect(0, kSummaryHeight, width, kBarHeight));
    logic.textView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.textView->setBackgroundColor(cg::Color::clear());
    // The label stops where the clear button starts: at width 320 it spans 15 to 276 and the
    // button 276 to 320.
    logic.textLabel = ui::create<ui::Label>(fnd::Rect(15, 0, width - 15 - kBarHeight, kBarHeight));
    logic.textLabel->setAdjustsFontSizeToFitWidth(true);
    logic.textLabel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.textView->addSubview(logic.textLabel);
    logic.clearButton =
        ui::create<ui::Button>(fnd::Rect(width - kBarHeight, 0, kBarHeight, kBarHeight));
    // A flexible left margin keeps the button at the right edge when the bar widens.
    logic.clearButton->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    logic.clearButton->setImage(cg::Image::imageNamed("close-outline"), ui::ControlStates::Normal);
    logic.textView->addSubview(logic.clearButton);
    root.addSubview(logic.textView);

    const double tableTop = kSummaryHeight + kBarHeight;
    // Roots lower than 104 points would give a negative height, hence the clamp to zero.
    logic.transactionTableView = ui::create<CustomTableView>(
        fnd::Rect(0, tableTop, width, std::max(0.0, bounds.height() - tableTop)));
    logic.transactionTableView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                                    ui::Autoresizing::FlexibleHeight);
    logic.transactionTableView->setAccessibilityIdentifier("register.table");
    logic.transactionTableView->setBackgroundColor(cg::Color::clear());
    root.addSubview(logic.transactionTableView);

    // Not added to the root here. With y at -44 its bottom edge meets the zero line of whatever
    // view holds it, just above that view's content.
    logic.tableHeader = ui::create<ui::View>(fnd::Rect(0, -kBarHeight, width, kBarHeight));
    logic.segmentControll = ui::SegmentedControl::controlWithItems(
        {localizedText("FiltrTypeAllTitle"),
         localizedText("UnClearedCellTitle")});
    logic.segmentControll->setFrame(fnd::Rect(7, 6, width - 14, 32));
    logic.segmentControll->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.tableHeader->addSubview(logic.segmentControll);
}

void RegisterPane::layoutViews(BalanceViewLogic& logic, const fnd::Rect& bounds,
                               bool padWithoutSplit) {
    // Without a summary cell the height used by buildViews applies.
    const double header = logic.infoCell() ? logic.infoCell()->cellHeight() : kSummaryHeight;
    if (logic.balanceTableView) {
        logic.balanceTableView->setFrame(fnd::Rect(0, 0, bounds.width(), header));
    }
    const bool rangeShown = logic.dateRangeView && !logic.dateRangeView->isHidden();
    const bool titleShown = logic.textView && !logic.textView->isHidden();
    // The first constant is an absolute position, the second an offset from the summary's bottom
    // edge.
    const double rangeTop = padWithoutSplit ? logic.dateViewTopConstraint()
                                            : header + logic.dateRangeTopiPhoneConstraint();
    const fnd::Rect range(0, rangeTop, bounds.width(), kBarHeight);
    double top = header;
    if (rangeShown) {
        // The register never rises into the summary: with a header of 60, a range at 0 ends at 44
        // and the top stays 60, while a range at 60 gives 104. A visible range takes precedence
        // over the title bar.
        top = std::max(header, range.origin.y + range.height());
    } else if (titleShown) {
        top = header + kBarHeight;
    }
    // Hidden bars are placed too, so their frames are already current when they are shown.
    if (logic.dateRangeView) {
        logic.dateRangeView->setFrame(range);
    }
    if (logic.textView) {
        logic.textView->setFrame(fnd::Rect(0, header, bounds.width(), kBarHeight));
    }
    if (logic.transactionTableView && !logic.isSearch()) {
        logic.transactionTableView->setFrame(
            fnd::Rect(0, top, bounds.width(), std::max(0.0, bounds.height() - top)));
    }
}

}  // namespace orv
