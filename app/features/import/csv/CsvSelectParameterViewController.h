#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/import/csv/CsvViewController.h"
#include "app/features/import/statements/MainOfxViewController.h"
#include "app/kit/uikit/pickers/CustomPickerView.h"
#include "platform/ui/TableView.h"

namespace ui {
class TextView;
class View;
}  // namespace ui

namespace orv {

class Balance;
class BalanceSectionHeader;
class SelectPickerCell;
class TitleTextCell;

// One column of the file and its field type: the column's values listed line by line (empty
// ones as "EmptyTitle", dimmed) under an info text and a type row whose picker offers the field
// types the column's values allow. The first screen of the chain (`isMain`) parses the file
// when it first shows, with the screen hidden until then; a file it cannot read shows
// "OfxParseError" with the reader's reason and leaves. Next writes the type into the parser
// (which takes it away from another column holding it); each showing reads the column's type
// back from the parser.
// Accessibility ids: "csv.type" (the type row), "csv.type.clear", "csv.picker", "csv.next",
// "csv.back".
class CsvSelectParameterViewController : public CsvViewController,
                                         public CsvImportFirstStep,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CsvSelectParameterViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kPickerCellIdentifier = "PickerCellId";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kPickerHeight = 162;
    static constexpr double kValueRowHeight = 30;
    static constexpr double kHeaderHeight = 25;
    static constexpr double kFooterHeight = 0.01;
    static constexpr double kEmptyAlpha = 0.3;

    using CsvViewController::CsvViewController;

    // The field types the picker offers for a column: the offer order without "not used",
    // without the four amounts when the values cannot be amounts, without date and time when
    // they cannot be dates.
    static std::vector<int32_t> offeredTypes(bool noAmount, bool noDate);

    // The first step as the statement list makes it.
    void setFilePath(const std::string& path) override;
    void setIsMain(bool isMain) override { isMain_ = isMain; }
    void setColumnIndex(int64_t index) override { columnIndex_ = index; }
    void setSelectedBalance(const std::shared_ptr<Balance>& account) override {
        selectedBalance_ = account;
    }
    void setImportHandler(std::function<void(bool)> handler) override {
        CsvViewController::setImportHandler(std::move(handler));
    }
    void setErrorHandler(std::function<void()> handler) override {
        CsvViewController::setErrorHandler(std::move(handler));
    }
    void setCancelHandler(std::function<void()> handler) override {
        CsvViewController::setCancelHandler(std::move(handler));
    }

    bool isMain() const { return isMain_; }
    bool isParsing() const { return isParsing_; }
    bool showPicker() const { return showPicker_; }
    bool noAmount() const { return noAmount_; }
    bool noDate() const { return noDate_; }
    int32_t selectedType() const { return selectedType_; }
    int64_t columnIndex() const { return columnIndex_; }
    const std::vector<std::string>& columDataArray() const { return columDataArray_; }
    const std::shared_ptr<Balance>& selectedBalance() const { return selectedBalance_; }
    const std::shared_ptr<SelectPickerCell>& pickerCell() const { return pickerCell_; }
    const std::shared_ptr<BalanceSectionHeader>& headerView() const { return headerView_; }
    // The value list's header, upper-cased.
    std::string headerText() const;
    // The height the type table takes now.
    double typeTableHeight() const;

    int64_t controllerIndex() const override { return columnIndex_; }
    void prepareNext() override;
    void backButtonClick() override;

    void selectType(int32_t type);
    // Clears the type (0) and closes an open picker.
    void clearType();
    // Opens or closes the picker row.
    void togglePicker();
    virtual void reloadSelectedType();
    virtual void reloadPickerCell();
    virtual void reloadHeader();
    void loadColumnData();
    void reloadTypeTableViewHeight();
    void setIntefaceHidden(bool hidden);
    void startParsing();

    // Outlets.
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<ui::TableView> typeTableView() const { return typeTableView_.lock(); }
    void setTypeTableView(std::weak_ptr<ui::TableView> table) { typeTableView_ = std::move(table); }
    std::shared_ptr<ui::TextView> infoTextView() const { return infoTextView_; }
    void setInfoTextView(std::shared_ptr<ui::TextView> text) { infoTextView_ = std::move(text); }
    std::shared_ptr<ui::View> typeTableHeader() const { return typeTableHeader_; }
    void setTypeTableHeader(std::shared_ptr<ui::View> header) { typeTableHeader_ = std::move(header); }
    std::shared_ptr<ui::BarButtonItem> nextButton() const { return nextButton_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    // Tables.
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

protected:
    // The type row: its title, whether it is a chosen value, whether it has a clear button.
    virtual void configureTypeRow(TitleTextCell& cell);
    // The picker's choice.
    virtual void pickerValueChanged(const fnd::Value& value);
    // Opening the picker with nothing chosen turns the wheel to the first item.
    virtual bool pickerOpensOnFirstItem() const { return selectedType_ == 0; }
    virtual void localize();
    void setPickerItems(std::vector<PickerItem> items);
    void reloadTypeRow(bool animated);
    void setParsed(bool parsed) { isParsing_ = parsed; }
    void setHeaderText(const std::string& text);

private:
    void parsed(bool success);
    void showParseError();
    double infoTextHeight() const;

    bool isMain_ = false;
    bool isParsing_ = false;
    bool showPicker_ = false;
    bool noAmount_ = false;
    bool noDate_ = false;
    int32_t selectedType_ = 0;
    int64_t columnIndex_ = kNoIndex;
    std::vector<std::string> columDataArray_;
    std::shared_ptr<Balance> selectedBalance_;
    std::shared_ptr<ui::TextView> infoTextView_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::TableView> typeTableView_;
    std::shared_ptr<BalanceSectionHeader> headerView_;
    std::shared_ptr<ui::View> typeTableHeader_;
    std::shared_ptr<SelectPickerCell> pickerCell_;
    std::shared_ptr<ui::BarButtonItem> nextButton_;
    std::string headerText_;
};

}  // namespace orv
