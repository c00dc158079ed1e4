/*
 * Makes the chart classes known to the shared class registry by name. A small template checks the
 * registry before adding a type together with its superclass, and the one public method runs
 * through the chart layers, views and cells in a fixed order. The layout set-ups are called
 * between those registrations, each after its own class has been entered.
 */
#include "app/kit/charts/ReportsCharts.h"

#include "app/kit/charts/BalanceChartBarCell.h"
#include "app/kit/charts/BalanceChartLegendCell.h"
#include "app/kit/charts/BalanceChartView.h"
#include "app/kit/charts/BarChartView.h"
#include "app/kit/charts/BudgetArcView.h"
#include "app/kit/charts/ChartCell.h"
#include "app/kit/charts/ChartView.h"
#include "app/kit/charts/HistogramCell.h"
#include "app/kit/charts/HistogramView.h"
#include "app/kit/charts/LineChartView.h"
#include "app/kit/charts/SliceLayer.h"
#include "app/kit/charts/UIChartGraphAndLineView.h"
#include "app/kit/charts/XYPieChart.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {
namespace {

// T is the class entered under the name and Super is the parent it is registered with.
template <typename T, typename Super>
void registerOnce(const char* name) {
    // A name that is already taken keeps its present class, so repeated calls register nothing
    // twice.
    if (!fnd::ClassRegistry::shared().classNamed(name)) {
        ui::registerClass<T, Super>(name);
    }
}

}  // namespace

void ReportsCharts::registerServices() {
    registerOnce<SliceLayer, ui::ShapeLayer>("SliceLayer");
    registerOnce<XYPieChart, ui::View>("XYPieChart");
    registerOnce<LineChartView, ui::View>("LineChartView");
    registerOnce<BudgetArcView, ui::View>("BudgetArcView");
    registerOnce<BarChartView, ui::View>(BarChartView::kClassName);
    registerOnce<UIChartGraphAndLineView, ui::View>("UIChartGraphAndLineView");
    registerOnce<HistogramView, ui::View>("HistogramView");
    registerOnce<HistogramCell, BaseTableCell>("HistogramCell");
    // The name check does not cover registerLayouts: it runs on each call of this method.
    HistogramView::registerLayouts();
    registerOnce<ChartCell, BaseTableCell>(ChartCell::kClassName);
    registerOnce<ChartView, ui::View>(ChartView::kClassName);
    // DoubleChartView names ChartView as its parent, so ChartView is registered on the line
    // before.
    registerOnce<DoubleChartView, ChartView>(DoubleChartView::kClassName);
    ChartCell::registerLayouts();
    registerOnce<BalanceChartView, ui::View>(BalanceChartView::kClassName);
    registerOnce<BalanceChartLegendCell, BaseTableCell>(BalanceChartLegendCell::kClassName);
    registerOnce<BalanceChartBarCell, BaseTableCell>(BalanceChartBarCell::kClassName);
    BalanceChartView::registerLayouts();
    BalanceChartLegendCell::registerLayouts();
    BalanceChartBarCell::registerLayouts();
}

}  // namespace orv
