/*
 * Shows income against expense as bars or a pie, one level of the report per screen. The rows come
 * from a data source shared by the screens of a drill-down, and a screen finds its own part of it
 * through a path of row keys, empty at the top. Opening a row passes the source on with a path one
 * key longer, either to another screen of this kind or, for a row with transactions alone, to the
 * transaction list. A new period or filter is written to the settings and the source is asked to
 * recompute; it then tells its targets to empty their rows and to load again. A screen has to
 * leave the source when it goes for good.
 */
#include "app/features/reports/ReportFactViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Money.h"
#include "app/core/model/RoundingMethods.h"
#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/features/reports/ReportFactTransactionListViewController.h"
#include "app/features/reports/ReportFilterSnapshot.h"
#include "app/features/reports/ReportTypeButton.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

namespace orv {
namespace {

bool factOnPad() {
    return ui::Environment::current().isPad();
}

std::shared_ptr<Currency> factDefaultCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

// Null when the current settings handler is of another class, which is why the callers test the
// result before they use it.
std::shared_ptr<ReportFilterSettings> filterSettingsStore() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// The figure used for bars, legend and totals. Rows of the diagram kind carry a separate fact
// value; other rows fall back to their plain value.
double factOf(const ReportItem& item) {
    auto diagram = dynamic_cast<const DiagramReportItem*>(&item);
    return diagram ? diagram->factValue() : item.value();
}

// A row that is not of the diagram kind counts as an expense wherever the two sides are told
// apart.
bool isIncomeRow(const ReportItem& item) {
    auto diagram = dynamic_cast<const DiagramReportItem*>(&item);
    return diagram && diagram->isIncome();
}

bool hasTransactions(const ReportItem& item) {
    auto diagram = dynamic_cast<const DiagramReportItem*>(&item);
    return diagram && !diagram->factItems().empty();
}

// Without the original rendering mode a tab bar paints its images as flat shapes in the tint
// colour.
cg::ImagePtr untinted(const cg::ImagePtr& image) {
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr;
}

// Compares by day, so 09:00 and 23:00 on one date are the same. Two missing dates match as well;
// one missing date does not match a present one.
bool sameCalendarDay(const std::optional<fnd::Date>& a, const std::optional<fnd::Date>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    auto calendar = fnd::Calendar::currentCalendar();
    return calendar->startOfDayForDate(*a) == calendar->startOfDayForDate(*b);
}

}  // namespace

namespace {

using FactKeys = ProfileSettingsKeys;

// The report filter's eight settings, in the filter's order.
const std::vector<const SettingsKeyDeclaration*>& filterDeclarations() {
    // The snapshot taken when the filter opens and the later comparison both walk this list, so a
    // setting left out of it could change without the report noticing.
    static const std::vector<const SettingsKeyDeclaration*> keys = {
        &FactKeys::kReportsClassType,       &FactKeys::kReportsCashFlow, &FactKeys::kReportsPayee,
        &FactKeys::kReportsTransactionType, &FactKeys::kReportsCategory, &FactKeys::kReportsGroup,
        &FactKeys::kReportsClearedType,     &FactKeys::kReportsUser};
    return keys;
}

}  // namespace

// The names are derived from the declarations once, on the first call, so the two lists cannot
// drift apart.
const std::vector<std::string>& ReportFactViewController::filterKeys() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const auto* key : filterDeclarations()) {
            made.emplace_back(key->name);
        }
        return made;
    }();
    return names;
}

// The set-up hands out references to the screen itself, so it runs here, once the screen has been
// created, and not in a constructor.
std::shared_ptr<ReportFactViewController> ReportFactViewController::instantiate() {
    auto screen = ui::create<ReportFactViewController>();
    screen->awakeFromNib();
    return screen;
}

void ReportFactViewController::registerLayouts() {
    BarPieChartViewController::registerLayout(kClassName);
}

// Covers a screen destroyed while still registered. After leaveDataSource the pointer is empty and
// nothing is left to do.
ReportFactViewController::~ReportFactViewController() {
    if (dataSource_) {
        dataSource_->removeTarget(this);
    }
}

// Dropping the pointer matters as much as leaving the targets: viewWillAppear creates a fresh
// source when it finds none.
void ReportFactViewController::leaveDataSource() {
    if (dataSource_) {
        dataSource_->removeTarget(this);
        dataSource_.reset();
    }
}

