/*
 * Shows one goal's report: a period bar on top and a line chart that draws from the view model.
 * Data runs in a loop: the bar reports a new period, the view model takes it and reloads, then
 * calls back as delegate, and reloadView redraws the chart. The delegate is set in didInit, before
 * any view exists, so the steps that touch views first check that the view is loaded. The view
 * outlets are weak, since the view hierarchy owns the views.
 */
#include "app/features/goals/GoalReportViewController.h"

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalTypeStringRepresenter.h"
#include "app/core/model/BDateRange.h"
#include "app/kit/charts/LineChartView.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// The period bar over its background picture across the top, the chart under it.
ui::Layouts::TopLevelObjects buildGoalReportLayout(ui::LayoutContext& context) {
    using Screen = GoalReportViewController;
    auto root = context.make<ui::View>(fnd::Rect(0, 0, Screen::kWidth, Screen::kHeight));
    // Background, period bar and chart share this one height, so they meet without a gap. If it
    // were 50, the chart would start at y 50 and be 562 - 50 = 512 high.
    const double bar = DateRangeView::kBarHeight;
    auto background = context.make<ui::ImageView>();
    background->setFrame(fnd::Rect(0, 0, Screen::kWidth, bar));
    background->setAutoresizingMask(resize::FlexibleWidth);
    root->addSubview(background);
    auto chart =
        context.make<LineChartView>(fnd::Rect(0, bar, Screen::kWidth, Screen::kHeight - bar));
    chart->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    chart->setAccessibilityIdentifier("goalReport.chart");
    root->addSubview(chart);
    // Prefers the bar from its own layout and falls back to a bare one. Frame, mask and identifier
    // are set afterwards, so both cases end up placed alike.
    auto range = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    if (!range) {
        range = context.make<DateRangeView>();
    }
    range->setFrame(fnd::Rect(0, 0, Screen::kWidth, bar));
    range->setAutoresizingMask(resize::FlexibleWidth);
    range->setAccessibilityIdentifier("goalReport.period");
    // Over the chart, so the bar's pickers open above it.
    root->addSubview(range);
    // The controller keeps weak references, so the views must already hang in the root, which
    // keeps them alive once this function returns.
    if (auto owner = context.ownerAs<Screen>()) {
        owner->setDateRangeBackgroundImageView(background);
        owner->setDateRangeView(range);
        owner->setLineChartView(chart);
    }
    return {root};
}

}  // namespace

GoalReportViewController::GoalReportViewController(std::shared_ptr<GoalReportViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

void GoalReportViewController::registerLayout() {
    // The class is registered at most once, while the layout is added on every call.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<GoalReportViewController, ui::ViewController>(kClassName);
    }
    ui::Layouts::add(kClassName, buildGoalReportLayout);
}

void GoalReportViewController::didInit() {
    ViewController::didInit();
    // Done here rather than in the constructor, because self() needs an object that a shared
    // pointer already owns.
    if (viewModel_) {
        viewModel_->setDelegate(self<GoalReportViewController>());
    }
    setExtendedLayoutIncludesOpaqueBars(true);
    setPreferredContentSize({kWidth, kHeight});
}

void GoalReportViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    configureNavigationItem();
    configureDateRangeView();
    // The chart gets its data source and the bar its dates before the first reload, so the
    // callback that follows finds both ready.
    if (auto chart = lineChartView()) {
        chart->setDataSource(viewModel_);
    }
    if (viewModel_) {
        viewModel_->reloadData();
    }
}

void GoalReportViewController::viewWillAppear(bool animated) {
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
    }
    ViewController::viewWillAppear(animated);
    // Run again because the Cancel button depends on the navigation stack, which may not have been
    // settled when the view loaded.
    configureNavigationItem();
}

void GoalReportViewController::configureNavigationItem() {
    auto item = navigationItem();
    // Without a goal there is no type to name, so the title and the buttons stay as they were.
    if (!viewModel_ || !viewModel_->goal()) {
        return;
    }
    setTitle(GoalTypeStringRepresenter(viewModel_->goal()->type()).description());
    item->setBackBarButtonItem(UIViewControllerOrvane::customBackNavigationItem(
        *this, connections_.guarded([this] { dismiss(); })));
    auto navigation = navigationController();
    // With one screen in the stack there is nothing to go back to, so Cancel offers the way out.
    // With two or more, the back button does that, and without a navigation controller no Cancel
    // is made.
    if (navigation && navigation->viewControllers().size() == 1) {
        auto cancel = ui::BarButtonItem::itemWithTitle(
            LocalizationServiceFacade::localizedStringForKey("CancelButtonTitle"),
            ui::BarButtonItemStyle::Plain);
        cancel->setAccessibilityIdentifier("goalReport.cancel");
        cancel->setAction(connections_.guarded([this](ui::BarButtonItem&) { dismiss(); }));
        item->setLeftBarButtonItem(cancel);
    }
}

void GoalReportViewController::configureDateRangeView() {
    auto range = dateRangeView();
    if (!isViewLoaded() || !range || !viewModel_) {
        return;
    }
    range->setShowMorePeriodTypes(BDateRange::factPeriodTypes());
    range->setShowMore(true);
    range->setPeriodType(0);
    range->setStartDate(viewModel_->startDate());
    range->setEndDate(viewModel_->endDate());
    range->setParentViewController(self<ui::ViewController>());
    // Attached after the dates are set, so on the first configuration filling in the bar cannot
    // come back as a user's change. A period open at either end is ignored, because the view model
    // needs both dates.
    range->setRangeChanged(connections_.guarded(
        [this](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t) {
            if (start && end && viewModel_) {
                viewModel_->setDateRange(*start, *end);
            }
        }));
    // Comes last so that the bar draws the period types and dates set above.
    range->reloadData();
}

void GoalReportViewController::goalReportViewModelDidReloadData(GoalReportViewModel&) {
    reloadView();
}

void GoalReportViewController::reloadView() {
    auto chart = lineChartView();
    // The view model may report before the view is loaded; skipping is harmless then, as
    // viewDidLoad starts a reload itself.
    if (!isViewLoaded() || !chart || !viewModel_) {
        return;
    }
    // The selection belongs to the old points, so it goes before new data arrives. The mask index
    // is set ahead of the reload, so the redraw already dims from the right place.
    chart->clearSelection();
    chart->setMaskIndexNumber(viewModel_->todayIndexNumber());
    chart->reloadData();
}

}  // namespace orv
