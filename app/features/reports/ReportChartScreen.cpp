/*
 * Builds the scene shared by the chart reports and runs what surrounds the chart: its size, the
 * filter button, the period control, observers and background loads. A layout registered by name
 * creates the views and passes them to the screen, which holds them weakly, so each use first
 * checks that the view is still there. Loads go through one serial queue, where a new load cancels
 * those before it. The destructor cancels the queue and withdraws the observers that the observe
 * methods registered.
 */
#include "app/features/reports/ReportChartScreen.h"

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/kit/charts/BarChartView.h"
#include "app/kit/charts/LineChartView.h"
#include "app/features/reports/ReportTypeButton.h"
#include "app/features/reports/ReportViews.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

namespace orv {
namespace {

// The frames below are laid out for this size; autoresizing masks and viewWillLayoutSubviews then
// fit them to the real one.
constexpr double kSceneWidth = 375;
constexpr double kSceneHeight = 667;

// Subviews are added from back to front: the period control, the chart, then the notice, which has
// the chart's frame and so must come last to lie over it.
ui::Layouts::TopLevelObjects buildChartScene(ui::LayoutContext& context,
                                             ReportChartScreen::ChartKind kind) {
    namespace resize = ui::Autoresizing;
    auto root = context.make<ui::View>(fnd::Rect(0, 0, kSceneWidth, kSceneHeight));
    // A layout made for the control's class is preferred; a plain instance stands in when there is
    // none. Frame, mask and identifier are set afterwards, so they hold for both.
    auto range = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    if (!range) {
        range = context.make<DateRangeView>();
    }
    range->setFrame(fnd::Rect(0, 0, kSceneWidth, DateRangeView::kBarHeight));
    range->setAutoresizingMask(resize::FlexibleWidth);
    range->setAccessibilityIdentifier("report.dateRange");
    root->addSubview(range);

    // Leaves a gap of 12 under the period control and takes the rest of the height: the top moves
    // down by bar height plus 12 and the height shrinks by the same amount.
    const fnd::Rect chartFrame(0, DateRangeView::kBarHeight + 12, kSceneWidth,
                               kSceneHeight - DateRangeView::kBarHeight - 12);
    std::shared_ptr<ui::View> chart;
    if (kind == ReportChartScreen::ChartKind::Line) {
        chart = context.make<LineChartView>(chartFrame);
    } else {
        chart = context.make<BarChartView>(chartFrame);
    }
    // Only the width stretches by itself. The height follows a rule of its own, applied in
    // viewWillLayoutSubviews.
    chart->setAutoresizingMask(resize::FlexibleWidth);
    chart->setAccessibilityIdentifier("report.chart");
    root->addSubview(chart);

    std::shared_ptr<ui::View> notice =
        ui::Layouts::firstOfClass<ReportNoDataView>(ReportNoDataView::kClassName);
    if (!notice) {
        notice = context.make<ui::View>(chartFrame);
    }
    notice->setFrame(chartFrame);
    notice->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    notice->setHidden(true);
    // The notice covers the whole chart, so it must let touches through to what lies under it.
    notice->setUserInteractionEnabled(false);
    notice->setAccessibilityIdentifier("report.noData");
    root->addSubview(notice);

    // The screen stores these as weak references, so it is the returned root's tree that has to
    // keep the views alive.
    if (auto owner = context.ownerAs<ReportChartScreen>()) {
        owner->setOutlets({range, chart, notice});
    }
    return {root};
}

// AlwaysOriginal keeps the picture's own colours where a bar would otherwise draw it in its tint.
// A null picture stays null.
cg::ImagePtr untintedPicture(const cg::ImagePtr& image) {
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr;
}

}  // namespace

ReportChartScreen::~ReportChartScreen() {
    if (loadQueue_) {
        // Cancels waiting loads and marks a running one as cancelled; it does not wait for the
        // running one to end.
        loadQueue_->cancelAllOperations();
    }
    // The logic is held weakly and may be gone before the screen, in which case there is nothing
    // left to withdraw from.
    if (auto logic = transactionLogic_.lock(); logic && transactionTarget_) {
        logic->removeTarget(transactionTarget_);
    }
    if (decimalsObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(decimalsObserver_);
    }
}

void ReportChartScreen::registerSceneLayout(const std::string& name, ChartKind kind) {
    // The kind is captured by value because the builder runs later, whenever a scene of this name
    // is made.
    ui::Layouts::add(name,
                     [kind](ui::LayoutContext& context) { return buildChartScene(context, kind); });
}

void ReportChartScreen::setOutlets(const Outlets& outlets) {
    dateRangeView_ = outlets.dateRangeView;
    chartView_ = outlets.chartView;
    noDataView_ = outlets.noDataView;
}

fnd::OperationQueue& ReportChartScreen::loadDataQueue() {
    // Created on first use. The limit of one operation keeps two loads from working on the
    // screen's data at the same time.
    if (!loadQueue_) {
        loadQueue_ = fnd::OperationQueue::make(className());
        loadQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadQueue_;
}

// A phone view 667 high gives 667 - 68 - 30 = 569; a tablet view 1024 high gives 1024 - 68 - 80 =
// 876. Very low views give a negative result, so the layout code clamps it before setting a frame.
double ReportChartScreen::chartHeightForViewHeight(double viewHeight, bool pad) {
    return viewHeight - kChartHeightReserve -
           (pad ? kChartHeightReservePad : kChartHeightReservePhone);
}

// MARK: Texts

std::string ReportChartScreen::rangeLabel(fnd::Date date, fnd::Date endDate) {
    auto calendar = fnd::Calendar::currentCalendar();
    // Counts whole calendar days, with a missing component taken as 0. Midnight to the next
    // midnight is 1 and still shows a single date, as does an end before the start.
    const auto days = calendar->components(fnd::CalendarUnitDay, date, endDate).day.value_or(0);
    if (days <= 1) {
        return OVDateFormatters::dateFormatterMediumDate()->stringFromDate(date);
    }
    const auto months =
        calendar->components(fnd::CalendarUnitMonth, date, endDate).month.value_or(0);
    // Seven days make 0 whole months and fall through to the two dates below. Three months also
    // end here, and the label then names only the month in which the range starts.
    if (months >= 1) {
        return OVDateFormatters::dateFormatterOnlyMonthShortAndYear()->stringFromDate(date);
    }
    auto shortDate = OVDateFormatters::dateFormatterShortDate();
    return OVStringFormat::stringWithFormat(
        "%@ - %@", {shortDate->stringFromDate(date), shortDate->stringFromDate(endDate)});
}

std::string ReportChartScreen::amountText(double value) {
    auto currency =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    // The currency arrives as null when there is no default or it is of another class. The decimal
    // setting is read on each call, so texts made after a change follow it.
    return RoundingMethods::bankingRoundingString(
        value, currency.get(), AppWideSettings::alwaysDisplayDecimalFractionPartOnReports());
}

std::optional<int64_t> ReportChartScreen::maskIndex(const std::vector<fnd::Date>& pointDates,
                                                    fnd::Date today) {
    if (pointDates.empty()) {
        return std::nullopt;
    }
    // Needs the dates in ascending order, since the search stops at the first later one. With
    // points on days 1, 8 and 15 and today on day 10, index 2 is the first later point and the
    // result is 1. A point exactly at `today` does not count as future.
    for (size_t i = 0; i < pointDates.size(); ++i) {
        if (pointDates[i] > today) {
            return static_cast<int64_t>(i) - 1;
        }
    }
    return static_cast<int64_t>(pointDates.size()) - 1;
}

// MARK: Set-up

void ReportChartScreen::awakeFromNib() {
    ReportViewController::awakeFromNib();
    updateTabbarImages();
    UIViewControllerOrvane::addThemeTarget(*this);
    // The handler must not own the screen: a strong reference would keep it alive for as long as
    // the handler is held.
    std::weak_ptr<ReportChartScreen> weak = self<ReportChartScreen>();
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, [weak] {
        auto screen = weak.lock();
        auto navigation = screen ? screen->navigationController() : nullptr;
        if (navigation) {
            navigation->tabBarItem()->setTitle(localizedText("ReportsPageTitle"));
        }
    });
}

void ReportChartScreen::updateTabbarImages() {
    auto navigation = navigationController();
    // On a tablet the item of the navigation controller gets the pictures; on a phone, or without
    // a navigation controller, the screen's own item does.
    auto item =
        ui::Environment::current().isPad() && navigation ? navigation->tabBarItem() : tabBarItem();
    if (!item) {
        return;
    }
    item->setImage(untintedPicture(UIImageOrvane::tabBarReportsImage()));
    item->setSelectedImage(untintedPicture(UIImageOrvane::tabBarReportsActiveImage()));
}

void ReportChartScreen::applyTheme() {
    ReportViewController::applyTheme();
    updateTabbarImages();
    // Asking first keeps a theme change from touching a view that does not exist yet.
    if (isViewLoaded()) {
        reloadView();
    }
}

void ReportChartScreen::viewDidLoad() {
    // The filter button is in place before the base looks at the bar.
    filterButton_ = ui::BarButtonItem::itemWithImage(cg::Image::imageNamed("toolbar_filter"),
                                                     ui::BarButtonItemStyle::Plain);
    filterButton_->setAccessibilityIdentifier("report.filter");
    navigationItem()->setRightBarButtonItem(filterButton_);
    // Only the phone gets its action here, leading to the filter segue; on a tablet this method
    // sets none.
    if (!ui::Environment::current().isPad()) {
        filterButton_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { filterButtonClick(); }));
    }
    setFilterBarButtonItem(filterButton_);
    ReportViewController::viewDidLoad();
    setNeedApplyTitleTextAttributesTheme(true);
}

