#include "app/domain/reports/export/ReportsExport.h"

#include "app/domain/reports/export/ExportFormatDataSource.h"

namespace orv {

void ReportsExport::registerServices() {
    FilterItemsFactory::registerFieldType(FilterFieldType::ExportFormat, [](int64_t reportType) {
        return ExportFormatDataSource::initWithReportType(reportType);
    });
}

}  // namespace orv
