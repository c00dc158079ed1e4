#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/features/reports/CsvPickedValue.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class Switch;
class TableViewCell;
}  // namespace ui

namespace orv {

// A list of values in one of three modes, chosen by what the presenter sets before showing it:
//
// - Record filter (`setReportType`, then `setItemClass`): the records of the class for the
//   report type from the report filters' factory, ticked as the report filter holds them; every
//   tap is stored by the value source at once. Account lists add switch rows above (merged data
//   for the future balance, hidden accounts for the cash flow, the future balance and the net
//   worth while hidden accounts exist) and a reset button for the future balance and the net
//   worth.
// - Fixed choice (`setItems`, `setSelectedItemIndex`, `setSelectionHandler`): plain texts with
//   one ticked row; a tap hands the row to the handler and goes back.
// - Value mapping, for a statement's values: `setReportType(ReportType::None)`, the title, then either
//   `setShowForCsvImport(true)` (the records only: a tap hands over the record at the row) or
//   `setShowAllCell(true)` with `setShowCreateNewCell(true)` (row 0 hands over the empty text,
//   meaning "make a new record") and optionally `setShowNotUsedCell(true)` (row 1 hands over
//   nothing, meaning "do not use the value"); then `setItemClass` and `setReturnValueHandler`.
//   `setItems` replaces the records by texts. No row shows a tick in these modes. Every tap
//   goes back, also without a handler.
//
// Sections: 0 the switch rows, 1 the list, 2 nothing. Controls: "valueList.table", rows
// "valueList.row.<section>.<row>", switches "valueList.switch.<row>", "valueList.reset",
// "valueList.close" (a tablet's list alone in its navigation controller).
class CsvGuidFilterListViewController : public ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CsvGuidFilterListViewController";
    static constexpr const char* kSegue = "CsvGuidFilterListViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kHiddenAccountAlpha = 0.6;
    static constexpr double kSeparatorInset = 15;
    static constexpr int64_t kSwitchSection = 0;
    static constexpr int64_t kListSection = 1;

    using SelectionHandler = std::function<void(int64_t row)>;
    using ReturnValueHandler = std::function<void(const CsvPickedValue& value)>;

    using ViewController::ViewController;

    static std::shared_ptr<CsvGuidFilterListViewController> instantiate();
    static void registerLayouts();

    // MARK: Set-up by the presenter

    // The record class listed; setting it makes the value source for the report type set
    // before, and reloads the list (at once when shown, else once it has been shown).
    const std::string& itemClass() const { return itemClass_; }
    void setItemClass(const std::string& itemClass);
    ReportType reportType() const { return reportType_; }
    void setReportType(ReportType reportType) { reportType_ = reportType; }
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    // When set, the value rows are "<prefix>.<n>" (n the value's place in the list) instead of
    // "valueList.row.S.R", so that a choice can be named by what it is.
    const std::string& rowIdentifierPrefix() const { return rowIdentifierPrefix_; }
    void setRowIdentifierPrefix(std::string prefix) { rowIdentifierPrefix_ = std::move(prefix); }
    bool showAllCell() const { return showAllCell_; }
    void setShowAllCell(bool show) { showAllCell_ = show; }
    bool showCreateNewCell() const { return showCreateNewCell_; }
    void setShowCreateNewCell(bool show) { showCreateNewCell_ = show; }
    bool showNotUsedCell() const { return showNotUsedCell_; }
    void setShowNotUsedCell(bool show) { showNotUsedCell_ = show; }
    bool showForCsvImport() const { return showForCsvImport_; }
    void setShowForCsvImport(bool show) { showForCsvImport_ = show; }
    void setSelectionHandler(SelectionHandler handler) { selectionHandler_ = std::move(handler); }
    int64_t selectedItemIndex() const { return selectedItemIndex_; }
    void setSelectedItemIndex(int64_t index) { selectedItemIndex_ = index; }
    void setReturnValueHandler(ReturnValueHandler handler) {
        returnValueHandler_ = std::move(handler);
    }

    const std::shared_ptr<FilterDataSource>& filterDataSource() const { return filterDataSource_; }
    bool needReloadTableView() const { return needReloadTableView_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<ui::BarButtonItem>& resetButton() const { return resetItem_; }

    // MARK: Rows

    // Switch rows: merged data (the future balance) first, then hidden accounts when any exist.
    bool showsMergedSwitch() const;
    bool showsHiddenAccountsSwitch() const;
    int64_t numberOfSwitchRows() const;

    // MARK: Actions

    void updateNavigationItemRightBarButtonItem();
    bool isResetEnabled() const;
    // Asks in an action sheet, then resets.
    void clearButtonClicked();
    // What the sheet's reset does.
    void resetFilter();
    void closeButtonClicked();
    void switchViewValueChanged(ui::Switch& sender);
    void switchViewHiddenAccountsValueChanged(ui::Switch& sender);
    void prepareCellForReuse(ui::TableViewCell& cell);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    int64_t numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    bool listsAccounts() const;
    bool isMappingMode() const { return showForCsvImport_ || showCreateNewCell_; }
    std::shared_ptr<ui::View> checkMark() const;
    void reloadTable();
    void goBack();
    // The record or text at a list index (past the extra rows).
    CsvPickedValue valueAtIndex(int64_t index) const;

    std::string itemClass_;
    ReportType reportType_ = ReportType::None;
    std::vector<std::string> items_;
    std::string rowIdentifierPrefix_;
    bool showAllCell_ = false;
    bool showCreateNewCell_ = false;
    bool showNotUsedCell_ = false;
    bool showForCsvImport_ = false;
    SelectionHandler selectionHandler_;
    int64_t selectedItemIndex_ = -1;
    ReturnValueHandler returnValueHandler_;
    std::shared_ptr<FilterDataSource> filterDataSource_;
    bool needReloadTableView_ = false;
    bool hasAppeared_ = false;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> resetItem_;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
    ScreenConnections connections_;
};

}  // namespace orv
