/*
 * Runs the accounts tab: it builds the header, pie chart and account table in code, hands them to
 * one MainBalanceViewLogic, and looks after the bars, the tab badge and the navigation itself.
 * Set-up comes in stages: awakeFromNib, loadView, viewDidLoad, and then initialViewLoad once a
 * profile's provider is open. The last stage sets isLoadded_; until then an import file is just
 * remembered. The bar has three modes, Normal, Edit and Import, and the click handlers that switch
 * them change the bar first and then tell the logic, so the two stay in step. To open an account
 * or an import, a method first stores the account and then performs a segue; prepareForSegue reads
 * the stored values and passes them to the new screen.
 */
#include "app/features/accounts/tab/MainBalanceViewController.h"

#include <algorithm>

#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/AccountsTabScreenSupport.h"
#include "app/features/accounts/tab/MainBalanceViewLogic.h"
#include "app/features/accounts/views/AccountEditing.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/BalanceWidgetDetailView.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/PreviewSourceRect.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageEffects.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"

namespace orv {

namespace {

using accounts_tab::applicationHost;
using accounts_tab::badges;
using accounts_tab::localizedText;
using accounts_tab::titledItem;

// The blur effects a theme may ask for behind the report.
std::shared_ptr<cg::Image> blurredForTheme(const cg::Image& image, int64_t style) {
    switch (style) {
        case 2:
            return ui::ImageEffects::applyDarkEffect(image);
        case 1:
            return ui::ImageEffects::applyBlur(image, 30, cg::Color::white(1.0, 0.3), 1.8);
        case 0:
            return ui::ImageEffects::applyBlur(image, 20, cg::Color::white(0.97, 0.82), 1.8);
        // A style without a case gives null, which createBackgroundChartView takes as "no blur"
        // and answers with the plain picture.
        default:
            return nullptr;
    }
}

}  // namespace

MainBalanceViewController::MainBalanceViewController()
    : viewLogic_(std::make_shared<MainBalanceViewLogic>()) {}

// The logic is held by a shared pointer, so another holder may keep it alive after this screen is
// gone. Its targets are cleared here so that it does not go on pointing at them.
MainBalanceViewController::~MainBalanceViewController() {
    if (viewLogic_) {
        viewLogic_->clearTargets();
    }
}

std::shared_ptr<MainBalanceViewController> MainBalanceViewController::me() {
    return self<MainBalanceViewController>();
}

std::shared_ptr<ui::TableView> MainBalanceViewController::tableView() const {
    return table_;
}

// Inside a navigation controller it is that controller, not this screen, that the tab bar shows,
// so its item must carry the title, images and badge. The screen's own item serves when there is
// no navigation controller.
std::shared_ptr<ui::TabBarItem> MainBalanceViewController::tabItem() {
    auto navigation = navigationController();
    return navigation ? navigation->tabBarItem() : tabBarItem();
}

// MARK: Set-up

void MainBalanceViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    // viewDidLoad calls this method again, so that a screen not made from an interface file gets
    // the same set-up. The flag keeps a second run from registering the observers twice and from
    // replacing the bar buttons.
    if (awoken_) {
        return;
    }
    awoken_ = true;
    auto importIcon = cg::Image::imageNamed("ImportIcon");
    // The button is kept in a member because setBarMode puts this same object back on each return
    // to Normal. Template rendering makes the icon take the bar's tint instead of its own colours.
    ofxBarButtonItem_ = ui::BarButtonItem::itemWithImage(
        importIcon ? importIcon->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                   : nullptr,
        ui::BarButtonItemStyle::Plain);
    ofxBarButtonItem_->setAccessibilityIdentifier("accounts.import");
    // Handlers set up in this method go through tabConnections_, while those added from
    // viewDidLoad onwards use connections_. The tab item has to react to badge and profile changes
    // before the view has been loaded.
    ofxBarButtonItem_->setAction(
        tabConnections_.guarded([this](ui::BarButtonItem&) { ofxButtonClick(); }));
    // The interface file places it as the left item of the normal bar.
    navigationItem()->setLeftBarButtonItem(ofxBarButtonItem_);
    setNeedApplyTitleTextAttributesTheme(true);
    if (auto host = applicationHost()) {
        host->setMainBalanceController(me());
    }
    updateTabbarImages();
    auto edit = titledItem("EditButtonTitle", ui::BarButtonItemStyle::Plain, "accounts.edit");
    edit->setAction(tabConnections_.guarded([this](ui::BarButtonItem&) { editButtonClick(); }));
    navigationItem()->setRightBarButtonItem(edit);
    // The handler is stored outside this method's scope, so it holds the screen weakly and does
    // nothing once the screen is gone.
    std::weak_ptr<MainBalanceViewController> weakSelf = me();
    UIViewControllerOrvane::setTabbarLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->tabItem()->setTitle(localizedText("BalancePageTitle"));
        }
    });
    tabConnections_.observe(BadgeManager::kBadgeManagerDidChangedNotification,
                            [this](const fnd::Notification&) { updateTabbarBadges(); });
    // This is possible before loadView because the logic has existed since the constructor; the
    // cell badge and reload flags are just noted in it.
    updateBadges();
    UIViewControllerOrvane::addThemeTarget(*this);
    tabConnections_.observe(DatabaseProvider::kDidLoadDataProviderNotification,
                            [this](const fnd::Notification&) { updateTabbarBadges(); });
}

