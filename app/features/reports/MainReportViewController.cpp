/*
 * Runs the root list of the Reports tab. The catalogue supplies the report types once, the table
 * shows them by row index, and a tap or a preview turns the index back into a type and the type
 * into a screen, by a segue or a direct push. What has been seen of AR is kept in the shared
 * BadgeManager: the screen tells the manager, and the manager's change notification refreshes the
 * tab item and the list. awakeFromNib has to run before the screen is used, since the observers,
 * bar buttons and the language and theme hooks are set up there.
 */
#include "app/features/reports/MainReportViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/reports/ARBannerView.h"
#include "app/features/reports/ReportCatalogue.h"
#include "app/features/reports/ReportScreensHooks.h"
#include "app/features/reports/ReportViewController.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {
namespace report_list {

constexpr double kRowHeight = 50;

// Keeps the picture's own colours where the tab bar would tint it. A null picture stays null, so a
// missing image leaves the item without one.
cg::ImagePtr original(const cg::ImagePtr& image) {
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr;
}

}  // namespace report_list

using namespace report_list;

// awakeFromNib runs only after create has returned, because it takes a weak reference to the
// finished screen for its observers and handlers.
std::shared_ptr<MainReportViewController> MainReportViewController::instantiate() {
    auto screen = ui::create<MainReportViewController>();
    screen->awakeFromNib();
    return screen;
}

void MainReportViewController::registerLayouts() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
        // The frame of 375 by 667 is only a starting size; the flexible mask lets the table follow
        // the root view to the real one.
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        table->setAccessibilityIdentifier("reports.table");
        table->setBackgroundColor(cg::Color::clear());
        root->addSubview(table);
        // Without a list controller as owner the table is still built, but it has no data source
        // or delegate and so no rows.
        if (auto owner = context.ownerAs<MainReportViewController>()) {
            // The controller keeps a weak pointer while the root view holds the table as its
            // subview, so tableView() can return null and its callers check for that.
            owner->setTableView(table);
            table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(owner));
            table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(owner));
        }
        return ui::Layouts::TopLevelObjects{root};
    });
}

// Hands back both observer tokens. If awakeFromNib has not run, they are still in their default
// state here.
MainReportViewController::~MainReportViewController() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.removeObserver(badgeManagerNotificationObserver_);
    center.removeObserver(loadDataProviderNotificationId_);
}

void MainReportViewController::initialize() {
    ViewController::initialize();
    // Read once per screen. Reloading the table redraws these same types, so a row index means the
    // same report for as long as the screen lives.
    reportList_ = ReportCatalogue::reportList();
}

// Sets up what does not need the view. The view may not be loaded when one of these callbacks
// arrives, which is why reloadList checks for it.
void MainReportViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<MainReportViewController> weak = self<MainReportViewController>();
    // Both observers hold the list weakly and go with it.
    badgeManagerNotificationObserver_ = center.addObserver(
        BadgeManager::kBadgeManagerDidChangedNotification, nullptr,
        &fnd::OperationQueue::mainQueue(), [weak](const fnd::Notification&) {
            // A badge change can affect both the tab's badge and the banner in the table's footer,
            // so both are refreshed.
            if (auto screen = weak.lock()) {
                screen->updateTabbarImages();
                screen->reloadList();
            }
        });
    loadDataProviderNotificationId_ = center.addObserver(
        DatabaseProvider::kDidLoadDataProviderNotification, nullptr,
        &fnd::OperationQueue::mainQueue(), [weak](const fnd::Notification&) {
            // The rows come from the list read in initialize, so loading a data provider refreshes
            // the tab item only.
            if (auto screen = weak.lock()) {
                screen->updateTabbarImages();
            }
        });
    // Asked once: the button of an existing screen does not follow a later change of AR support,
    // while needShowARBanner asks again on every call.
    if (ReportScreensHooks::isARSupported()) {
        arButton_ = ui::BarButtonItem::itemWithImage(cg::Image::imageNamed("arIcon"),
                                                     ui::BarButtonItemStyle::Plain);
        arButton_->setAccessibilityIdentifier("reports.ar");
        // The callback captures a bare this, so it is wrapped by connections_ and not given to the
        // button directly; the other callbacks that capture this do the same.
        arButton_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { viewInARButtonAction(); }));
        navigationItem()->setLeftBarButtonItem(arButton_);
    }
    auto help = cg::Image::imageNamed("ofxHelp");
    helpButton_ = ui::BarButtonItem::itemWithImage(
        help ? help->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr,
        ui::BarButtonItemStyle::Plain);
    helpButton_->setAccessibilityIdentifier("reports.help");
    helpButton_->setAction(connections_.guarded([this](ui::BarButtonItem&) { infoButtonClick(); }));
    navigationItem()->setRightBarButtonItem(helpButton_);
    // The screen made by instantiate() is not in a navigation controller yet, so this fills its
    // own tab item; didMoveToParentViewController repeats it for the navigation controller's item.
    updateTabbarImages();
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, [weak] {
        auto screen = weak.lock();
        auto navigation = screen ? screen->navigationController() : nullptr;
        // Outside a navigation controller the tab title is left alone; it is set when the screen
        // joins one.
        if (navigation) {
            navigation->tabBarItem()->setTitle(localizedText("ReportsPageTitle"));
        }
    });
    UIViewControllerOrvane::setLocalizeHandler(*this, [weak] {
        if (auto screen = weak.lock()) {
            // Row titles are written while cells are built, so a change of language shows only
            // after a reload.
            screen->reloadList();
            screen->setTitle(localizedText("ReportsPageTitle"));
        }
    });
    UIViewControllerOrvane::addThemeTarget(*this);
}

