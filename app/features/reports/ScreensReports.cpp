/*
 * Fills the registries that report screens are later made from: the class registry, the layouts,
 * the screen factories by identifier, the segues and one navigator route. registerServices is the
 * entry and runs through them in that order, starting with the filter sources and ending with the
 * two functions that register the chart and filter screens. Mostly it stores factories, so a
 * screen is built only when its identifier, segue or route is used. Segues hold identifiers rather
 * than controllers and meet the screen factories through ControllerRegistry at that moment.
 */
#include "app/features/reports/ScreensReports.h"

#include "app/features/reports/ARBannerView.h"
#include "app/features/reports/ReportAssetsLiabilitiesViewController.h"
#include "app/features/reports/BarPieChartViewController.h"
#include "app/kit/common/CategoryFlatFilterDataSource.h"
#include "app/features/reports/GroupingDataSource.h"
#include "app/features/reports/MainReportViewController.h"
#include "app/features/reports/ReportCatalogue.h"
#include "app/features/reports/ReportFactTransactionListViewController.h"
#include "app/features/reports/ReportFactViewController.h"
#include "app/features/reports/ReportHelpViewController.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportTypeButton.h"
#include "app/features/reports/ReportTransactionsHeaderView.h"
#include "app/features/reports/ReportTransactionsTableViewCell.h"
#include "app/features/reports/ReportTransactionsTableViewHeaderView.h"
#include "app/features/reports/ReportTransactionsViewController.h"
#include "app/features/reports/ReportViews.h"
#include "app/kit/charts/BalanceChartRows.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/reports/TransactionTypeFilterDataSource.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

// Looks the class up by T::kClassName and registers it only when the name is free, which lets
// registerServices run again. T must declare its own kClassName: if it merely inherited the one of
// its base, the lookup would find the base and T would be skipped.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// A segue of the report list: the screen registered under `identifier`, pushed; none while
// nobody registered that screen.
void registerReportSegue(const std::string& segue, const std::string& identifier) {
    // Both strings are captured by value because the closure is kept and runs after this function
    // has returned; references to the parameters would dangle by then.
    ui::Segues::add(segue, [segue, identifier](const std::shared_ptr<ui::ViewController>& source)
                               -> std::shared_ptr<ui::StoryboardSegue> {
        // The identifier is resolved when the segue is performed, not when it is registered, so a
        // segue may be registered before its screen.
        auto destination = ControllerRegistry::instantiate(identifier);
        if (!destination) {
            return nullptr;
        }
        return std::make_shared<ui::StoryboardSegue>(segue, source, destination);
    });
}

// The transactions and planned-transactions report (Transactions and PlannedTransactions), opened by the list's rows
// and the type drop-down, which tell it its type.
void registerTransactionsReport() {
    // ReportViewController, named here as the superclass, has to be registered already;
    // registerServices does so before it calls this function.
    registerClassOnce<ReportTransactionsViewController, ReportViewController>();
    registerClassOnce<ReportTransactionsTableViewCell, BaseTableCell>();
    registerClassOnce<ReportTransactionsHeaderView, ui::View>();
    registerClassOnce<ReportTransactionsTableViewHeaderView, ui::HeaderFooterView>();
    ReportTransactionsViewController::registerLayouts();
    ControllerRegistry::add(ReportTransactionsViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                return ReportTransactionsViewController::instantiate();
                            });
}

// The assets and liabilities report as the accounts tab's header opens it, on its own data
// source over the open profile, loaded at once.
std::shared_ptr<ui::ViewController> makeAccountsTabAssetsReport(
    const routes::AssetsLiabilitiesReport&) {
    // With no profile open there is nothing to report on, so the route yields null before any
    // controller is made.
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    if (!provider) {
        return nullptr;
    }
    auto report = ReportAssetsLiabilitiesViewController::instantiate();
    // Amounts follow the accounts tab's decimal setting, and the screen shows its Close button.
    report->setShowFromBalanceTab(true);
    // The source is created over the provider just checked and attached to the report first.
    // Reloading is then allowed, and only after that is the load requested; keep these steps in
    // this order.
    auto source = ReportAssetsLiabilitiesDataSource::create(provider);
    report->setDataSource(source);
    source->setAllowReloadData(true);
    source->reloadDataOnMainThread();
    report->setAllowShowTransactions(true);
    report->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    return report;
}

}  // namespace

