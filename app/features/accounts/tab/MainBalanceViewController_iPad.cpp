/*
 * Runs the accounts tab on a tablet, with the account list on one side of a movable line and the
 * chosen account's register on the other. `viewLogic_` drives the list and `detailViewLogic_` the
 * register; selections pass from the first to the second through openBalance. Set-up goes from
 * awakeFromNib and loadView to viewDidLoad, then to initialViewLoad once a profile's provider is
 * open. Edit and import modes swap the bar's items and dim the register pane. On a split screen
 * the list takes the full width and the register opens as a screen of its own.
 */
#include "app/features/accounts/tab/MainBalanceViewController_iPad.h"

#include <algorithm>

#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/register/RegisterPane.h"
#include "app/features/accounts/tab/AccountsTabScreenSupport.h"
#include "app/features/accounts/tab/MainBalanceViewLogic.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

using accounts_tab::applicationHost;
using accounts_tab::badges;
using accounts_tab::localizedText;
using accounts_tab::titledItem;

// Template rendering makes the picture take the bar's tint. When the picture is not found the item
// is still made, with a null image, which makeBarItems relies on to choose a system item instead.
std::shared_ptr<ui::BarButtonItem> padImageItem(const char* name, const char* identifier) {
    auto image = cg::Image::imageNamed(name);
    auto item = ui::BarButtonItem::itemWithImage(
        image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr,
        ui::BarButtonItemStyle::Plain);
    item->setAccessibilityIdentifier(identifier);
    return item;
}

// An empty item at an outer end of the bar.
std::shared_ptr<ui::BarButtonItem> padSpacer() {
    auto item = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::FixedSpace);
    item->setWidth(0);
    return item;
}

// Upside-down portrait and an unknown orientation count as not landscape, so they get the portrait
// position of the line.
bool padIsLandscape(cg::InterfaceOrientation orientation) {
    return orientation == cg::InterfaceOrientation::LandscapeLeft ||
           orientation == cg::InterfaceOrientation::LandscapeRight;
}

// Compares accounts by key, so two objects for the same record are equal. Two nulls are equal as
// well: with nothing selected and nothing shown, doneButtonClick has no register to change. One
// null against an account is a difference.
bool padSamePrimaryKey(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->primaryKey() == b->primaryKey();
}

}  // namespace

MainBalanceViewController_iPad::MainBalanceViewController_iPad()
    : viewLogic_(std::make_shared<MainBalanceViewLogic>()),
      detailViewLogic_(std::make_shared<BalanceViewLogic>()) {}

// The handlers in `connections_` and `tabConnections_` capture a plain `this`, so they are
// disconnected first. Then both logics drop their targets, and the register's logic also lets go
// of this screen.
MainBalanceViewController_iPad::~MainBalanceViewController_iPad() {
    connections_.disconnect();
    tabConnections_.disconnect();
    if (viewLogic_) {
        viewLogic_->clearTargets();
    }
    if (detailViewLogic_) {
        detailViewLogic_->setViewController(nullptr);
        detailViewLogic_->clearTargets();
    }
}

std::shared_ptr<MainBalanceViewController_iPad> MainBalanceViewController_iPad::me() {
    return self<MainBalanceViewController_iPad>();
}

// Inside a navigation controller the tab bar shows that controller's item, not this screen's, so
// images, title and badge must go there.
std::shared_ptr<ui::TabBarItem> MainBalanceViewController_iPad::tabItem() {
    auto navigation = navigationController();
    return navigation ? navigation->tabBarItem() : tabBarItem();
}

// Asked afresh on each call, because the window can enter or leave the split screen while this
// screen is alive. Without an environment the answer is false, the two-pane layout.
bool MainBalanceViewController_iPad::splitScreen() const {
    auto environment = UIKitEnvironment::shared();
    return environment && environment->showOnSplitScreen();
}

bool MainBalanceViewController_iPad::rightToLeft() const {
    return ui::Environment::current().isRightToLeft();
}

cg::InterfaceOrientation MainBalanceViewController_iPad::currentOrientation() const {
    auto application = ui::Application::sharedApplication();
    return application ? application->statusBarOrientation() : cg::InterfaceOrientation::Portrait;
}

// Gives the distance from the line to the screen's centre; a negative value puts the line right of
// the centre. On a split screen of width 600 it is -300, so the line lands at 300 + 300 = 600 and
// the list fills the width. The split screen is tested first, so orientation and tablet size count
// only with two panes.
double MainBalanceViewController_iPad::centerLineConstant(bool splitScreen, bool landscape,
                                                          bool largePad, double width) {
    if (splitScreen) {
        return -0.5 * width;
    }
    if (!landscape) {
        return kPortraitCenterLine;
    }
    return largePad ? kLargeLandscapeCenterLine : kLandscapeCenterLine;
}

// MARK: Set-up