void MainReportViewController::didMoveToParentViewController(ui::ViewController* parent) {
    ViewController::didMoveToParentViewController(parent);
    // From here on updateTabbarImages picks the navigation controller's item, so the pictures and
    // the badge must be applied again. Without a navigation controller nothing changes.
    if (auto navigation = navigationController()) {
        navigation->tabBarItem()->setTitle(localizedText("ReportsPageTitle"));
        updateTabbarImages();
    }
}

void MainReportViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setNeedApplyTitleTextAttributesTheme(true);
    if (auto table = tableView()) {
        table->registerCellLayout(BaseTableCell::kClassName, kCellIdentifier);
        // The table draws no lines of its own, because each cell adds its separator when it is
        // filled.
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    }
    setTitle(localizedText("ReportsPageTitle"));
    // The screens pushed from here show a back button without a title.
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain));
}

void MainReportViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // On anything but a pad the tab bar is shown again at every appearance, which includes coming
    // back from a pushed screen.
    if (!ui::Environment::current().isPad()) {
        UIViewControllerOrvane::customShowTabBar(*this);
    }
    // Seeing the list clears the tab's "new" badge (the manager posts its change).
    if (auto manager = BadgeManager::sharedManager()) {
        manager->ARWasShowed();
    }
}

// Tab pictures and title colours are read when they are applied, so a new theme needs both
// refreshed. Before the view is loaded only the tab item changes.
void MainReportViewController::applyTheme() {
    ViewController::applyTheme();
    updateTabbarImages();
    reloadList();
}

void MainReportViewController::reloadList() {
    if (auto table = tableView(); table && isViewLoaded()) {
        table->reloadData();
    }
}

void MainReportViewController::updateTabbarImages() {
    auto navigation = navigationController();
    // Inside a navigation controller its item is the one to fill; the screen's own item serves
    // until then.
    auto item = navigation ? navigation->tabBarItem() : tabBarItem();
    item->setImage(original(UIImageOrvane::tabBarReportsImage()));
    item->setSelectedImage(original(UIImageOrvane::tabBarReportsActiveImage()));
    auto manager = BadgeManager::sharedManager();
    // An empty optional takes the badge off. That is also the result when there is no manager.
    item->setBadgeValue(manager && manager->showARBadge() ? std::optional<std::string>(kTabBadge)
                                                          : std::nullopt);
}

// MARK: Reports

std::string MainReportViewController::titleOfReportType(ReportType type) {
    return ReportCatalogue::titleOfReportType(type);
}

