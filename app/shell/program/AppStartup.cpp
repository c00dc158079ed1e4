// What the program registers before the application launches: the device it stands for and
// the services the libraries reach through hooks. Shared by the program and the tests that
// prepare a data folder as the program would.

#include "app/shell/program/AppStartup.h"
#include "app/shell/program/BackupShellHooks.h"
#include "app/shell/program/TodayShellHooks.h"
#include "app/shell/program/TransferShellHooks.h"
#include "app/shell/program/WatchShellHooks.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "app/domain/account/federated/FederatedSignInSetup.h"
#include "app/domain/exchange/peer/PeerFaultPoints.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OVCategoryLogic.h"
#include "app/domain/banking/core/OVSaltEdgeImportIdConverter.h"
#include "app/domain/banking/import/BankingImportRegistration.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/core/foundation/dates/FormattersService.h"
#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/text/OVAmountTextNormalizer.h"
#include "app/core/model/Formatters.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/OpenProfileFormatters.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/AccountProfileServices.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionProfileServices.h"
#include "app/kit/charts/BarChartControllerTransitionAnimator.h"
#include "app/kit/charts/ReportsCharts.h"
#include "app/domain/import/csv/CsvImportRegistration.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/features/import/statements/OfxImportScreens.h"
#include "app/features/import/csv/CsvImportScreens.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/ReportsExport.h"
#include "app/features/accounts/editor/AccountsEditor.h"
#include "app/features/accounts/register/AccountsRegister.h"
#include "app/features/accounts/tab/AccountsTab.h"
#include "app/features/accounts/views/AccountsViews.h"
#include "app/features/backup/BackupScreens.h"
#include "app/features/goals/GoalScreens.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/domain/reports/filters/ListsFilters.h"
#include "app/features/lists/spotlight/ListsSpotlight.h"
#include "app/features/lists/profiles/ListsProfiles.h"
#include "app/features/lists/spotlight/SearchDataSource.h"
#include "app/features/reports/ScreensReports.h"
#include "app/shell/app/launch/ActivityIndicators.h"
#include "app/features/planner/PlannerScreens.h"
#include "app/kit/ledger/lists/PlannerLists.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/core/model/PlanItem.h"
#include "app/features/budget/BudgetEditViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/features/budget/BudgetScreens.h"
#include "app/features/editor/editor/PeriodicityViewController.h"
#include "app/features/budget/grid/BudgetGrid.h"
#include "app/features/budget/period/BudgetPeriodScreens.h"
#include "app/features/excess/UIKitExcessTransactions.h"
#include "app/features/familysync/FamilySyncScreens.h"
#include "app/features/editor/editor/CategoryPickerCloseAnimator.h"
#include "app/features/editor/editor/CategoryPickerOpenAnimator.h"
#include "app/features/editor/editor/CategoryToTransactionAnimator.h"
#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "app/features/editor/editor/TransactionEditorScreens.h"
#include "app/features/editor/images/EditorImages.h"
#include "app/features/editor/tabs/EditorTabs.h"
#include "app/features/editor/voice/EditorVoice.h"
#include "app/kit/ledger/editing/EditorKit.h"
#include "app/domain/goals/GoalsRegistration.h"
#include "app/domain/exchange/peer/PeerExchangeRegistration.h"
#include "app/domain/exchange/peer/OpenProfilePeer.h"
#include "app/core/journal/JournalProfileServices.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/settings/SettingsLocaleService.h"
#include "app/features/settings/SettingsScreens.h"
#include "app/core/settings/SettingsTextServices.h"
#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/DatabaseMigrations31to39.h"
#include "app/core/storage/DatabaseMigrations41to48.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/program/AnalyticsShellHooks.h"
#include "app/shell/program/ConsentShellHooks.h"
#include "app/shell/program/ICloudShellHooks.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "app/shell/program/SaltedgeScreensShellHooks.h"
#include "app/shell/program/OnlineBankingFlowShellHooks.h"
#include "app/shell/program/SharingShellHooks.h"
#include "app/shell/program/OnlineBankingConnectShellHooks.h"
#include "app/shell/program/OnlineBankingMatchingShellHooks.h"
#include "app/shell/program/SyncSwitchShellHooks.h"
#include "app/shell/app/launch/ARHostRegistration.h"
#include "app/kit/navigation/NavigationControllerDelegate.h"
#include "app/kit/navigation/NavigationTransitionScreens.h"
#include "app/shell/app/launch/ShellUIKitEnvironment.h"
#include "app/shell/app/lock/LockScreens.h"
#include "app/shell/app/lock/SettingsModelHooks.h"
#include "app/kit/services/LocalNotificationLogic.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/kit/services/TransactionReminderHooks.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/photos/UIKitPhotos.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/tablekit/UIKitTableKit.h"
#include "app/domain/reports/engine/UIConfiguration.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/domain/backup/BackupRecovery.h"
#include "app/domain/backup/Backuper.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/cloudkit/Container.h"
#include "platform/notifications/RemoteNotifications.h"
#include "platform/push/PushClient.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/ui/HostCommands.h"
#include "app/features/more/screens/MoreScreens.h"
#include "app/features/more/support/MoreSupport.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/features/account/devices/OVADeviceScreens.h"
#include "app/shell/program/AccountFlowShellHooks.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVCMFACoordinator.h"
#include "app/features/account/flow/OVAAuthenticationCoordinator.h"
#include "app/features/banking/flow/OnlineBankingCoordinator.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "platform/ui/UIClasses.h"
#include "app/domain/goals/GoalWidgetsService.h"
#include "platform/ui/Application.h"
#include "app/domain/goals/GoalsWidgetActionViewCoordinator.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"