void MainBalanceViewController_iPad::awakeFromNib() {
    ViewController::awakeFromNib();
    // viewDidLoad calls this method again, so that a screen not made from a nib gets the same
    // set-up. The flag keeps the registration and the observer from being made twice.
    if (awoken_) {
        return;
    }
    awoken_ = true;
    setNeedApplyTitleTextAttributesTheme(true);
    if (auto host = applicationHost()) {
        host->setMainBalanceController(me());
    }
    updateTabbarImages();
    updateBadges();
    // The handler holds the screen weakly, so that being registered for language changes does not
    // keep it alive.
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->tabItem()->setTitle(localizedText("BalancePageTitle"));
        }
    });
    UIViewControllerOrvane::addThemeTarget(*this);
    // This observer works from the moment the screen is made, so the tab's badge is kept up to
    // date even before the view is loaded. The list's part waits for the observer made in
    // viewDidLoad.
    tabConnections_.observe(BadgeManager::kBadgeManagerDidChangedNotification,
                            [this](const fnd::Notification&) { updateTabbarBadges(); });
}

// Makes the bar's items once; `editItem_` marks that it was done. Callers such as
// configureNavigationItem and setEditButtonEnabled can therefore call it freely, and the items
// keep their identity and state when the modes change.
void MainBalanceViewController_iPad::makeBarItems() {
    if (editItem_) {
        return;
    }
    editItem_ = titledItem("EditButtonTitle", ui::BarButtonItemStyle::Plain, "accounts.edit");
    editItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { editButtonClick(); }));
    doneItem_ = titledItem("DoneButtonTitle", ui::BarButtonItemStyle::Done, "accounts.done");
    doneItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { doneButtonClick(); }));
    addItem_ = titledItem("AddButtonTitle", ui::BarButtonItemStyle::Plain, "accounts.add");
    addItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { addButtonClick(); }));
    ofxItem_ = padImageItem("ImportIcon", "accounts.import");
    ofxItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { ofxButtonClick(); }));
    searchItem_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Search);
    searchItem_->setAccessibilityIdentifier("accounts.search");
    searchItem_->setAction(connections_.guarded(
        [this](ui::BarButtonItem&) { detailViewLogic_->searchButtonClick(); }));
    addTransactionItem_ = padImageItem("addTransaction", "accounts.addTransaction");
    // Without the picture the button would be blank, so the system's plus sign replaces it. The
    // replacement is a new object and needs the identifier again; the action is set below, for
    // whichever item was kept.
    if (!addTransactionItem_->image()) {
        addTransactionItem_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
        addTransactionItem_->setAccessibilityIdentifier("accounts.addTransaction");
    }
    addTransactionItem_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { addTransactionButtonClick(); }));
    leftSpacer_ = padSpacer();
    rightSpacer_ = padSpacer();
    // The register's logic gets the very objects that stand in the bar, so whatever it changes on
    // them shows there.
    detailViewLogic_->searchBarButtonItem = searchItem_;
    detailViewLogic_->addBarButtonItem = addTransactionItem_;
}

// Builds the whole tree in code. The frames are provisional halves: at a width of 1024 the list
// takes 0 to 512, the line is 1 point wide at 512, and the data pane takes the remaining 511.
// viewDidLayoutSubviews puts the final frames in place.
void MainBalanceViewController_iPad::loadView() {
    auto root = ui::create<ui::View>(ui::Environment::current().screenBounds());
    root->setAccessibilityIdentifier("accounts.root");
    root->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    const fnd::Rect bounds = root->bounds();
    const double half = bounds.width() / 2;

    leftView_ = ui::create<ui::View>(fnd::Rect(0, 0, half, bounds.height()));
    leftView_->setAccessibilityIdentifier("accounts.list");
    table_ = ui::create<ui::TableView>(leftView_->bounds(), ui::TableViewStyle::Plain);
    table_->setAccessibilityIdentifier("accounts.table");
    // The rows lie on the screen's themed background.
    table_->setBackgroundColor(cg::Color::clear());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                ui::Autoresizing::FlexibleHeight);
    leftView_->addSubview(table_);
    root->addSubview(leftView_);

    centerLine_ = ui::create<ui::View>(fnd::Rect(half, 0, 1, bounds.height()));
    centerLine_->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    root->addSubview(centerLine_);

    dataView_ = ui::create<ui::View>(fnd::Rect(half + 1, 0, half - 1, bounds.height()));
    dataView_->setAccessibilityIdentifier("accounts.data");
    root->addSubview(dataView_);

    // The register pane waits outside the tree until showTransactionView puts it in place.
    rightView_ = ui::create<ui::View>(dataView_->bounds());
    rightView_->setAccessibilityIdentifier("accounts.register");
    RegisterPane::buildViews(*detailViewLogic_, *rightView_);
    // The search layer lies over the register pane in the same container.
    searchView_ = ui::create<ui::View>(dataView_->bounds());
    searchView_->setAccessibilityIdentifier("accounts.searchView");
    // The layer follows its container through the mask, as viewDidLayoutSubviews sets frames for
    // the list, the line, the data pane and the register but not for this view.
    searchView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                     ui::Autoresizing::FlexibleHeight);
    searchView_->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    searchView_->setHidden(true);
    dataView_->addSubview(searchView_);
    detailViewLogic_->searchView = searchView_;

    pieChartTitleLabel_ = ui::create<ui::Label>(fnd::Rect(0, 0, 0, 0));
    pieChartTitleLabel_->setHidden(true);

    // The line keeps the screen's centre `constant` points from itself.
    centerLineContraint_ = ui::LayoutConstraint::make(root, ui::LayoutAttribute::CenterX,
                                                      ui::LayoutRelation::Equal, centerLine_,
                                                      ui::LayoutAttribute::CenterX, 1,
                                                      kPortraitCenterLine);
    // The logics get the screen and the table only after the tree is complete, and before
    // initialViewLoad calls their didLoad.
    setView(root);
    viewLogic_->setViewController(me());
    viewLogic_->setTableView(table_);
    detailViewLogic_->setViewController(me());
}

