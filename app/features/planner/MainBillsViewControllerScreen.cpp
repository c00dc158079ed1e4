// The planner's tab screen on a phone: the top bar with the date tile and the add button, the
// table in its container, the tab pictures with today's day, the segues to the editor and the
// calendar list, previews, the goal actions and the entry points of the shell.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/BillsViewController.h"
#include "app/features/planner/DayView.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/kit/ledger/rows/BillsSectionFooterView.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/services/LocalNotification.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

namespace orv {

namespace {

// Makes the tab's views, wires their actions and leads from a tap to the editor, the calendar or a
// goal screen. makeTabRoot creates the screen, buildTabScene hands it its views through
// setOutlets, and buildScreen then sets up the actions, the table and the theme. What a segue
// needs travels in fields such as selectedItem_ and calendarSelectingDate_: they are set before
// the segue, and prepareForSegue passes them on and clears them. The tab pictures are drawn again
// when the day, the theme or the language changes. Usage records are logged only past a minimum
// number of launches.
constexpr const char* kTabOpenCalendarEvent = "OpenCalendar";
constexpr const char* kTabSelectEvent = "SelectTab";
// Used both to register the view in configureTableView and to dequeue it; the two must agree, or
// the dequeue finds nothing.
constexpr const char* kTabSectionHeaderIdentifier = "SectionHeader";
constexpr const char* kTabEmptyFooterIdentifier = "EmptyFooter";
// Sets both the bar's height and where the list's container starts below it.
constexpr double kTabTopBarHeight = 90;
constexpr double kTabAddButtonSide = 44;
// The date tile's text keeps the side margin of the list's headers below it.
constexpr double kTabTileSideInset = 15;

int64_t tabLaunchCount() {
    auto settings = std::dynamic_pointer_cast<SettingsHandler>(
        BaseSettingsHandler::defaultBaseSettingHandler());
    return settings ? settings->countOfAppLoads() : 0;
}

// Strictly more than the minimum: the launch that just reaches it is not recorded yet. Missing
// settings count as 0 launches.
bool tabUsageRecordsAllowed() {
    return tabLaunchCount() > MainBillsViewController::kUsageRecordMinimumLaunches;
}

// A segue may lead to a navigation controller around the real screen, and then its top controller
// is the one to fill in. The result can be null; the casts in prepareForSegue then fail and
// nothing is handed over.
std::shared_ptr<ui::ViewController> tabSegueScreen(ui::StoryboardSegue& segue) {
    auto destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        return navigation->topViewController();
    }
    return destination;
}

// A dictionary as the log describes it: "{key = value; ...}" in key order.
std::string describeRecord(const fnd::Value& value) {
    std::ostringstream text;
    text << "{";
    // A value that is no dictionary gives "{}". Dates are written as whole seconds since 1970,
    // strings as they are and the rest as integers, so a lone paid count of 3 reads
    // "{paidTransactionsCount = 3; }".
    if (const auto* entries = value.dictionary()) {
        for (const auto& [key, entry] : *entries) {
            text << key << " = ";
            if (const auto* date = entry.date()) {
                text << int64_t(date->timeIntervalSince1970());
            } else if (const auto* string = entry.string()) {
                text << *string;
            } else {
                text << entry.integerValue();
            }
            text << "; ";
        }
    }
    text << "}";
    return text.str();
}

void logTabUsage(const std::string& event, const std::string& parameters) {
    OV_LOG_DEBUG("\n \n" + event + ": " + parameters + "\n \n");
}

// The screen as its interface file makes it: the top bar (date tile, add button, a hidden
// voice button) under the status bar, and the table's clipping container under the bar.
ui::Layouts::TopLevelObjects buildTabScene(ui::LayoutContext& context) {
    const auto& environment = ui::Environment::current();
    const fnd::Rect bounds = environment.screenBounds();
    const double top = environment.safeAreaInsets.top;
    const double width = bounds.width();
    auto root = context.make<ui::View>(bounds);
    auto bar = context.make<ui::View>(fnd::Rect(0, top, width, kTabTopBarHeight));
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    auto tile =
        context.make<DayView>(fnd::Rect(0, 0, width - kTabAddButtonSide - 16, kTabTopBarHeight));
    tile->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    tile->setContentEdgeInsets({0, kTabTileSideInset, 0, kTabTileSideInset});
    tile->setAccessibilityIdentifier("planner.today");
    // On a screen 375 points wide the tile ends at 315 and this button runs from 323 to 367, with
    // (90 - 44) / 2 = 23 points above and below it.
    auto add = context.make<ui::Button>(fnd::Rect(width - kTabAddButtonSide - 8,
                                                  (kTabTopBarHeight - kTabAddButtonSide) / 2,
                                                  kTabAddButtonSide, kTabAddButtonSide));
    add->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    add->setAccessibilityIdentifier("planner.add");
    // Lies over the right end of the tile, from 279 on a 375-point screen, but takes no touches
    // there because buildScreen hides it.
    auto voice = context.make<ui::Button>(fnd::Rect(width - 2 * kTabAddButtonSide - 8,
                                                    (kTabTopBarHeight - kTabAddButtonSide) / 2,
                                                    kTabAddButtonSide, kTabAddButtonSide));
    voice->setAccessibilityIdentifier("planner.voice");
    bar->addSubview(tile);
    bar->addSubview(voice);
    bar->addSubview(add);
    // The container takes the rest of the height: with a screen 812 points high and a top inset of
    // 44 it starts at 134 and is 678 high.
    const double listTop = top + kTabTopBarHeight;
    auto mask = context.make<ui::View>(fnd::Rect(0, listTop, width, bounds.height() - listTop));
    mask->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // Rows scrolled past the top, and the hint moved up by its negative inset, are cut at the
    // container's edge instead of showing behind the bar.
    mask->setClipsToBounds(true);
    auto table = context.make<CustomTableView>(mask->bounds());
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    mask->addSubview(table);
    root->addSubview(mask);
    // Added after the container, so that the shadow line just below the bar lies over the list.
    root->addSubview(bar);
    // The outlets are joined only when the layout is loaded for this screen; another owner gets
    // just the view tree.
    if (auto owner = context.ownerAs<MainBillsViewController>()) {
        owner->setView(root);
        owner->setOutlets(bar, tile, add, mask, table, voice);
    }
    return {root};
}

}  // namespace