// The catalogue entry gives the identifier, the registry makes the screen. Null comes back for a
// type without an entry and for an identifier that yields no screen, so callers must check.
std::shared_ptr<ui::ViewController> MainReportViewController::viewControllerForReportType(
    ReportType type) {
    const ReportCatalogue::Entry* entry = ReportCatalogue::entryForType(type);
    if (!entry) {
        return nullptr;
    }
    auto screen = ControllerRegistry::instantiate(entry->identifier);
    // Transactions and planned transactions open the same kind of screen and differ only by this
    // value. A screen whose entry lacks the flag keeps the type it was made with.
    if (auto report = std::dynamic_pointer_cast<ReportViewController>(screen);
        report && entry->setsReportType) {
        report->setReportType(type);
    }
    return screen;
}

// The screen is made before the event is sent, so a report that cannot be opened sends no event.
void MainReportViewController::showReportViewControllerForReportType(ReportType type) {
    auto screen = viewControllerForReportType(type);
    if (!screen) {
        return;
    }
    // The event carries the screen's own type, which can differ from the row's type when the entry
    // does not set it. A screen that is not a ReportViewController is pushed without an event.
    if (auto report = std::dynamic_pointer_cast<ReportViewController>(screen)) {
        ReportScreensHooks::openReport(report->reportType(), ReportScreensHooks::kReportsTabSource);
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(screen, true);
    }
}

// Asked for both the height and the view of the footer, so the two agree as long as the manager's
// state is unchanged between the calls. Without a manager there is no banner.
bool MainReportViewController::needShowARBanner() const {
    auto manager = BadgeManager::sharedManager();
    return ReportScreensHooks::isARSupported() && manager && manager->showARBanner();
}

void MainReportViewController::infoButtonClick() {
    performSegueWithIdentifier(kHelpSegue, nullptr);
}

void MainReportViewController::viewInARButtonAction() { ReportAREntry::start(*this); }

void MainReportViewController::viewInARTapAction(ui::GestureRecognizerState state) {
    if (state != ui::GestureRecognizerState::Ended) {
        return;
    }
    // The banner is marked as seen before AR starts, so it goes away even if the camera is then
    // refused.
    if (auto manager = BadgeManager::sharedManager()) {
        manager->ARBannerWasShowed();
    }
    viewInARButtonAction();
}

// MARK: Segues and previews

void MainReportViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                               const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    // Empty for a segue the catalogue does not know; the destination is then left as it is. The
    // type is handed over under the same setsReportType rule as in viewControllerForReportType, so
    // both routes give a screen the same type.
    const std::optional<ReportType> type = ReportCatalogue::reportTypeForSegue(segue.identifier());
    const ReportCatalogue::Entry* entry = type ? ReportCatalogue::entryForType(*type) : nullptr;
    auto report = std::dynamic_pointer_cast<ReportViewController>(segue.destinationViewController());
    if (entry && entry->setsReportType && report) {
        report->setReportType(*type);
    }
}

std::shared_ptr<ui::View> MainReportViewController::sourceViewForPreviewing() {
    return tableView();
}

// Finds the row under the finger and makes a new screen for it. Null means no preview: a point
// outside the rows, a row without a cell, or a type without a screen.
std::shared_ptr<ui::ViewController>
MainReportViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    auto table = tableView();
    auto source = context.sourceView();
    if (!table || !source) {
        return nullptr;
    }
    // The location is given in the source view's coordinates, while the row lookup needs the
    // table's.
    const fnd::Point point = source->convertPointToView(location, table.get());
    const std::optional<ui::IndexPath> path = table->indexPathForRowAtPoint(point);
    auto cell = path ? table->cellForRowAtIndexPath(*path) : nullptr;
    if (!path || !cell || path->section != 0 ||
        path->row >= static_cast<int64_t>(reportList_.size())) {
        return nullptr;
    }
    auto screen = viewControllerForReportType(reportList_[static_cast<size_t>(path->row)]);
    if (!screen) {
        return nullptr;
    }
    // Marks the screen as a preview until the commit clears the mark.
    if (auto kit = std::dynamic_pointer_cast<ViewController>(screen)) {
        kit->setIsPreviewing(true);
    }
    fnd::Rect bounds = cell->bounds();
    // Leaves the separator at the bottom of the cell out of the highlighted area: a row 50 points
    // high gives a rectangle of 49.
    bounds.size.height -= 1;
    context.setSourceRect(cell->convertRectToView(bounds, source.get()));
    return screen;
}