// The old source is left before the new one is joined, so passing the same source again does not
// leave the screen registered twice. Null is accepted: the load that follows finds no source and
// returns.
void ReportFactViewController::setDataSource(std::shared_ptr<ReportFactDataSource> source) {
    if (dataSource_) {
        dataSource_->removeTarget(this);
    }
    dataSource_ = std::move(source);
    if (dataSource_) {
        dataSource_->addTarget(self<ReportFactViewController>());
    }
    setNeedReloadData();
}

// MARK: Set-up

void ReportFactViewController::awakeFromNib() {
    BarPieChartViewController::awakeFromNib();
    updateTabbarImages();
    UIViewControllerOrvane::addThemeTarget(*this);
    std::weak_ptr<ReportFactViewController> weak = self<ReportFactViewController>();
    // The handler refers to the screen weakly, so it does not keep the screen alive and does
    // nothing once the screen is gone. The title belongs to the navigation controller's tab item,
    // which is missing until the screen is embedded.
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, [weak] {
        auto screen = weak.lock();
        auto navigation = screen ? screen->navigationController() : nullptr;
        if (navigation) {
            navigation->tabBarItem()->setTitle(localizedText("ReportsPageTitle"));
        }
    });
}

void ReportFactViewController::updateTabbarImages() {
    auto navigation = navigationController();
    // On the pad the tab's item is that of the navigation controller, if there is one; otherwise
    // the screen's own item is used.
    auto item = factOnPad() && navigation ? navigation->tabBarItem() : tabBarItem();
    if (!item) {
        return;
    }
    item->setImage(untinted(UIImageOrvane::tabBarReportsImage()));
    item->setSelectedImage(untinted(UIImageOrvane::tabBarReportsActiveImage()));
}

void ReportFactViewController::applyTheme() {
    BarPieChartViewController::applyTheme();
    // The tab images are fetched again here, as they may differ between themes.
    updateTabbarImages();
}

void ReportFactViewController::viewDidLoad() {
    // The filter button is the right button before the base adds its switch.
    auto store = filterSettingsStore();
    // The icon shows from the start whether a filter is set; updateFilterBarItem repeats this
    // choice later with the same two images.
    const bool filterSet = store && store->isReportFilterSetted(ReportType::IncomeExpense);
    filterButton_ = ui::BarButtonItem::itemWithImage(
        cg::Image::imageNamed(filterSet ? "toolbar_filter_active" : "toolbar_filter"),
        ui::BarButtonItemStyle::Plain);
    filterButton_->setAccessibilityIdentifier("report.filter");
    // The button gets its tap action here on the phone only.
    if (!factOnPad()) {
        filterButton_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { filterButtonClick(); }));
    }
    navigationItem()->setRightBarButtonItem(filterButton_);
    setFilterBarButtonItem(filterButton_);
    BarPieChartViewController::viewDidLoad();
    setReportType(ReportType::IncomeExpense);
    // The title falls back in steps: with a drop-down button none is set here, a drilled screen
    // takes its row's name, and the top screen the general report title.
    if (auto button = ReportTypeButton::embedIn(*this)) {
        setDropDownButton(button);
    } else if (rootItem()) {
        setTitle(rootItem()->name());
    } else {
        setTitle(localizedText("FactReportTitle"));
    }

    // The period control above the report.
    auto root = view();
    // The registered layout is preferred; without one a plain control is made, so the code below
    // can rely on having it.
    auto range = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    if (!range) {
        range = ui::create<DateRangeView>();
    }
    range->setFrame(fnd::Rect(0, 0, root->bounds().width(), DateRangeView::kBarHeight));
    range->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    range->setAccessibilityIdentifier("report.dateRange");
    root->addSubview(range);
    // Makes room for the period bar without moving the lower edges: each view starts one bar
    // height further down and is one bar height shorter. A view that does not exist is skipped.
    for (const auto& below : std::initializer_list<std::shared_ptr<ui::View>>{
             tableViewPlaceholder(), pieChartPlaceholder(), noDataView()}) {
        if (below) {
            fnd::Rect frame = below->frame();
            frame.origin.y += DateRangeView::kBarHeight;
            frame.size.height -= DateRangeView::kBarHeight;
            below->setFrame(frame);
        }
    }
    dateRangeView_ = range;
    std::weak_ptr<ReportFactViewController> weak = self<ReportFactViewController>();
    range->setRangeChanged(
        [weak](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t periodType) {
            // The flag is set while viewWillAppear copies stored values into the control. Without
            // this check, that copying could be taken for a choice by the user and start a
            // recomputation.
            auto screen = weak.lock();
            auto store = filterSettingsStore();
            if (!screen || !store || screen->disableObservers_) {
                return;
            }
            // Period type 0 is the one that keeps its own start and end. With another type both
            // are cleared, so no dates from an earlier choice stay in the settings.
            if (periodType != 0) {
                start.reset();
                end.reset();
            }
            store->setReportsPeriodType(periodType);
            store->setReportsCustomBeginDate(start);
            store->setReportsCustomEndDate(end);
            // The recomputation waits for a later turn of the main queue, so the control's
            // callback returns first. By then the screen or its source may be gone, hence the
            // second look at both.
            dispatchAsyncOnMainQueue([weak] {
                if (auto later = weak.lock(); later && later->dataSource_) {
                    later->dataSource_->reloadData();
                }
            });
        });
    range->setShowMorePeriodTypes(BDateRange::factPeriodTypes());
    range->setShowMore(true);
    range->setParentViewController(self<ReportFactViewController>());
    configureDateRangeView();
    UIViewControllerOrvane::setLocalizeHandler(*this, [weak] {
        if (auto screen = weak.lock()) {
            screen->localize();
        }
    });
    // A drilled screen already has its source and gets its rows here. The top screen usually has
    // none yet; the call then does nothing and viewWillAppear supplies the source.
    reloadData();
}