void ScreensReports::registerServices() {
    using F = FilterFieldType;
    // The factory receives the report type because a source may depend on it:
    // TransactionTypeFilterDataSource, for one, chooses both its items and its settings key by it.
    FilterItemsFactory::registerFieldType(F::Categories, [](ReportType reportType) {
        return CategoryFlatFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::TransactionTypes, [](ReportType reportType) {
        return TransactionTypeFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::Grouping, [](ReportType reportType) {
        return GroupingDataSource::initWithReportType(reportType);
    });

    // Superclasses that belong to the reports are entered before their subclasses:
    // ReportViewController, then BarPieChartViewController, then the fact and the assets and
    // liabilities controllers. Keep to this order when adding a screen, so that the superclass can
    // be found by name when the subclass is registered.
    registerClassOnce<ARBannerView, ui::View>();
    registerClassOnce<MainReportViewController, ViewController>();
    // The same guard as in registerClassOnce, written out with the name as a literal instead of
    // being read from a kClassName constant.
    if (!fnd::ClassRegistry::shared().classNamed("ReportViewController")) {
        ui::registerClass<ReportViewController, ViewController>("ReportViewController");
    }
    registerClassOnce<BarPieChartViewController, ReportViewController>();
    registerClassOnce<ReportFactViewController, BarPieChartViewController>();
    registerClassOnce<ReportAssetsLiabilitiesViewController, BarPieChartViewController>();
    registerClassOnce<ReportHelpViewController, ViewController>();
    registerClassOnce<ReportFactTransactionListViewController, ViewController>();
    registerClassOnce<ReportNoDataView, ui::View>();
    registerClassOnce<ReportTypeButton, DropDownButton>();
    registerClassOnce<ReportFilterViewCell, BaseTableCell>();
    registerClassOnce<PieChartLegendTableViewCell, BaseTableCell>();
    registerClassOnce<ReportFactTableViewCell, BaseTableCell>();
    registerClassOnce<ReportTransactionsTotalTableViewCell, BaseTableCell>();
    // Layouts come after the block of class registrations, so the class names above are known by
    // the time a layout is registered. registerTransactionsReport keeps the same order for its own
    // classes.
    ReportNoDataView::registerLayout();
    ReportFilterViewCell::registerLayout();
    PieChartLegendTableViewCell::registerLayout();
    ReportFactTableViewCell::registerLayout();
    ReportTransactionsTotalTableViewCell::registerLayout();
    // The balance charts make their legend and bar rows from these layouts.
    BalanceChartRows::setCurrent(
        {PieChartLegendTableViewCell::kClassName, ReportFactTableViewCell::kClassName});
    ARBannerView::registerLayout();
    MainReportViewController::registerLayouts();
    ReportFactViewController::registerLayouts();
    ReportAssetsLiabilitiesViewController::registerLayouts();
    ReportHelpViewController::registerLayouts();
    ReportFactTransactionListViewController::registerLayouts();

    // The Reports tab's root, on the phone and (until the tablet has its own) on the tablet.
    const auto makeList = []() -> std::shared_ptr<ui::ViewController> {
        return MainReportViewController::instantiate();
    };
    ControllerRegistry::add(MainReportViewController::kClassName, makeList);
    // The tablet's root (suffix "_iPad") is the income and expense report, titled by the
    // report-type drop-down.
    ControllerRegistry::add(std::string(MainReportViewController::kClassName) + "_iPad",
                            []() -> std::shared_ptr<ui::ViewController> {
                                // This controller answers to two identifiers: the suffixed one
                                // here and its own kClassName, registered further down.
                                return ReportFactViewController::instantiate();
                            });
    ControllerRegistry::add(ReportAssetsLiabilitiesViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                return ReportAssetsLiabilitiesViewController::instantiate();
                            });
    // The assets and liabilities report can be reached in two ways. The identifier above gives the
    // controller as instantiate leaves it, while this route also attaches a data source, starts
    // the load and may answer null. Changes meant for the accounts tab alone belong in
    // makeAccountsTabAssetsReport.
    Navigator::add<routes::AssetsLiabilitiesReport>(makeAccountsTabAssetsReport);
    ControllerRegistry::add(ReportFactViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                return ReportFactViewController::instantiate();
                            });
    ControllerRegistry::add(ReportHelpViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                // The help screen is created directly instead of through an
                                // instantiate function of its own, so awakeFromNib is called by
                                // hand before the controller is handed out.
                                auto help = ui::create<ReportHelpViewController>();
                                help->awakeFromNib();
                                return help;
                            });
    ControllerRegistry::add(ReportFactTransactionListViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                return ReportFactTransactionListViewController::instantiate();
                            });
    // The fact report's row opens the transactions behind it.
    registerReportSegue(ReportFactViewController::kTransactionListSegue,
                        ReportFactTransactionListViewController::kClassName);
    registerTransactionsReport();
    registerReportSegue(MainReportViewController::kHelpSegue,
                        ReportHelpViewController::kClassName);
    // A catalogue entry with a segue gets only its transition here. The screen behind
    // entry.identifier needs its own ControllerRegistry entry, or performing the segue gives null.
    for (const ReportCatalogue::Entry& entry : ReportCatalogue::entries()) {
        // An entry with an empty segue name is skipped. The test reads the first character, so
        // entry.segue must point to a terminated string and may not be null.
        if (*entry.segue != '\0') {
            registerReportSegue(entry.segue, entry.identifier);
        }
    }
    registerChartScreens();
    // CsvFilterTest also calls this function directly in its SetUp, so it has to bear being called
    // more than once in a process.
    registerCsvFilterScreens();
}

}  // namespace orv