void MainBalanceViewController_iPad::viewDidLoad() {
    ViewController::viewDidLoad();
    awakeFromNib();
    // The items must exist before initialViewLoad can run, since it uses the spacers before it
    // reaches configureNavigationItem.
    makeBarItems();
    // Two cases are covered: a profile opened later arrives through the notification, and one that
    // is already open is loaded by the check below. Without that check a screen shown after the
    // profile was opened would stay unloaded.
    connections_.observe(DatabaseProvider::kDidLoadDataProviderNotification,
                         [this](const fnd::Notification&) { initialViewLoad(); });
    if (ModelEnvironment::shared()->openProfileProvider()) {
        initialViewLoad();
    }
    connections_.observe(BadgeManager::kBadgeManagerDidChangedNotification,
                         [this](const fnd::Notification&) { onBadgeManagerChange(); });
    AccountsScreenHooks::shared()->startAutomaticBalanceUpdate();
}

// Binds both logics to this screen and loads them. It runs for each notification that a provider
// was loaded, so its steps have to bear repetition: the register's set-up is guarded by its
// delegate, and showTransactionView does nothing when the pane is already in place.
void MainBalanceViewController_iPad::initialViewLoad() {
    viewLogic_->setViewController(me());
    viewLogic_->setDelegate(std::static_pointer_cast<MainBalanceViewLogicDelegate>(me()));
    leftSpacer_->setWidth(0);
    rightSpacer_->setWidth(0);
    configureNavigationItem();
    if (pieChartTitleLabel_) {
        pieChartTitleLabel_->setFont(UIFontOrvane::pieChartLegendValueFont());
    }
    viewLogic_->didLoad();
    // A delegate that is already set means the register was bound earlier, so its didLoad is not
    // run a second time.
    if (!detailViewLogic_->delegate()) {
        detailViewLogic_->setDelegate(std::static_pointer_cast<BalanceViewLogicDelegate>(me()));
        detailViewLogic_->dateRangeView->setNeedShowCustomPicker(true);
        detailViewLogic_->didLoad();
    }
    showTransactionView();
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->localizeScreen();
        }
    });
    // From here on loadImportFile and applicationDidBecomeActive act at once. A file that arrived
    // earlier was only remembered in `ofxfFileName_`, and its import starts now, when the list is
    // loaded and accounts can be chosen.
    isLoadded_ = true;
    if (ofxfFileName_) {
        ofxButtonClick();
    }
    if (splitScreen()) {
        configureForSplitScreen();
    }
    updateBadges();
}

void MainBalanceViewController_iPad::localizeScreen() {
    viewLogic_->localize();
    detailViewLogic_->localize();
    setTitle(localizedText("BalancePageTitle"));
    // The bar's title depends on the mode, so a language change during an import keeps the request
    // to select an account instead of falling back to the page's name.
    navigationItem()->setTitle(
        localizedText(barMode_ == BarMode::Import ? "SelectBalanceTitle" : "BalancePageTitle"));
    doneItem_->setTitle(localizedText("DoneButtonTitle"));
    addItem_->setTitle(localizedText("AddButtonTitle"));
    editItem_->setTitle(localizedText("EditButtonTitle"));
    updateBadges();
}

// MARK: Appearance, size and orientation

void MainBalanceViewController_iPad::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    viewLogic_->willAppear();
    detailViewLogic_->willAppear();
    // The orientation may have changed while the screen was out of sight, so the line is placed
    // before the two tables are reloaded.
    reloadConstraintsForOrientation(currentOrientation());
    reloadViewForInterfaceOrientation(currentOrientation());
    updateBadges();
}