// Copies the stored period into the control. The reload comes last, so it shows the three values
// together.
void ReportFactViewController::configureDateRangeView() {
    auto range = dateRangeView();
    auto store = filterSettingsStore();
    if (!range || !store) {
        return;
    }
    range->setPeriodType(store->reportsPeriodType());
    range->setStartDate(store->savedReportBeginDate());
    range->setEndDate(store->savedReportEndDate());
    range->reloadData();
}

// The control is always refreshed, but a recomputation is requested by the screen with the empty
// path alone. Drilled screens share its source, so one request is enough.
void ReportFactViewController::localize() {
    if (auto range = dateRangeView()) {
        range->reloadData();
    }
    // The totals' names come localised from the engine.
    if (rootItemPath_.empty() && dataSource_ && isViewLoaded()) {
        dataSource_->reloadData();
    }
}

void ReportFactViewController::configureTableViews() {
    auto bars = tableView();
    auto legend = pieChartLegend();
    if (!bars || !legend) {
        return;
    }
    // Phones are split by height: a screen 568 high gets rows of 72 with insets of 12, one 480
    // high gets rows of 70 with insets of 9 and 8, which fits a little more.
    const double screenHeight = ui::Environment::current().screenSize.height;
    if (factOnPad()) {
        bars->setRowHeight(68);
        bars->setContentInset({12, 0, 12, 0});
        legend->setRowHeight(30);
    } else if (screenHeight > 500) {
        bars->setRowHeight(72);
        bars->setContentInset({12, 0, 12, 0});
        legend->setRowHeight(29);
    } else {
        bars->setRowHeight(70);
        bars->setContentInset({9, 0, 8, 0});
        legend->setRowHeight(29);
    }
    legend->setContentInset({});
}

// MARK: Appearance and the data source