// MARK: Making the tab

std::shared_ptr<ui::NavigationController> MainBillsViewController::makeTabRoot() {
    // The layout is registered on the first call and reused when the tab is made again.
    if (!ui::Layouts::contains(kSceneLayout)) {
        ui::Layouts::add(kSceneLayout, buildTabScene);
    }
    auto screen = ui::create<MainBillsViewController>(std::string(kSceneLayout));
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigation->setNavigationBarHidden(true, false);
    // As the interface file wakes it: inside its navigation controller.
    screen->awakeFromNib();
    return navigation;
}

// Must run before viewDidLoad: it raises screenBuilt_, and without that flag viewDidLoad skips
// buildScreen and applyTheme leaves the views alone.
void MainBillsViewController::setOutlets(std::shared_ptr<ui::View> topView,
                                         std::shared_ptr<DayView> todayView,
                                         std::shared_ptr<ui::Button> addButton,
                                         std::shared_ptr<ui::View> maskView,
                                         std::shared_ptr<ui::TableView> table,
                                         std::shared_ptr<ui::Button> voiceButton) {
    topView_ = std::move(topView);
    todayView_ = todayView;
    addButton_ = addButton;
    tableViewMaskView_ = maskView;
    ownTable_ = table;
    voiceButton_ = voiceButton;
    screenBuilt_ = true;
}

void MainBillsViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    // The pictures belong to the navigation controller's tab item, so the screen has to be inside
    // its navigation controller by now; otherwise this does nothing.
    updateTabBarImages();
    UIViewControllerOrvane::extras(*this).isNavigationBarHidden = true;
    // Observed from here and not from viewDidLoad, because the tab bar can show the picture before
    // this screen's view is loaded. The observer on the data side handles the same change for the
    // rows.
    connections_.observe(ui::kApplicationSignificantTimeChangeNotification,
                         [this](const fnd::Notification&) { updateTabBarImages(); });
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, connections_.guarded([this] {
        if (auto navigation = navigationController()) {
            navigation->tabBarItem()->setTitle(localizedText("Today"));
        }
        updateTabBarImages();
    }));
    // Sets the first title directly, so it does not depend on the localize handler having run.
    if (auto navigation = navigationController()) {
        navigation->tabBarItem()->setTitle(localizedText("Today"));
    }
    UIViewControllerOrvane::addThemeTarget(*this);
}

// MARK: Building

void MainBillsViewController::buildScreen() {
    if (auto voice = voiceButton()) {
        voice->setHidden(true);
    }
    swipedCellIndexPaths_.clear();
    // As the tab bar controller's delegate the screen hears of each selected tab, which
    // tabBarControllerDidSelectViewController records.
    if (auto tabs = tabBarController()) {
        tabs->setDelegate(std::static_pointer_cast<ui::TabBarControllerDelegate>(
            self<MainBillsViewController>()));
    }
    if (auto add = addButton()) {
        if (auto picture = cg::Image::imageNamed("todayAddTransaction")) {
            // As a template the picture takes the button's tint, which applyTheme sets; otherwise
            // it would keep its own colours.
            add->setImage(picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                          ui::ControlStates::Normal);
        }
        connections_.onAction(*add, ui::ControlEvent::TouchUpInside,
                              [this] { performSegueWithIdentifier(kAddSegue, nullptr); });
    }
    if (auto tile = todayView()) {
        tile->applyTheme();
        connections_.onAction(*tile, ui::ControlEvent::TouchUpInside, [this] { todayViewClick(); });
    }
    if (ownTable_) {
        setTableView(ownTable_);
        configureTableView(*ownTable_);
    }
    // An empty view stands in for the title, so the navigation item shows no text although the
    // handler below sets the screen's title.
    navigationItem()->setTitleView(ui::create<ui::View>(fnd::Rect()));
    UIViewControllerOrvane::setLocalizeHandler(*this, connections_.guarded([this] {
        // updateSections makes the hint only once, so its texts are replaced here. This comes
        // before the reload, which then shows the row in the new language together with the
        // headers.
        if (goalsSectionHintViewModel_) {
            goalsSectionHintViewModel_->setHintText(localizedText("GoalDescriptionShort"));
            goalsSectionHintViewModel_->setActionTitle(localizedText("WdigetNoGoalsText"));
        }
        reloadTableView();
        if (auto tile = todayView()) {
            tile->updateText();
        }
        setTitle(localizedText("Today"));
        updateEmptyLabelState();
    }));
    // Last, because it colours the views set up above and reloads the table, which must be
    // configured by then.
    applyTheme();
}