void MainBalanceViewController_iPad::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    viewLogic_->didAppear();
    detailViewLogic_->didAppear();
    // The pane is laid out at once rather than in the next pass, so the reload below already works
    // with its final size.
    if (rightView_) {
        rightView_->setNeedsLayout();
        rightView_->layoutIfNeeded();
    }
    reloadViewForInterfaceOrientation(currentOrientation());
    auto host = applicationHost();
    if (host && host->needShowOnlineBanking()) {
        // The request is cleared before the delay starts, so a second appearance in the meantime
        // does not open online banking twice.
        host->setNeedShowOnlineBanking(false);
        std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
        // Two steps, each after its own delay: the list first goes into edit mode, then the online
        // accounts are opened. Both blocks hold the screen weakly and do nothing if it is gone by
        // then.
        fnd::DispatchQueue::main().asyncAfter(kOnlineBankingDelay, [weakSelf] {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            screen->editButtonClick();
            fnd::DispatchQueue::main().asyncAfter(kOnlineBankingDelay, [weakSelf] {
                if (auto later = weakSelf.lock()) {
                    later->addOnlineAccountsAfterCheckAvailability();
                }
            });
        });
    }
}

void MainBalanceViewController_iPad::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    viewLogic_->didDisappear();
}

void MainBalanceViewController_iPad::applyTheme() {
    ViewController::applyTheme();
    // A theme can be applied before the view exists; asking for view() then would load it too
    // early.
    if (isViewLoaded()) {
        view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    }
    viewLogic_->applyTheme();
    detailViewLogic_->applyTheme();
    updateTabbarImages();
}

// Sets the frames of the panes from the line's constant. In landscape at a width of 1024 with a
// constant of -130, the line is at 512 + 130 = 642 and 1024 - 642 - 1 = 381 points remain for the
// register. The order matters: the constant is refreshed first, then the frames are set, and only
// then do the logics learn of the new size.
void MainBalanceViewController_iPad::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = view();
    const fnd::Rect bounds = root->bounds();
    const double top = root->safeAreaInsets().top;
    const double bottom = root->safeAreaInsets().bottom;
    const double height = std::max(0.0, bounds.height() - top - bottom);
    reloadConstraintsForOrientation(currentOrientation());
    // The clamp keeps the line on the screen when the window is narrower than a fixed constant
    // expects. On a split screen the line equals the width, and the lower limit on the rest gives
    // 0 instead of -1.
    const double line =
        std::clamp(bounds.width() / 2 - centerLineContraint_->constant(), 0.0, bounds.width());
    const double rest = std::max(0.0, bounds.width() - line - 1);
    // In a right-to-left layout the panes swap sides.
    const bool mirrored = rightToLeft();
    // With the numbers above, a mirrored layout puts the register at 0 to 381, the line at 381 and
    // the list from 382 to 1024.
    leftView_->setFrame(fnd::Rect(mirrored ? bounds.width() - line : 0, top, line, height));
    centerLine_->setFrame(fnd::Rect(mirrored ? rest : line, top, 1, height));
    dataView_->setFrame(fnd::Rect(mirrored ? 0 : line + 1, top, rest, height));
    // The pane may be outside the tree, before showTransactionView has put it in; then its frame
    // is left alone.
    if (rightView_->superview() == dataView_) {
        rightView_->setFrame(dataView_->bounds());
    }
    RegisterPane::layoutViews(*detailViewLogic_, rightView_->bounds(), !splitScreen());
    // Layout runs often, but the tables need a reload only when the list's size has really
    // changed. The new bounds are stored before the call, so a layout pass started from inside it
    // does not come back here for the same size.
    if (leftView_->bounds() != listPaneBounds_) {
        listPaneBounds_ = leftView_->bounds();
        listPaneDidResize();
    }
    viewLogic_->didLayoutSubviews();
}

// Does the work of a rotation or a window resize: tells both logics, reloads both tables and fits
// the register pane again. It is driven by the list's bounds, so it also covers size changes
// without a change of orientation.
void MainBalanceViewController_iPad::listPaneDidResize() {
    // With a search open, the navigation bar is dimmed again and the search bar's background
    // picture is cleared for the new size.
    if (detailViewLogic_->isSearch()) {
        if (auto navigation = navigationController()) {
            navigation->navigationBar()->setAlpha(kSearchDimmedAlpha);
        }
        if (auto bar = detailViewLogic_->searchBar()) {
            bar->setBackgroundImage(nullptr, ui::BarPosition::Any, ui::BarMetrics::Default);
        }
    }
    viewLogic_->willChangeInterfaceOrientation();
    detailViewLogic_->willChangeInterfaceOrientation();
    reloadViewForInterfaceOrientation(currentOrientation());
    if (rightView_->superview() == dataView_) {
        rightView_->setFrame(dataView_->bounds());
    }
}