void ReportFactViewController::viewWillAppear(bool animated) {
    // The order matters: first a usable source, then its recomputation if one is due, then the
    // period and the filter, which may have been changed while the screen was away.
    BarPieChartViewController::viewWillAppear(animated);
    bool made = false;
    if (dataSource_) {
        // Lifts the pause that viewDidDisappear sets when another tab is chosen.
        dataSource_->setAllowReloadData(true);
    } else if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        // Reached when the screen has no source yet or gave it up on disappearing. Without an open
        // profile it stays without one.
        setDataSource(ReportFactDataSource::create(provider));
        made = true;
    }
    // A source made just now has computed nothing, so it is started in any case; an existing one
    // only if it reports that a reload is due.
    if (dataSource_ && (made || dataSource_->needReloadData())) {
        dataSource_->reloadData();
    }
    auto range = dateRangeView();
    auto store = filterSettingsStore();
    // The settings are shared, so the period may have been changed elsewhere. Comparing by day
    // keeps a difference in the time alone from causing an update.
    if (range && store &&
        (!sameCalendarDay(range->startDate(), store->savedReportBeginDate()) ||
         !sameCalendarDay(range->endDate(), store->savedReportEndDate()))) {
        // Silences the control's change handler while the stored values are copied in; otherwise
        // they could be written straight back and start a recomputation.
        disableObservers_ = true;
        configureDateRangeView();
        disableObservers_ = false;
        reloadData();
    }
    // The snapshot exists once the filter has been opened. It is dropped before the reload, so one
    // change leads to one recomputation even though updateFilterBarItem makes the same check soon
    // after.
    if (filterSettings_ && isFilterChanged()) {
        filterSettings_.reset();
        if (dataSource_) {
            dataSource_->reloadData();
        }
    } else if (showPieChart()) {
        if (auto pie = pieChartView()) {
            pie->reloadData(true);
        }
    }
}

void ReportFactViewController::viewDidAppear(bool animated) {
    BarPieChartViewController::viewDidAppear(animated);
    // Brings the icon up to date. A filter change has normally been used up by viewWillAppear
    // already, so this does not recompute a second time.
    updateFilterBarItem();
}

void ReportFactViewController::viewDidDisappear(bool animated) {
    BarPieChartViewController::viewDidDisappear(animated);
    // A popped screen will not return, so it leaves the source. One that is merely covered goes on
    // to the cases below.
    if (!isInNavigationStack()) {
        leaveDataSource();
        return;
    }
    auto navigation = navigationController();
    const size_t depth = stackDepth();
    // The pad's top screen gives up its source when it goes, unless its own popover is what covers
    // it: the report then stays visible behind the popover and must keep following the source.
    if (factOnPad() && depth == 1) {
        auto presented = presentedViewController();
        const bool popover =
            presented && presented->modalPresentationStyle() == ui::ModalPresentationStyle::Popover;
        if (!popover) {
            leaveDataSource();
        }
        return;
    }
    auto tabs = tabBarController();
    // Behind another tab the source is kept but paused, so changes made there do not recompute a
    // report nobody sees. A screen covered within its own tab leaves the source running.
    const bool otherTab = tabs && navigation && tabs->selectedViewController() != navigation;
    if (otherTab && dataSource_) {
        dataSource_->setAllowReloadData(false);
    }
}

// May arrive on either kind of thread, while the rows belong to the main one. On the main thread
// the work is done directly, because waiting there for the main queue would deadlock.
void ReportFactViewController::reportDataSourceWillStartReloadData(ReportDataSource& /*source*/) {
    if (fnd::isMainThread()) {
        loadEmptyData();
        return;
    }
    std::weak_ptr<ReportFactViewController> weak = self<ReportFactViewController>();
    // Synchronous, so the old rows are gone from the screen before the source carries on with its
    // recomputation.
    dispatchSyncOnMainQueue([weak] {
        if (auto screen = weak.lock()) {
            screen->loadEmptyData();
        }
    });
}

// Asks for a load and does not read the rows here.
void ReportFactViewController::reportDataSourceDidFinishReloadData(ReportDataSource& /*source*/) {
    setNeedReloadData();
}

// MARK: Rows

void ReportFactViewController::reloadData() {
    // The rows come from the shared source: prepared at once, on the main thread.
    reloadDataInBackgroundOperation(nullptr);
}

// Narrowing to float removes tiny calculation noise before rounding up: 41.00000001 becomes 41 and
// stays 41 instead of growing to 42, while 41.2 still becomes 42.
double ReportFactViewController::legendWidthOfText(const std::string& text) {
    return std::ceil(static_cast<float>(legendValueTextWidth(text)));
}

