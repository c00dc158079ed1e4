// The application delegate's navigation services: tab switches and the transaction editor,
// the requests that wait for an open, unlocked profile, the appearance changes that follow
// notifications, and the shared objects other code asks the delegate for.

#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStoreLinks.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// The tab bar controller the window's root controller embeds as its first child.
std::shared_ptr<ui::TabBarController> embeddedTabBarController(
    const std::shared_ptr<ui::Window>& window) {
    // A null window, a root without children and a first child of another class all give null
    // here. Callers read that as "no tabs yet" and do nothing.
    auto root = window ? window->rootViewController() : nullptr;
    // The emptiness test has to come before front(), which is undefined on an empty list.
    if (!root || root->childViewControllers().empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ui::TabBarController>(root->childViewControllers().front());
}

// The registered class name of the tab's root screen.
const char* mainScreenClassName(int64_t tab) {
    // Only the planner is told apart; any other index gets the accounts screen's name. That fits
    // the two tabs passed in here, and a third main screen would need a branch of its own.
    if (tab == AppDelegate::kPlannerTab) {
        return ui::Environment::current().isPad() ? MainBillsScreen::kPadClassName
                                                  : MainBillsScreen::kPhoneClassName;
    }
    return ui::Environment::current().isPad() ? MainBalanceScreen::kPadClassName
                                              : MainBalanceScreen::kPhoneClassName;
}

// A password prompt over the tab: the stack's visible screen, or presented over the stack.
std::shared_ptr<ui::ViewController> passcodeOver(
    const ui::NavigationController& navigation,
    const std::shared_ptr<ui::ViewController>& visible) {
    // The visible screen is tried first, then whatever the stack presents. Either may be null, so
    // each candidate is tested before its class is asked for.
    for (const auto& candidate : {visible, navigation.presentedViewController()}) {
        if (candidate && candidate->isKindOf(AppDelegate::kPasscodeClassName)) {
            return candidate;
        }
    }
    return nullptr;
}

// A record of the open profile by key, through the logic of its model class; null for a
// missing record.
fnd::ObjectPtr recordForKey(const std::shared_ptr<BaseProvider>& provider,
                            const std::string& modelClassName, const std::string& key) {
    auto logic = provider ? provider->getLogicForType(modelClassName) : nullptr;
    return logic ? logic->getObject(key) : nullptr;
}

// Style and background are set before the sheet is presented. Without a window or a root
// controller nothing is shown, and the caller isn't told.
void presentFormSheet(const std::shared_ptr<ui::Window>& window,
                      const std::shared_ptr<ui::NavigationController>& navigation) {
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // The explicit optional gives both arms one type. On a tablet there is a colour in every case;
    // otherwise the view's background is left alone when the optional is empty.
    const auto background = ui::Environment::current().isPad()
                                ? std::optional<cg::Color>(UIColorOrvane::popoverColor())
                                : UIColorOrvane::viewControllerBackgroundColor();
    if (background) {
        navigation->view()->setBackgroundColor(*background);
    }
    auto root = window ? window->rootViewController() : nullptr;
    if (root) {
        root->presentViewController(navigation, true, nullptr);
    }
}

}  // namespace

// ---- Readiness.

std::shared_ptr<BaseProvider> AppDelegate::openProfileProvider() const {
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? accounts->dataProvider() : nullptr;
}

// Both halves are needed: a profile can be open while the authentication view still covers it.
// Requests that find this false set their flag and return, and dataProviderInitialized() serves
// them later.
bool AppDelegate::isReadyForNavigation() const {
    return openProfileProvider() != nullptr && !isShownAuthView();
}

// ---- The transaction editor and the planner's list.

void AppDelegate::goto_newTransaction() {
    goto_newTransaction(std::nullopt);
}

