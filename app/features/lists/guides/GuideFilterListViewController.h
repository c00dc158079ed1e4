#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class Switch;
class TableViewCell;
}  // namespace ui

namespace orv {

// The list of one report filter field: an optional switch area, an optional "all" row, the
// values with check marks (in titled sections for a sectioned source), and, for the fields
// that ask for it, a reset button. Every tap goes straight to the source, which stores it; the
// whole table then reloads, so marks and the reset button always show the stored state.
//
// Sections: S (1 when the source has switches) + A (1 with an "all" row) + the value
// sections (the source's sections, else one).
class GuideFilterListViewController : public ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "GuideFilterListViewController";
    static constexpr const char* kSegue = "GuideFilterListViewController";
    // The list in a navigation controller, for a tablet report.
    static constexpr const char* kNavigationControllerID = "GuideFilterListViewControllerID";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kSectionHeaderHeight = 25;
    static constexpr double kHiddenAccountAlpha = 0.6;
    static constexpr double kSeparatorInset = 15;

    using ViewController::ViewController;

    const std::shared_ptr<FilterDataSource>& filterDataSource() const { return filterDataSource_; }
    void setFilterDataSource(std::shared_ptr<FilterDataSource> source) {
        filterDataSource_ = std::move(source);
    }
    ReportType reportType() const { return reportType_; }
    void setReportType(ReportType reportType) { reportType_ = reportType; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    // The reset button once made.
    const std::shared_ptr<ui::BarButtonItem>& resetButton() const { return resetItem_; }

    // Layout flags, read from the source each time.
    int64_t switchSections() const;
    int64_t allSections() const;
    bool isSectioned() const;
    // The source's item index of a value row; none for other rows.
    std::optional<int64_t> itemIndexForIndexPath(const ui::IndexPath& path) const;

    void updateNavigationItemRightBarButtonItem();
    // The reset button: asks first in an action sheet.
    void clearButtonClicked();
    // What the sheet's reset does.
    void resetFilter();
    void closeButtonClicked();
    void switchViewValueChanged(ui::Switch& sender);
    void prepareCellForReuse(ui::TableViewCell& cell);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void applyTheme() override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    std::string className() const override { return kClassName; }

private:
    std::shared_ptr<ui::View> checkMark() const;
    void reloadTable();

    std::shared_ptr<FilterDataSource> filterDataSource_;
    ReportType reportType_ = ReportType::None;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> resetItem_;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
    ScreenConnections connections_;
};

}  // namespace orv
