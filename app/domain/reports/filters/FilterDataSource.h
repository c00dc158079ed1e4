#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings/ReportType.h"
#include "app/domain/reports/filters/FilterDataSourceProtocols.h"
#include "platform/foundation/Object.h"

namespace orv {

class ReportFilterSettings;

// One filter field of a report: a source of values and their selection (every source adopts
// both protocols). Made for one report type, which decides the settings it reads and writes.
class FilterDataSource : public fnd::Object,
                         public FilterDataSourceProtocol,
                         public ReportFilterFieldProtocol {
public:
    using Maker = std::function<std::shared_ptr<FilterDataSource>(ReportType reportType)>;

    // The source of the record class (or a subclass of it) for the report type: ClassType,
    // Payee, TransactionType, Balance and User, tested in that order; none for any other class
    // and for a field no source has registered for.
    static std::shared_ptr<FilterDataSource> filterDataSourceForItemClass(
        std::string_view className, ReportType reportType);

    // The title key of a report type; empty for None and for a number of no report.
    static std::string titleKeyForReportType(ReportType reportType);

    ReportType reportType() const { return reportType_; }

    std::string className() const override { return "FilterDataSource"; }

protected:
    explicit FilterDataSource(ReportType reportType) : reportType_(reportType) {}

    // The open profile's settings; none while no profile is open.
    static std::shared_ptr<ReportFilterSettings> settings();

    ReportType reportType_ = ReportType::None;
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
    static std::shared_ptr<FilterDataSource> makeSource(FilterFieldType field, ReportType reportType);

    // The fields of a report type's filter, in order.
    static std::vector<FilterFieldType> fieldTypesForReportType(ReportType reportType);
    // New sources of those fields that are registered, in the same order.
    static std::vector<std::shared_ptr<FilterDataSource>> filterDataSourcesForReportType(
        ReportType reportType);
};

}  // namespace orv