void MainBillsViewController::observeProfiles() {
    // A repeated viewDidLoad would otherwise register the same handlers twice.
    if (profilesObserved_) {
        return;
    }
    profilesObserved_ = true;
    // Every opened profile, not only the first: after a switch the screen leaves the closed
    // profile's logics and follows the open one's.
    const auto follow = [this](const fnd::Notification&) {
        if (provider()) {
            startDataProviderObserving();
        }
    };
    // If both notifications come for one opening, the second does no harm to the handlers:
    // startDataProviderObserving leaves the logics before it joins them again.
    connections_.observe(DatabaseProvider::kDidLoadDataProviderNotification, follow);
    connections_.observe(notifications::kDidAuthNotification, follow);
    // A profile opened before the view was loaded has already sent its notification, so it is
    // followed at once.
    if (provider()) {
        startDataProviderObserving();
    }
}

// Holds the whole setup of a table, because fixTableViewIfNeed runs it again on a new one. A
// setting made elsewhere on the first table would be lost in that exchange.
void MainBillsViewController::configureTableView(ui::TableView& table) {
    table.registerCellLayout(BillsTableViewCell::kClassName, BillsTableViewCell::kReuseIdentifier);
    table.registerHeaderFooterLayout("BillsSectionFooterView", "SectionFooter");
    table.registerHeaderFooterLayout(SectionHeaderView::kClassName, kTabSectionHeaderIdentifier);
    table.registerHeaderFooterClass<ui::HeaderFooterView>(kTabEmptyFooterIdentifier);
    table.setBackgroundColor(cg::Color::clear());
    // The top starts at 0 and is the only side that updateTableViewContentInsets changes later.
    const cg::EdgeInsets insets{0, 0, kTableBottomInset, 0};
    table.setContentInset(insets);
    table.setScrollIndicatorInsets(insets);
    table.setSeparatorInset(cg::EdgeInsets{0, kSeparatorInset, 0, kSeparatorInset});
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setSectionFooterHeight(ui::TableView::kAutomaticDimension);
    table.setAccessibilityIdentifier("transactionsList");
}

// Replaces a table whose frame has slid above its container by a new one that fills the container.
// Both ownTable_ and the screen's table must point to the new one, and it is configured before the
// reload because rows are dequeued by the identifiers registered there. A table in its right place
// passes the test, so ordinary layout passes change nothing.
void MainBillsViewController::fixTableViewIfNeed() {
    auto container = tableViewMaskView();
    auto table = tableView();
    if (!container || !table || table->frame().origin.y >= 0) {
        return;
    }
    table->removeFromSuperview();
    auto rebuilt = ui::create<CustomTableView>(container->bounds());
    rebuilt->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    container->addSubview(rebuilt);
    ownTable_ = rebuilt;
    setTableView(rebuilt);
    configureTableView(*rebuilt);
    rebuilt->reloadData();
}

// MARK: Appearing

void MainBillsViewController::viewWillAppear(bool animated) {
    // The bar is hidden again in case a screen on the same stack has shown it; the test avoids a
    // needless animation.
    if (auto navigation = navigationController();
        navigation && !navigation->isNavigationBarHidden()) {
        navigation->setNavigationBarHidden(true, animated);
    }
    if (topView_) {
        // Undoes the switching off in prepareForSegue; without this the tile and the add button
        // would stay dead after the first visit to the add screen.
        topView_->setUserInteractionEnabled(true);
    }
    ViewController::viewWillAppear(animated);
}

void MainBillsViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (topView_) {
        // The shadow path is a fixed shape that does not follow the layer's size, so it is made
        // again at each layout. For a bar of 375 by 90 it is a strip at y 90, 375 wide and 1 high.
        const double width = topView_->bounds().width();
        topView_->layer()->setShadowPath(
            cg::Path::rect(fnd::Rect(0, topView_->bounds().height(), width, 1)));
    }
    fixTableViewIfNeed();
}

void MainBillsViewController::applyTheme() {
    ViewController::applyTheme();
    // A theme can arrive before the views are handed over; the base class has taken it by then,
    // and buildScreen applies the rest later.
    if (!screenBuilt_) {
        return;
    }
    setNeedApplyTitleTextAttributesTheme(true);
    if (auto tabs = tabBarController()) {
        if (auto background = UIColorOrvane::viewControllerBackgroundColor()) {
            tabs->view()->setBackgroundColor(*background);
        }
        tabs->tabBar()->setBackgroundImage(UIImageOrvane::tabBarBackgroundImage());
        tabs->tabBar()->setShadowImage(UIImageOrvane::barShadowImage());
    }
    if (auto tile = todayView()) {
        tile->applyTheme();
    }
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (auto add = addButton()) {
        add->setTintColor(tint);
    }
    if (topView_) {
        auto layer = topView_->layer();
        layer->setShadowColor(UIColorOrvane::barShadowColor());
        layer->setShadowOffset(fnd::Size(0, 0));
        layer->setShadowOpacity(1);
        // No blur and full opacity, so the strip shows as a sharp line and not as a soft shadow.
        layer->setShadowRadius(0);
        layer->setShadowPath(cg::Path::rect(
            fnd::Rect(0, topView_->bounds().height(), topView_->bounds().width(), 1)));
    }
    if (auto table = tableView()) {
        // Rows already on screen are made again, so that they take up the new theme.
        table->reloadData();
    }
    updateTabBarImages();
    updateEmptyLabelState();
}

// MARK: Tab pictures

