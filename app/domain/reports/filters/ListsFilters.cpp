/*
 * Ties six report filter field types to the functions that create their data sources, so that a
 * source can be requested from the factory by field type and report type alone. What is registered
 * is a creator, not a source.
 */
#include "app/domain/reports/filters/ListsFilters.h"

#include "app/domain/reports/filters/BalanceFilterDataSource.h"
#include "app/domain/reports/filters/FixedListFilterDataSource.h"
#include "app/domain/reports/filters/RecordFilterDataSource.h"

namespace orv {

void ListsFilters::registerServices() {
    using F = FilterFieldType;
    // The lambda captures nothing; the source it creates reads its records and stored selection in
    // its own constructor, at the time of that call.
    FilterItemsFactory::registerFieldType(F::Classes, [](ReportType reportType) {
        return ClassTypeFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::Accounts, [](ReportType reportType) {
        return BalanceFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::Payees, [](ReportType reportType) {
        return PayeeFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::ClearedState, [](ReportType reportType) {
        return ClearedStateDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::Members, [](ReportType reportType) {
        return UserFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::DebtReportStep, [](ReportType reportType) {
        return PeriodicityFilterDataSource::initWithReportType(reportType);
    });
}

}  // namespace orv
