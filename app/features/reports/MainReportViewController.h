#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/settings/ReportType.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class TapGestureRecognizer;
}  // namespace ui

namespace orv {

// The Reports tab's root: one row per offered report type (ReportCatalogue), opening the
// report's screen; the AR entry (a left button and a one-time banner under the list) where AR is
// offered; the help page at the right button; the tab's pictures and its "new" badge.
//
// Controls: "reports.table", "reports.row.<type>", "reports.help", "reports.ar",
// "reports.arBanner".
class MainReportViewController : public ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "MainReportViewController";
    static constexpr const char* kHelpSegue = "Help";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kTabBadge = "new";
    static constexpr double kARBannerHeight = 110;
    static constexpr double kFooterHeight = 0.5;

    using ViewController::ViewController;
    ~MainReportViewController() override;

    // The tab's root as its interface file makes it: the screen, awoken.
    static std::shared_ptr<MainReportViewController> instantiate();

    const std::vector<ReportType>& reportList() const { return reportList_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    std::shared_ptr<ui::BarButtonItem> arButton() const { return arButton_; }
    std::shared_ptr<ui::BarButtonItem> helpButton() const { return helpButton_; }

    static std::string titleOfReportType(ReportType type);
    // A new screen of a listed type (made by its identifier, told its type where it serves
    // several); none for another type or a screen nobody registered.
    static std::shared_ptr<ui::ViewController> viewControllerForReportType(ReportType type);
    // Makes the screen, sends the opened-report event with the screen's own type, pushes it.
    void showReportViewControllerForReportType(ReportType type);
    // AR offered and the banner not yet seen.
    bool needShowARBanner() const;

    void infoButtonClick();
    void viewInARButtonAction();
    // The banner's tap: only a finished tap counts.
    void viewInARTapAction(ui::GestureRecognizerState state);
    void updateTabbarImages();

    // MARK: Screen
    void awakeFromNib() override;
    // Once in its navigation controller the tab's item (the navigation controller's) takes the
    // title, pictures and badge.
    void didMoveToParentViewController(ui::ViewController* parent) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::View> sourceViewForPreviewing() override;
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;
    std::string className() const override { return kClassName; }

    // MARK: Table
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

    // The list's layout: a table filling the screen.
    static void registerLayouts();

protected:
    void initialize() override;

private:
    void reloadList();

    std::vector<ReportType> reportList_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> arButton_;
    std::shared_ptr<ui::BarButtonItem> helpButton_;
    fnd::NotificationObserverToken badgeManagerNotificationObserver_;
    fnd::NotificationObserverToken loadDataProviderNotificationId_;
    ScreenConnections connections_;
};

}  // namespace orv