// The new, edit and all-transactions requests replace one another, so each clears the flags of the
// other two and the last one asked for wins. The flag of a search result is left alone.
void AppDelegate::goto_newTransaction(const std::optional<std::string>& categoryKey) {
    needGoToEditTransaction_ = false;
    needGoToAllTransactions_ = false;
    if (!isReadyForNavigation()) {
        needGoToNewTransaction_ = true;
        // The key is kept along with the flag, so that the replay in dataProviderInitialized() can
        // pass the same category again.
        selectedCategoryPK_ = categoryKey;
        return;
    }
    needGoToNewTransaction_ = false;
    // The stored key goes before the block runs; the block carries its own copy. A caller must
    // therefore not pass selectedCategoryPK_ itself, because the reference would be emptied here
    // before the capture below.
    selectedCategoryPK_.reset();
    // The block runs in a later turn of the main queue, so it holds the delegate weakly and gives
    // up if the delegate has gone. shared_from_this() requires the delegate to be owned by a
    // shared_ptr already.
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    goto_mainBills([weakSelf, categoryKey](const std::shared_ptr<ui::ViewController>& planner) {
        auto self = weakSelf.lock();
        // dynamic_cast yields null both for a null controller and for one of another class, so a
        // single test covers both.
        auto* screen = dynamic_cast<MainBillsScreen*>(planner.get());
        if (!self || !screen) {
            return;
        }
        fnd::ObjectPtr category;
        if (categoryKey && !categoryKey->empty()) {
            category = recordForKey(self->openProfileProvider(), "Categories", *categoryKey);
        }
        // Called even when category is null, so a request with no key, an empty key or an unknown
        // key passes "no category" on to the screen instead of skipping the call.
        screen->setSelectedCategory(category);
        if (ui::Environment::current().isPad()) {
            screen->gotoNewTransaction();
        } else {
            planner->performSegueWithIdentifier(MainBillsScreen::kAddTransactionSegue, planner);
        }
    });
}

// Stores the record and takes the common path. If the profile isn't ready, the record waits in
// transactionForEdit_ until the replay. A null argument leads to the fallback on today's
// transaction.
void CommonAppDelegate::goto_editTransaction(const fnd::ObjectPtr& transaction) {
    transactionForEdit_ = transaction;
    goto_editTransaction();
}

// The last step shared by the edit request and the search result. The tablet's screen takes the
// transaction as an argument, while the phone goes through a segue.
void AppDelegate::openTransactionInPlanner(const std::shared_ptr<ui::ViewController>& planner,
                                           const fnd::ObjectPtr& transaction) {
    auto* screen = dynamic_cast<MainBillsScreen*>(planner.get());
    if (!screen || !transaction) {
        return;
    }
    if (ui::Environment::current().isPad()) {
        screen->gotoEditTransaction(transaction);
        return;
    }
    // The segue call carries only its identifier and sender, so the transaction has to be on the
    // screen before it is performed.
    screen->setSelectedItem(transaction);
    planner->performSegueWithIdentifier(MainBillsScreen::kEditTransactionSegue, planner);
}

void AppDelegate::goto_editTransaction() {
    needGoToNewTransaction_ = false;
    needGoToAllTransactions_ = false;
    if (!isReadyForNavigation()) {
        needGoToEditTransaction_ = true;
        return;
    }
    needGoToEditTransaction_ = false;
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    goto_mainBills([weakSelf](const std::shared_ptr<ui::ViewController>& planner) {
        auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        // Read when the planner is up, not when the request was made, so a record stored in the
        // meantime is the one that opens. The local copy keeps it alive past the reset below.
        auto transaction = self->transactionForEdit_;
        if (!transaction) {
            // With no record stored, the service is asked for today's transaction. The callable
            // may be unset, hence the test before the call.
            if (auto today = NavigationServices::shared().todayTransactionForEdit) {
                transaction = today();
            }
        }
        if (!transaction) {
            return;
        }
        self->openTransactionInPlanner(planner, transaction);
        // Cleared once handed on, so that a later request without a record of its own asks for
        // today's transaction instead of opening this one again.
        self->transactionForEdit_.reset();
    });
}

void AppDelegate::goto_allTransactions() {
    needGoToNewTransaction_ = false;
    needGoToEditTransaction_ = false;
    if (!isReadyForNavigation()) {
        needGoToAllTransactions_ = true;
        return;
    }
    needGoToAllTransactions_ = false;
    // A null block means the planner is only brought to its root screen, with nothing to do
    // afterwards.
    goto_mainBills(nullptr);
}

// Leaves the flags of the other three requests untouched, so one of them can still be waiting
// after the search result has been served.
void AppDelegate::openTransactionFromSearch() {
    if (!isReadyForNavigation()) {
        needOpenTransactionFromSearch_ = true;
        return;
    }
    needOpenTransactionFromSearch_ = false;
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    goto_mainBills([weakSelf](const std::shared_ptr<ui::ViewController>& planner) {
        auto self = weakSelf.lock();
        if (!self || !self->transactionFromSearchPrimaryKey_) {
            return;
        }
        auto transaction = recordForKey(self->openProfileProvider(), "Transaction",
                                        *self->transactionFromSearchPrimaryKey_);
        // A missing record and one that isn't a BaseGuideObject both become null in the cast.
        // These, like deleted records, leave the planner in front without an editor.
        auto record = std::dynamic_pointer_cast<BaseGuideObject>(transaction);
        if (!record || record->isDeleted()) {
            return;
        }
        self->openTransactionInPlanner(planner, transaction);
    });
}