void MainBalanceViewController::loadView() {
    auto root = ui::create<ui::View>(ui::Environment::current().screenBounds());
    root->setAccessibilityIdentifier("accounts.root");
    root->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    widgetView_ = ui::create<ui::View>(fnd::Rect(0, 0, root->bounds().width(), kHeaderHeight));
    widgetView_->setAccessibilityIdentifier("accounts.header");
    // Chart and substrate share one centre: the chart spans 10 to 80 across and 5 to 75 down, the
    // substrate 25 to 65 and 20 to 60, so both are centred on (45, 40). Move or resize them
    // together.
    pieChart_ = ui::create<XYPieChart>(fnd::Rect(10, 5, 70, 70));
    pieChartSubstrate_ = ui::create<ui::View>(fnd::Rect(25, 20, 40, 40));
    detailView_ = ui::Layouts::firstOfClass<BalanceWidgetDetailView>(
        BalanceWidgetDetailView::kClassName);
    widgetView_->addSubview(pieChart_);
    widgetView_->addSubview(pieChartSubstrate_);
    if (detailView_) {
        // The detail view starts 10 points right of the chart, which ends at 80, and leaves 10
        // points at the right edge: with a root 390 wide it is 290 wide and ends at 380. The
        // flexible width keeps those margins when the header is resized.
        detailView_->setFrame(fnd::Rect(90, 5, root->bounds().width() - 100, 70));
        detailView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        widgetView_->addSubview(detailView_);
    }
    table_ = ui::create<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
    table_->setAccessibilityIdentifier("accounts.table");
    // The rows lie on the screen's themed background.
    table_->setBackgroundColor(cg::Color::clear());
    // The table goes in first so that the header lies above it where the two overlap, as they can
    // while the header is being folded.
    root->addSubview(table_);
    root->addSubview(widgetView_);
    // The header's top and the table's top, both from the top of the content; the statement
    // import folds the header away by changing them.
    widgetConstraint_ = ui::LayoutConstraint::make(widgetView_, ui::LayoutAttribute::Top,
                                                   ui::LayoutRelation::Equal, root,
                                                   ui::LayoutAttribute::Top, 1, 0);
    tableConstraint_ = ui::LayoutConstraint::make(table_, ui::LayoutAttribute::Top,
                                                  ui::LayoutRelation::Equal, root,
                                                  ui::LayoutAttribute::Top, 1, kHeaderHeight);
    setView(root);
    // The logic gets its views here, at the end of loadView, so they are in place before
    // viewDidLoad can reach initialViewLoad and the logic's didLoad.
    viewLogic_->setViewController(me());
    viewLogic_->setTableView(table_);
    viewLogic_->setWidgetView(widgetView_);
    viewLogic_->setWidgetDetailView(detailView_);
    viewLogic_->setPieChart(pieChart_);
    viewLogic_->setPieChartTitleSubstrate(pieChartSubstrate_);
    viewLogic_->setWidgetConstraint(widgetConstraint_);
    viewLogic_->setTableConstraint(tableConstraint_);
}

