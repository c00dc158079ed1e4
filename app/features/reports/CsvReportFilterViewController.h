#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/settings/ReportGrouping.h"
#include "app/core/settings/ReportType.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;
class User;

// The report and export filter of the open profile as one table: a row per kind of filter
// (accounts, categories, cleared state, transaction types, classes, payees, members, and the
// grouping of the income and expense report or the export format of the transactions report),
// each showing what the settings hold now and opening its picker. The pickers and this screen's
// fixed-choice handlers write the settings at once, so there is nothing to save; every
// appearance reads the settings again.
//
// Rows by report type: 1 → kinds 1, 4, 5, 3, 0, 2, 8, 6; 6 → 1, 4, 5, 3, 0, 2, 8, 7; any
// other → 1, 4, 5, 3, 0, 2, 8; kind 8 only while the profile is shared. The record rows open
// the value list (segue "CsvGuidFilterListViewController"), the category row the category
// picker ("CsvFilterCategoryViewController"), the fixed choices the value list with texts.
//
// Controls: "csvFilter.table", rows "csvFilter.row.<kind>", "csvFilter.reset",
// "csvFilter.close". A row tap turns the table's touches off until the screen shows again.
class CsvReportFilterViewController : public ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CsvReportFilterViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kSeparatorInset = 15;

    // The kinds of row.
    enum Kind : int64_t {
        kClasses = 0,
        kAccounts = 1,
        kPayees = 2,
        kTransactionTypes = 3,
        kCategories = 4,
        kClearedState = 5,
        kGrouping = 6,
        kExportFormat = 7,
        kUsers = 8,
    };

    using SelectionHandler = std::function<void(int64_t row)>;

    using ViewController::ViewController;

    static std::shared_ptr<CsvReportFilterViewController> instantiate();
    static void registerLayouts();

    ReportType reportType() const { return reportType_; }
    // Builds the rows of the type and reloads the table.
    void setReportType(ReportType reportType);
    const std::vector<int64_t>& items() const { return items_; }

    // Grouping: the list shows category, class, payee (and user): stored 1 and 2 swap places.
    static int64_t groupPositionForStored(int64_t stored);
    static int64_t groupStoredForPosition(int64_t position);
    // Export format: the list shows PDF, CSV, QIF (stored 3, 0, 1); -1 for any other value.
    static int64_t exportPositionForStored(int64_t stored);
    static int64_t exportStoredForPosition(int64_t position);

    // What the next picker is handed.
    const std::string& detailTitle() const { return detailTitle_; }
    const std::vector<std::string>& detailItems() const { return detailItems_; }
    const std::string& detailItemClass() const { return detailItemClass_; }
    bool detailShowAllCell() const { return detailShowAllCell_; }
    int64_t detailSelectedItemIndex() const { return detailSelectedItemIndex_; }
    const SelectionHandler& detailSelectionHandler() const { return detailSelectionHandler_; }

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<ui::BarButtonItem>& resetButton() const { return resetItem_; }

    void configureItemsForReportType();
    // Reads every filter value again and reloads the table.
    void reloadData();
    void updateNavigationItemRightBarButtonItem();
    void clearButtonClicked();
    // What the sheet's reset does.
    void resetFilter();
    void closeButtonClick();
    // The value text of a row kind as the settings hold it now.
    std::string valueTextForKind(int64_t kind) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    int64_t numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    void resetHandOver();

    ReportType reportType_ = ReportType::None;
    std::vector<int64_t> items_;
    std::vector<std::shared_ptr<ClassType>> classTypes_;
    std::vector<std::shared_ptr<Balance>> cashFlowArray_;
    std::vector<std::shared_ptr<Payee>> payees_;
    std::vector<std::shared_ptr<TransactionType>> transactionTypes_;
    std::vector<std::shared_ptr<Categories>> categories_;
    std::vector<std::shared_ptr<User>> users_;
    ReportGrouping group_ = ReportGrouping::Category;
    int32_t reportClearedType_ = 0;
    int32_t exportType_ = 3;

    std::string detailTitle_;
    std::vector<std::string> detailItems_;
    std::string detailItemClass_;
    // The ids of the list's rows ("export.format" for the formats); empty: the list's own.
    std::string detailRowIdentifierPrefix_;
    bool detailShowAllCell_ = false;
    int64_t detailSelectedItemIndex_ = -1;
    SelectionHandler detailSelectionHandler_;

    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> resetItem_;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
    ScreenConnections connections_;
};

}  // namespace orv
