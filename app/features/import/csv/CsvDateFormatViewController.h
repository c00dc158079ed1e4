#pragma once

#include <optional>
#include <string>

#include "app/features/import/csv/CsvSelectParameterViewController.h"

namespace orv {

// The date column's values with the format they are read by, when more than one format fits:
// the type row shows the format and its picker lists the parser's candidates; the wheel stays
// on the format shown (no clear button). Only Next gives the parser the format.
// Accessibility ids: "csv.type" (the format row), "csv.picker", "csv.next", "csv.back".
class CsvDateFormatViewController : public CsvSelectParameterViewController {
public:
    static constexpr const char* kClassName = "CsvDateFormatViewController";

    using CsvSelectParameterViewController::CsvSelectParameterViewController;

    const std::string& formatString() const { return formatString_; }

    int64_t controllerIndex() const override { return kNoIndex; }
    bool isValueStep() const override { return true; }
    void prepareNext() override;
    void reloadSelectedType() override;
    void reloadPickerCell() override;
    void reloadHeader() override;

    void viewDidLoad() override;

protected:
    void configureTypeRow(TitleTextCell& cell) override;
    void pickerValueChanged(const fnd::Value& value) override;
    bool pickerOpensOnFirstItem() const override { return false; }
    void localize() override;

private:
    std::string formatString_;
};

}  // namespace orv