void ReportChartScreen::setReportTitle(const char* titleKey) {
    // The plain title is set only when the drop-down was not embedded, so the two never compete
    // for the title's place.
    if (!ReportTypeButton::embedIn(*this)) {
        setTitle(localizedText(titleKey));
    }
}

void ReportChartScreen::filterButtonClick() {
    const char* segue = filterSegueIdentifier();
    // Returns before the button is switched off, as without a segue nothing would switch it on
    // again.
    if (!segue) {
        return;
    }
    auto button = filterButton();
    if (button) {
        // While the button is off, a second tap cannot start the same segue again. It is passed
        // along as the sender, which is how prepareForSegue finds it and enables it once the
        // filter is configured.
        button->setEnabled(false);
    }
    // A segue that was not performed may never reach prepareForSegue, so the button is restored
    // here.
    if (!performSegueWithIdentifier(segue, button) && button) {
        button->setEnabled(true);
    }
}

void ReportChartScreen::prepareForSegue(ui::StoryboardSegue& segue,
                                        const std::shared_ptr<ui::Object>& sender) {
    ReportViewController::prepareForSegue(segue, sender);
    const char* filterSegue = filterSegueIdentifier();
    // Other segues are left to the base class, including when the report names no filter segue.
    if (!filterSegue || segue.identifier() != filterSegue) {
        return;
    }
    auto filter = segue.destinationViewController();
    // Unwraps a navigation controller to reach the filter screen, and makes this screen the
    // delegate only in that case. A filter that comes as the direct destination is configured
    // below but gets no delegate here.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(filter)) {
        filter = navigation->topViewController();
        if (auto screen = std::dynamic_pointer_cast<ViewController>(filter)) {
            screen->setDelegate(
                std::static_pointer_cast<ViewControllerDelegate>(self<ReportChartScreen>()));
        }
    }
    // A navigation controller with an empty stack leaves no screen to configure.
    if (filter) {
        configureFilterViewController(*filter);
    }
    if (auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(sender)) {
        button->setEnabled(true);
    }
}

