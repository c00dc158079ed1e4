// Registers the report filter screen and the line and bar reports: their classes, scenes,
// the identifiers the report list and the type drop-down make them by, the filter screen's
// navigation controller and its segue.

#include "app/features/reports/DebtBalanceReportViewController.h"
#include "app/features/reports/ReportCashFlowViewController.h"
#include "app/features/reports/ReportChartScreen.h"
#include "app/features/reports/ReportFilterViewController.h"
#include "app/features/reports/ReportFutureBalanceViewController.h"
#include "app/features/reports/ReportNetWorthViewController.h"
#include "app/features/reports/ScreensReports.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

template <typename T, typename Super>
void registerChartClassOnce(const char* name) {
    // Looks the name up first, so that running the registration again does not register the class
    // twice.
    if (!fnd::ClassRegistry::shared().classNamed(name)) {
        ui::registerClass<T, Super>(name);
    }
}

template <typename Screen>
void registerScreen() {
    // Stores a maker, not a screen: each request by class name gets a new instance. The return
    // type is spelled out so that the concrete pointer is converted to the base type the registry
    // expects.
    ControllerRegistry::add(Screen::kClassName, []() -> std::shared_ptr<ui::ViewController> {
        return Screen::instantiate();
    });
}

}  // namespace

void ScreensReports::registerChartScreens() {
    registerChartClassOnce<ReportFilterViewController, ViewController>(
        ReportFilterViewController::kClassName);
    // Stands before the four reports below because each of them names this class as its
    // superclass.
    registerChartClassOnce<ReportChartScreen, ReportViewController>("ReportChartScreen");
    registerChartClassOnce<ReportCashFlowViewController, ReportChartScreen>(
        ReportCashFlowViewController::kClassName);
    registerChartClassOnce<ReportFutureBalanceViewController, ReportChartScreen>(
        ReportFutureBalanceViewController::kClassName);
    registerChartClassOnce<ReportNetWorthViewController, ReportChartScreen>(
        ReportNetWorthViewController::kClassName);
    registerChartClassOnce<DebtBalanceReportViewController, ReportChartScreen>(
        DebtBalanceReportViewController::kClassName);

    // Registering builds no views. The builders run when a scene is made, so the layouts only have
    // to be in place before the first screen is instantiated.
    ReportFilterViewController::registerLayouts();
    ReportCashFlowViewController::registerLayouts();
    ReportFutureBalanceViewController::registerLayouts();
    ReportNetWorthViewController::registerLayouts();
    DebtBalanceReportViewController::registerLayouts();

    registerScreen<ReportFilterViewController>();
    registerScreen<ReportCashFlowViewController>();
    registerScreen<ReportFutureBalanceViewController>();
    registerScreen<ReportNetWorthViewController>();
    registerScreen<DebtBalanceReportViewController>();
    // The tablet's filter popover holds the filter screen in a navigation controller.
    ControllerRegistry::add(
        ReportFilterViewController::kNavigationControllerID,
        []() -> std::shared_ptr<ui::ViewController> {
            // Each request wraps a new filter screen as the root of a new navigation controller.
            // ReportChartScreen::prepareForSegue unwraps such a controller through
            // topViewController to configure the filter inside.
            return ui::create<ui::NavigationController>(ReportFilterViewController::instantiate());
        });
    // The phone's filter button pushes the filter screen.
    ui::Segues::add(ReportFilterViewController::kClassName,
                    [](const std::shared_ptr<ui::ViewController>& source)
                        -> std::shared_ptr<ui::StoryboardSegue> {
                        // Made through the registry, so this relies on the maker added for the
                        // filter screen above. The destination is the bare screen without a
                        // navigation controller, which prepareForSegue configures directly.
                        auto filter =
                            ControllerRegistry::instantiate(ReportFilterViewController::kClassName);
                        // Without a filter screen there is no destination, so no segue is made.
                        if (!filter) {
                            return nullptr;
                        }
                        // The segue carries the filter's class name as its identifier. A report
                        // must return the same name from filterSegueIdentifier, or prepareForSegue
                        // will take this for some other segue and leave the filter unconfigured.
                        return std::make_shared<ui::StoryboardSegue>(
                            ReportFilterViewController::kClassName, source, filter);
                    });
}

}  // namespace orv
