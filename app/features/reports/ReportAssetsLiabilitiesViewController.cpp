/*
 * Draws balances as bars or a ring and drills from totals down to transaction lists, taking its
 * rows from a data source that several screens share. A screen that loads without a source makes
 * one; a deeper screen receives it, with its parent item and key path, from the screen that opened
 * it. When the source reloads, the will-start callback clears a registered screen, and the
 * did-finish callback makes it fetch the rows at its own path and pass them to the base for
 * display. A screen must therefore be registered before a load starts, and it is removed when it
 * leaves the stack or is destroyed.
 */
#include "app/features/reports/ReportAssetsLiabilitiesViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/kit/ledger/lists/TransactionsListViewController.h"
#include "app/features/reports/ReportTypeButton.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

namespace orv {
namespace {

bool assetsOnPad() {
    return ui::Environment::current().isPad();
}

// Null when there is no default currency of this type, so a caller that reads from it must check
// first.
std::shared_ptr<Currency> assetsCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

// Original rendering keeps the icon's own colours where a tab bar would otherwise tint it.
cg::ImagePtr assetsTabImage(const cg::ImagePtr& image) {
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr;
}

}  // namespace

std::shared_ptr<ReportAssetsLiabilitiesViewController>
ReportAssetsLiabilitiesViewController::instantiate() {
    // The screen is built in code, so awakeFromNib has to be called by hand; without it
    // allowShowTransactions_ would keep its false default.
    auto screen = ui::create<ReportAssetsLiabilitiesViewController>();
    screen->awakeFromNib();
    return screen;
}

void ReportAssetsLiabilitiesViewController::registerLayouts() {
    BarPieChartViewController::registerLayout(kClassName);
}

ReportAssetsLiabilitiesViewController::~ReportAssetsLiabilitiesViewController() {
    // Covers a screen that goes away while still attached, such as one that never appeared and so
    // never got to viewDidDisappear.
    if (dataSource_) {
        dataSource_->removeTarget(this);
    }
}

void ReportAssetsLiabilitiesViewController::leaveDataSource() {
    if (dataSource_) {
        // Detaching comes first because it needs the pointer. Other levels holding the same source
        // keep it alive, and a second call does nothing.
        dataSource_->removeTarget(this);
        dataSource_.reset();
    }
}

void ReportAssetsLiabilitiesViewController::setDataSource(
    std::shared_ptr<ReportAssetsLiabilitiesDataSource> source) {
    // Leaving the old source first keeps the screen from hearing two. Passing the current source
    // again removes and re-adds the target; null just detaches.
    if (dataSource_) {
        dataSource_->removeTarget(this);
    }
    dataSource_ = std::move(source);
    if (dataSource_) {
        dataSource_->addTarget(self<ReportAssetsLiabilitiesViewController>());
    }
}

// Holds for the first screen of a presented navigation controller. Once another is pushed the
// count is 2, so deeper levels get no Close button.
bool ReportAssetsLiabilitiesViewController::presentedAlone() const {
    auto navigation = navigationController();
    return navigation && navigation->presentingViewController() &&
           navigation->viewControllers().size() == 1;
}

// MARK: Set-up

void ReportAssetsLiabilitiesViewController::awakeFromNib() {
    BarPieChartViewController::awakeFromNib();
    allowShowTransactions_ = true;
    auto item = tabBarItem();
    if (item) {
        item->setImage(assetsTabImage(UIImageOrvane::tabBarReportsImage()));
        item->setSelectedImage(assetsTabImage(UIImageOrvane::tabBarReportsActiveImage()));
    }
    UIViewControllerOrvane::addThemeTarget(*this);
}

void ReportAssetsLiabilitiesViewController::viewDidLoad() {
    BarPieChartViewController::viewDidLoad();
    setReportType(ReportType::AssetsLiabilities);
    auto navigation = navigationController();
    // A presented screen gets no report type button and takes a plain title, as does one for which
    // embedIn returns nothing.
    const bool presented = navigation && navigation->presentingViewController();
    std::shared_ptr<ReportTypeButton> button;
    if (!presented) {
        button = ReportTypeButton::embedIn(*this);
    }
    if (button) {
        setDropDownButton(button);
    } else {
        setTitle(rootItem() ? rootItem()->name() : localizedText("ReportTypeBalanceName"));
    }
    std::weak_ptr<ReportAssetsLiabilitiesViewController> weak =
        self<ReportAssetsLiabilitiesViewController>();
    // The handler may run after the screen is gone, so it holds it weakly. Just the top level,
    // whose path is empty, reloads: deeper screens share the source and are refreshed by its
    // callbacks, so a language change does not start one load per level.
    UIViewControllerOrvane::setLocalizeHandler(*this, [weak] {
        auto screen = weak.lock();
        if (screen && screen->isViewLoaded() && screen->rootItemPath_.empty() &&
            screen->dataSource_) {
            screen->dataSource_->reloadData();
        }
    });
    // A deeper level arrives with its source set and skips this. Registering before reloadData
    // lets the screen hear both the start and the finish of its first load.
    if (!dataSource_) {
        if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
            setDataSource(ReportAssetsLiabilitiesDataSource::create(provider));
            dataSource_->reloadData();
        }
    }
}