void ReportChartScreen::updateFilterButtonImage() {
    // There is no button before viewDidLoad, and a call that early changes nothing.
    if (filterButton_) {
        filterButton_->setImage(
            cg::Image::imageNamed(isFilterActive() ? "toolbar_filter_active" : "toolbar_filter"));
    }
}

void ReportChartScreen::configureDateRangeView(const std::vector<int64_t>& periodTypes,
                                               int64_t periodType, std::optional<fnd::Date> start,
                                               std::optional<fnd::Date> end, RangeChanged changed) {
    auto range = dateRangeView();
    if (!range) {
        return;
    }
    range->setShowMorePeriodTypes(periodTypes);
    range->setShowMore(true);
    range->setPeriodType(periodType);
    range->setStartDate(start);
    range->setEndDate(end);
    range->setParentViewController(self<ReportChartScreen>());
    range->setRangeChanged(connections().guarded(
        [changed = std::move(changed)](std::optional<fnd::Date> from, std::optional<fnd::Date> to,
                                       int64_t type) { changed(from, to, type); }));
    // Comes last so that the control reloads with the kinds, dates, parent and callback already in
    // place.
    range->reloadData();
}

void ReportChartScreen::observeTransactions(std::function<void()> changed) {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    auto logic = provider ? provider->getLogic<TransactionLogic>() : nullptr;
    if (!logic) {
        return;
    }
    // This object carries no data; it is the key under which the callback is registered, and the
    // destructor needs it for removal. Only one key is kept, so call this once per screen.
    transactionTarget_ = std::make_shared<fnd::Object>();
    logic->addTarget(transactionTarget_, connections().guarded(std::move(changed)));
    transactionLogic_ = logic;
}

