/*
 * Shows the favorite, general and other currencies as three table sections and acts on the one
 * tapped. Data goes from the currency logic through a background read to the main queue, where the
 * groups are replaced and the table reloads from them. A tap has one of three results: a picker
 * hands the currency back and closes, a list opened from More makes it the base currency, and any
 * other list opens the editor. The screen observes the logic from loading on, stops before it
 * hands back a pick or writes a new base, and starts again if that write fails.
 */
#include "app/features/lists/guides/CurrencyListViewController.h"

#include <algorithm>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/lists/guides/CurrencyButton.h"
#include "app/features/lists/guides/CurrencyCell.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/features/lists/guides/CurrencyViewController.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

// Orders by code, so "EUR" comes before "USD"; entries with equal codes keep the order in which
// the logic gave them. The comparison dereferences both entries, so a group must not contain null.
void sortByKey(CurrencyListViewController::CurrencyList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->key() < b->key(); });
}

// Lets the main run loop turn briefly, so that the wait view and the dimming are drawn before
// the synchronous database work.
void turnRunLoop() {
    // The condition is never met, so the time limit alone ends the wait.
    fnd::RunLoop::main().runUntil([] { return false; }, CurrencyListViewController::kDrawTurn);
}

}  // namespace

CurrencyListViewController::~CurrencyListViewController() {
    if (auto logic = logic_.lock()) {
        if (observing_) {
            // During destruction no owning pointer to this object can be made any more. This one
            // owns nothing and only carries the address, which is enough to name the target to
            // remove.
            logic->removeTarget(std::shared_ptr<fnd::Object>(std::shared_ptr<fnd::Object>(), this));
        }
        // Another object may have become the delegate since, and it must keep its place. The cast
        // matters because the delegate base can lie at a different address than the object itself.
        if (logic->delegate().get() == static_cast<CurrencyLogicDelegate*>(this)) {
            logic->setDelegate({});
        }
    }
}

// The cases must follow the order in which loadData installs its groups: 0 favorite, 1 general, 2
// other. Every remaining number falls to the last title.
const char* CurrencyListViewController::groupTitleKey(int64_t section) {
    switch (section) {
        case 0:
            return "FavoriteCurrencyGroupTitle";
        case 1:
            return "GeneralCurrencyGroupTitle";
        default:
            return "OtherCurrencyGroupTitle";
    }
}

// MARK: controller

void CurrencyListViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const bool pad = ui::Environment::current().isPad();
    // The button appears only where a help screen is registered, since its action has nothing to
    // open otherwise.
    if (ControllerRegistry::contains(ReportHelpShowing::kControllerID)) {
        helpItem_ = ui::BarButtonItem::itemWithTitle(localizedText("HelpMenuItem"),
                                                     ui::BarButtonItemStyle::Plain);
        helpItem_->setAccessibilityIdentifier("currencyList.help");
        helpItem_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { helpButtonClick(); }));
        navigationItem()->setRightBarButtonItem(helpItem_);
    }
    auto navigation = navigationController();
    if (pad) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
        if (navigation) {
            navigation->view()->setBackgroundColor(UIColorOrvane::popoverColor());
        }
    }
    auto table = tableView();
    if (navigation && table) {
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate())) {
            if (pop->popRecognizer()) {
                // Makes scrolling wait until the back swipe has failed, so a swipe that goes back
                // does not move the table as well.
                table->panGestureRecognizer()->requireGestureRecognizerToFail(pop->popRecognizer());
            }
        }
    }
    setTitle(localizedText("CurrencyTitle"));
    // Without an open profile the logic stays empty: loadData then returns at once and a pull to
    // refresh ends immediately.
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        logic_ = provider->getLogic<CurrencyLogic>();
    }
    if (table) {
        // The identifiers must be known to the table before it asks for cells and headers, which
        // can happen as soon as it has a data source.
        table->registerCellLayout(CurrencyCell::kClassName, kCellIdentifier);
        table->registerHeaderFooterLayout(SectionHeaderView::kClassName, kHeaderIdentifier);
        table->setBackgroundColor(cg::Color::clear());
        table->setBackgroundView(nullptr);
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setDataSource(self<CurrencyListViewController>());
        table->setDelegate(self<CurrencyListViewController>());
        refreshControl_ = ui::create<ui::RefreshControl>();
        refreshControl_->setAccessibilityIdentifier("currencyList.refresh");
        refreshControl_->setTintColor(UIColorOrvane::tintColor());
        connections_.onAction(*refreshControl_, ui::ControlEvent::ValueChanged,
                              [this] { reloadTableViewDataSource(); });
        table->addSubview(refreshControl_);
    }
    if (auto logic = logic_.lock()) {
        logic->addTarget(self<CurrencyListViewController>(),
                         connections_.guarded([this] { loadData(); }));
        // Remembered so that the destructor removes the target only while it is registered.
        observing_ = true;
    }
    loadData();
    // As the only controller of its navigation stack the list has nothing to go back to, so it
    // gets no back button.
    if (navigation && navigation->viewControllers().size() > 1) {
        backItem_ = UIViewControllerOrvane::customBackNavigationItem(
            *this, connections_.guarded([this] { backButtonClick(); }));
        navigationItem()->setLeftBarButtonItem(backItem_);
    }
    if (showFromMore_) {
        connections_.observe(notifications::kLastUserAccountLoadedNotification,
                             [this](const fnd::Notification&) { loadData(); });
    }
    UIViewControllerOrvane::addThemeTarget(*this);
    // Comes last because it tints the refresh control and the back item, which exist only after
    // the steps above.
    applyTheme();
}