void ReportAssetsLiabilitiesViewController::configureTableViews() {
    auto bars = tableView();
    auto legend = pieChartLegend();
    if (!bars || !legend) {
        return;
    }
    // The height matters just off the pad: 568 takes the middle branch, 480 the last.
    const double screenHeight = ui::Environment::current().screenSize.height;
    if (assetsOnPad()) {
        bars->setContentInset({12, 0, 12, 0});
        bars->setRowHeight(68);
        legend->setRowHeight(30);
    } else if (screenHeight > 500) {
        bars->setContentInset({12, 0, 12, 0});
        bars->setRowHeight(72);
        legend->setRowHeight(29);
    } else {
        bars->setContentInset({9, 0, 8, 0});
        bars->setRowHeight(70);
        legend->setRowHeight(27);
    }
    legend->setContentInset({});
}

void ReportAssetsLiabilitiesViewController::viewWillAppear(bool animated) {
    BarPieChartViewController::viewWillAppear(animated);
    if (dataSource_) {
        // Lifts the pause viewDidDisappear may have set, before anything is reloaded. A plain
        // redraw is asked for only when the source needs no reload.
        dataSource_->setAllowReloadData(true);
        if (dataSource_->needReloadData()) {
            dataSource_->reloadData();
        } else if (needReloadView()) {
            setNeedReloadView();
        }
    }
    // Repeated on appearing because the view may have loaded before it was presented and then
    // carries the report type button. The title view has to go for the plain title to show.
    if (presentedAlone()) {
        setDropDownButton(nullptr);
        navigationItem()->setTitleView(nullptr);
        setTitle(rootItem() ? rootItem()->name() : localizedText("ReportTypeBalanceName"));
        if (!closeButton_) {
            closeButton_ = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                            ui::BarButtonItemStyle::Plain);
            closeButton_->setAccessibilityIdentifier("report.close");
            closeButton_->setAction(
                connections().guarded([this](ui::BarButtonItem&) { closeButtonClick(); }));
        }
        navigationItem()->setLeftBarButtonItem(closeButton_);
    }
}

void ReportAssetsLiabilitiesViewController::viewDidDisappear(bool animated) {
    BarPieChartViewController::viewDidDisappear(animated);
    if (!isInNavigationStack()) {
        leaveDataSource();
        return;
    }
    auto presented = presentedViewController();
    // On a pad a presentation that is not a popover also releases the source; a popover leaves the
    // report attached.
    if (assetsOnPad() && presented &&
        presented->modalPresentationStyle() != ui::ModalPresentationStyle::Popover) {
        leaveDataSource();
        return;
    }
    auto navigation = navigationController();
    auto tabs = tabBarController();
    // With another tab selected, a pushed report stays attached but holds back reloads until
    // viewWillAppear allows them again.
    if (stackDepth() > 1 && tabs && navigation && tabs->selectedViewController() != navigation &&
        dataSource_) {
        dataSource_->setAllowReloadData(false);
    }
}

// MARK: Rows

void ReportAssetsLiabilitiesViewController::reloadData() {
    if (dataSource_) {
        dataSource_->reloadData();
    }
}

double ReportAssetsLiabilitiesViewController::legendWidthOfText(const std::string& text) {
    // A width of 41.2 gives 42 + 1 = 43. Going through float drops tiny excesses: 42.00000001
    // becomes 42 and also gives 43, not 44.
    return std::ceil(static_cast<float>(legendValueTextWidth(text))) + 1;
}