// Places header and table by hand from the constants of the two constraints, which count from
// below the top safe area. After changing a constant, the logic needs a new layout pass for the
// frames to follow.
void MainBalanceViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    const double bottom = view()->safeAreaInsets().bottom;
    widgetView_->setFrame(
        fnd::Rect(0, top + widgetConstraint_->constant(), bounds.width(), kHeaderHeight));
    // With a safe area of 50 at the top and 30 at the bottom, a constant of 80 and a view 800
    // high, the table starts at 130 and is 800 - 130 - 30 = 640 high. The max keeps the height
    // from going negative when the view is smaller than its insets.
    const double tableTop = top + tableConstraint_->constant();
    table_->setFrame(fnd::Rect(0, tableTop, bounds.width(),
                               std::max(0.0, bounds.height() - tableTop - bottom)));
    viewLogic_->didLayoutSubviews();
}

void MainBalanceViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    awakeFromNib();
    // The profile may open before or after this view loads. The observer covers the later case and
    // every further load of a provider, the check below covers a profile that is already open.
    connections_.observe(DatabaseProvider::kDidLoadDataProviderNotification,
                         [this](const fnd::Notification&) { initialViewLoad(); });
    // A profile is already open: its provider is the model's.
    if (ModelEnvironment::shared()->openProfileProvider()) {
        initialViewLoad();
    }
    connections_.observe(BadgeManager::kBadgeManagerDidChangedNotification,
                         [this](const fnd::Notification&) { onBadgeManagerChange(); });
    // The bank-linked accounts' balances are brought up to date in the background.
    AccountsScreenHooks::shared()->startAutomaticBalanceUpdate();
}

// May run more than once, as each provider that loads sends the notification, so what is added
// here must bear repeating.
void MainBalanceViewController::initialViewLoad() {
    isLoadded_ = true;
    navigationItem()->setTitle(localizedText("BalancePageTitle"));
    viewLogic_->setViewController(me());
    // The delegate is set before didLoad so that the logic can already call back to the screen
    // while it loads.
    viewLogic_->setDelegate(std::static_pointer_cast<MainBalanceViewLogicDelegate>(me()));
    std::weak_ptr<MainBalanceViewController> weakSelf = me();
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        screen->viewLogic_->localize();
        screen->localizeBar();
        screen->updateBadges();
    });
    // Once per logic; a later profile only re-binds and reloads (see the logic).
    viewLogic_->didLoad();
    // loadImportFile was called before this point and could do no more than keep the path. The
    // import mode it asked for starts now that the logic has loaded.
    if (ofxfFileName_) {
        ofxButtonClick();
    }
    updateRegisterationForPreviewing();
    updateBadges();
}

void MainBalanceViewController::localizeBar() {
    setTitle(localizedText("BalancePageTitle"));
    auto item = navigationItem();
    // The item's title is set after the screen's own because Import mode shows a different one.
    // Here and below the buttons are retitled in place, so a change of language keeps the mode,
    // the actions and the enabled states.
    item->setTitle(localizedText(barMode_ == BarMode::Import ? "SelectBalanceTitle" : "BalancePageTitle"));
    auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(item->leftBarButtonItem());
    auto right = std::dynamic_pointer_cast<ui::BarButtonItem>(item->rightBarButtonItem());
    if (barMode_ == BarMode::Edit) {
        if (left) {
            left->setTitle(localizedText("AddButtonTitle"));
        }
        if (right) {
            right->setTitle(localizedText("DoneButtonTitle"));
        }
    } else if (right && barMode_ == BarMode::Normal) {
        right->setTitle(localizedText("EditButtonTitle"));
    }
}

// MARK: Appearance

void MainBalanceViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // prepareForSegue blanks the title when it opens a register or an import, so it has to be
    // restored each time the screen comes back.
    setTitle(localizedText("BalancePageTitle"));
    navigationItem()->setTitle(
        localizedText(barMode_ == BarMode::Import ? "SelectBalanceTitle" : "BalancePageTitle"));
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setShadowImage(UIImageOrvane::barShadowImage());
    }
    viewLogic_->willAppear();
    updateBadges();
    auto manager = badges();
    // A pending tab badge opens the screen straight in Edit mode. The isEditing test avoids
    // rebuilding the bar and switching the logic again when it is editing already.
    if (manager && manager->showBadgeBankingInTabbar() && !viewLogic_->isEditing()) {
        editButtonClick();
    }
    // The logic's didAppear is called from here and not from viewDidAppear, after updateBadges and
    // the possible switch to Edit, so it finds the reload flag and the mode already set.
    viewLogic_->didAppear();
}

void MainBalanceViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // On a phone, a screen shown before this one may have left the navigation bar or the tab bar
    // hidden; both are brought back here.
    if (!ui::Environment::current().isPad()) {
        if (auto navigation = navigationController()) {
            if (navigation->isNavigationBarHidden()) {
                navigation->setNavigationBarHidden(false, true);
            }
        }
        UIViewControllerOrvane::customShowTabBar(*this);
    }
    auto host = applicationHost();
    if (host && host->needShowOnlineBanking()) {
        // The request is cleared before the delayed call is queued, so that appearing again within
        // the delay does not open the connection screen twice.
        host->setNeedShowOnlineBanking(false);
        std::weak_ptr<MainBalanceViewController> weakSelf = me();
        // The screen may be released during the delay, so the block holds it weakly and skips the
        // segue in that case.
        fnd::DispatchQueue::main().asyncAfter(kOnlineBankingDelay, [weakSelf] {
            if (auto screen = weakSelf.lock()) {
                screen->performSegueWithIdentifier(kConnectSegue, screen);
            }
        });
    }
}

void MainBalanceViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    viewLogic_->didDisappear();
}

void MainBalanceViewController::applyTheme() {
    ViewController::applyTheme();
    // A theme can change before the tab has been opened. Asking for view() then would load it
    // early, so the colour is set just for a loaded view; loadView picks the current colour by
    // itself.
    if (isViewLoaded()) {
        view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    }
    viewLogic_->applyTheme();
    updateTabbarImages();
    auto item = navigationItem();
    auto left = item->leftBarButtonItem();
    auto right = item->rightBarButtonItem();
    // Each button is taken out of the bar and the same object put back, so the bar sets it up anew
    // while its action, title and enabled state are kept. The current mode does not change.
    item->setLeftBarButtonItem(nullptr);
    item->setLeftBarButtonItem(left);
    item->setRightBarButtonItem(nullptr);
    item->setRightBarButtonItem(right);
}

// MARK: Bar modes

void MainBalanceViewController::setBarMode(BarMode mode) {
    barMode_ = mode;
    auto item = navigationItem();
    switch (mode) {
        case BarMode::Normal: {
            // The import button is reused, whereas the other buttons are made afresh on each
            // switch. A pointer to one of those must not be kept across a change of mode.
            item->setLeftBarButtonItem(ofxBarButtonItem_);
            auto edit = titledItem("EditButtonTitle", ui::BarButtonItemStyle::Plain, "accounts.edit");
            edit->setAction(connections_.guarded([this](ui::BarButtonItem&) { editButtonClick(); }));
            item->setRightBarButtonItem(edit);
            // Needed on the way back from Import, which put its own title here.
            item->setTitle(localizedText("BalancePageTitle"));
            break;
        }
        case BarMode::Edit: {
            auto add = titledItem("AddButtonTitle", ui::BarButtonItemStyle::Plain, "accounts.add");
            add->setAction(connections_.guarded([this](ui::BarButtonItem&) { addButtonClick(); }));
            auto done = titledItem("DoneButtonTitle", ui::BarButtonItemStyle::Done, "accounts.done");
            done->setAction(connections_.guarded([this](ui::BarButtonItem&) { doneButtonClick(); }));
            item->setLeftBarButtonItem(add);
            item->setRightBarButtonItem(done);
            break;
        }
        case BarMode::Import: {
            auto cancel =
                titledItem("CancelButtonTitle", ui::BarButtonItemStyle::Plain, "accounts.cancel");
            cancel->setAction(connections_.guarded([this](ui::BarButtonItem&) { doneOfxMode(); }));
            auto helpImage = cg::Image::imageNamed("ofxHelp");
            auto help = ui::BarButtonItem::itemWithImage(
                helpImage ? helpImage->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                          : nullptr,
                ui::BarButtonItemStyle::Plain);
            help->setAccessibilityIdentifier("accounts.importHelp");
            help->setAction(
                connections_.guarded([this](ui::BarButtonItem&) { ofxInfoButtonClick(); }));
            item->setLeftBarButtonItem(cancel);
            item->setRightBarButtonItem(help);
            item->setTitle(localizedText("SelectBalanceTitle"));
            break;
        }
    }
}