// The handler is not cleared after its call, so it runs at every disappearance, also when another
// full screen covers the list and the user later returns.
void CurrencyListViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (didFinishHandler_) {
        didFinishHandler_();
    }
}

void CurrencyListViewController::applyTheme() {
    ViewController::applyTheme();
    const auto tint = UIColorOrvane::tintColor();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
    if (refreshControl_) {
        refreshControl_->setTintColor(tint);
    }
    if (backItem_) {
        backItem_->setTintColor(tint);
        if (const auto& custom = backItem_->customView()) {
            custom->setTintColor(tint);
        }
    }
}

void CurrencyListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                 const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    // The currency to edit travels in editCurrency_, so whoever performs this segue must set that
    // field first; both the info button and the row tap do.
    if (segue.identifier() == kEditorSegue) {
        if (auto editor = std::dynamic_pointer_cast<CurrencyViewController>(
                segue.destinationViewController())) {
            editor->setItem(editCurrency_);
        }
    } else if (segue.identifier() == kHelpSegue) {
        if (auto help =
                std::dynamic_pointer_cast<ReportHelpShowing>(segue.destinationViewController())) {
            help->setShowForCurrency(true);
        }
    }
}

// MARK: loading

void CurrencyListViewController::loadData() {
    auto logic = logic_.lock();
    if (!logic) {
        return;
    }
    std::weak_ptr<CurrencyListViewController> weakSelf = self<CurrencyListViewController>();
    q_loadData()->async([weakSelf, logic] {
        std::vector<CurrencyList> read;
        auto install = [&](CurrencyList group) {
            sortByKey(group);
            read.push_back(std::move(group));
            // Each step posts a copy of everything read so far, because the reading thread goes on
            // changing its own vector. With 2 favorite, 5 general and 100 other currencies the
            // table gets sections of 2, then 2 and 5, then 2, 5 and 100 rows. A repeated load also
            // starts again from one section.
            fnd::DispatchQueue::main().async([weakSelf, shown = read] {
                auto screen = weakSelf.lock();
                if (!screen) {
                    return;
                }
                // The groups are replaced on the main queue, where the table asks for them, so
                // they need no lock.
                screen->groups_ = shown;
                if (auto table = screen->tableView()) {
                    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
                }
            });
        };
        // This order decides the section numbers and has to agree with groupTitleKey.
        install(logic->getFavoriteCurrencyArray());
        install(logic->getGeneralCurrencyArray());
        install(logic->getOtherCurrencyArray());
    });
}

// Relies on the queue running its blocks in order: the empty one returns after the loads queued
// before it have finished reading. What they posted to the main queue may still be waiting there.
void CurrencyListViewController::waitForLoads() {
    q_loadData()->sync([] {});
}

// MARK: rates