// Moves the line only when its constant differs. viewDidLayoutSubviews calls this on every pass,
// so asking for a new layout without that comparison would keep layout going without end.
void MainBalanceViewController_iPad::reloadConstraintsForOrientation(
    cg::InterfaceOrientation orientation) {
    if (!centerLineContraint_) {
        return;
    }
    // An unloaded view counts as width 0, so the question does not load it.
    const double width = isViewLoaded() ? view()->bounds().width() : 0;
    const double constant = centerLineConstant(splitScreen(), padIsLandscape(orientation),
                                               UIViewControllerOrvane::isiPadPro(), width);
    if (centerLineContraint_->constant() != constant) {
        centerLineContraint_->setConstant(constant);
        if (isViewLoaded()) {
            view()->setNeedsLayout();
        }
    }
}

// Reloads the cells and sections of both tables. The orientation itself is not used; the callers
// pass it as the occasion for the reload.
void MainBalanceViewController_iPad::reloadViewForInterfaceOrientation(cg::InterfaceOrientation) {
    if (table_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table_);
    }
    if (auto registerTable = detailViewLogic_->transactionTableView) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*registerTable);
    }
}

// Puts the register pane into its container if it has no parent yet. A pane that is already
// somewhere in the tree is left as it is, which makes repeated calls harmless;
// configureForSplitScreen takes the pane out first when it wants this to run in full.
void MainBalanceViewController_iPad::showTransactionView() {
    if (!rightView_ || !dataView_ || rightView_->superview()) {
        return;
    }
    rightView_->setFrame(dataView_->bounds());
    dataView_->addSubview(rightView_);
    reloadViewForInterfaceOrientation(currentOrientation());
    rightView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight |
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
}

// MARK: Bar and modes

void MainBalanceViewController_iPad::configureNavigationItem() {
    // Sets the bar for normal or edit mode, following the list's own state, and brings `barMode_`
    // in line with it. It leaves the title alone, so whoever ends an import must restore that as
    // well.
    makeBarItems();
    auto item = navigationItem();
    const bool editing = viewLogic_->isEditing();
    barMode_ = editing ? BarMode::Edit : BarMode::Normal;
    if (splitScreen()) {
        // The lists are emptied before single items are set, so that no spacer or register button
        // from the two-pane bar stays behind. Search and adding a transaction are left out here,
        // as they belong to the register pane.
        item->setLeftBarButtonItems({});
        item->setRightBarButtonItems({});
        item->setLeftBarButtonItem(editing ? addItem_ : ofxItem_);
        item->setRightBarButtonItem(editing ? doneItem_ : editItem_);
        return;
    }
    if (editing) {
        item->setLeftBarButtonItems({leftSpacer_, doneItem_});
        item->setRightBarButtonItems({rightSpacer_, addItem_});
    } else {
        item->setLeftBarButtonItems({leftSpacer_, editItem_});
        item->setRightBarButtonItems({rightSpacer_, addTransactionItem_, searchItem_, ofxItem_});
    }
}

// The list enters edit mode before the bar is configured, because configureNavigationItem reads
// the mode from the list. The register is dimmed and takes no touches until doneButtonClick.
void MainBalanceViewController_iPad::editButtonClick() {
    viewLogic_->setEditing(true);
    configureNavigationItem();
    setRighViewEnabled(false);
}

void MainBalanceViewController_iPad::doneButtonClick() {
    // Read before edit mode ends, so the comparison below uses the row chosen during editing,
    // whatever the list does with its selection on the way out.
    auto selected = selectedVisibleAccount();
    viewLogic_->setEditing(false);
    configureNavigationItem();
    // The register is reopened only when the selection no longer matches what it shows; a null
    // selection clears it. On a split screen this is skipped, since it would bring up a register
    // screen that nobody asked for.
    if (!padSamePrimaryKey(selected, detailViewLogic_->balance()) && !splitScreen()) {
        showBalanceTransactions(selected);
    }
    setRighViewEnabled(true);
    // Leaving edit mode counts as having seen the banking badge. The manager is told first,
    // because updateTabbarBadges asks it again whether to show the badge.
    auto manager = badges();
    if (manager && manager->showBadgeBankingInTabbar()) {
        manager->bankingInTabbarWasShowed();
        updateTabbarBadges();
    }
}

// The account at the list's selected row, or null when no row is selected or the account is
// hidden. doneButtonClick thus closes the register of an account that was hidden while editing.
std::shared_ptr<Balance> MainBalanceViewController_iPad::selectedVisibleAccount() const {
    const auto& path = viewLogic_->selectedIndexPath();
    if (!path) {
        return nullptr;
    }
    auto account = viewLogic_->objectForIndexPath(*path);
    return account && account->isHidden() ? nullptr : account;
}

void MainBalanceViewController_iPad::addButtonClick() {
    viewLogic_->addBalance();
}