void MainBalanceViewController::editButtonClick() {
    setBarMode(BarMode::Edit);
    viewLogic_->setEditing(true);
}

void MainBalanceViewController::addButtonClick() {
    viewLogic_->addBalance();
}

void MainBalanceViewController::doneButtonClick() {
    // The bar goes back to Normal before the logic leaves editing, the same order as in
    // editButtonClick.
    setBarMode(BarMode::Normal);
    viewLogic_->setEditing(false);
    auto manager = badges();
    if (manager && manager->showBadgeBankingInTabbar()) {
        // Leaving Edit mode counts as having seen the tab badge. The manager is told first,
        // because updateTabbarBadges asks it again whether to show one.
        manager->bankingInTabbarWasShowed();
        updateTabbarBadges();
    }
}

void MainBalanceViewController::ofxButtonClick() {
    setBarMode(BarMode::Import);
    viewLogic_->startOfxMode();
}

void MainBalanceViewController::doneOfxMode() {
    setBarMode(BarMode::Normal);
    viewLogic_->endOfxMode();
}

void MainBalanceViewController::ofxInfoButtonClick() {
    performSegueWithIdentifier(kOfxHelpSegue, me());
}

// Acts on whichever button is on the right: Edit, Done or the import help, depending on the mode.
// setBarMode puts in new buttons for each mode, so a state set here lasts until the next switch.
void MainBalanceViewController::setEditButtonEnabled(bool enabled) {
    auto right = std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->rightBarButtonItem());
    if (right && right->isEnabled() != enabled) {
        right->setEnabled(enabled);
    }
}

// The left button is the Add button in Edit mode alone; in Normal mode this returns the import
// button and in Import mode Cancel.
std::shared_ptr<ui::BarButtonItem> MainBalanceViewController::addBarButtonItem() {
    return std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->leftBarButtonItem());
}

// MARK: Badges

void MainBalanceViewController::updateTabbarImages() {
    auto item = tabItem();
    auto active = UIImageOrvane::tabBarBalanceActiveImage();
    auto normal = UIImageOrvane::tabBarBalanceImage();
    // Original rendering keeps the colours of the theme's images; otherwise the tab bar would draw
    // them in its tint.
    item->setSelectedImage(
        active ? active->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr);
    item->setImage(
        normal ? normal->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal) : nullptr);
}

void MainBalanceViewController::updateTabbarBadges() {
    updateTabbarImages();
    auto manager = badges();
    // An empty optional takes the badge away, and a missing manager counts as no badge.
    tabItem()->setBadgeValue(manager && manager->showBadgeBankingInTabbar()
                                 ? std::optional<std::string>(kBadgeValue)
                                 : std::nullopt);
}

void MainBalanceViewController::updateBadges() {
    updateTabbarBadges();
    auto manager = badges();
    const bool show = manager && manager->showBadgeBanking();
    // While the badge is shown, each call asks for a reload. While it is hidden, a reload is asked
    // for just once, at the change from shown to hidden, so that cells drop the badge without
    // needless reloads afterwards.
    if (show) {
        viewLogic_->setShowBadgeOnCashCells(true);
        viewLogic_->setNeedReloadTable(true);
    } else if (viewLogic_->showBadgeOnCashCells()) {
        viewLogic_->setShowBadgeOnCashCells(false);
        viewLogic_->setNeedReloadTable(true);
    }
}