cg::ImagePtr MainBillsViewController::maskImage(const cg::ImagePtr& image,
                                                const cg::ImagePtr& mask) {
    // Returns the picture with its alpha lowered where the mask is light. Without a mask the
    // picture comes back unchanged, and without a picture the result is null, which
    // selectedTabImage tests.
    if (!image || !mask) {
        return image;
    }
    const int width = image->pixelWidth();
    const int height = image->pixelHeight();
    std::vector<cg::Pixel> pixels(size_t(width) * size_t(height));
    const int maskWidth = mask->pixelWidth();
    const int maskHeight = mask->pixelHeight();
    for (int y = 0; y < height; ++y) {
        // Picks the nearest mask row, so the mask may differ in size from the picture: with 60
        // picture rows and 30 mask rows, row 59 gives 29.5 and takes row 29. The minimum keeps the
        // index inside the mask.
        const int my = std::min(maskHeight - 1, int(double(y) * maskHeight / height));
        for (int x = 0; x < width; ++x) {
            const int mx = std::min(maskWidth - 1, int(double(x) * maskWidth / width));
            const cg::Pixel sample = mask->pixelAt(mx, my);
            // A light sample hides the picture; a clear one counts as dark.
            const double light = (0.299 * sample.red + 0.587 * sample.green + 0.114 * sample.blue) /
                                 255.0 * (sample.alpha / 255.0);
            cg::Pixel pixel = image->pixelAt(x, y);
            // An opaque pixel under opaque white gets alpha 0, and under black it keeps 255. Under
            // a mid grey of 128 the light is about 0.502, which leaves 127, so the soft edges of
            // the digits stay soft.
            pixel.alpha = uint8_t(std::lround(pixel.alpha * (1.0 - light)));
            pixels[size_t(y) * size_t(width) + size_t(x)] = pixel;
        }
    }
    // Scale and orientation are carried over, so the result has the same size in points as the
    // picture.
    return cg::Image::imageWithPixels(width, height, pixels, image->scale(),
                                      image->imageOrientation());
}

namespace {

// Both tab pictures use this, so the day keeps its place when the tab is selected. The text is
// centred across the picture's width and starts kTabDayTop points down.
void drawTabDay(cg::Context& context, const std::string& day, const cg::Color& color) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::systemFontOfSize(MainBillsViewController::kTabDayFontSize);
    attributes.foregroundColor = color.rgba();
    fnd::ParagraphStyle paragraph;
    paragraph.alignment = fnd::TextAlignment::Center;
    attributes.paragraphStyle = paragraph;
    const double side = MainBillsViewController::kTabImageSide;
    context.drawText(day, fnd::Rect(0, MainBillsViewController::kTabDayTop, side, side),
                     attributes);
}

}  // namespace

// Cuts the day out of the active picture: white digits on black make a mask, and maskImage clears
// the picture where the digits are, so that the bar shows through them. The result is null when no
// drawing context can be had.
cg::ImagePtr MainBillsViewController::selectedTabImage(const cg::ImagePtr& active,
                                                       const std::string& day, double scale) {
    const fnd::Size size(kTabImageSide, kTabImageSide);
    cg::ImagePtr mask;
    {
        // The inner block closes the mask's drawing context before the next one is opened.
        cg::ImageContextScope scope(size, false, scale);
        if (!scope) {
            return nullptr;
        }
        scope.context().setFillColor(cg::Color::black());
        scope.context().fillRect(fnd::Rect(0, 0, kTabImageSide, kTabImageSide));
        drawTabDay(scope.context(), day, cg::Color::white());
        mask = scope.image();
    }
    cg::ImagePtr base = active;
    if (!base) {
        // Without the theme's picture the day is cut out of a plain square.
        cg::ImageContextScope scope(size, false, scale);
        scope.context().setFillColor(cg::Color::black());
        scope.context().fillRect(fnd::Rect(0, 0, kTabImageSide, kTabImageSide));
        base = scope.image();
    }
    auto masked = maskImage(base, mask);
    if (!masked) {
        return nullptr;
    }
    // Rendered as original, because a tab bar would otherwise treat the picture as a template and
    // replace its colours with the tint.
    return cg::Image::imageWithImage(*masked, masked->scale(), cg::ImageOrientation::Up)
        ->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal);
}

// Here the day is drawn over the picture at half the tint's strength instead of being cut out.
// Without the theme's picture the day stands alone on a clear ground.
cg::ImagePtr MainBillsViewController::unselectedTabImage(const cg::ImagePtr& inactive,
                                                         const std::string& day,
                                                         const cg::Color& tint, double scale) {
    cg::ImageContextScope scope(fnd::Size(kTabImageSide, kTabImageSide), false, scale);
    if (!scope) {
        return nullptr;
    }
    if (inactive) {
        inactive->drawAtPoint(fnd::Point(0, 0));
    }
    drawTabDay(scope.context(), day, tint.colorWithAlphaComponent(0.5));
    auto image = scope.image();
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr;
}

void MainBillsViewController::updateTabBarImages() {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // Reads the clock and not todayDate_, because awakeFromNib calls this before checkDate has set
    // that field.
    const std::string day =
        OVDateFormatters::systemDateFormatterOnlyDay()->stringFromDate(fnd::Date::now());
    const double scale = ui::Environment::current().screenScale;
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    auto item = navigation->tabBarItem();
    item->setImage(unselectedTabImage(UIImageOrvane::tabBarBillsImage(), day, tint, scale));
    item->setSelectedImage(selectedTabImage(UIImageOrvane::tabBarBillsActiveImage(), day, scale));
}

// MARK: Headers and footers