void CurrencyListViewController::reloadTableViewDataSource() {
    if (auto show = CurrencyScreensHooks::current().showNetworkActivityIndicator) {
        show();
    }
    auto logic = logic_.lock();
    if (!logic) {
        // The activity indicator is already on at this point, so this early exit has to go through
        // the common ending too.
        doneLoadingTableViewData();
        return;
    }
    // Set before the update starts, so that its success or failure is reported to this screen.
    logic->setDelegate(
        std::static_pointer_cast<CurrencyLogicDelegate>(self<CurrencyListViewController>()));
    // The update starts in a later turn of the main queue, after the control's action has
    // returned. The logic is looked up again there because it may be gone by then.
    fnd::DispatchQueue::main().async(connections_.guarded([this] {
        if (auto logic = logic_.lock()) {
            logic->updateCurrencyRates();
        }
    }));
}

// The common ending of a refresh, used for success, failure and a missing logic, so that each
// start of the indicator is matched by a stop.
void CurrencyListViewController::doneLoadingTableViewData() {
    if (auto hide = CurrencyScreensHooks::current().hideNetworkActivityIndicator) {
        hide();
    }
    if (refreshControl_) {
        refreshControl_->endRefreshing();
    }
}

// Only ends the refresh. The rows are not read again here; that happens when the logic calls the
// target registered in viewDidLoad.
void CurrencyListViewController::currencyRatesUpdateDidDidFinish() {
    doneLoadingTableViewData();
}

void CurrencyListViewController::currencyRatesUpdateDidFailWithError(
    const std::string& description) {
    doneLoadingTableViewData();
    ActivityManager::sharedInstance().hideWaitView();
    showError(description);
}

void CurrencyListViewController::showError(const std::string& description) {
    UIViewControllerOVAlertModel::presentAlert(
        *this, OVAlertModel::infoAlertWithTitle(localizedText("ErrorDialogTitle"), description));
}

// MARK: actions

void CurrencyListViewController::helpButtonClick() {
    performSegueWithIdentifier(kHelpSegue, nullptr);
}

void CurrencyListViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// The info button opens the editor in every mode, also in a picker, whereas a tap on the row
// itself depends on the mode.
void CurrencyListViewController::currencyButtonClick(CurrencyButton& sender) {
    editCurrency_ = sender.currency();
    performSegueWithIdentifier(kEditorSegue, nullptr);
}

// Ends both connections, the change target and the delegate for rate updates. It needs an owning
// pointer to this screen, so the destructor cannot use it and does its own removal.
void CurrencyListViewController::stopObservingLogic() {
    if (auto logic = logic_.lock()) {
        logic->removeTarget(self<CurrencyListViewController>());
        logic->setDelegate({});
    }
    observing_ = false;
}

void CurrencyListViewController::selectCurrency(const std::shared_ptr<Currency>& currency) {
    if (!currency) {
        return;
    }
    if (isPicker()) {
        // Done before the handler runs, so that changes the handler makes to the currencies do not
        // start a load for a list that is about to close.
        stopObservingLogic();
        returnValueHandler_(currency);
        if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
        return;
    }
    if (!showFromMore_) {
        editCurrency_ = currency;
        performSegueWithIdentifier(kEditorSegue, nullptr);
        return;
    }
    makeBaseCurrency(currency);
}

// Writes the currency as the new base and closes the list, or reopens it for use when the write
// fails. The work runs on the main thread, which is why the wait view and the dimming go up first
// and get a moment to be drawn.
void CurrencyListViewController::makeBaseCurrency(const std::shared_ptr<Currency>& currency) {
    auto logic = logic_.lock();
    if (!logic || !currency) {
        return;
    }
    ActivityManager::sharedInstance().showWaitView();
    view()->setAlpha(kDimmedAlpha);
    turnRunLoop();
    // The new flags go into a separate copy, so the record itself is not touched before the write.
    // The base currency is marked as a favorite as well.
    auto values = Currency::create();
    currency->copyCurrency(*values);
    values->setIsDefault(true);
    values->setIsFavorite(true);
    // Stops the reloads that the write itself would cause through the logic.
    stopObservingLogic();
    // A failed write leaves the record as it was (see writeCurrency) and the list open.
    const fnd::Status status =
        CurrencyViewController::writeCurrency(*logic, currency, *values, true);
    turnRunLoop();
    // Taken down before the result is looked at, so both the error alert and the closing start
    // from a normal screen.
    ActivityManager::sharedInstance().hideWaitView();
    view()->setAlpha(1);
    if (!status) {
        // The list stays open and must hear of changes again. The delegate is not restored here,
        // because each refresh sets it anew.
        logic->addTarget(self<CurrencyListViewController>(),
                         connections_.guarded([this] { loadData(); }));
        observing_ = true;
        loadData();
        showError(status.error().localizedDescription());
        return;
    }
    // On success the list closes without observing again: on a pad it is dismissed after telling
    // the delegate, elsewhere it is popped.
    if (ui::Environment::current().isPad()) {
        if (auto listener = delegate()) {
            listener->viewControllerDidDismiss(*this);
        }
        // The platform's dismissal: the delegate has heard of it once already.
        ui::ViewController::dismissViewControllerAnimated(true, nullptr);
    } else if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: table

std::shared_ptr<Currency> CurrencyListViewController::currencyAt(const ui::IndexPath& path) const {
    if (path.section < 0 || static_cast<size_t>(path.section) >= groups_.size()) {
        return nullptr;
    }
    const auto& group = groups_[static_cast<size_t>(path.section)];
    if (path.row < 0 || static_cast<size_t>(path.row) >= group.size()) {
        return nullptr;
    }
    return group[static_cast<size_t>(path.row)];
}

int64_t CurrencyListViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Zero until the first group arrives, then up to three as the load goes on.
    return static_cast<int64_t>(groups_.size());
}