// Starts the choice of an account for a statement import. The bar keeps only help and cancel, and
// the register pane is dimmed and blocked, so the list is the part that takes touches. doneOfxMode
// undoes all of this.
void MainBalanceViewController_iPad::ofxButtonClick() {
    barMode_ = BarMode::Import;
    auto item = navigationItem();
    item->setLeftBarButtonItems({});
    item->setRightBarButtonItems({});
    auto helpImage = cg::Image::imageNamed("ofxHelp");
    auto help = ui::BarButtonItem::itemWithImage(helpImage, ui::BarButtonItemStyle::Plain);
    help->setAccessibilityIdentifier("accounts.importHelp");
    help->setAction(connections_.guarded([this](ui::BarButtonItem&) { ofxInfoButtonClick(); }));
    auto cancel = titledItem("CancelButtonTitle", ui::BarButtonItemStyle::Plain, "accounts.cancel");
    cancel->setAction(connections_.guarded([this](ui::BarButtonItem&) { doneOfxMode(); }));
    item->setRightBarButtonItem(help);
    item->setLeftBarButtonItem(cancel);
    item->setTitle(localizedText("SelectBalanceTitle"));
    viewLogic_->startOfxMode();
    rightView_->setAlpha(kDisabledPaneAlpha);
    rightView_->setUserInteractionEnabled(false);
}

// Ends the import choice. closeOfxAnimation leaves the pane dimmed, so setRighViewEnabled has to
// come after it to bring back full opacity and touches.
void MainBalanceViewController_iPad::doneOfxMode() {
    closeOfxAnimation();
    configureNavigationItem();
    navigationItem()->setTitle(localizedText("BalancePageTitle"));
    setRighViewEnabled(true);
    viewLogic_->endOfxMode();
}

void MainBalanceViewController_iPad::closeOfxAnimation() {
    // The table may be hidden behind the activity indicator; both are put back before the pane
    // becomes usable again.
    if (auto table = detailViewLogic_->transactionTableView) {
        UIViewActivity::hideSearchIndicator(*table);
        table->setHidden(false);
    }
    rightView_->setAlpha(kDisabledPaneAlpha);
}

// Keeps opacity and touch handling together. The touch flag also serves as the record of whether
// the pane is enabled, which checkRightViewAlpha reads later.
void MainBalanceViewController_iPad::setRighViewEnabled(bool enabled) {
    rightView_->setAlpha(enabled ? 1.0 : kDisabledPaneAlpha);
    rightView_->setUserInteractionEnabled(enabled);
}

// While the whole screen is faded the pane has full opacity, even when it is disabled. When the
// fade ends, the opacity again follows the pane's touch flag, so a pane disabled by edit mode goes
// back to being dimmed.
void MainBalanceViewController_iPad::checkRightViewAlpha(bool faded) {
    if (faded) {
        rightView_->setAlpha(1.0);
        return;
    }
    rightView_->setAlpha(rightView_->isUserInteractionEnabled() ? 1.0 : kDisabledPaneAlpha);
}

void MainBalanceViewController_iPad::setFadeView(bool fade) {
    UIViewControllerOrvane::setFadeView(*this, fade);
    ui::View::animateWithDuration(0.25, connections_.guarded([this, fade] {
                                      checkRightViewAlpha(fade);
                                  }));
}

void MainBalanceViewController_iPad::setEditButtonEnabled(bool enabled) {
    makeBarItems();
    // The flag goes to the Done item, so it governs leaving edit mode; the Edit item is untouched.
    doneItem_->setEnabled(enabled);
}

// MARK: Opening an account

void MainBalanceViewController_iPad::openEditViewControllerForBalance(
    const std::shared_ptr<Balance>& account, bool isEditing) {
    // The choice is stored before the mode is examined, since the branch for adding reads it back
    // from the list's logic.
    viewLogic_->setSelectedBalance(account);
    // In edit mode a tap leads to the account editor, never to the register. A null account stops
    // here. With `isEditing` set the chosen account is edited; otherwise the row selection is
    // cleared, the table is redrawn without it, and the account is passed to addBalance.
    if (viewLogic_->isEditing()) {
        if (!account) {
            return;
        }
        if (isEditing) {
            selectBalanceForEdit();
            return;
        }
        viewLogic_->setSelectedIndexPath(std::nullopt);
        if (table_) {
            table_->reloadData();
        }
        addBalance(viewLogic_->selectedBalance());
        return;
    }
    // With no account to show, an open search loses its layer and the keyboard before the register
    // is emptied.
    if (!account) {
        if (searchView_) {
            searchView_->setHidden(true);
        }
        if (auto bar = detailViewLogic_->searchBar()) {
            bar->resignFirstResponder();
        }
    }
    openBalance(account, false);
}

void MainBalanceViewController_iPad::openEditViewControllerForBalance(const fnd::ObjectPtr& account,
                                                                      bool isEditing) {
    // An object of another type becomes null in the cast and is then handled as no account.
    openEditViewControllerForBalance(std::dynamic_pointer_cast<Balance>(account), isEditing);
}