void ReportFactViewController::reloadDataInBackgroundOperation(
    const std::shared_ptr<fnd::Operation>& operation) {
    // The operation may be null, as it is when reloadData calls, and then counts as not cancelled.
    // It is checked again before delivery, since it may be cancelled while the widths are
    // measured.
    if ((operation && operation->isCancelled()) || !dataSource_) {
        return;
    }
    const ReportItem::Items rows = dataSource_->reportItemsForItemPath(rootItemPath_);
    // At the top, no rows means there is nothing to show yet, and the screen is left as it is. A
    // drilled level goes on, so a row that has vanished leads to an empty list.
    if (rows.empty() && rootItemPath_.empty()) {
        return;
    }
    // Looked up by path and not kept from the opener, so its totals belong to the same computation
    // as the rows. It is null once the row no longer exists.
    const ReportItemPtr own =
        rootItemPath_.empty() ? nullptr : dataSource_->reportItemForItemPath(rootItemPath_);
    const bool drilled = rootItem() != nullptr || !rootItemPath_.empty();
    if (!drilled) {
        // Either side stays null when its row is missing, and both are passed on that way.
        ReportItemPtr income;
        ReportItemPtr expense;
        for (const auto& row : rows) {
            (isIncomeRow(*row) ? income : expense) = row;
        }
        needReviewAppearLogic_ = DiagramReportItemLogic::needShowReview(income, expense);
    }
    std::shared_ptr<Currency> currency = factDefaultCurrency();
    // The phone measures with a currency that takes over nothing but the decimal places, so no
    // other property of the default currency affects the width.
    if (!factOnPad()) {
        auto bare = Currency::create();
        if (currency) {
            bare->setDecimalPlaces(currency->decimalPlaces());
        }
        currency = bare;
    }
    double largest = 0;
    double widest = 0;
    ReportItem::Items kept;
    // A drilled level drops zero rows, while the top keeps both sides even at zero. With 120, 0
    // and 80 on a drilled level, 120 and 80 remain and the largest is 120. The width is that of
    // the widest formatted amount, which need not belong to the largest row. Negative facts leave
    // the largest at 0.
    for (const auto& row : rows) {
        const double fact = factOf(*row);
        if (drilled && Money(fact).isZero()) {
            continue;
        }
        kept.push_back(row);
        largest = std::max(largest, fact);
        widest = std::max(
            widest, legendWidthOfText(CurrencyFormatter::stringFromDouble(fact, currency.get())));
    }
    if (operation && operation->isCancelled()) {
        return;
    }
    Delivery delivery;
    // The flag separates two cases in which the root row is null: at the top there is none to set,
    // while on a drilled level the row has vanished.
    delivery.setsRootItem = drilled;
    delivery.rootItem = own;
    delivery.maxValue = std::max(largest, 0.0);
    delivery.minValue = 0;
    delivery.legendMaxValueWidth = widest;
    delivery.items = std::move(kept);
    deliverRows(std::move(delivery));
}

// The same figure that set the scale and the legend width, so the text shown is the one that was
// measured.
double ReportFactViewController::displayedValue(const ReportItem& item) const {
    return factOf(item);
}

std::optional<cg::Color> ReportFactViewController::colorForSliceAtIndex(XYPieChart& /*pieChart*/,
                                                                        uint64_t index) {
    // At the top the colour tells the side, and an index without a row gets the negative colour.
    if (!rootItem()) {
        auto item = itemAtIndex(static_cast<int64_t>(index));
        return item && isIncomeRow(*item) ? UIColorOrvane::positiveValueColor()
                                          : UIColorOrvane::negativeValueColor();
    }
    const auto colors = UIColorOrvane::chartColors();
    // Also keeps the modulo below from dividing by zero.
    if (colors.empty()) {
        return std::nullopt;
    }
    // The palette repeats when there are more slices than colours: with 10 colours, slice 12 gets
    // colour 2.
    return colors[index % colors.size()];
}

void ReportFactViewController::updatePieChartTotal() {
    auto title = pieChartTotalTitleLabel();
    auto value = pieChartTotalValueLabel();
    if (!title || !value) {
        return;
    }
    auto currency = factDefaultCurrency();
    if (rootItem()) {
        title->setText(fnd::UnicodeString::uppercase(rootItem()->name()));
        value->setText(RoundingMethods::bankingRoundingString(rootItem()->value(), currency.get(),
                                                              alwaysDisplayDecimalFractionPart()));
        return;
    }
    // Either row may be missing; its side then counts as 0.
    double income = 0;
    double expense = 0;
    for (const auto& row : reportItems()) {
        if (row->primaryKey() == kIncomeKey) {
            income = factOf(*row);
        } else if (row->primaryKey() == kExpenseKey) {
            expense = factOf(*row);
        }
    }
    // The title carries the sign and the amount is shown without it: 1000 against 450 gives a
    // profit of 550, the reverse a loss of 550. Break-even is titled as a profit.
    const double result = income - expense;
    title->setText(
        fnd::UnicodeString::uppercase(localizedText(result >= 0 ? "ProfitTitle" : "LossTitle")));
    value->setText(RoundingMethods::bankingRoundingString(std::abs(result), currency.get(),
                                                          alwaysDisplayDecimalFractionPart()));
}