std::optional<double> MainBillsViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                 int64_t section) {
    // Follows titleForHeaderInSection, as the header view below does, so a section without a title
    // takes no space.
    return titleForHeaderInSection(section) ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> MainBillsViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    const auto title = titleForHeaderInSection(section);
    if (!title) {
        return nullptr;
    }
    // The goals section has a header kind of its own, with an action that adds a goal; the other
    // sections share the plain one.
    const bool goalsSection = typeOfSection(section) == kSectionGoals;
    auto header = table.dequeueReusableHeaderFooterViewWithIdentifier(
        goalsSection ? kGoalsHeaderIdentifier : kTabSectionHeaderIdentifier);
    if (!header) {
        return nullptr;
    }
    // Without the goals hook the goals section goes on to the plain path below, which sets the
    // title only if the view is a SectionHeaderView.
    auto goals = goalsSection ? PlannerGoals::shared() : nullptr;
    if (goals) {
        auto rows = itemsInSection(section);
        // The row count includes the hint, so 1 can also mean that there are no goals; the
        // argument after it tells the two apart.
        auto form = GoalsSectionHeaderForm::forSection(
            *title, false, rows ? rows->size() : 0, !goals_.empty(),
            connections_.guarded([this](const std::shared_ptr<ui::View>&) { addNewGoal(); }));
        goals->configureHeader(*header, form);
        return header;
    }
    if (auto plain = std::dynamic_pointer_cast<SectionHeaderView>(header); plain && plain->titleLabel) {
        plain->titleLabel->setText(*title);
    }
    return header;
}

std::optional<double> MainBillsViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                                 int64_t section) {
    // The paid section's footer sizes itself while there is a total. The other sections get a
    // fixed gap if they have rows and nothing if they have none.
    if (typeOfSection(section) == kSectionPaid && !total_.empty()) {
        return ui::TableView::kAutomaticDimension;
    }
    auto rows = itemsInSection(section);
    return rows && !rows->empty() ? kFooterHeight : 0;
}

std::shared_ptr<ui::View> MainBillsViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t) {
    // Only a clear gap between sections: the sum itself sits in the table's own footer, set by
    // updateTotalFooterView.
    auto footer = table.dequeueReusableHeaderFooterViewWithIdentifier(kTabEmptyFooterIdentifier);
    if (footer) {
        footer->setBackgroundColor(cg::Color::clear());
    }
    return footer;
}

void MainBillsViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (auto* table = dynamic_cast<ui::TableView*>(&scrollView)) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

// MARK: Navigation

void MainBillsViewController::setSelectedItem(const fnd::ObjectPtr& transaction) {
    // An object that is no transaction clears the choice. The copy flag is lowered with it, or
    // prepareForSegue could open the new item by the branch for copies.
    selectedItem_ = std::dynamic_pointer_cast<Transaction>(transaction);
    isCopyTransaction_ = false;
}

// Turns a suggestion into a new transaction for the editor, leaving the suggestion's own key,
// class and date as they are. Null when the copy is not a transaction.
std::shared_ptr<Transaction> MainBillsViewController::repeatOfSuggestion(
    const Transaction& suggestion, fnd::Date now) {
    auto copy = std::dynamic_pointer_cast<Transaction>(suggestion.copyObject());
    if (!copy) {
        return nullptr;
    }
    // A key of its own, so that the new transaction is not taken for the one it was copied from.
    copy->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    copy->setTransactionClassType(Transaction::kClassRegistered);
    copy->setDate(now);
    // The split keeps its lines but their sums start at 0, to be filled in for the new amount.
    for (const auto& line : copy->splitArray()) {
        if (line) {
            line->setSum(0);
        }
    }
    return copy;
}

// Passes the values stored for a segue to the screen it opens. Fields are cleared even when that
// screen does not offer the expected interface, so an old choice cannot turn up in a later segue.
void MainBillsViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                              const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    auto shown = tabSegueScreen(segue);
    const std::string& identifier = segue.identifier();
    auto me = std::static_pointer_cast<TransactionViewControllerDelegate>(
        self<MainBillsViewController>());
    if (identifier == kCategoryPickerSegue) {
        if (auto picker = std::dynamic_pointer_cast<CategoryPicking>(shown)) {
            std::weak_ptr<MainBillsViewController> weakSelf = self<MainBillsViewController>();
            // The picker holds this action, so it captures the screen weakly and does nothing once
            // the screen is gone.
            picker->setPickerAction([weakSelf](const fnd::ObjectPtr&) {
                auto screen = weakSelf.lock();
                if (!screen) {
                    return;
                }
                if (auto navigation = screen->navigationController()) {
                    // The picker is taken off the stack first and without animation, so that the
                    // add screen opens from the planner and going back does not lead to the
                    // picker.
                    navigation->popToViewController(screen, false);
                }
                screen->performSegueWithIdentifier(kAddSegue, nullptr);
            });
        }
        return;
    }
    if (identifier == kAddSegue || identifier == kAddInCategorySegue) {
        if (topView_) {
            // A quick second tap on the add button would open the add screen twice. viewWillAppear
            // turns the bar on again.
            topView_->setUserInteractionEnabled(false);
        }
        if (auto flow = std::dynamic_pointer_cast<TransactionAddFlow>(shown)) {
            flow->setDelegate(me);
            // With a category already chosen the flow gets it as its guide value and skips the
            // step that asks for one.
            if (selectedCategory_) {
                flow->setSkipStepSelectCategory(true);
                flow->setOpenBalanceList(true);
                flow->setGuideValue(selectedCategory_);
            }
        }
        selectedCategory_.reset();
        return;
    }
    if (identifier == TransactionEditing::kEditSegue) {
        if (auto editor = std::dynamic_pointer_cast<TransactionEditing>(shown)) {
            editor->setDelegate(me);
            // Tested before the copy flag, so a suggestion opens as a repeat whatever that flag
            // says. The editor gets the new transaction from repeatOfSuggestion and not the
            // suggestion itself.
            if (selectedItem_ && selectedItem_->isFrequent()) {
                editor->setItemEditing(repeatOfSuggestion(*selectedItem_, fnd::Date::now()));
                editor->setNeedsActivateAmountField(true);
                editor->setIsRepeat(true);
            } else if (isCopyTransaction_) {
                editor->setItemEditing(selectedItem_);
            } else {
                editor->setItem(selectedItem_);
            }
        }
        clearSelectedItem();
        return;
    }
    if (identifier == kOpenCalendarSegue) {
        // A date is stored only after a save that leads to the calendar. From the date tile there
        // is none, and the calendar's day is left alone.
        if (auto calendar = std::dynamic_pointer_cast<BillsViewController>(shown);
            calendar && calendarSelectingDate_) {
            calendar->setSelectedDay(calendarSelectingDate_);
        }
        calendarSelectingDate_.reset();
    }
}