void MainBalanceViewController_iPad::showBalanceTransactions(
    const std::shared_ptr<Balance>& account) {
    // Opens the account on the next turn of the main queue, after the caller has finished its own
    // changes to the list and the bar. The account is held by the block, the screen only weakly.
    std::weak_ptr<MainBalanceViewController_iPad> weakSelf = me();
    fnd::DispatchQueue::main().async([weakSelf, account] {
        if (auto screen = weakSelf.lock()) {
            screen->openBalance(account, true);
        }
    });
}

// Shows an account in the register, or empties the register when the account is null.
// `closeSearchIfNeed` decides what happens to an open search: true ends it, false keeps it and
// shows its layer.
void MainBalanceViewController_iPad::openBalance(const std::shared_ptr<Balance>& account,
                                                 bool closeSearchIfNeed) {
    // On a split screen the register is a separate screen, which takes its account from the list's
    // logic, so the selection is stored before it is opened. In edit mode nothing is opened.
    if (splitScreen()) {
        if (viewLogic_->isEditing()) {
            return;
        }
        viewLogic_->setSelectedBalance(account);
        openBalanceOnSplitScreen();
        if (detailViewLogic_->isSearch()) {
            detailViewLogic_->endSearchAnimation();
        }
        return;
    }
    // The index of the button pressed in the account's row chooses the content: 0 gives the last
    // imported transactions, 3 the duplicates, and other values, including -1, the plain register.
    // It is reset to -1 below, so the next ordinary opening does not repeat the choice.
    switch (viewLogic_->balanceButtonIndex()) {
        case 0:
            detailViewLogic_->setContentType(BalanceViewLogic::kContentLastImported);
            break;
        case 3:
            detailViewLogic_->setContentType(BalanceViewLogic::kContentDuplicates);
            break;
        default:
            detailViewLogic_->setContentType(BalanceViewLogic::kContentRegister);
            break;
    }
    viewLogic_->setBalanceButtonIndex(-1);
    // Without an account there are no imports or duplicates to show, so this overrides the choice
    // made above.
    if (!account) {
        detailViewLogic_->setContentType(BalanceViewLogic::kContentRegister);
    }
    // The content type is settled by now, so one reload brings in both the account and the right
    // kind of content.
    detailViewLogic_->reloadBalance(account);
    if (!detailViewLogic_->isSearch()) {
        showTransactionView();
    } else if (closeSearchIfNeed) {
        detailViewLogic_->endSearchAnimation();
    } else if (searchView_) {
        searchView_->setHidden(false);
    }
}

// Brings the register in line after the data has changed. If the selected row still holds the
// shown account, that account is reloaded in place. If the row now holds another one, as after a
// deletion or a move, the row is selected again; with no selected row the register is emptied.
// With no account shown there is nothing to do.
void MainBalanceViewController_iPad::dataDidChanged() {
    auto shown = detailViewLogic_->balance();
    if (!shown) {
        return;
    }
    const auto& path = viewLogic_->selectedIndexPath();
    auto atRow = path ? viewLogic_->objectForIndexPath(*path) : nullptr;
    if (atRow && atRow->primaryKey() == shown->primaryKey()) {
        detailViewLogic_->reloadBalance(shown);
        return;
    }
    if (path) {
        viewLogic_->selectCellAtIndexPath(*path, true);
    } else {
        showBalanceTransactions(nullptr);
    }
}

// Reloads the data of both tables, whereas reloadViewForInterfaceOrientation only redraws their
// cells and sections.
void MainBalanceViewController_iPad::loadBalanceData() {
    if (auto registerTable = detailViewLogic_->transactionTableView) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*registerTable);
    }
    if (table_) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table_);
    }
}

void MainBalanceViewController_iPad::balanceCountChange(int64_t count) {
    detailViewLogic_->setBalanceCount(count);
}

void MainBalanceViewController_iPad::removeTargetTransactionLogic() {
    viewLogic_->removeTransactionLogicTarget();
}

void MainBalanceViewController_iPad::addTargetTransactionLogic() {
    viewLogic_->addTransactionLogicTarget();
}

// MARK: Split screen