// Turns the preview into an opened report. The event is sent here and not when the preview is
// made, so one that is dropped does not count as opened. As on the other routes, the event goes
// before the push.
void MainReportViewController::previewingContextCommitViewController(ui::PreviewingContext&,
                                                                     ui::ViewController& controller) {
    if (auto kit = dynamic_cast<ViewController*>(&controller)) {
        kit->setIsPreviewing(false);
    }
    if (auto report = dynamic_cast<ReportViewController*>(&controller)) {
        ReportScreensHooks::openReport(report->reportType(), ReportScreensHooks::kReportsTabSource);
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(controller.self<ui::ViewController>(), true);
    }
}

// MARK: Table

int64_t MainReportViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                 int64_t section) {
    // Section 1 has no rows; it exists for its footer, which holds the banner or a thin strip.
    return section == 0 ? static_cast<int64_t>(reportList_.size()) : 0;
}

ui::TableViewCellPtr MainReportViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<BaseTableCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ui::create<BaseTableCell>();
    }
    // No range check is needed here, since the row count given to the table is the size of this
    // same vector.
    const ReportType type = reportList_[static_cast<size_t>(path.row)];
    cell->setUseCustomSelection(true);
    // The stored number names the row, so the identifier stays with the report wherever it stands
    // in the list.
    cell->setAccessibilityIdentifier("reports.row." + std::to_string(storedValue(type)));
    if (auto title = cell->titleLabel()) {
        title->setText(titleOfReportType(type));
        title->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    // Rows are reused: the picture goes from the rows that have none.
    if (auto picture = ReportCatalogue::pictureForReportType(type)) {
        auto image = cg::Image::imageNamed(*picture);
        cell->addCustomImage(
            image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr);
    } else {
        cell->removeCustomImage();
    }
    return cell;
}

std::optional<double> MainReportViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> MainReportViewController::tableViewHeightForFooterInSection(
    ui::TableView& table, int64_t section) {
    // With two sections only section 1 passes; section 0 gets a height of exactly 0 and no view.
    // The passing section is 110 high with the banner and 0.5 without it.
    if (section != numberOfSectionsInTableView(table) - 1) {
        return 0.0;
    }
    return needShowARBanner() ? kARBannerHeight : kFooterHeight;
}

std::shared_ptr<ui::View> MainReportViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != numberOfSectionsInTableView(table) - 1) {
        return nullptr;
    }
    if (needShowARBanner()) {
        auto banner = ui::Layouts::firstOfClass<ARBannerView>(ARBannerView::kClassName,
                                                              self<fnd::Object>());
        if (banner) {
            banner->applyTheme();
            // Each request builds a new banner with one recognizer of its own, so reloads do not
            // pile up tap actions on the same view.
            auto tap = ui::create<ui::TapGestureRecognizer>();
            tap->addAction(connections_.guarded([this](ui::GestureRecognizer& recognizer) {
                viewInARTapAction(recognizer.state());
            }));
            banner->addGestureRecognizer(tap);
            return banner;
        }
    }
    auto clear = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().width(), kFooterHeight));
    clear->setBackgroundColor(cg::Color::clear());
    return clear;
}

// Opens the row's report on one of two routes: types without a catalogue segue are made and pushed
// directly, the others perform their segue once the deselect animation is done.
void MainReportViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    if (path.section != 0 || path.row >= static_cast<int64_t>(reportList_.size())) {
        return;
    }
    const ReportType type = reportList_[static_cast<size_t>(path.row)];
    const std::optional<std::string> segue = ReportCatalogue::segueForReportType(type);
    if (!segue) {
        showReportViewControllerForReportType(type);
        return;
    }
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, self<ui::ViewController>(), connections_.guarded([this, type, segue] {
            // The destination does not exist yet, so the event carries the row's type. It is sent
            // before the segue and does not depend on a screen being found.
            ReportScreensHooks::openReport(type, ReportScreensHooks::kReportsTabSource);
            performSegueWithIdentifier(*segue, self<ui::Object>());
        }));
}

}  // namespace orv