// Tells whether a newly saved transaction falls outside the days near today. A registered one
// stays here only if it is dated today; an unregistered one may lie anywhere up to the end of
// tomorrow, the past included. With today on 10 March, registered ones of 9 or 11 March open the
// calendar, an unregistered one of 11 March does not, and one of 12 March does.
bool MainBillsViewController::opensCalendarAfterSaving(bool registered, fnd::Date date,
                                                       fnd::Date todayStart) {
    if (registered) {
        return date < todayStart || date > OVDateBounds::endOfDay(todayStart);
    }
    const fnd::Date tomorrow =
        OVDateBounds::dateByAddingCalendarUnit(todayStart, fnd::CalendarUnitDay, 1);
    return date > OVDateBounds::endOfDay(tomorrow);
}

// Closes the editor in the way it was opened and, for a new transaction outside the days near
// today, shows the calendar at its date. An edited transaction or one without a date only closes
// the editor.
void MainBillsViewController::transactionViewControllerDidSaveTransaction(
    ui::ViewController& editor, const fnd::ObjectPtr& saved, bool isNewItem) {
    // The comparison below needs a day, and checkDate may not have run yet.
    if (!todayDate_) {
        todayDate_ = OVDateBounds::today();
    }
    auto transaction = std::dynamic_pointer_cast<Transaction>(saved);
    const bool openCalendar =
        isNewItem && transaction && transaction->date() &&
        opensCalendarAfterSaving(transaction->isRegistered(), *transaction->date(), *todayDate_);
    auto navigation = editor.navigationController();
    // The editor counts as modal when its navigation controller was presented. One without a
    // navigation controller counts as pushed and is not dismissed here.
    const bool modal = navigation && navigation->presentingViewController();
    auto* screen = dynamic_cast<ViewController*>(&editor);
    // Read before the editor is closed, because the closing calls below pass it on.
    const int32_t action = UIViewControllerOrvane::controllerUserActionType(editor);
    if (openCalendar) {
        calendarSelectingDate_ = *transaction->date();
        flurryLogOpenCalendarWithReason("addNewTransaction");
        if (modal) {
            // Under a modal editor the calendar opens first, so it is already there when the
            // editor goes away.
            performSegueWithIdentifier(kOpenCalendarSegue, nullptr);
            if (screen) {
                screen->dismissAnimated(true, true, action);
            } else {
                editor.dismissViewControllerAnimated(true, nullptr);
            }
            return;
        }
        if (navigation) {
            // A pushed editor is on a navigation stack, so it is popped first, without animation,
            // and the calendar then opens from the root.
            UINavigationControllerOrvane::popToRootViewControllerHandlingUserAction(
                *navigation, false, action, false);
        }
        performSegueWithIdentifier(kOpenCalendarSegue, nullptr);
        return;
    }
    if (modal) {
        if (screen) {
            screen->dismissAnimated(true, true, action);
        } else {
            editor.dismissViewControllerAnimated(true, nullptr);
        }
        return;
    }
    if (navigation) {
        UINavigationControllerOrvane::popToRootViewControllerHandlingUserAction(*navigation, true,
                                                                                action, false);
    }
}

void MainBillsViewController::todayViewClick() {
    flurryLogOpenCalendarWithReason("todayViewClick");
    performSegueWithIdentifier(kOpenCalendarSegue, nullptr);
}

void MainBillsViewController::dayBarButtonItemClick() {
    // Makes the calendar directly and not by a segue, so prepareForSegue does not run and no day
    // is chosen in advance.
    if (auto navigation = navigationController()) {
        navigation->pushViewController(ui::create<BillsViewController>(), true);
    }
}

// Sends a tapped row on by its type. Goals have no type of their own here, so whatever is neither
// a transaction nor the hint is taken for a goal; the hint has to be tested before that last case.
void MainBillsViewController::openRow(const fnd::ObjectPtr& item) {
    if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
        selectedItem_ = transaction;
        isCopyTransaction_ = false;
        performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
        return;
    }
    if (std::dynamic_pointer_cast<GoalsSectionHintViewModel>(item)) {
        addNewGoal();
        return;
    }
    if (item) {
        showReportForGoal(item);
    }
}

