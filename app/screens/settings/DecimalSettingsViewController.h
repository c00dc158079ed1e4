#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace orv {

// The four switches that make amounts always show their decimal fraction: transactions,
// balances, budget, reports (AppWideSettings). A flip is saved at once; leaving the screen after
// a visit that changed at least one switch posts "OVDecimalSettingsDidChangedNotification"
// (object none) on the next turn of the main queue, and the screens that show amounts redraw.
// A visit that flipped switches back to where they were posts nothing.
//
// The settings screen pushes it through "DecimalSegue". Controls: "decimals.table",
// "decimals.switch.<row>".
class DecimalSettingsViewController : public ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "DecimalSettingsViewController";
    static constexpr const char* kSegueIdentifier = "DecimalSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kDecimalSettingsDidChangedNotification =
        "OVDecimalSettingsDidChangedNotification";
    static constexpr size_t kRowCount = 4;

    using DecimalSettings = std::array<bool, kRowCount>;

    ~DecimalSettingsViewController() override;

    // Registers the class, its layout (the table, named after the class) and its segue (and
    // identifier); safe to run again.
    static void registerServices();

    // The four switches as stored now, in row order.
    static DecimalSettings currentDecimalSettings();
    // The title key of a row.
    static const char* titleKeyOfRow(size_t row);

    // MARK: outlets
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }

    // MARK: state
    // The switches as they were when the screen last appeared.
    const DecimalSettings& decimalSettings() const { return decimalSettings_; }

    // MARK: actions
    void backButtonClick();
    void closeButtonClick() override;

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void applyTheme() override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    void localizeTexts();

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    DecimalSettings decimalSettings_{};
};

}  // namespace orv