void AppDelegate::goto_openBalance(const fnd::ObjectPtr& account) {
    if (!account) {
        return;
    }
    // The block needs only the account, so it captures no delegate. The second class test keeps a
    // tablet screen out even if its class descends from the phone's, since isKindOf() also accepts
    // subclasses.
    goto_mainBalance([account](const std::shared_ptr<ui::ViewController>& screen) {
        // Only the phone's accounts screen opens the editor; a tablet just shows the tab.
        if (!screen || !screen->isKindOf(MainBalanceScreen::kPhoneClassName) ||
            screen->isKindOf(MainBalanceScreen::kPadClassName)) {
            return;
        }
        if (auto* accounts = dynamic_cast<MainBalanceScreen*>(screen.get())) {
            accounts->openEditViewControllerForBalance(account, false);
        }
    });
}

// ---- Bringing the planner or the accounts tab forward.

void AppDelegate::goto_mainBills(ScreenBlock block) {
    gotoMainScreen(kPlannerTab, std::move(block), 0);
}

void AppDelegate::goto_mainBalance(ScreenBlock block) {
    gotoMainScreen(kAccountsTab, std::move(block), 0);
}

// First half of a switch. It clears the tab that is selected now, which may differ from the
// target, then leaves the target to serveMainScreen(). If the selected tab has no navigation
// stack, the request ends and its block isn't called.
void AppDelegate::gotoMainScreen(int64_t tab, ScreenBlock block, int tries) {
    auto tabs = embeddedTabBarController(window_);
    auto navigation =
        tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController())
             : nullptr;
    if (!navigation) {
        return;
    }
    if (ui::Environment::current().isPad()) {
        if (auto screen =
                std::dynamic_pointer_cast<ViewController>(navigation->visibleViewController())) {
            screen->dismissAnimated(false);
        }
    }
    navigation->popToRootViewControllerAnimated(false);
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // The second half waits for a later turn of the main queue, so it looks at the stack after the
    // dismissal and the pop have been issued. The count of tries travels along unchanged.
    fnd::DispatchQueue::main().async([weakSelf, tab, block = std::move(block), tries] {
        if (auto self = weakSelf.lock()) {
            self->serveMainScreen(tab, block, tries);
        }
    });
}

void AppDelegate::serveMainScreen(int64_t tab, ScreenBlock block, int tries) {
    auto tabs = embeddedTabBarController(window_);
    if (!tabs) {
        return;
    }
    // The selection comes before selectedViewController() is read; otherwise the stack examined
    // below would be that of the old tab.
    tabs->setSelectedIndex(tab);
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    if (!navigation) {
        return;
    }
    auto visible = navigation->visibleViewController();
    if (auto prompt = passcodeOver(*navigation, visible)) {
        // A password prompt over the tab goes without its handlers; then the whole way again.
        std::weak_ptr<AppDelegate> weakSelf =
            std::static_pointer_cast<AppDelegate>(shared_from_this());
        // The block may be moved into the handler because this path returns straight afterwards.
        // The extra try counts towards the limit that retryMainScreen() checks.
        auto again = [weakSelf, tab, block = std::move(block), tries] {
            if (auto self = weakSelf.lock()) {
                self->gotoMainScreen(tab, block, tries + 1);
            }
        };
        prompt->dismissViewControllerAnimated(false, std::move(again));
        return;
    }
    // The block expects the tab's root screen, so another visible screen must not reach it. A
    // tablet tries again after a delay; on a phone the request ends here.
    if (!visible || !visible->isKindOf(mainScreenClassName(tab))) {
        if (ui::Environment::current().isPad()) {
            retryMainScreen(tab, std::move(block), tries);
        }
        return;
    }
    if (ui::Environment::current().isPad()) {
        // The fade is lifted from the visible screen of every tab that has a stack, not only from
        // the one being brought forward.
        for (const auto& controller : tabs->viewControllers()) {
            auto tabNavigation = std::dynamic_pointer_cast<ui::NavigationController>(controller);
            auto shown = tabNavigation ? tabNavigation->visibleViewController() : nullptr;
            if (shown) {
                UIViewControllerOrvane::setFadeView(*shown, false);
            }
        }
    }
    // From here the block can count on a non-null controller of the tab's main screen class. Plain
    // tab switches pass no block.
    if (block) {
        block(visible);
    }
}

