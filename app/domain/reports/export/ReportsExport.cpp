/*
 * Registers a callback with the filter factory that builds the export format source for the report
 * type passed in.
 */
#include "app/domain/reports/export/ReportsExport.h"

#include "app/domain/reports/export/ExportFormatDataSource.h"

namespace orv {

void ReportsExport::registerServices() {
    FilterItemsFactory::registerFieldType(FilterFieldType::ExportFormat, [](ReportType reportType) {
        return ExportFormatDataSource::initWithReportType(reportType);
    });
}

}  // namespace orv