// Opens the editor for the reminder held by the application's delegate, as a tap on the
// transaction's row would. The reminder is removed at the end, so another call does not open it
// again.
void MainBillsViewController::checkLocalNotification() {
    auto application = ui::Application::sharedApplication();
    auto holder = application
                      ? std::dynamic_pointer_cast<OpenedReminderHolder>(application->delegate())
                      : nullptr;
    if (!holder) {
        return;
    }
    auto reminder = std::dynamic_pointer_cast<LocalNotification>(holder->openedReminder());
    if (reminder) {
        auto logic = transactionLogic();
        // No segue when the reminder leads to no transaction, for example because none is found
        // for it.
        if (auto transaction =
                LocalNotification::transactionForNotification(*reminder, logic.get())) {
            selectedItem_ = transaction;
            isCopyTransaction_ = false;
            performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
        }
    }
    // Shown or gone, the reminder is served.
    holder->clearLocalNotification();
}

// MARK: Previews

std::shared_ptr<ui::ViewController>
MainBillsViewController::previewingContextViewControllerForLocation(ui::PreviewingContext& context,
                                                                    const fnd::Point& location) {
    auto table = tableView();
    auto source = context.sourceView();
    if (!table || !source) {
        return nullptr;
    }
    // The touch comes in the source view's coordinates and is converted to the table's, or the
    // wrong row would be found on a scrolled list.
    const auto path =
        table->indexPathForRowAtPoint(table->convertPointFromView(location, source.get()));
    if (!path) {
        return nullptr;
    }
    auto cell = table->cellForRowAtIndexPath(*path);
    auto item = itemAtIndexPath(*path);
    if (!cell || !item) {
        return nullptr;
    }
    std::shared_ptr<ui::ViewController> preview;
    if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
        preview = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
        // The registry may give the editor inside a navigation controller; the preview needs the
        // editor itself, since the delegate and the item are set on it.
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(preview)) {
            preview = navigation->topViewController();
        }
        auto editing = std::dynamic_pointer_cast<TransactionEditing>(preview);
        if (!editing) {
            return nullptr;
        }
        editing->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(
            self<MainBillsViewController>()));
        // The stored transaction itself, even for a suggestion: repeatOfSuggestion is used only on
        // the way through the segue.
        editing->setItem(transaction);
    } else if (!std::dynamic_pointer_cast<GoalsSectionHintViewModel>(item)) {
        // The hint is left out, so preview stays null for it and the next test ends without a
        // preview.
        preview = buildGoalViewControllerWithGoal(item, kGoalActionEdit);
    }
    auto screen = std::dynamic_pointer_cast<ViewController>(preview);
    if (!screen) {
        return nullptr;
    }
    // Stays set while the screen is only previewed; the commit below takes it back.
    screen->setIsPreviewing(true);
    // The preview rises from the cell's bounds one point lower.
    fnd::Rect rect = cell->bounds();
    // The top moves down by one point and the height shrinks by one, so the bottom edge stays: a
    // cell 44 high gives y 1 and height 43.
    rect.origin.y += 1;
    rect.size.height -= 1;
    context.setSourceRect(cell->convertRectToView(rect, source.get()));
    return preview;
}

void MainBillsViewController::previewingContextCommitViewController(
    ui::PreviewingContext&, ui::ViewController& controller) {
    // The previewed controller itself is pushed, so its flags are turned from preview to committed
    // before it goes onto the stack.
    if (auto screen = dynamic_cast<ViewController*>(&controller)) {
        screen->setIsPreviewing(false);
        screen->setIsCommitFromPreviewing(true);
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(controller.self<ui::ViewController>(), false);
    }
}

// MARK: Goals

void MainBillsViewController::addNewGoal() {
    // Comes before the tests below, so the tap counts even when no goal can be made.
    if (auto badges = BadgeManager::sharedManager()) {
        badges->userDidInteractWithGoals();
    }
    auto goals = PlannerGoals::shared();
    auto owner = provider();
    if (!goals || !owner) {
        return;
    }
    if (auto goal = goals->createGoal(*owner)) {
        showGoalViewControllerWithGoal(goal, kGoalActionAdd);
    }
}

// Null without the goals hook or without a goal. Both users accept that: presentGoalScreen shows
// nothing, and the preview ends.
std::shared_ptr<ui::ViewController> MainBillsViewController::buildGoalViewControllerWithGoal(
    const fnd::ObjectPtr& goal, int32_t action) {
    auto goals = PlannerGoals::shared();
    return goals && goal ? goals->goalEditor(goal, action, *this) : nullptr;
}

void MainBillsViewController::presentGoalScreen(const std::shared_ptr<ui::ViewController>& screen) {
    if (screen) {
        showViewController(screen, nullptr);
    }
}

void MainBillsViewController::showGoalViewControllerWithGoal(const fnd::ObjectPtr& goal,
                                                             int32_t action) {
    presentGoalScreen(buildGoalViewControllerWithGoal(goal, action));
}

// For callers that know only the goal's key; an unknown key or a missing profile ends quietly.
void MainBillsViewController::showReportWithGoalId(const std::string& goalKey) {
    auto owner = provider();
    auto goals = PlannerGoals::shared();
    auto logic = owner && goals ? goals->goalLogic(*owner) : nullptr;
    auto goal = logic ? logic->getObject(goalKey) : nullptr;
    if (!goal) {
        return;
    }
    // The goal is found before the delay and kept alive by the closure, while showReportForGoal
    // asks for the profile again when the time comes, as it may have been closed meanwhile.
    dispatchAfterOnMainQueue(kGoalReportDelay,
                             connections_.guarded([this, goal] { showReportForGoal(goal); }));
}

