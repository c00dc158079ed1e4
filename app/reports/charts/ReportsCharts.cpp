/*
 * Registers the chart views, layers and cells by name, and then their layouts. Class registration
 * goes through registerOnce, which leaves a name alone if the registry already knows it, so a
 * repeated call does not register a class twice. Layout registration has no such check here and
 * runs on every call.
 */
#include "app/reports/charts/ReportsCharts.h"

#include "app/reports/charts/BalanceChartBarCell.h"
#include "app/reports/charts/BalanceChartLegendCell.h"
#include "app/reports/charts/BalanceChartView.h"
#include "app/reports/charts/BarChartView.h"
#include "app/reports/charts/BudgetArcView.h"
#include "app/reports/charts/ChartCell.h"
#include "app/reports/charts/ChartView.h"
#include "app/reports/charts/HistogramCell.h"
#include "app/reports/charts/HistogramView.h"
#include "app/reports/charts/LineChartView.h"
#include "app/reports/charts/SliceLayer.h"
#include "app/reports/charts/UIChartGraphAndLineView.h"
#include "app/reports/charts/XYPieChart.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {
namespace {

// The check is by name alone: if another type already holds the name, that registration stays and
// T is not registered.
template <typename T, typename Super>
void registerOnce(const char* name) {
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
    // Comes after both the histogram view and its cell, so their names are known by the time the
    // layouts are registered.
    HistogramView::registerLayouts();
    registerOnce<ChartCell, BaseTableCell>(ChartCell::kClassName);
    registerOnce<ChartView, ui::View>(ChartView::kClassName);
    // ChartView is the superclass named here, so it is registered on the line before.
    registerOnce<DoubleChartView, ChartView>(DoubleChartView::kClassName);
    ChartCell::registerLayouts();
    registerOnce<BalanceChartView, ui::View>(BalanceChartView::kClassName);
    registerOnce<BalanceChartLegendCell, BaseTableCell>(BalanceChartLegendCell::kClassName);
    registerOnce<BalanceChartBarCell, BaseTableCell>(BalanceChartBarCell::kClassName);
    // The three balance chart layouts wait until the view and both of its cells have been
    // registered.
    BalanceChartView::registerLayouts();
    BalanceChartLegendCell::registerLayouts();
    BalanceChartBarCell::registerLayouts();
}

}  // namespace orv