void ReportAssetsLiabilitiesViewController::reloadDataInBackgroundOperation(
    const std::shared_ptr<fnd::Operation>& operation) {
    // The finish callback passes a null operation, which cannot be cancelled. A given one is
    // checked here and again before delivery, so a cancelled run hands over nothing.
    if ((operation && operation->isCancelled()) || !dataSource_) {
        return;
    }
    const ReportItem::Items rows = dataSource_->reportItemsForItemPath(rootItemPath_);
    // The parent is looked up anew, so title and total follow the reloaded data instead of the
    // item set at drill-down.
    const ReportItemPtr parent =
        rootItemPath_.empty() ? nullptr : dataSource_->reportItemForItemPath(rootItemPath_);
    std::shared_ptr<Currency> currency = assetsCurrency();
    if (!assetsOnPad()) {
        // Off the pad, widths are measured with a currency that takes just the decimal places from
        // the real one.
        auto bare = Currency::create();
        if (currency) {
            bare->setDecimalPlaces(currency->decimalPlaces());
        }
        currency = bare;
    }
    // Starting at 0 means an empty list gives zeros and smallest can only fall. Rows of 351 and
    // -20 give 351 and -20 here, and delivered bounds of 351 and 0.
    double widest = 0;
    double largest = 0;
    double smallest = 0;
    for (const auto& row : rows) {
        widest = std::max(widest, legendWidthOfText(CurrencyFormatter::stringFromDouble(
                                      row->value(), currency.get())));
        largest = std::max(largest, row->value());
        smallest = std::min(smallest, row->value());
    }
    if (operation && operation->isCancelled()) {
        return;
    }
    Delivery delivery;
    delivery.maxValue = std::max(largest, 0.0);
    delivery.minValue = std::max(smallest, 0.0);
    delivery.legendMaxValueWidth = widest;
    delivery.items = rows;
    delivery.setsRootItem = true;
    delivery.rootItem = parent;
    deliverRows(std::move(delivery));
}

void ReportAssetsLiabilitiesViewController::reloadView() {
    BarPieChartViewController::reloadView();
    if (rootItem()) {
        setTitle(rootItem()->name());
    }
}

std::optional<cg::Color> ReportAssetsLiabilitiesViewController::colorForSliceAtIndex(
    XYPieChart& /*pieChart*/, uint64_t index) {
    // At the top level the colour goes by key, not position, so row order does not matter. An
    // index without an item counts as positive.
    if (!rootItem()) {
        auto item = itemAtIndex(static_cast<int64_t>(index));
        return item && item->primaryKey() == kLiabilitiesKey ? UIColorOrvane::negativeValueColor()
                                                             : UIColorOrvane::positiveValueColor();
    }
    const auto colors = UIColorOrvane::chartColors();
    // An empty palette would make the modulo below divide by zero. With 5 colours, slice 7 takes
    // colour 2.
    if (colors.empty()) {
        return std::nullopt;
    }
    return colors[index % colors.size()];
}

void ReportAssetsLiabilitiesViewController::updatePieChartTotal() {
    auto title = pieChartTotalTitleLabel();
    auto value = pieChartTotalValueLabel();
    if (!title || !value) {
        return;
    }
    double total = 0;
    if (rootItem()) {
        title->setText(fnd::UnicodeString::uppercase(rootItem()->name()));
        total = rootItem()->value();
    } else {
        title->setText(fnd::UnicodeString::uppercase(localizedText("BalanceTotalTitle")));
        // Liabilities are subtracted: 1000 of assets and 300 of liabilities give 700. A total
        // missing from the rows counts as 0.
        double assets = 0;
        double liabilities = 0;
        for (const auto& row : reportItems()) {
            if (row->primaryKey() == kAssetsKey) {
                assets = row->value();
            } else if (row->primaryKey() == kLiabilitiesKey) {
                liabilities = row->value();
            }
        }
        total = assets - liabilities;
    }
    value->setText(RoundingMethods::bankingRoundingString(total, assetsCurrency().get(),
                                                          alwaysDisplayDecimalFractionPart()));
}

void ReportAssetsLiabilitiesViewController::reportDataSourceWillStartReloadData(
    ReportDataSource& /*source*/) {
    std::weak_ptr<ReportAssetsLiabilitiesViewController> weak =
        self<ReportAssetsLiabilitiesViewController>();
    // Clearing is dispatched synchronously so that it cannot land after the new rows have arrived.
    dispatchSyncOnMainQueue([weak] {
        if (auto screen = weak.lock()) {
            screen->loadEmptyData();
        }
    });
}

void ReportAssetsLiabilitiesViewController::reportDataSourceDidFinishReloadData(
    ReportDataSource& /*source*/) {
    reloadDataInBackgroundOperation(nullptr);
}

// MARK: Drill-down

