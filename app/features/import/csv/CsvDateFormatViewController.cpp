/*
 * Lets the user choose the format for reading the date column. The parser supplies the candidates
 * and the current format, formatString_ holds the choice while the screen is open, and prepareNext
 * writes it back. Until then a turn of the wheel changes only this screen's copy and its type row.
 */
#include "app/features/import/csv/CsvDateFormatViewController.h"

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace orv {

void CsvDateFormatViewController::viewDidLoad() {
    // Set before the base's viewDidLoad, so that its set-up already sees the flag.
    setIsMain(false);
    CsvSelectParameterViewController::viewDidLoad();
}

void CsvDateFormatViewController::localize() {
    if (auto next = nextButton()) {
        next->setTitle(InterfaceLanguage::localizedString("NextButtonTitle"));
    }
    if (auto info = infoTextView()) {
        info->setText(InterfaceLanguage::localizedString("CsvSelectDateFormatText"));
    }
    reloadHeader();
    reloadTypeTableViewHeight();
    if (auto table = tableView()) {
        table->reloadData();
    }
    if (auto types = typeTableView()) {
        types->reloadData();
    }
}

void CsvDateFormatViewController::reloadHeader() {
    setHeaderText(InterfaceLanguage::localizedString("ColumnDataTitle"));
}

void CsvDateFormatViewController::reloadPickerCell() {
    std::vector<PickerItem> items;
    if (auto parser = fileParser()) {
        for (const auto& format : parser->dateFormatesArray()) {
            // The format is both the label and the value, so pickerValueChanged gets text it can
            // store unchanged. Without a parser the picker is left with no items.
            items.push_back({format, fnd::Value(format)});
        }
    }
    setPickerItems(std::move(items));
}

void CsvDateFormatViewController::reloadSelectedType() {
    auto parser = fileParser();
    // Without a parser or a chosen format the string becomes empty; the wheel is then not moved,
    // but the row is still redrawn.
    formatString_ = parser && parser->dateFormat() ? *parser->dateFormat() : std::string();
    if (pickerCell() && !formatString_.empty()) {
        pickerCell()->setObject(fnd::Value(formatString_));
    }
    reloadTypeRow(false);
}

void CsvDateFormatViewController::pickerValueChanged(const fnd::Value& value) {
    // A value that is not a string is ignored and the last format stays.
    if (const auto* format = value.string()) {
        formatString_ = *format;
        reloadTypeRow(true);
    }
}

void CsvDateFormatViewController::configureTypeRow(TitleTextCell& cell) {
    cell.setAccessibilityIdentifier("csv.type");
    cell.setUseCustomSelection(true);
    if (auto title = cell.titleLabel()) {
        title->setText(formatString_);
        title->setTextColor(tintColor());
    }
    cell.setDetailText(std::string());
    cell.setShowClearButton(false);
    cell.setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void CsvDateFormatViewController::prepareNext() {
    // An empty choice never overwrites the format the parser already has.
    if (auto parser = fileParser(); parser && !formatString_.empty()) {
        parser->setDateFormat(formatString_);
    }
}

}  // namespace orv
