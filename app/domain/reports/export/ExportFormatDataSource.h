#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FilterDataSource.h"

namespace orv {

// The export format field of the transactions report's filter: PDF, CSV or QIF, exactly one
// chosen, each choice stored in the profile's "ExportType" at once.
//
// Export type codes: 0 CSV, 1 QIF, 3 PDF (2 names no format).
class ExportFormatDataSource final : public FilterDataSource {
public:
    static constexpr int64_t kCSV = 0;
    static constexpr int64_t kQIF = 1;
    static constexpr int64_t kPDF = 3;

    static std::shared_ptr<ExportFormatDataSource> initWithReportType(ReportType reportType);
    explicit ExportFormatDataSource(ReportType reportType);

    // The codes in display order: PDF, CSV, QIF.
    const std::vector<int64_t>& items() const { return items_; }
    // Code to title; the format names are the same in every language.
    const std::map<int64_t, std::string>& itemsName() const { return itemsName_; }
    int64_t selectedExportType() const { return selectedExportType_; }

    // Chooses the code and stores it.
    void selectItem(int64_t code);
    bool isItemSelected(int64_t code) const { return code == selectedExportType_; }
    // Writes the chosen code to the profile's settings (which save and tell the filters).
    void save();

    // FilterDataSourceProtocol
    int64_t numberOfItems() const override { return static_cast<int64_t>(items_.size()); }
    // The code of the row as a number; PDF for a row outside the list.
    fnd::ObjectPtr itemAtIndex(int64_t index) const override;
    std::string titleForItemAtIndex(int64_t index) const override;
    std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t) override { return nullptr; }
    std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t, fnd::Size) override {
        return nullptr;
    }
    void selectItemAtIndex(int64_t index) override { selectItem(codeAtIndex(index)); }
    bool isItemAtIndexSelected(int64_t index) const override {
        return isItemSelected(codeAtIndex(index));
    }
    int64_t selectedItemIndex() const override;
    bool isSingleSelect() const override { return true; }
    int64_t numberOfSelectedItems() const override { return 1; }
    bool isAllItemsSelected() const override { return false; }
    bool needsShowReset() const override { return false; }
    bool isFilterSetted() const override { return false; }
    bool showAllCell() const override { return false; }
    void selectAllItems() override {}
    void reset() override {}

    // ReportFilterFieldProtocol
    FilterFieldType fieldType() const override { return FilterFieldType::ExportFormat; }
    std::string title() const override;
    std::string detailTitle() const override;

    std::string className() const override { return "ExportFormatDataSource"; }

private:
    int64_t codeAtIndex(int64_t index) const;

    std::vector<int64_t> items_ = {kPDF, kCSV, kQIF};
    std::map<int64_t, std::string> itemsName_ = {{kPDF, "PDF"}, {kCSV, "CSV"}, {kQIF, "QIF"}};
    int64_t selectedExportType_ = kPDF;
};

}  // namespace orv
