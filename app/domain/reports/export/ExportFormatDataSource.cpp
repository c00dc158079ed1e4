/*
 * Keeps the chosen export format in step with the profile's settings: the constructor takes over
 * the stored code, and each selection changes the member first and then writes it through save.
 * Lookups by row go through codeAtIndex, which always yields a listed format, while lookups by
 * code can miss.
 */
#include "app/domain/reports/export/ExportFormatDataSource.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "platform/foundation/Number.h"

namespace orv {

std::shared_ptr<ExportFormatDataSource> ExportFormatDataSource::initWithReportType(
    ReportType reportType) {
    return std::make_shared<ExportFormatDataSource>(reportType);
}

ExportFormatDataSource::ExportFormatDataSource(ReportType reportType) : FilterDataSource(reportType) {
    // Without settings the member keeps its initial kPDF.
    if (auto stored = settings()) {
        selectedExportType_ = stored->exportType();
    }
}

void ExportFormatDataSource::selectItem(int64_t code) {
    selectedExportType_ = code;
    save();
}

void ExportFormatDataSource::save() {
    if (auto stored = settings()) {
        stored->setExportType(selectedExportType_);
    }
}

int64_t ExportFormatDataSource::codeAtIndex(int64_t index) const {
    // Rows -1 and 3 both give kPDF, so selecting such a row stores PDF.
    if (index < 0 || index >= numberOfItems()) {
        return kPDF;
    }
    return items_[static_cast<size_t>(index)];
}

fnd::ObjectPtr ExportFormatDataSource::itemAtIndex(int64_t index) const {
    return std::make_shared<fnd::Number>(fnd::Value(codeAtIndex(index)));
}

std::string ExportFormatDataSource::titleForItemAtIndex(int64_t index) const {
    auto found = itemsName_.find(codeAtIndex(index));
    return found == itemsName_.end() ? std::string() : found->second;
}

int64_t ExportFormatDataSource::selectedItemIndex() const {
    // Gives the display position, not the code: CSV, code 0, is row 1. A stored 2 matches no row
    // and gives kNotFound.
    auto found = std::find(items_.begin(), items_.end(), selectedExportType_);
    return found == items_.end() ? kNotFound : static_cast<int64_t>(found - items_.begin());
}

std::string ExportFormatDataSource::title() const {
    return localizedText("ExportTypeTitle");
}

std::string ExportFormatDataSource::detailTitle() const {
    auto found = itemsName_.find(selectedExportType_);
    return found == itemsName_.end() ? std::string() : found->second;
}

}  // namespace orv
