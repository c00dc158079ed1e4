#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FilterDataSourceProtocols.h"
#include "app/features/reports/ReportViewController.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class FilterDataSource;
class ReportFilterViewController;

// What a report may answer for its filter screen. Both questions are optional: none means the
// screen follows its fields (`isFilterSetted`, `reset`).
class ReportFilterViewControllerDelegate {
public:
    virtual ~ReportFilterViewControllerDelegate() = default;
    // True when the report has reset its filter itself.
    virtual std::optional<bool> reportFilterViewControllerResetFilter(
        ReportFilterViewController& /*filter*/) {
        return std::nullopt;
    }
    virtual std::optional<bool> reportFilterViewControllerIsDefaultFilter(
        ReportFilterViewController& /*filter*/) {
        return std::nullopt;
    }
};

// What the report filter screens share: the navigation and table set-up (a tablet's popover
// size, the theme target, the title, the close button on the left with `closeIdentifier`
// calling `close`, a table of filter rows without separators) and the theme of their bar
// buttons and table.
namespace report_filter_screen {
std::shared_ptr<ui::BarButtonItem> setUp(ViewController& screen, const char* closeIdentifier,
                                         std::function<void()> close, ui::TableView* table);
void applyTheme(const cg::Color& tint, ui::BarButtonItem* close, ui::BarButtonItem* reset,
                ui::TableView* table);
}  // namespace report_filter_screen

// The filter screen of the reports: one row per filter field (name in the tint colour, the
// current choice after it), each opening the field's picker, and a Reset button enabled while
// the filter differs from its default. The fields store their choices themselves, so the
// screen has nothing to save.
//
// Controls: "filter.table", rows "filter.row.<field type>", "filter.reset", "filter.close".
// A row tap turns the table's touches off until the screen shows again, so a second tap
// while the picker opens does nothing.
class ReportFilterViewController : public ViewController,
                                   public ReportFilterFieldsReceiving,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ReportFilterViewController";
    static constexpr const char* kNavigationControllerID = "ReportFilterNavigationController";
    static constexpr const char* kCategorySegue = "FilterCategoryViewController";
    static constexpr const char* kListSegue = "GuideFilterListViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kRowHeight = 50;
    static constexpr double kSeparatorInset = 15;

    using ViewController::ViewController;

    static std::shared_ptr<ReportFilterViewController> instantiate();
    static void registerLayouts();

    const std::vector<std::shared_ptr<FilterDataSource>>& settingsDataSource() const {
        return settingsDataSource_;
    }
    void setSettingsDataSource(std::vector<std::shared_ptr<FilterDataSource>> fields) override {
        settingsDataSource_ = std::move(fields);
    }
    ReportType reportType() const { return reportType_; }
    void setReportType(ReportType reportType) { reportType_ = reportType; }
    std::shared_ptr<ReportFilterViewControllerDelegate> filterDelegate() const {
        return filterDelegate_.lock();
    }
    void setFilterDelegate(std::weak_ptr<ReportFilterViewControllerDelegate> delegate) {
        filterDelegate_ = std::move(delegate);
    }
    const std::shared_ptr<FilterDataSource>& selectedDataSource() const {
        return selectedDataSource_;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<ui::BarButtonItem>& resetButton() const { return resetItem_; }

    // The segue a field's row performs.
    static std::string segueForFieldType(FilterFieldType fieldType);

    void reloadData();
    void updateNavigationItemRightBarButtonItem();
    // Whether Reset has something to do: the delegate's answer when it gives one, else any
    // field set.
    bool isResetEnabled();
    // Asks in an action sheet, then resets.
    void clearButtonClicked();
    // What the sheet's reset does.
    void resetFilter();
    void closeButtonClick() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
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
    std::vector<std::shared_ptr<FilterDataSource>> settingsDataSource_;
    ReportType reportType_ = ReportType::None;
    std::weak_ptr<ReportFilterViewControllerDelegate> filterDelegate_;
    std::shared_ptr<FilterDataSource> selectedDataSource_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> resetItem_;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
    ScreenConnections connections_;
};

}  // namespace orv