void MainBalanceViewController_iPad::configureForSplitScreen() {
    if (!isViewLoaded()) {
        return;
    }
    // An import choice does not outlive the change. The pane becomes usable again unless the list
    // is in edit mode, which stays on.
    if (viewLogic_->isOfxMode()) {
        viewLogic_->endOfxMode();
        barMode_ = BarMode::Normal;
        setRighViewEnabled(!viewLogic_->isEditing());
    }
    if (splitScreen()) {
        if (detailViewLogic_->isSearch()) {
            detailViewLogic_->cancelSearch();
        }
        // The transaction popover is closed only if it is really presented; its completion then
        // takes the fade off the screen.
        if (auto popover = transactionNavigationController_;
            popover && popover->presentingViewController()) {
            popover->dismissViewControllerAnimated(
                true, connections_.guarded([this] { setFadeView(false); }));
        }
    } else if (auto split = balanceControllerForSplit_) {
        // An open menu is presented by the register screen, so it is closed first and without
        // animation, leaving that screen free to be dismissed.
        if (split->isMenuShowed()) {
            if (auto menu = split->presentedViewController()) {
                menu->dismissViewControllerAnimated(false, nullptr);
            }
            split->setIsMenuShowed(false);
        }
        // If the register screen sits in a navigation controller, that controller is what was
        // presented and has to be dismissed.
        auto presented = split->navigationController() ? std::static_pointer_cast<ui::ViewController>(
                                                              split->navigationController())
                                                        : std::static_pointer_cast<ui::ViewController>(split);
        presented->dismissViewControllerAnimated(true, nullptr);
        // Carries the content over to the pane through the button index that openBalance reads. A
        // screen showing duplicates gives 3, which openBalance turns back into duplicates; the
        // plain register gives -1.
        const int32_t type = split->viewLogic()->contentType();
        viewLogic_->setBalanceButtonIndex(type == BalanceViewLogic::kContentLastImported ? 0
                                          : type == BalanceViewLogic::kContentDuplicates ? 3
                                                                                         : -1);
        // The account is taken before the member is reset. The local pointer keeps the register
        // screen alive through this block, and the cleared member shows that no separate register
        // is open any more.
        auto account = split->viewLogic()->balance();
        balanceControllerForSplit_.reset();
        openBalance(account, false);
    }
    configureNavigationItem();
    reloadConstraintsForOrientation(currentOrientation());
    rightView_->setHidden(splitScreen());
    if (!splitScreen()) {
        // showTransactionView returns early for a pane that has a parent, so the pane is taken out
        // to get a new frame and fresh tables.
        rightView_->removeFromSuperview();
        showTransactionView();
    }
    if (table_) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table_);
    }
    view()->setNeedsLayout();
}

// MARK: Entry points

void MainBalanceViewController_iPad::loadImportFile(const std::string& path) {
    if (auto tabs = tabBarController()) {
        tabs->setSelectedIndex(kAccountsTabIndex);
    }
    ofxfFileName_ = path;
    if (!viewLogic_->isOfxMode() && isLoadded_) {
        ofxButtonClick();
    }
}

// While the banking badge is on the tab, coming back to the application opens edit mode. Before
// the first load there is no list to edit, and a list already in edit mode is left alone.
void MainBalanceViewController_iPad::applicationDidBecomeActive() {
    if (!isLoadded_) {
        return;
    }
    auto manager = badges();
    if (manager && manager->showBadgeBankingInTabbar() && !viewLogic_->isEditing()) {
        editButtonClick();
    }
}

void MainBalanceViewController_iPad::addOnlineAccounts() {
    addOnlineAccountsAfterCheckAvailability();
}

std::shared_ptr<ui::ViewController> MainBalanceViewController_iPad::rootChartViewController() {
    auto environment = UIKitEnvironment::shared();
    auto window = environment ? environment->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

std::shared_ptr<cg::Image> MainBalanceViewController_iPad::createBackgroundChartView() {
    return UIImageOrvane::viewControllerBackgroundImage();
}

// MARK: Badges

void MainBalanceViewController_iPad::updateTabbarImages() {
    auto item = tabItem();
    auto active = UIImageOrvane::tabBarBalanceActiveImage();
    auto normal = UIImageOrvane::tabBarBalanceImage();
    // The theme's pictures carry their own colours, so they are drawn as they are, without the tab
    // bar's tint.
    item->setSelectedImage(
        active ? active->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr);
    item->setImage(
        normal ? normal->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr);
}

void MainBalanceViewController_iPad::updateTabbarBadges() {
    auto manager = badges();
    // An empty optional removes the badge. A missing manager counts as no badge.
    tabItem()->setBadgeValue(manager && manager->showBadgeBankingInTabbar()
                                 ? std::optional<std::string>(kBadgeValue)
                                 : std::nullopt);
}

void MainBalanceViewController_iPad::updateBadges() {
    updateTabbarImages();
    updateTabbarBadges();
    auto manager = badges();
    // The badge on the cash rows has its own condition, separate from the one on the tab, so
    // either can show without the other.
    const bool show = manager && manager->showBadgeBanking();
    if (show) {
        viewLogic_->setShowBadgeOnCashCells(true);
        viewLogic_->setNeedReloadTable(true);
    } else if (viewLogic_->showBadgeOnCashCells()) {
        viewLogic_->setShowBadgeOnCashCells(false);
        viewLogic_->setNeedReloadTable(true);
    }
}

// The badge observer of the loaded list. Besides refreshing the badges it opens edit mode when the
// tab has a banking badge, as applicationDidBecomeActive does. The reload is requested in any
// case, also when updateBadges found nothing to change.
void MainBalanceViewController_iPad::onBadgeManagerChange() {
    updateBadges();
    auto manager = badges();
    if (manager && manager->showBadgeBankingInTabbar() && !viewLogic_->isEditing()) {
        editButtonClick();
    }
    viewLogic_->setNeedReloadTable(true);
}

}  // namespace orv