namespace orv {
namespace {

// The device the program stands for: a phone unless ORVANE_DEVICE_IDIOM says "pad";
// ORVANE_DEVICE_NAME names it.
void configureProgramDevice() {
    if (const char* idiom = std::getenv("ORVANE_DEVICE_IDIOM")) {
        const auto parsed = fnd::Device::idiomFromString(idiom);
        if (parsed != fnd::UserInterfaceIdiom::Unspecified) {
            fnd::Device::setUserInterfaceIdiom(parsed);
        }
    }
    if (const char* name = std::getenv("ORVANE_DEVICE_NAME")) {
        fnd::Device::setName(name);
    }
}

// Registers what the foundation reaches through hooks: localised texts and the interface
// language and the model's settings hooks from the settings, and the open profile's
// formatters from the model.
// The device's client of the cloud services' push service: one for the process, made when
// the services are first found configured; its stream ends (and its worker is joined) at exit.
struct PushClientHolder {
    std::mutex mutex;
    std::shared_ptr<push::PushClient> client;
    ~PushClientHolder() {
        if (client) {
            client->stop();
        }
    }
};

PushClientHolder& pushClientHolder() {
    static PushClientHolder holder;
    return holder;
}

// None while no cloud services are configured.
std::shared_ptr<push::PushClient> pushClient() {
    const auto endpoint = aws::ServiceEndpoint::cloudServices();
    if (!endpoint.isConfigured()) {
        return nullptr;
    }
    auto& holder = pushClientHolder();
    std::lock_guard lock(holder.mutex);
    if (!holder.client) {
        holder.client = std::make_shared<push::PushClient>(
            push::PushEndpoint{endpoint.url, endpoint.trustedCertificatesFile});
    }
    return holder.client;
}

// The device's token at the push service, "" until the push client has one (or without cloud
// services).
std::string currentPushToken() {
    auto client = pushClient();
    return client ? client->currentToken() : std::string();
}

// A value of the app-wide settings, "" when unset: where the cloud clients read their endpoint
// before the information list.
std::string appWideSetting(const std::string& key) {
    return OVUserDefaults::standardUserDefaults().stringForKey(key).value_or("");
}

// The device's identity towards the cloud service, kept in the keychain: the launch logs it
// and hands it to analytics.
class KeychainDeviceIdentity : public DeviceIdentityHook {
public:
    std::string deviceId() override { return manager_.deviceId(); }

private:
    OVDeviceInfoManager manager_{OBKeychainManager::sharedManager()};
};

void registerDeviceIdentity() {
    ShellHooks::shared().deviceIdentity = std::make_shared<KeychainDeviceIdentity>();
}

// The launch sets up the federated sign-in client once, from the cloud account's keys.
class FederatedSignInHook : public SignInHook {
public:
    void initialize() override { FederatedSignInSetup().initialize(); }
};

void registerFederatedSignIn() {
    ShellHooks::shared().signIn = std::make_shared<FederatedSignInHook>();
}

// The key-value store of a data folder signed in to an iCloud account lives on the cloud
// services when they are configured with the container's API token; a push for it ("kvs")
// synchronizes the store, off the main thread since the exchange waits for the services.
void registerKeyValueStoreServer() {
    fnd::UbiquitousKeyValueStore::setServerLookup(
        []() -> std::optional<fnd::UbiquitousKeyValueStore::Server> {
            const auto endpoint = aws::ServiceEndpoint::cloudServices();
            if (!endpoint.isConfigured()) {
                return std::nullopt;
            }
            fnd::UbiquitousKeyValueStore::Server server;
            server.url = endpoint.url;
            server.trustedCertificatesFile = endpoint.trustedCertificatesFile;
            // The container, its API token and its environment ("development" when not set),
            // as the private database's client reads them.
            using ck::CloudSettings;
            server.apiToken = CloudSettings::value(CloudSettings::kAPITokenKey);
            server.container = CloudSettings::value(CloudSettings::kContainerIdentifierKey);
            if (auto environment = CloudSettings::value(CloudSettings::kEnvironmentKey);
                !environment.empty()) {
                server.environment = environment;
            }
            return server;
        });
    // The device's token at the push service, which the store registers under the account.
    fnd::UbiquitousKeyValueStore::setPushTokenSource(currentPushToken);
    push::PushClient::setKeyValueStoreHandler([](const fnd::Value&) {
        fnd::DispatchQueue::global().async(
            [] { fnd::UbiquitousKeyValueStore::defaultStore()->synchronize(); });
    });
}

// The host's verbs for the key-value store, for tests and the two-instance harness:
// `kvs get KEY` answers the value here, `kvs set KEY VALUE` changes it here only (VALUE read as
// JSON, else taken as text; null removes the key), `kvs sync` synchronizes the store and lets
// the application take in what came.
void registerKeyValueStoreCommands() {
    auto& commands = ui::HostCommands::shared();
    commands.add({"kvs get", "KEY", 1, 1, false, [](const ui::HostCommandCall& call) {
                      const auto store = fnd::UbiquitousKeyValueStore::defaultStore();
                      return "ok " + store->objectForKey(call.arguments[0]).description();
                  }});
    commands.add({"kvs set", "KEY VALUE", 2, 2, true, [](const ui::HostCommandCall& call) {
                      const std::string& text = call.arguments[1];
                      const auto json = fnd::valueFromJSONText(text);
                      fnd::UbiquitousKeyValueStore::defaultStore()->setObject(
                          json ? *json : fnd::Value(text), call.arguments[0]);
                      return std::string("ok");
                  }});
    commands.add({"kvs sync", "", 0, 0, false, [](const ui::HostCommandCall& call) {
                      const bool done = fnd::UbiquitousKeyValueStore::defaultStore()->synchronize();
                      if (call.settle) {
                          call.settle();
                      }
                      return std::string(done ? "ok"
                                              : "error: the key-value store did not synchronize");
                  }});
}

void registerFoundationServices() {
    SettingsTextServices::registerShared();
    SettingsModelHooks::registerShared();
    auto formatters = std::make_shared<OpenProfileFormatters>();
    FormattersService::setShared(formatters);
    OVAmountTextNormalizer::setShared(formatters);
    // The cloud clients read their endpoint from the app-wide settings before the information
    // list; the platform cannot reach those settings itself.
    aws::CloudServices::setSettingsLookup(appWideSetting);
    ck::CloudSettings::setSettingsLookup(appWideSetting);
    // The private database registers the device's token at the push service with itself, so
    // that its pushes (and the key-value store's) reach this device; "" until the push client
    // has one.
    ck::Container::setPushTokenSource(currentPushToken);
    registerKeyValueStoreServer();
    // With cloud services configured, a registration for pushes answers the device's token at
    // their push service; without them, the platform's fixed token as before.
    un::RemoteNotifications::setTokenSource([]() -> fnd::Result<fnd::Data> {
        auto client = pushClient();
        if (!client) {
            return un::RemoteNotifications::deviceToken();
        }
        auto token = client->registeredToken();
        if (!token.ok()) {
            return token.error();
        }
        return *push::PushClient::tokenBytes(*token);
    });
}

// Registers what the storage layer reaches through hooks: the migration
// steps, the online-banking id converter, the change journal and the open
// profile's services, among them its settings object (which adopts the
// budget period other devices mirrored when the profile opens) and the
// default categories a new profile is filled with (and old profiles'
// categories are re-keyed to by the migration).
void registerStorageServices() {
    DatabaseMigrations1to30::registerSteps();
    DatabaseMigrations31to39::registerSteps();
    DatabaseMigrations41to48::registerSteps();
    DatabaseMigrations49to79::registerSteps();
    DatabaseMigrationsFrom80::registerSteps();
    JournalProfileServices::registerJournal();
    OVSaltEdgeImportIdConverter::registerForMigrations();
    DatabaseProvider::registerOpenProfileServices();
    Formatters::registerWithProfileDatabases();
    SettingsHandler::registerWithProfileDatabases();
    AccountProfileServices::registerWithProfileDatabases();
    CategoryProfileServices::registerWithProfileDatabases();
    TransactionProfileServices::registerWithProfileDatabases();
    OVCategoryLogic::registerAsDefaultCategorySource();
    // Online banking's accounts: the archive class and the ledger's stored-form factory.
    banking::OBAccount::registerClass();
    // Salt Edge's records behind stored banks and the relay's connections.
    OBSaltedgeModels::registerRecordFactories();
    // The import of loaded bank transactions: its records, logics and the ledger's hooks.
    registerBankingImport();
}

// Registers what lower layers reach of the shell: the locale service every
// formatter asks (before the profile list opens), the global operation queue,
// the user-action registry the UI kit's screens report to, and the sync service the badges ask.
void registerShellServices() {
    LocaleManager::shared().setLocaleService(std::make_shared<SettingsLocaleService>());
    ShellUIKitEnvironment::registerShared();
    ShellHooks::registerWithBadges();
    GlobalExecutionManaging::setShared(OVGlobalExecutionManager::sharedInstance());
    registerTransactionReminderHooks(OVGlobalExecutionManager::sharedInstance());
    LocalNotificationLogic::registerLogic();
    CurrencyScreensHooks currencyHooks = CurrencyScreensHooks::current();
    currencyHooks.showNetworkActivityIndicator = [] { showNetworkActivityIndicator(); };
    currencyHooks.hideNetworkActivityIndicator = [] { hideNetworkActivityIndicator(); };
    CurrencyScreensHooks::setCurrent(currencyHooks);
}

// The shell's launch makes the search data source, which from then on keeps the open profile's
// transactions in the device's search index.
class SearchIndexStart : public SearchIndexHook {
public:
    void start() override { SearchDataSource::sharedInstance(); }
};

void registerSearchIndexing() {
    ListsSpotlight::registerServices();
    ShellHooks::shared().searchIndex = std::make_shared<SearchIndexStart>();
}

// The cash-flow series take their colour from the interface configuration.
void registerReportColors() {
    CategoryReportHooks::setReportRedColor([] { return UIConfiguration::reportRedColor().rgba(); });
}

// The plan editor's repetition row opens the transaction editor's periodicity list on the plan.
void registerBudgetEditHooks() {
    BudgetEditHooks hooks = BudgetEditHooks::current();
    hooks.makePeriodicityScreen = [](const std::shared_ptr<PlanItem>& planItem,
                                     std::function<void()> picked)
        -> std::shared_ptr<ui::ViewController> {
        auto list = std::dynamic_pointer_cast<PeriodicityViewController>(
            ControllerRegistry::instantiate(PeriodicityViewController::kClassName));
        if (!list) {
            return nullptr;
        }
        list->setPlanItem(planItem);
        list->setReturnHandler(std::move(picked));
        return list;
    };
    BudgetEditHooks::setCurrent(hooks);
}

// The goal widgets: the event handler, the widgets' analytics and their links, whose actions
// reach the planner through the application delegate.
class GoalWidgetsStart : public GoalWidgetsHook {
public:
    void initWidgetEventHandler(const std::shared_ptr<AccountDataProvider>& accounts,
                                const std::shared_ptr<OVDatabaseProviderObserver>& observer) override {
        service_.initWidgetEventHandler(accounts, observer);
    }
    void updateWidgetsAnalytics() override { service_.updateWidgetsAnalytics(); }
    std::shared_ptr<GoalsWidgetActionViewCoordinating> handleWidgetURL(
        const std::string& url) override {
        auto application = ui::Application::sharedApplication();
        auto delegate = std::dynamic_pointer_cast<GoalsWidgetNavigating>(
            application ? application->delegate() : nullptr);
        return service_.handleWidgetURL(url, delegate);
    }

private:
    GoalWidgetsService service_;
};

void registerGoalWidgets() {
    ShellHooks::shared().goalWidgets = std::make_shared<GoalWidgetsStart>();
}

// ORVANE_KILL_AT_FAULT_POINT naming a point of a device-to-device exchange: the program kills
// itself (SIGKILL) the first time it gets there, as a crash would stop it.
// ORVANE_STOP_AT_FAULT_POINT naming one: the program stops itself (SIGSTOP) the first time, as a
// device that stops answering while its connection stays open; SIGCONT lets it go on.
void stopAtPeerFaultPoints() {
    const auto pointNamed = [](const char* variable) {
        const char* value = std::getenv(variable);
        const std::string point = value != nullptr ? value : "";
        return point == peer_fault_points::kFileReceived ||
                       point == peer_fault_points::kFileApplied
                   ? point
                   : std::string();
    };
    const std::string killAt = pointNamed("ORVANE_KILL_AT_FAULT_POINT");
    const std::string stopAt = pointNamed("ORVANE_STOP_AT_FAULT_POINT");
    if (killAt.empty() && stopAt.empty()) {
        return;
    }
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    FaultPoints::setHandler([killAt, stopAt, stopped](const std::string& reached) {
        if (reached == killAt) {
            std::raise(SIGKILL);
        }
        if (reached == stopAt && !stopped->exchange(true)) {
            std::raise(SIGSTOP);
        }
        return true;
    });
}

}  // namespace

void AppStartup::configureDevice() {
    configureProgramDevice();
}

void AppStartup::startPushDelivery() {
    // As the system's push service on a device: the stream is held from the start, whether or
    // not the application has asked for its token yet.
    if (auto client = pushClient()) {
        client->start();
        // The key-value store's pushes reach this device once the services know its token under
        // the iCloud account: registered as soon as the push service gave one, whether or not
        // anything opens the private database (off the main thread: both wait for a service).
        fnd::DispatchQueue::global().async([client] {
            if (!client->registeredToken().ok()) {
                return;
            }
            const auto store = fnd::UbiquitousKeyValueStore::defaultStore();
            if (store->isServerBacked()) {
                store->registerPushToken();
            }
        });
    }
}

void AppStartup::registerServices() {
    UIKitViews::registerServices();
    UIKitControllers::registerServices();

    // Classes reached only by name (archives, the journal) exist from here on.
    registerModelClasses();
    registerAccountLogics();
    registerBudgetLogics();
    registerTransactionLogics();
    registerOfxImport();
    registerCsvImport();
    DiagramReportItemLogic::registerLogic();
    registerGoals();
    // Device-to-device sync: its message class, and a transfer-file logic for every journal.
    registerPeerExchange();
    // The sync settings' device-to-device button, over the open profile.
    registerOpenProfilePeerSync();
    stopAtPeerFaultPoints();
    registerFoundationServices();
    registerDeviceIdentity();
    registerFederatedSignIn();
    // The iCloud channel: the launch makes its manager, pushes of the private database reach
    // it, the More menu reads its summary.
    registerICloudShellHooks();
    // The sync-service switch answers the hooks that ask for the active service or sharing.
    registerSyncSwitchShellHooks();
    // Analytics: silent until the user switches it on.
    registerAnalyticsShellHooks();
    registerConsentShellHooks();
    registerOnlineBankingShellHooks();
    registerSaltedgeScreensShellHooks();
    registerOnlineBankingFlowShellHooks();
    registerOnlineBankingConnectShellHooks();
    registerOnlineBankingMatchingShellHooks();
    registerKeyValueStoreCommands();
    ui::registerClasses();
    UIKitCells::registerServices();
    UIKitPickers::registerServices();
    ScreensCommon::registerServices();
    ListsGuides::registerServices();
    ListsFilters::registerServices();
    ReportsExport::registerServices();
    ScreensReports::registerServices();
    PlannerRows::registerServices();
    PlannerLists::registerServices();
    PlannerScreens::registerServices();
    registerGoalRows();
    AccountsViews::registerServices();
    BudgetGrid::registerServices();
    BudgetPeriodScreens::registerServices();
    BudgetScreens::registerServices();
    EditorKit::registerServices();
    AccountsEditor::registerServices();
    GoalScreens::registerServices();
    AccountsRegister::registerServices();
    AccountsTab::registerServices();
    TransactionEditorScreens::registerServices();
    registerBudgetEditHooks();
    EditorTabs::registerServices();
    EditorVoice::registerServices();
    EditorImages::registerServices();
    UIKitPhotos::registerServices();
    UIKitTableKit::registerServices();
    UIKitExcessTransactions::registerServices();
    OfxImportScreens::registerServices();
    CsvImportScreens::registerServices();
    // The category pickers' answers and animators for the navigation transitions.
    NavigationTransitionScreens screens = NavigationTransitionScreens::current();
    screens.openForChangeCategory = &PickerTransitionAnswers::openForChangeCategory;
    screens.hasPickedValue = &PickerTransitionAnswers::hasPickedValue;
    screens.categoryPickerOpenAnimator = [] {
        return std::make_shared<CategoryPickerOpenAnimator>();
    };
    screens.categoryPickerCloseAnimator = [] {
        return std::make_shared<CategoryPickerCloseAnimator>();
    };
    screens.categoryToTransactionAnimator = [] {
        return std::make_shared<CategoryToTransactionAnimator>();
    };
    // Between two pie and bar report screens: the charts' own transition.
    ReportsCharts::registerServices();
    screens.barChartAnimator = [](NavigationOperation operation) {
        return std::make_shared<BarChartControllerTransitionAnimator>(operation);
    };
    // The application's push and pop transitions for the navigation controllers the features own.
    const auto navigationDelegateMaker = [](const std::shared_ptr<ui::NavigationController>& navigation)
        -> std::shared_ptr<ui::NavigationControllerDelegate> {
        auto delegate = ui::create<NavigationControllerDelegate>();
        delegate->setNavigationController(navigation);
        return delegate;
    };
    TransactionEditorScreens::setNavigationDelegateMaker(navigationDelegateMaker);
    AccountsTab::setNavigationDelegateMaker(navigationDelegateMaker);
    NavigationTransitionScreens::setCurrent(screens);
    LockScreens::registerServices();
    SettingsScreens::registerServices();
    ListsProfiles::registerServices();
    registerStorageServices();
    registerShellServices();
    registerSearchIndexing();
    registerReportColors();
    // Before any profile opens: what a crash cut off in a restore or a backup is finished or
    // undone, and the backups' integrity test and repair serve the profile databases.
    BackupRecovery::recoverInterruptedWork();
    // Then what other writes left when the process was stopped halfway: copies of opened files,
    // files written whole before their rename, exports. A file written in the last minute may
    // still be another running copy's.
    OVFilesUtils::removeLeftoversOfInterruptedWrites(
        fnd::Sandbox::root(), std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    Backuper::registerDatabaseBackupServices();
    // A restore cut off between its swap and its profile record: the record is written now.
    Backuper::applyPendingProfileRecords();
    Backuper::registerStoreServices();
    registerBackupShellHooks();
    BackupScreens::registerServices();
    MoreSupport::registerServices();
    MoreScreens::registerServices();
    // The family-sync introduction, for the flow that will present it (none does yet).
    FamilySyncScreens::registerServices();
    // The newer sign-in screens, for the flow that will embed them (none does yet), with the
    // More menu's terms and privacy pages as their links.
    registerAuthenticationScreens();
    registerVerificationScreens();
    registerPasswordScreens();
    registerDeviceScreens();
    registerTwoFactorScreens();
    // The older sign-in flow behind the More menu's account row, and the e-mail reminder.
    registerAccountFlowShellHooks();
    // The sharing screens: the profile screen's share row opens the members screen.
    registerSharingShellHooks();
    OVAAuthenticationCoordinator::setNavigationDelegateMaker(navigationDelegateMaker);
    OnlineBankingCoordinator::setNavigationDelegateMaker(navigationDelegateMaker);
    OVCMFAWelcomeCoordinator::setNavigationDelegateMaker(navigationDelegateMaker);
    OVATermsAndPrivacyPages::setProviders(&MoreSupportConfiguration::termsPageURL,
                                          &MoreSupportConfiguration::privacyPageURL);
    // The AR report host: the shell's hook and the report screens' AR entry.
    registerARHost();
    registerGoalWidgets();
    // The Today widget's bridge, after the profile screens it adds its row to.
    registerTodayShellHooks();
    // The watch exchange: the launch starts its data controller.
    registerWatchShellHooks();
    // The transfer from older editions: the links of their transfer files reach it.
    registerTransferShellHooks();
}

}  // namespace orv