// MARK: Drill-down

std::shared_ptr<ui::ViewController> ReportFactViewController::detailsViewControllerForItem(
    const ReportItemPtr& item) {
    // There are three outcomes: a row with child rows opens another report level, a row with
    // transactions alone opens the list, and a row with neither gives null. Child rows win when a
    // row has both.
    if (!item) {
        return nullptr;
    }
    std::vector<std::string> path = rootItemPath_;
    path.push_back(item->primaryKey());
    if (!item->items().empty()) {
        // Created by class name through the registry, so a derived screen that reports its own
        // name drills down into its own kind. A name that yields another class gives null.
        auto next = std::dynamic_pointer_cast<ReportFactViewController>(
            ControllerRegistry::instantiate(className()));
        if (!next) {
            return nullptr;
        }
        next->setRootItem(item);
        next->setRootItemPath(std::move(path));
        // After the row and the path, because joining the source asks for a load and the load
        // reads the path.
        next->setDataSource(dataSource_);
        next->setShowPieChart(showPieChart());
        next->setNeedReviewAppearLogic(needReviewAppearLogic_);
        return next;
    }
    if (!hasTransactions(*item) || !dataSource_) {
        return nullptr;
    }
    auto list = ReportFactTransactionListViewController::instantiate();
    configureTransactionList(*list, item);
    // The navigation controller around the list is also the sign by which showDetailsForItem knows
    // that it has to present a popover and not push.
    if (factOnPad()) {
        list->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        return ui::create<ui::NavigationController>(list);
    }
    return list;
}

void ReportFactViewController::configureTransactionList(
    ReportFactTransactionListViewController& list, const ReportItemPtr& item) {
    // Without a row the list gets this screen's own path. The source comes last, as joining it
    // makes the list ask for a load that needs the path.
    std::vector<std::string> path = rootItemPath_;
    if (item) {
        path.push_back(item->primaryKey());
    }
    list.setRootItemPath(std::move(path));
    list.setDataSource(dataSource_);
}

// Has to agree with detailsViewControllerForItem, or a row would look as if it opened something
// and then do nothing.
bool ReportFactViewController::opensDetailsForItem(const ReportItem& item) const {
    return !item.items().empty() || (hasTransactions(item) && dataSource_ != nullptr);
}

void ReportFactViewController::showDetailsForItem(const ReportItemPtr& item) {
    if (!item || (item->items().empty() && !hasTransactions(*item))) {
        return;
    }
    if (!factOnPad() && item->items().empty()) {
        // The phone pushes the row's transactions through the list's segue.
        if (!dataSource_) {
            return;
        }
        // The segue has no argument for the row, so it is parked here for prepareForSegue, which
        // passes it on and clears it. If the segue does not run, it is cleared at once.
        selectedItem_ = item;
        if (!performSegueWithIdentifier(kTransactionListSegue, nullptr)) {
            selectedItem_.reset();
        }
        return;
    }
    auto next = detailsViewControllerForItem(item);
    if (!next) {
        return;
    }
    auto navigation = navigationController();
    if (factOnPad() && std::dynamic_pointer_cast<ui::NavigationController>(next)) {
        // The style has to be set first: a controller offers a popover presentation only once its
        // style asks for one.
        next->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = next->popoverPresentationController()) {
            popover->setDelegate(
                std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
                    self<ReportFactViewController>()));
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Any);
            // A popover needs something to point at; if no tapped place was recorded, the whole
            // view serves.
            auto anchor = popoverView();
            popover->setSourceView(anchor ? anchor : view());
            popover->setSourceRect(anchor ? popoverRect() : view()->bounds());
            popover->setBackgroundColor(UIColorOrvane::popoverColor());
        }
        presentViewController(next, true, nullptr);
        return;
    }
    // Further report levels are pushed on the pad as well as on the phone.
    if (navigation) {
        navigation->pushViewController(next, true);
    }
}

