#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/domain/reports/filters/FilterDataSourceProtocols.h"
#include "platform/foundation/Object.h"

namespace orv {

class ReportFilterSettings;

// One filter field of a report: a source of values and their selection (every source adopts
// both protocols). Made for one report type, which decides the settings it reads and writes.
//
// Report types: 1 income and expense, 2 plan and fact, 3 balance, 4 budget, 5 future balance,
// 6 transactions, 7 pie chart, 8 net worth, 9 planned transactions, 10 debt balance.
class FilterDataSource : public fnd::Object,
                         public FilterDataSourceProtocol,
                         public ReportFilterFieldProtocol {
public:
    using Maker = std::function<std::shared_ptr<FilterDataSource>(int64_t reportType)>;

    // The source of the record class (or a subclass of it) for the report type: ClassType,
    // Payee, TransactionType, Balance and User, tested in that order; none for any other class
    // and for a field no source has registered for.
    static std::shared_ptr<FilterDataSource> filterDataSourceForItemClass(
        std::string_view className, int64_t reportType);

    // The title key of a report type; empty outside 1 to 10.
    static std::string titleKeyForReportType(int64_t reportType);

    int64_t reportType() const { return reportType_; }

    std::string className() const override { return "FilterDataSource"; }

protected:
    explicit FilterDataSource(int64_t reportType) : reportType_(reportType) {}

    // The open profile's settings; none while no profile is open.
    static std::shared_ptr<ReportFilterSettings> settings();

    int64_t reportType_ = 0;
};

// The sources of a report's filter, by field. The fields' sources register here at start-up;
// a field nobody registered is left out of every list.
class FilterItemsFactory {
public:
    FilterItemsFactory() = delete;

    static void registerFieldType(FilterFieldType field, FilterDataSource::Maker maker);
    static void unregisterFieldType(FilterFieldType field);
    static bool isFieldTypeRegistered(FilterFieldType field);
    // A new source of the field for the report type; none when unregistered.
    static std::shared_ptr<FilterDataSource> makeSource(FilterFieldType field, int64_t reportType);

    // The fields of a report type's filter, in order.
    static std::vector<FilterFieldType> fieldTypesForReportType(int64_t reportType);
    // New sources of those fields that are registered, in the same order.
    static std::vector<std::shared_ptr<FilterDataSource>> filterDataSourcesForReportType(
        int64_t reportType);
};

}  // namespace orv