void ReportChartScreen::observeDecimalSettings(std::function<void()> changed) {
    // Null as sender accepts the notification from any object, and the main queue lets `changed`
    // touch views. The token is kept for removal, again only one per screen.
    decimalsObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kDecimalSettingsDidChangedNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        connections().guarded(
            [changed = std::move(changed)](const fnd::Notification&) { changed(); }));
}

void ReportChartScreen::showActivityIndicator(bool show) {
    auto chart = chartView();
    if (!chart) {
        return;
    }
    if (show) {
        UIViewActivity::showActivityIndicatorOnCenter(*chart);
    } else {
        UIViewActivity::hideActivityIndicator(*chart);
    }
}

// MARK: Layout

void ReportChartScreen::viewWillLayoutSubviews() {
    ReportViewController::viewWillLayoutSubviews();
    auto root = viewIfLoaded();
    auto chart = chartView();
    if (!root || !chart) {
        return;
    }
    // The height left above a tab bar that covers the bottom of the screen: the chart's date
    // axis stays in sight.
    double visibleHeight = root->bounds().height();
    if (auto tabs = tabBarController()) {
        const auto& bar = tabs->tabBar();
        // The bar counts only while it is really showing, and both views must be in a window for
        // their coordinates to be related.
        if (bar && !bar->isHidden() && bar->alpha() > 0 && bar->window() && root->window()) {
            const fnd::Rect barInRoot = bar->convertRectToView(bar->bounds(), root.get());
            // The bar must overlap the view vertically. In a view 667 high, a bar starting at 618
            // leaves 618 visible, and on a phone the chart gets 618 - 98 = 520. A bar that starts
            // above the view's top leaves 0.
            if (barInRoot.origin.y < visibleHeight && cg::maxY(barInRoot) > 0) {
                visibleHeight = std::max(0.0, barInRoot.origin.y);
            }
        }
    }
    chartHeight_ = chartHeightForViewHeight(visibleHeight, ui::Environment::current().isPad());
    fnd::Rect frame = chart->frame();
    // Only the size is replaced; the origin under the period control stays as the scene set it.
    frame.size.width = root->bounds().width();
    frame.size.height = std::max(0.0, chartHeight_);
    chart->setFrame(frame);
    if (auto notice = noDataView()) {
        // The notice takes the chart's frame again, or it would no longer cover the chart after a
        // change of size.
        notice->setFrame(frame);
    }
}

void ReportChartScreen::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ReportViewController::viewWillTransitionToSize(size, coordinator);
    clearChartSelection();
}

// MARK: Loading

void ReportChartScreen::enqueueLoad(
    std::function<void(ReportChartScreen&, const fnd::Operation&)> work) {
    // A running load is only marked as cancelled, so its work has to check the operation it is
    // given and stop by itself. The new load waits until that one has returned.
    loadDataQueue().cancelAllOperations();
    ++loadsStarted_;
    // The block needs its own operation, which does not exist until make returns, so it reads it
    // from this holder later. The pointer inside is weak because an operation owning itself
    // through its block would never be freed.
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    std::weak_ptr<ReportChartScreen> weak = self<ReportChartScreen>();
    auto operation = fnd::BlockOperation::make([holder, weak, work = std::move(work)] {
        // Work is skipped if the load was cancelled while it waited or the screen is gone. The
        // locked pointers keep both alive until the work returns.
        auto running = holder->lock();
        auto screen = weak.lock();
        if (running && screen && !running->isCancelled()) {
            work(*screen, *running);
        }
    });
    *holder = operation;
    // The holder has to be filled before this line, as the operation may start at once and would
    // skip its work on finding the holder empty.
    loadDataQueue().addOperation(operation);
}

}  // namespace orv