// Starts over from gotoMainScreen(), so the dismissal and the pop are repeated as well, not just
// the class test.
void AppDelegate::retryMainScreen(int64_t tab, ScreenBlock block, int tries) {
    // tries counts earlier attempts from zero, and made includes the one that just failed. With a
    // limit of 3, say, failures with tries 0 and 1 schedule another attempt, while tries 2 gives
    // made 3, which logs the warning and drops the block.
    const int made = tries + 1;
    if (made >= kMainScreenMaxTries) {
        OV_LOG_WARN("AppDelegate: The screen " + std::string(mainScreenClassName(tab)) +
                    " of tab " + std::to_string(tab) + " did not appear after " +
                    std::to_string(made) + " tries");
        return;
    }
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    auto retry = [weakSelf, tab, block = std::move(block), made] {
        if (auto self = weakSelf.lock()) {
            self->gotoMainScreen(tab, block, made);
        }
    };
    fnd::DispatchQueue::main().asyncAfter(kMainScreenRetryDelay, std::move(retry));
}

// ---- Serving waiting requests.

void AppDelegate::dataProviderInitialized() {
    // One waiting request at most; a Spotlight result goes before the others, which stay set.
    if (needOpenTransactionFromSearch_) {
        // The methods called in this chain test readiness themselves. If the authentication view
        // is still up, they set their flag again and the request survives until
        // afterDidAuthentication() comes through here.
        openTransactionFromSearch();
    } else if (needGoToNewTransaction_) {
        // A copy is needed: goto_newTransaction() takes the key by reference and resets
        // selectedCategoryPK_ before its block captures the key.
        const auto categoryKey = selectedCategoryPK_;
        goto_newTransaction(categoryKey);
    } else if (needGoToEditTransaction_) {
        goto_editTransaction();
    } else if (needGoToAllTransactions_) {
        goto_allTransactions();
    } else if (goalsWidgetActionViewCoordinator_) {
        // Reached only when none of the four flags is set, so a widget action gives way to any
        // waiting navigation request.
        goalsWidgetActionViewCoordinator_->performActionIfNeeded();
    }
    // Outside the chain above, so the sync screen can open in addition to the one request served
    // there.
    if (needOpenSyncView_) {
        openSyncView();
    }
}

void AppDelegate::afterDidAuthentication() {
    // Serves what was held back by the authentication view. The same method also runs when the
    // data provider opens, so it has to cope with being called twice and with nothing waiting.
    dataProviderInitialized();
    // Reminder actions that waited for the lock to go.
    runPendingReminderActions();
    if (lastAccountHasPassword()) {
        checkNeedForProcessing();
    }
}

// ---- The More tab and the accounts tab.

void AppDelegate::openSyncView() {
    if (!isReadyForNavigation()) {
        needOpenSyncView_ = true;
        return;
    }
    needOpenSyncView_ = false;
    // moreViewController_ may be null before the More screen has registered; the cast then gives
    // null and nothing opens.
    if (auto* more = dynamic_cast<MoreScreen*>(moreViewController_.get())) {
        more->openSyncController();
    }
}

void AppDelegate::openOnlineBanking() {
    // Set before the tab changes, so code that runs during the switch already finds it. It is also
    // set when no accounts screen is registered and no switch can take place.
    needShowOnlineBanking_ = true;
    if (auto tabs = mainBalanceController_ ? mainBalanceController_->tabBarController() : nullptr) {
        tabs->setSelectedIndex(kAccountsTab);
    }
}

void AppDelegate::openSync() {
    // Same order as for online banking: the flag first, then the tab, which is reached through the
    // More screen's own tab bar controller.
    needShowSync_ = true;
    if (auto tabs = moreViewController_ ? moreViewController_->tabBarController() : nullptr) {
        tabs->setSelectedIndex(kMoreTab);
    }
}

void AppDelegate::openMFASettings() {
    if (auto* more = dynamic_cast<MoreScreen*>(moreViewController_.get())) {
        more->openMFASettings();
    }
}