void MainBalanceViewController::onBadgeManagerChange() {
    auto manager = badges();
    if (!manager || !manager->showBadgeBanking()) {
        return;
    }
    // The cell badges are updated before the switch to Edit, so the logic already has the new flag
    // when editing starts.
    updateBadges();
    if (manager->showBadgeBankingInTabbar() && !viewLogic_->isEditing()) {
        editButtonClick();
    }
    viewLogic_->setNeedReloadTable(true);
}

void MainBalanceViewController::applicationDidBecomeActive() {
    // Without a loaded profile there are no accounts to edit, so the switch to Edit is left to
    // later events such as viewWillAppear.
    if (!isLoadded_) {
        return;
    }
    auto manager = badges();
    if (manager && manager->showBadgeBankingInTabbar() && !viewLogic_->isEditing()) {
        editButtonClick();
    }
}

// MARK: Entry points

void MainBalanceViewController::openEditViewControllerForBalance(
    const std::shared_ptr<Balance>& account, bool isEditing) {
    // The selection must be stored before the segue is performed, because prepareForSegue takes
    // the account from the logic.
    viewLogic_->setSelectedBalance(account);
    // The flag isEditing matters just while the logic is in editing: true opens the editor for an
    // existing account, false the one for a new account. Outside editing the register opens
    // whatever the flag says.
    if (viewLogic_->isEditing()) {
        performSegueWithIdentifier(isEditing ? kEditSegue : kAddSegue, me());
    } else {
        performSegueWithIdentifier(kRegisterSegue, me());
    }
}

void MainBalanceViewController::openEditViewControllerForBalance(const fnd::ObjectPtr& account,
                                                                 bool isEditing) {
    // The cast gives null for an object that is not a Balance, and the null is then stored as the
    // selection.
    openEditViewControllerForBalance(std::dynamic_pointer_cast<Balance>(account), isEditing);
}

void MainBalanceViewController::loadImportFile(const std::string& path) {
    if (auto tabs = tabBarController()) {
        tabs->setSelectedIndex(kAccountsTabIndex);
    }
    // The path is kept until the import segue hands it over. Three cases follow: on a loaded
    // screen Import mode starts at once; if it is already on, the new path simply replaces the
    // old; before loading, initialViewLoad starts the mode.
    ofxfFileName_ = path;
    if (!viewLogic_->isOfxMode() && isLoadded_) {
        ofxButtonClick();
    }
}

void MainBalanceViewController::selectBalanceForOfx(const std::shared_ptr<Balance>& account) {
    // Kept in a member because a segue carries no data of its own; prepareForSegue passes it on
    // with the file path and then clears both.
    ofxBalance_ = account;
    performSegueWithIdentifier(kOfxSegue, me());
}

void MainBalanceViewController::addOnlineAccounts() {
    performSegueWithIdentifier(kConnectSegue, me());
}

std::shared_ptr<ui::ViewController> MainBalanceViewController::rootChartViewController() {
    return tabBarController();
}

std::shared_ptr<cg::Image> MainBalanceViewController::createBackgroundChartView() {
    auto tabs = tabBarController();
    if (!tabs || !tabs->isViewLoaded()) {
        return nullptr;
    }
    auto widget = viewLogic_->horizontalWidget();
    // The earlier state is remembered so that a widget that was hidden before the snapshot stays
    // hidden after it. It is hidden meanwhile to keep it out of the picture of the whole tab
    // controller.
    const bool wasHidden = widget && widget->isHidden();
    if (widget) {
        widget->setHidden(true);
    }
    auto picture = UIViewSnapshots::makeImage(*tabs->view(), false);
    if (widget) {
        widget->setHidden(wasHidden);
    }
    if (!picture) {
        return nullptr;
    }
    auto blurred = blurredForTheme(*picture, ThemeSource::shared().blurEffectStyle());
    return blurred ? blurred : picture;
}

// MARK: Segues

void MainBalanceViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    const std::string& identifier = segue.identifier();
    auto destination = segue.destinationViewController();
    // A segue may lead to a navigation controller that wraps the real screen. The casts below need
    // the screen inside it.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    std::weak_ptr<MainBalanceViewController> weakSelf = me();
    if (identifier == kAddSegue || identifier == kEditSegue) {
        auto* editor = dynamic_cast<AccountEditing*>(destination.get());
        if (!editor) {
            return;
        }
        const bool isNew = identifier == kAddSegue;
        editor->setIsNew(isNew);
        editor->setBalance(viewLogic_->selectedBalance());
        if (isNew) {
            // The editor stores this handler, so a strong pointer to the editor inside it would
            // make the editor keep itself alive.
            std::weak_ptr<ui::ViewController> weakEditor = destination;
            editor->setSaveHandler([weakSelf, weakEditor] {
                auto screen = weakSelf.lock();
                auto editorScreen = weakEditor.lock();
                auto* edited = dynamic_cast<AccountEditing*>(editorScreen.get());
                // This one test also covers an editor that is already gone: its locked pointer is
                // null, and a dynamic_cast of null gives null.
                if (!screen || !edited) {
                    return;
                }
                const auto& account = edited->balance();
                // A new account needs its transactions fetched when it is linked to an online
                // account; a manual one has nothing to update.
                if (account && account->onlineAccount()) {
                    screen->viewLogic_->updateTransactionsForBalance(account);
                }
            });
        }
    } else if (identifier == kRegisterSegue) {
        auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(destination);
        // The blank title keeps this screen's name off the back button of the screen being pushed.
        // viewWillAppear sets it again on return.
        setTitle("");
        if (!registerScreen) {
            return;
        }
        auto& logic = *registerScreen->viewLogic();
        logic.setBalance(viewLogic_->selectedBalance());
        // The index tells which button of the account's row was used. Index 3, for example, opens
        // the register on the duplicates; an index without a case, such as -1, leaves the content
        // type that the register's logic already has.
        switch (viewLogic_->balanceButtonIndex()) {
            case 0:
                logic.setContentType(BalanceViewLogic::kContentLastImported);
                break;
            case 1:
                logic.setContentType(BalanceViewLogic::kContentRegister);
                break;
            case 3:
                logic.setContentType(BalanceViewLogic::kContentDuplicates);
                break;
            default:
                break;
        }
        // The choice holds for one opening. Without the reset, the next account opened by a plain
        // tap would show the same content as this one.
        viewLogic_->setBalanceButtonIndex(-1);
    } else if (identifier == kOfxSegue) {
        setTitle("");
        AccountsScreenHooks::shared()->prepareStatementImport(
            segue, ofxBalance_, ofxfFileName_,
            [weakSelf](bool reload) {
                if (auto screen = weakSelf.lock()) {
                    // The reload flag is set before didAppear, so that the logic knows of the
                    // imported data when it is told the screen is back.
                    if (reload) {
                        screen->viewLogic_->setNeedReloadData(true);
                    }
                    screen->viewLogic_->didAppear();
                }
            },
            [weakSelf](bool) {
                // Whatever the import's result, the selection mode ends.
                if (auto screen = weakSelf.lock()) {
                    screen->doneOfxMode();
                }
            });
        // Both values have been handed over. A path left here would start Import mode again the
        // next time initialViewLoad runs, for instance when another profile opens.
        ofxfFileName_.reset();
        ofxBalance_.reset();
    } else if (identifier == kConnectSegue || identifier == kBankListSegue) {
        AccountsScreenHooks::shared()->prepareAccountsTabBanking(segue);
    }
}

// MARK: Previews

std::shared_ptr<ui::View> MainBalanceViewController::sourceViewForPreviewing() {
    return table_;
}