void MainBillsViewController::showReportForGoal(const fnd::ObjectPtr& goal) {
    auto goals = PlannerGoals::shared();
    auto owner = provider();
    if (!goals || !owner || !goal) {
        return;
    }
    // A goal whose items are not chosen yet goes to the editor instead of its report.
    if (goals->needsToSelectItems(goal)) {
        editGoal(goal);
        return;
    }
    presentGoalScreen(goals->goalReport(goal, *owner));
}

// The open swipe buttons are closed before the editor comes up. Copying and completing do the
// same, while deleteGoal closes them only on cancel.
void MainBillsViewController::editGoal(const fnd::ObjectPtr& goal) {
    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
    showGoalViewControllerWithGoal(goal, kGoalActionEdit);
}

void MainBillsViewController::markGoalAsCompleted(const fnd::ObjectPtr& goal) {
    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("GoalComplete"), ui::AlertActionStyle::Default,
        connections_.guarded([this, goal](ui::AlertAction&) {
            // The profile is asked for at the tap and not when the sheet is made, so the one open
            // at that moment is used. The closure keeps the goal alive while the sheet is up.
            PlannerGoals::completeGoalInProfile(provider(), goal);
        })));
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    presentViewController(sheet, true, nullptr);
}

void MainBillsViewController::copyGoal(const fnd::ObjectPtr& goal) {
    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
    auto goals = PlannerGoals::shared();
    auto owner = provider();
    if (!goals || !owner) {
        return;
    }
    // The editor is told that this is a copy through its action value; without a copy nothing
    // opens.
    if (auto copy = goals->makeCopyOfGoal(*owner, goal)) {
        showGoalViewControllerWithGoal(copy, kGoalActionCopy);
    }
}

// Asks first and deletes only on confirmation. Unlike the other goal actions it leaves the swipe
// buttons open behind the sheet, so that cancelling has to close them.
void MainBillsViewController::deleteGoal(const fnd::ObjectPtr& goal) {
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, localizedText("DeleteGoalAlert"), ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("DeleteShortButtonTitle"), ui::AlertActionStyle::Destructive,
        connections_.guarded([this, goal](ui::AlertAction&) {
            PlannerGoals::deleteGoalInProfile(provider(), goal);
        })));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"), ui::AlertActionStyle::Cancel,
        connections_.guarded([this](ui::AlertAction&) {
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
        })));
    presentViewController(sheet, true, nullptr);
}

// MARK: Usage records

void MainBillsViewController::tabBarControllerDidSelectViewController(ui::TabBarController& tabs,
                                                                      ui::ViewController&) {
    if (!tabUsageRecordsAllowed()) {
        return;
    }
    logTabUsage(
        kTabSelectEvent,
        "{mainTab = " + mainTabNameForIndex(tabs.selectedIndex()).value_or("(null)") + "; }");
}

void MainBillsViewController::flurryLogOpenCalendarWithReason(const std::string& reason) {
    if (reason.empty() || !tabUsageRecordsAllowed()) {
        return;
    }
    logTabUsage(kTabOpenCalendarEvent, "{reason = " + reason + "; }");
}

// Merges the present counts into the stored record, keeping the highest of the day for each. If
// today's record holds 5 planned and 1 paid and the counts are now 3 and 2, the result is 5 and 2.
// If the record is from another day, it goes out through logged and a new one starts with 3 and 2.
fnd::Value MainBillsViewController::todayStatistics(const fnd::Value& stored, fnd::Date today,
                                                    int64_t planCount, int64_t paidCount,
                                                    std::optional<fnd::Value>* logged) {
    fnd::Value record = fnd::Value(fnd::Value::Dictionary{});
    if (stored.isDictionary()) {
        const fnd::Value* date = stored.find("date");
        // A record without a readable date is continued as today's. One from another day is
        // dropped when the caller passes no place for it.
        if (!date || !date->date() || *date->date() == today) {
            record = stored;
        } else if (logged) {
            *logged = stored;
        }
    }
    const auto raise = [&record](const std::string& key, int64_t count) {
        // A missing count is read as 0, so a new record simply takes the present numbers.
        const fnd::Value* old = record.find(key);
        const int64_t kept = old ? old->integerValue() : 0;
        record[key] = fnd::Value::integer(std::max(kept, count));
    };
    record["date"] = fnd::Value(today);
    raise("planTransactionsCount", planCount);
    raise("paidTransactionsCount", paidCount);
    return record;
}

// Runs after each finished load of suggestions, outside the iPad. The counts are those of the due
// and paid lists as they stand then.
void MainBillsViewController::flurryLogTodayStatistics() {
    if (ui::Environment::current().isPad()) {
        return;
    }
    auto& defaults = OVUserDefaults::standardUserDefaults();
    const fnd::Date today = todayDate_.value_or(OVDateBounds::today());
    std::optional<fnd::Value> logged;
    const fnd::Value record = todayStatistics(defaults.objectForKey(kStatisticsKey), today,
                                              int64_t(planTransactions_->size()),
                                              int64_t(paidTransactions_->size()), &logged);
    // A finished day is handed out once, at the first call on a later day, because the record
    // stored below takes its place.
    if (logged && tabUsageRecordsAllowed()) {
        logTabUsage(kStatisticsKey, describeRecord(*logged));
    }
    // Stored even when usage records are not allowed yet, so the day's counts are complete once
    // they are.
    defaults.setObject(record, kStatisticsKey);
}

}  // namespace orv