// MARK: Filter

void ReportFactViewController::saveFilteSettings() {
    // Remembers the filter as it was when its screen opened. A stored snapshot means that a
    // comparison is still due.
    if (auto store = filterSettingsStore()) {
        filterSettings_ = reportFilterSnapshot(*store, filterDeclarations());
    }
}

// Without a snapshot nothing counts as changed, so callers need not tell a filter that was never
// opened from one left alone.
bool ReportFactViewController::isFilterChanged() const {
    auto store = filterSettingsStore();
    return store && filterSettings_ &&
           reportFilterChangedSince(*filterSettings_, *store, filterDeclarations());
}

void ReportFactViewController::updateFilterBarItem() {
    auto store = filterSettingsStore();
    if (filterButton_) {
        const bool set = store && store->isReportFilterSetted(ReportType::IncomeExpense);
        filterButton_->setImage(
            cg::Image::imageNamed(set ? "toolbar_filter_active" : "toolbar_filter"));
    }
    // Runs after appearing, after the filter closes and after its dismissal. Whichever call finds
    // the change first clears the snapshot, and the others then only redraw the pie.
    if (filterSettings_ && isFilterChanged()) {
        filterSettings_.reset();
        if (dataSource_) {
            dataSource_->reloadData();
        }
    } else if (showPieChart()) {
        if (auto pie = pieChartView()) {
            pie->reloadData(true);
        }
    }
}

void ReportFactViewController::filterButtonClick() {
    // Disabled until the segue is prepared, so a quick second tap cannot open the filter twice.
    // prepareForSegue enables it again through the sender, which is why the button is passed
    // along.
    if (filterButton_) {
        filterButton_->setEnabled(false);
    }
    if (!performSegueWithIdentifier(kFilterSegue, filterButton_) && filterButton_) {
        // No filter screen is there yet.
        filterButton_->setEnabled(true);
    }
}

void ReportFactViewController::configureFilterViewController(ui::ViewController& filter) {
    setReportType(ReportType::IncomeExpense);
    ReportViewController::configureFilterViewController(filter);
    if (auto screen = dynamic_cast<ViewController*>(&filter); screen && factOnPad()) {
        screen->setDelegate(
            std::static_pointer_cast<ViewControllerDelegate>(self<ReportFactViewController>()));
    }
    // Taken while the filter is being prepared, before the user can change anything in it, so the
    // later comparison sees the whole edit.
    saveFilteSettings();
}

void ReportFactViewController::filterDidClosed() {
    updateFilterBarItem();
}

void ReportFactViewController::viewControllerDidDismiss(ViewController& controller) {
    // The filter screen's class name equals the segue's identifier, and that is how its dismissal
    // is told from that of other screens with this delegate.
    if (controller.className() != kFilterSegue) {
        return;
    }
    UIViewControllerOrvane::setFadeView(*this, false);
    updateFilterBarItem();
}

void ReportFactViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                               const std::shared_ptr<ui::Object>& sender) {
    BarPieChartViewController::prepareForSegue(segue, sender);
    // Either destination may come wrapped in a navigation controller, so the screen to configure
    // is then the one on top of it. A wrapper with nothing on top is left unconfigured.
    auto destination = segue.destinationViewController();
    if (segue.identifier() == kFilterSegue) {
        auto filter = destination;
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
            filter = navigation->topViewController();
        }
        if (filter) {
            configureFilterViewController(*filter);
        }
        if (auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(sender)) {
            button->setEnabled(true);
        }
        return;
    }
    if (segue.identifier() == kTransactionListSegue) {
        auto list = std::dynamic_pointer_cast<ReportFactTransactionListViewController>(destination);
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
            list = std::dynamic_pointer_cast<ReportFactTransactionListViewController>(
                navigation->topViewController());
        }
        if (list) {
            configureTransactionList(*list, selectedItem_);
        }
        // Cleared even if the destination was of another class, so a later segue cannot pick up a
        // row from this one.
        selectedItem_.reset();
    }
}

}  // namespace orv