std::shared_ptr<ui::ViewController> MainBalanceViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    // There is no preview during editing, nor before the table has been made.
    if (viewLogic_->isEditing() || !table_) {
        return nullptr;
    }
    auto source = context.sourceView();
    // The location is given in the source view's coordinates, while the row lookup needs the
    // table's own, which shift as it scrolls.
    const fnd::Point point = table_->convertPointFromView(location, source.get());
    auto path = table_->indexPathForRowAtPoint(point);
    if (!path) {
        return nullptr;
    }
    auto cell = table_->cellForRowAtIndexPath(*path);
    auto account = viewLogic_->objectForIndexPath(*path);
    // Both are needed: the cell is the place the preview rises from, the account is its content. A
    // row without an account gives no preview.
    if (!cell || !account) {
        return nullptr;
    }
    auto made = ControllerRegistry::instantiate(BalanceViewController::kControllerID);
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        // The register is taken out of its navigation controller because committing the preview
        // pushes it onto this screen's one, and a navigation controller cannot be pushed onto
        // another.
        made = navigation->topViewController();
    }
    auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(made);
    if (!registerScreen) {
        return nullptr;
    }
    registerScreen->viewLogic()->setBalance(account);
    registerScreen->viewLogic()->setContentType(BalanceViewLogic::kContentRegister);
    // Set before the screen is returned, so that it knows it is a preview by the time it loads its
    // view. The commit method below turns it off again.
    registerScreen->setIsPreviewing(true);
    registerScreen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(me()));
    setPreviewSourceToRow(context, *cell);
    return registerScreen;
}

void MainBalanceViewController::previewingContextCommitViewController(
    ui::PreviewingContext&, ui::ViewController& controller) {
    auto* registerScreen = dynamic_cast<BalanceViewController*>(&controller);
    if (!registerScreen) {
        return;
    }
    // Both flags change before the push, so that the register appears as a full screen and can
    // tell that it came from a preview.
    registerScreen->setIsPreviewing(false);
    registerScreen->setIsCommitFromPreviewing(true);
    if (auto navigation = navigationController()) {
        // The preview arrives as a plain reference, while the navigation stack shares ownership,
        // so the owning pointer is fetched from the object itself.
        navigation->pushViewController(
            std::dynamic_pointer_cast<ui::ViewController>(controller.shared_from_this()), true);
    }
}

void MainBalanceViewController::handleAddTransactionActionForBalance(
    const std::shared_ptr<Balance>& account) {
    if (!account) {
        return;
    }
    std::shared_ptr<ui::ViewController> made;
    // A cash account opens the add flow with the account as its guide value. For the others a
    // blank transaction is prepared here and given to the editor.
    if (account->isCashAccount()) {
        made = ControllerRegistry::instantiate(TransactionAddFlow::kControllerID);
        auto top = made;
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
            top = navigation->topViewController();
        }
        if (auto* flow = dynamic_cast<TransactionAddFlow*>(top.get())) {
            flow->setGuideValue(account);
        }
    } else {
        made = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
        auto top = made;
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
            top = navigation->topViewController();
        }
        if (top) {
            top->setPreferredContentSize({kEditorWidth, kEditorHeight});
        }
        auto transaction = Transaction::createClear();
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        auto types = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr;
        int32_t typeIdentifier = kLiabilityTransactionType;
        // An other-asset account goes on the asset side of the transaction, with the asset type.
        // The remaining account types that get here are treated as liabilities, so side and type
        // always match.
        if (account->balanceType() == Balance::kOtherAsset) {
            transaction->setAssets(account);
            typeIdentifier = kAssetTransactionType;
        } else {
            transaction->setLiabilities(account);
        }
        // Without an open profile there is no type list, and the editor gets the transaction with
        // its account but with no type set here.
        if (types) {
            transaction->setTransactionType(types->getTransactionTypeByIdentifier(typeIdentifier));
        }
        if (auto* editing = dynamic_cast<TransactionEditing*>(top.get())) {
            editing->setItemEditing(transaction);
        }
    }
    auto navigation = navigationController();
    if (made && navigation) {
        navigation->pushViewController(made, true);
    }
}

// Opens the editor for an existing account directly, whether or not the logic is in editing;
// openEditViewControllerForBalance would open the register outside it.
void MainBalanceViewController::handleEditActionForBalance(const std::shared_ptr<Balance>& account) {
    viewLogic_->setSelectedBalance(account);
    performSegueWithIdentifier(kEditSegue, me());
}

void MainBalanceViewController::handleImportActionForBalance(
    const std::shared_ptr<Balance>& account) {
    // Takes the same path as choosing an account in Import mode, but that mode need not be on.
    // With no file kept from loadImportFile, the import is prepared with an empty file name.
    selectBalanceForOfx(account);
}

}  // namespace orv