void AppDelegate::showBackupListAndShareBackup() {
    // The More tab comes forward; its screen registers itself when its view first loads.
    if (auto tabs = embeddedTabBarController(window_); tabs && tabs->selectedIndex() != kMoreTab) {
        tabs->setSelectedIndex(kMoreTab);
    }
    // Read only after the switch above, because the pointer may still be null until the tab has
    // been selected for the first time.
    if (auto* more = dynamic_cast<MoreScreen*>(moreViewController_.get())) {
        more->openBackupListAndShareBackupViewController();
    }
}

std::shared_ptr<ui::ViewController> AppDelegate::mainTabbarController() const {
    // The registered controller is held weakly and may have gone; the fallback then looks it up.
    // The two methods differ only in the case of one letter, so take care when editing a call.
    if (auto registered = mainTabbarController_.lock()) {
        return registered;
    }
    return mainTabBarController();
}

// ---- Alerts and appearance.

void AppDelegate::showDeprecatedApiAlert() {
    auto model = OVAlertModel::alertWithTitle(
        std::string(), InterfaceLanguage::localizedString("AppVersionIsOutOfDateMessage"),
        OVAlertModel::Alert);
    model->addAction(std::make_shared<OVAlertAction>(
        InterfaceLanguage::localizedString("CancelButtonTitle"), OVAlertAction::Default, nullptr));
    model->addAction(std::make_shared<OVAlertAction>(
        InterfaceLanguage::localizedString("UpdateButtonTitle"), OVAlertAction::Default,
        [](const OVAlertAction&) {
            // The handler uses only shared objects and captures nothing, so it doesn't depend on
            // the delegate outliving the alert. The address is opened only if the application
            // reports that it can.
            auto application = ui::Application::sharedApplication();
            const std::string store = OVStoreLinks::getOrvaneStoreString();
            if (application->canOpenURL(store)) {
                application->openURL(store, fnd::Value::Dictionary{}, nullptr);
            }
        }));
    presentAlertModel(model);
}

void AppDelegate::replaceOBCustomer(const fnd::Notification& notification) {
    // The cast gives null when the notification carries no NotificationError, which is treated as
    // "no failure to show". The shared pointer keeps the error alive until the main queue gets to
    // it.
    auto failure = std::dynamic_pointer_cast<NotificationError>(notification.object);
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    fnd::DispatchQueue::main().async([weakSelf, failure] {
        auto& activity = ActivityManager::sharedInstance();
        // Hiding is enabled before it is asked for. Both calls come ahead of the early return, so
        // the wait view goes on success too, and even if the delegate no longer exists.
        activity.enableHideWaitView();
        activity.hideWaitView();
        auto self = weakSelf.lock();
        auto presenter = self ? self->rootViewController() : nullptr;
        if (!failure || !presenter) {
            return;
        }
        UIViewControllerOVAlertModel::presentAlert(
            *presenter,
            OVAlertModel::alertWithTitle(std::nullopt, failure->error().localizedDescription(),
                                         OVAlertModel::Alert));
    });
}

// The title is looked up at the moment of the call, so this has to run again after each change of
// language; the language notification takes care of that.
void AppDelegate::changeLanguage() {
    // The cancel button of search fields.
    ui::Appearance::whenContainedInInstancesOfClass<ui::Button, ui::SearchBar>().set(
        "title", InterfaceLanguage::localizedString("CancelButtonTitle"),
        [](ui::Button& button, const std::string& title) {
            button.setTitle(title, ui::ControlStates::Normal);
        });
}

void AppDelegate::changeFontSize() {
    UIFontOrvane::clearDinamicFonts();
}

void AppDelegate::observeNavigationNotifications() {
    // The list of observations doubles as the "already registered" mark. Without this test a
    // second call would register every handler twice, and one notification would show two alerts.
    if (!navigationObservations_.empty()) {
        return;
    }
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name,
                       std::function<void(AppDelegate&, const fnd::Notification&)> action) {
        // The returned observations are kept in the member list. Each handler gets its own action
        // and a weak pointer, so it can outlive this function and doesn't keep the delegate alive.
        navigationObservations_.push_back(center.addObserver(
            name, [weakSelf, action = std::move(action)](const fnd::Notification& notification) {
                if (auto self = weakSelf.lock()) {
                    action(*self, notification);
                }
            }));
    };
    observe(kOBReplaceCustomerNotification,
            [](AppDelegate& self, const fnd::Notification& note) { self.replaceOBCustomer(note); });
    observe(InterfaceLanguage::kChangeLanguageNotification,
            [](AppDelegate& self, const fnd::Notification&) { self.changeLanguage(); });
    observe(kContentSizeCategoryDidChangeNotification,
            [](AppDelegate& self, const fnd::Notification&) { self.changeFontSize(); });
    observe(kDeprecatedApiNotification,
            [](AppDelegate& self, const fnd::Notification&) { self.showDeprecatedApiAlert(); });
    observe(kOnlineBankingBannerNotification,
            [](AppDelegate& self, const fnd::Notification&) { self.openOnlineBanking(); });
    observe(kSyncBannerNotification,
            [](AppDelegate& self, const fnd::Notification&) { self.openSync(); });
}

