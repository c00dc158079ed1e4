#include "app/domain/reports/filters/ListsFilters.h"

#include "app/domain/reports/filters/BalanceFilterDataSource.h"
#include "app/domain/reports/filters/FixedListFilterDataSource.h"
#include "app/domain/reports/filters/RecordFilterDataSource.h"

namespace orv {

void ListsFilters::registerServices() {
    using F = FilterFieldType;
    FilterItemsFactory::registerFieldType(F::Classes, [](int64_t reportType) {
        return ClassTypeFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::Accounts, [](int64_t reportType) {
        return BalanceFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::Payees, [](int64_t reportType) {
        return PayeeFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::ClearedState, [](int64_t reportType) {
        return ClearedStateDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::Members, [](int64_t reportType) {
        return UserFilterDataSource::initWithReportType(reportType);
    });
    FilterItemsFactory::registerFieldType(F::DebtReportStep, [](int64_t reportType) {
        return PeriodicityFilterDataSource::initWithReportType(reportType);
    });
}

}  // namespace orv