std::shared_ptr<ui::ViewController>
ReportAssetsLiabilitiesViewController::detailsViewControllerForItem(const ReportItemPtr& item) {
    if (!item) {
        return nullptr;
    }
    // A childless row can lead only to transactions, and that from a stack depth of 2 on a pad or
    // 3 elsewhere.
    if (item->items().empty()) {
        // At the top levels a row without children is a total without groups.
        if (stackDepth() <= (assetsOnPad() ? 1u : 2u) || !allowShowTransactions_) {
            return nullptr;
        }
        auto made = ControllerRegistry::instantiate(TransactionsListViewController::kClassName);
        auto list = std::dynamic_pointer_cast<TransactionsListViewController>(made);
        // The registry may give the list itself or a navigation controller around it.
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
            list = std::dynamic_pointer_cast<TransactionsListViewController>(
                navigation->topViewController());
        }
        if (!list) {
            return nullptr;
        }
        list->setAlwaysDisplayDecimalFractionPart(
            AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
        list->setCashFlow(
            accounts ? std::dynamic_pointer_cast<Balance>(accounts->getObject(item->primaryKey()))
                     : nullptr);
        list->setTitle(localizedText("TransactionsPageTitle"));
        // showDetailsForItem turns a navigation controller into a popover on a pad, so a bare list
        // is wrapped to take that route.
        if (assetsOnPad() && !std::dynamic_pointer_cast<ui::NavigationController>(made)) {
            list->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
            return ui::create<ui::NavigationController>(list);
        }
        return made;
    }
    auto next = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
        ControllerRegistry::instantiate(kClassName));
    if (!next) {
        return nullptr;
    }
    // The path grows by one key per level: empty at the top, the total's key for its groups, then
    // total and group keys for the accounts.
    std::vector<std::string> path = rootItemPath_;
    path.push_back(item->primaryKey());
    // Set by the liabilities total itself and inherited below it, where the keys no longer tell.
    next->setIsRootItemLiabilities(item->primaryKey() == kLiabilitiesKey ||
                                   (rootItem() != nullptr && isRootItemLiabilities_));
    next->setRootItem(item);
    next->setRootItemPath(std::move(path));
    next->setShowFromBalanceTab(showFromBalanceTab());
    // Must come before the view loads, or viewDidLoad would make a second source and the levels
    // would stop sharing one.
    next->setDataSource(dataSource_);
    next->setShowPieChart(showPieChart());
    // Overrides the true set by awakeFromNib, so a ban on transaction lists carries down to the
    // accounts.
    next->setAllowShowTransactions(allowShowTransactions_);
    return next;
}

// Must agree with detailsViewControllerForItem, or a row would promise something its tap does not
// do. It asks whether a list can be made instead of making one.
bool ReportAssetsLiabilitiesViewController::opensDetailsForItem(const ReportItem& item) const {
    if (!item.items().empty()) {
        return true;
    }
    return stackDepth() > (assetsOnPad() ? 1u : 2u) && allowShowTransactions_ &&
           ControllerRegistry::contains(TransactionsListViewController::kClassName);
}

void ReportAssetsLiabilitiesViewController::showDetailsForItem(const ReportItemPtr& item) {
    auto next = detailsViewControllerForItem(item);
    if (!next) {
        return;
    }
    if (assetsOnPad() && std::dynamic_pointer_cast<ui::NavigationController>(next)) {
        next->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = next->popoverPresentationController()) {
            popover->setDelegate(
                std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
                    self<ReportAssetsLiabilitiesViewController>()));
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Any);
            auto anchor = popoverView();
            // A popover needs something to point at; without an anchor the whole view serves.
            popover->setSourceView(anchor ? anchor : view());
            popover->setSourceRect(anchor ? popoverRect() : view()->bounds());
            popover->setBackgroundColor(UIColorOrvane::popoverColor());
        }
        presentViewController(next, true, nullptr);
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(next, true);
    }
}

// MARK: Closing

void ReportAssetsLiabilitiesViewController::closeButtonClick() {
    auto navigation = navigationController();
    if (navigation && navigation->presentingViewController()) {
        // Popping without animation leaves the opening screen alone in the stack, and that screen
        // then ends the presentation.
        navigation->popToRootViewControllerAnimated(false);
        auto first =
            navigation->viewControllers().empty() ? nullptr : navigation->viewControllers().front();
        if (auto screen = std::dynamic_pointer_cast<ViewController>(first)) {
            screen->dismiss();
        }
        return;
    }
    if (!showPieChart()) {
        dismiss();
        return;
    }
    std::weak_ptr<ReportAssetsLiabilitiesViewController> weak =
        self<ReportAssetsLiabilitiesViewController>();
    // A ring is dismissed in the completion, after it has turned into bars; the weak pointer
    // covers a screen gone by then.
    switchChartTypeWithAnimationDuration(kCloseSwitchDuration, [weak] {
        if (auto screen = weak.lock()) {
            screen->dismiss();
        }
    });
}

void ReportAssetsLiabilitiesViewController::totalViewClick() {
    // Below the top level the base handles the tap. At the top, the total works as a second Close
    // button when the screen is presented alone.
    if (rootItem()) {
        BarPieChartViewController::totalViewClick();
        return;
    }
    if (presentedAlone()) {
        closeButtonClick();
    }
}

}  // namespace orv