// ---- Start-up prompts.

void AppDelegate::showWhatsNewAlertIfNeed() {
    auto controller = ControllerRegistry::instantiate(WhatsNewScreen::kControllerID);
    auto* screen = dynamic_cast<WhatsNewScreen*>(controller.get());
    if (!screen) {
        return;
    }
    // The view model is bound before the question below, which decides whether the screen just
    // created is shown or simply dropped.
    screen->bindNewViewModel();
    if (!screen->isWhatsNewChanged()) {
        OV_LOG_INFO("WhatsNewViewModel: What's new text don't change.");
        return;
    }
    OV_LOG_INFO("WhatsNewViewModel: Show what's new controller.");
    auto navigation = ui::create<ui::NavigationController>(controller);
    // The stack owns the screen, and the screen holds this handler. A strong pointer to the stack
    // inside it would close a cycle, and neither would be released.
    std::weak_ptr<ui::NavigationController> weakNavigation = navigation;
    screen->setCloseHandler([weakNavigation] {
        if (auto shown = weakNavigation.lock()) {
            shown->dismissViewControllerAnimated(true, nullptr);
        }
    });
    presentFormSheet(window_, navigation);
}

void AppDelegate::showFirstRunAlert() {
    // Behind the password screen the question waits for it to close.
    if (authNavigationController_) {
        needShowUseiCloud_ = true;
        return;
    }
    AppWideSettings::setAskedUseiCloud(true);
}

void AppDelegate::showUseiCloudIfNeed() {
    if (!needShowUseiCloud_) {
        return;
    }
    // Cleared before the call, because showFirstRunAlert() sets it again while the password screen
    // is still held. The reverse order would wipe that new request.
    needShowUseiCloud_ = false;
    showFirstRunAlert();
}

// ---- Image recompression.

void CommonAppDelegate::checkNeedForProcessing() {
    // The service may not be installed, and calling an empty function would throw, so it is tested
    // first.
    auto check = NavigationServices::shared().checkNeedForImageProcessing;
    if (!check) {
        return;
    }
    std::weak_ptr<CommonAppDelegate> weakSelf = weak_from_this();
    check([weakSelf](bool need) {
        auto self = weakSelf.lock();
        if (!need || !self) {
            return;
        }
        self->showImageProcessing_ = true;
        // The service may answer on its own thread; the screen is presented on the main one.
        auto start = [weakSelf] {
            if (auto delegate = weakSelf.lock()) {
                delegate->startImageProcessing();
            }
        };
        // An answer on the main thread starts the screen at once; any other answer is queued. The
        // queued part locks the delegate anew, as it may have gone by then.
        if (fnd::isMainThread()) {
            start();
        } else {
            fnd::DispatchQueue::main().async(start);
        }
    });
}

void AppDelegate::startImageProcessing() {
    auto controller = ControllerRegistry::instantiate(kImageProcessingControllerID);
    if (!controller) {
        return;
    }
    auto navigation = ui::create<ui::NavigationController>(controller);
    // Keeps the user from swiping the sheet away while images are processed, so it has to be set
    // before the sheet is presented.
    navigation->setModalInPresentation(true);
    presentFormSheet(window_, navigation);
}

// ---- Shared objects.

std::shared_ptr<ui::View> AppDelegate::keyboardForPopover() {
    // Loaded on first use and then shared by all callers. If loading gives null, nothing is cached
    // and the next call tries again.
    if (!keyboardForPopover_) {
        // The interface file's view, owned by a controller as the file's owner.
        auto owner = ui::create<ui::ViewController>();
        keyboardForPopover_ = ui::Layouts::firstOfClass<ui::View>("UICalculatorKeyboard", owner);
    }
    return keyboardForPopover_;
}

std::shared_ptr<ui::ImagePickerController> AppDelegate::imagePickerController() {
    // The picker comes from the shared environment; the delegate stores no copy of its own.
    return UIKitEnvironment::shared()->imagePickerController();
}

}  // namespace orv