int64_t CurrencyListViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                   int64_t section) {
    return section >= 0 && static_cast<size_t>(section) < groups_.size()
               ? static_cast<int64_t>(groups_[static_cast<size_t>(section)].size())
               : 0;
}

ui::TableViewCellPtr CurrencyListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<CurrencyCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier, path));
    if (!cell) {
        return nullptr;
    }
    // Has to come before setItem, which reads the flag for the check mark and its width.
    cell->setShowOnList(!isPicker());
    cell->setItem(currencyAt(path));
    cell->setAccessibilityIdentifier("currencyList.row." + std::to_string(path.section) + "." +
                                     std::to_string(path.row));
    if (const auto& button = cell->accessoryButton()) {
        // A reused cell still has the action of its earlier row. Without the removal the actions
        // would pile up and one tap would run several.
        button->removeTarget(nullptr, ui::ControlEvent::TouchUpInside);
        // The button keeps its action, so a strong pointer inside that action would make the
        // button hold itself. The currency is read from the button at the tap, which gives the
        // row's present one.
        std::weak_ptr<CurrencyButton> weakButton = button;
        std::function<void()> action = connections_.guarded([this, weakButton] {
            if (auto sender = weakButton.lock()) {
                currencyButtonClick(*sender);
            }
        });
        button->addAction(ui::ControlEvent::TouchUpInside, action);
        // The cell hides its button when it is loaded, so it has to be shown here.
        button->setHidden(false);
    }
    if (auto right = cell->rateLabelRightSpaceConstraint()) {
        right->setConstant(kRateLabelRightSpace);
    }
    if (isPicker()) {
        UITableViewCellExtensions::addCenterTopSeparator(*cell);
    } else {
        UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, {0, 31, 0, 15});
    }
    cell->setBackgroundColor(cg::Color::clear());
    return cell;
}

std::optional<double> CurrencyListViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                    int64_t) {
    return kHeaderHeight;
}

std::shared_ptr<ui::View> CurrencyListViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    auto header = std::dynamic_pointer_cast<SectionHeaderView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
    if (!header) {
        return nullptr;
    }
    if (header->titleLabel) {
        // The capitals are made from the translated title, not from its key. Text and inset are
        // set on each call because a header can be reused for another section.
        header->titleLabel->setText(
            fnd::UnicodeString::uppercase(localizedText(groupTitleKey(section))));
    }
    if (header->titleLabelLeftSpaceConstraint) {
        header->titleLabelLeftSpaceConstraint->setConstant(isPicker() ? kPickerHeaderInset
                                                                      : kHeaderInset);
    }
    return header;
}

void CurrencyListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                  const ui::IndexPath& path) {
    // Looked up before the deselect animation and kept by the action. A load that finishes in
    // between may replace the groups, and the same path could then mean another currency. A null
    // result is ignored by selectCurrency.
    auto currency = currencyAt(path);
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, self<CurrencyListViewController>(),
        connections_.guarded([this, currency] { selectCurrency(currency); }));
}

void CurrencyListViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void CurrencyListViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    if (refreshControl_) {
        // The table reports its scrolling to this screen as its delegate, so the end of a drag has
        // to be passed on to the refresh control.
        refreshControl_->scrollViewDidEndDragging(scrollView);
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

}  // namespace orv
