// The program entry: prepares the data folder, the logs and the app-wide
// settings, restores the chosen theme, opens the profile list and the last
// profile, then hands over to the launch sequence.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Common/Logger/LogFramework.h"
#include "app/Common/Logger/OVDefaultLoggerConfigurator.h"
#include "app/Common/Logger/OVLog.h"
#include "app/Common/OVUserDefaults/OVUserDefaults.h"
#include "app/Common/OVUserDefaults/OVUserDefaultsFile.h"
#include "app/banking/core/OVCategoryLogic.h"
#include "app/banking/core/OVOnlineBankingLoggerConfigurator.h"
#include "app/banking/core/OVSaltEdgeImportIdConverter.h"
#include "app/foundation/dates/FormattersService.h"
#include "app/foundation/dates/LocaleManager.h"
#include "app/foundation/text/OVAmountTextNormalizer.h"
#include "app/model/Formatters.h"
#include "app/model/ModelClasses.h"
#include "app/model/OpenProfileFormatters.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/accounts/AccountProfileServices.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/budgets/CategoryProfileServices.h"
#include "app/ledger/transactions/OVDeleteFinishedPlanTransactionsManager.h"
#include "app/ledger/transactions/TransactionLogicRegistry.h"
#include "app/ledger/transactions/TransactionProfileServices.h"
#include "app/model/journal/JournalProfileServices.h"
#include "app/settings/SettingsHandler.h"
#include "app/settings/SettingsLocaleService.h"
#include "app/settings/SettingsTextServices.h"
#include "app/storage/AccountDataProvider.h"
#include "app/storage/DatabaseMigrations49to79.h"
#include "app/storage/DatabaseProvider.h"
#include "app/storage/OVDatabaseProviderObserver.h"
#include "app/settings/themes/ThemeManager.h"
#include "app/shell/launch/ShellUIKitEnvironment.h"
#include "app/shell/lock/SettingsModelHooks.h"
#include "app/shell/services/OVGlobalExecutionManager.h"
#include "app/uikit/controllers/UIKitControllers.h"
#include "app/uikit/views/AppearanceView.h"
#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/photos/UIKitPhotos.h"
#include "app/uikit/pickers/UIKitPickers.h"
#include "app/uikit/tablekit/UIKitTableKit.h"
#include "app/uikit/views/UIKitViews.h"
#include "app/uikit/views/WhiteAppearanceView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/UIClasses.h"

namespace {

// The device the program stands for: a phone unless ORVANE_DEVICE_IDIOM says "pad";
// ORVANE_DEVICE_NAME names it.
void configureDevice() {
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
void registerFoundationServices() {
    orv::SettingsTextServices::registerShared();
    orv::SettingsModelHooks::registerShared();
    auto formatters = std::make_shared<orv::OpenProfileFormatters>();
    orv::FormattersService::setShared(formatters);
    orv::OVAmountTextNormalizer::setShared(formatters);
}

// Registers what the storage layer reaches through hooks: the migration
// steps, the online-banking id converter, the change journal and the open
// profile's services, among them its settings object (which adopts the
// budget period other devices mirrored when the profile opens) and the
// default categories a new profile is filled with.
void registerStorageServices() {
    orv::DatabaseMigrations49to79::registerSteps();
    orv::JournalProfileServices::registerJournal();
    orv::OVSaltEdgeImportIdConverter::registerForMigrations();
    orv::DatabaseProvider::registerOpenProfileServices();
    orv::Formatters::registerWithProfileDatabases();
    orv::SettingsHandler::registerWithProfileDatabases();
    orv::AccountProfileServices::registerWithProfileDatabases();
    orv::CategoryProfileServices::registerWithProfileDatabases();
    orv::TransactionProfileServices::registerWithProfileDatabases();
    orv::OVCategoryLogic::registerAsDefaultCategorySource();
}

// Registers what lower layers reach of the shell: the locale service every
// formatter asks (before the profile list opens), the global operation queue,
// and the user-action registry the UI kit's screens report to.
std::shared_ptr<orv::OVGlobalExecutionManager> registerShellServices() {
    orv::LocaleManager::shared().setLocaleService(std::make_shared<orv::SettingsLocaleService>());
    orv::ShellUIKitEnvironment::registerShared();
    auto manager = orv::OVGlobalExecutionManager::sharedInstance();
    orv::GlobalExecutionManaging::setShared(manager);
    return manager;
}

// Opens the profile list and, when it names a last profile, that profile's
// database, whose maintenance holds the global operation queue. Answers the
// open profile's provider, or null.
std::shared_ptr<orv::DatabaseProvider> openLastProfile(
    const std::shared_ptr<orv::OVGlobalExecutionManager>& globalExecutionManager) {
    auto accounts = orv::AccountDataProvider::initSharedProvider();
    if (!accounts) {
        OV_LOG_ERROR("AppDelegate: Can't open the profile list");
        return nullptr;
    }
    auto last = accounts->lastAccount();
    if (!last) {
        OV_LOG_INFO("AppDelegate: The profile list holds no profile yet");
        return nullptr;
    }
    auto provider = orv::DatabaseProvider::initWithAccountPrimaryKey(last->primaryKey());
    if (!provider) {
        OV_LOG_ERROR("AppDelegate: Can't open the last profile");
        return nullptr;
    }
    provider->setGlobalExecutionManager(globalExecutionManager);
    accounts->setDataProvider(provider);
    fnd::NotificationCenter::defaultCenter().post(
        orv::DatabaseProvider::kDidLoadDataProviderNotification);
    provider->updateDataAfterBackgroundOrStartApplication();
    OV_LOG_INFO("AppDelegate: Opened the last profile");
    return provider;
}

// Writes the theme into the bars and inputs of screens made after each
// switch; screens already shown re-theme themselves.
class ThemeAppearance : public orv::ThemeManagerUIDelegate {
public:
    void themeManagerDidChangeTheme(orv::ThemeManager& /*manager*/) override {
        orv::AppearanceView::applyApperance();
    }
};

// Restores the chosen theme and its appearance before the first screen is
// made. The manager loads the stored theme when it is made; should the stored
// choice differ by then, it is switched to.
std::shared_ptr<ThemeAppearance> restoreTheme(orv::OVUserDefaults& defaults) {
    auto& themes = orv::ThemeManager::defaultManager();
    const std::string stored = defaults.stringForKey(orv::ThemeManager::kCurrentThemeKey)
                                   .value_or(orv::ThemeManager::defaultTheme());
    if (stored != themes.currentTheme()) {
        themes.switchToTheme(stored);
    }
    orv::AppearanceView::applyApperance();
    orv::WhiteAppearanceView::applyApperance();
    auto appearance = std::make_shared<ThemeAppearance>();
    themes.setUiDelegate(appearance);
    OV_LOG_INFO("AppDelegate: Theme " + themes.currentTheme());
    return appearance;
}

}  // namespace

int main(int argc, char** argv) {
    fnd::RunLoop::main().bindCurrentThread();
    // Text is measured as it is drawn, from every thread.
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    configureDevice();

    const auto root = fnd::Sandbox::resolveRoot(argc, argv);
    fnd::Sandbox::setRoot(root);

    orv::OVLogService::sharedInstance().configureLoggers(
        {std::make_shared<orv::OVDefaultLoggerConfigurator>(),
         std::make_shared<orv::OVOnlineBankingLoggerConfigurator>()});

    auto& bundle = fnd::Bundle::mainBundle();
    const std::string version =
        bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringOr("?");
    OV_LOG_INFO("AppDelegate: Start Orvane " + version + " with data folder " + root.string());

    auto& defaults = orv::OVUserDefaults::standardUserDefaults();
    const auto themeAppearance = restoreTheme(defaults);
    orv::UIKitViews::registerServices();
    orv::UIKitControllers::registerServices();

    // Classes reached only by name (archives, the journal) exist from here on.
    orv::registerModelClasses();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    registerFoundationServices();
    ui::registerClasses();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::UIKitPhotos::registerServices();
    orv::UIKitTableKit::registerServices();
    registerStorageServices();
    const auto globalExecutionManager = registerShellServices();
    auto observer = orv::OVDatabaseProviderObserver::create();
    // Schedules the clean-up of finished plans after each profile load or restore.
    observer->addNotifyTarget(std::make_shared<orv::OVDeleteFinishedPlanTransactionsManager>(
        globalExecutionManager, orv::AccountDataProvider::initSharedProvider(),
        orv::ProfileDatabaseHooks::current().backups));
    auto provider = openLastProfile(globalExecutionManager);

    // The start maintenance runs on the profile's load queue and may ask the main thread for
    // work; the main run loop turns until it is through, so no write is cut off at exit.
    if (provider) {
        auto maintained = std::make_shared<std::atomic<bool>>(false);
        provider->q_loadData()->async([maintained] { maintained->store(true); });
        fnd::RunLoop::main().runUntil([maintained] { return maintained->load(); }, 120.0);
    }
    fnd::RunLoop::main().runUntilIdle();
    // Settings writes run off the main thread; let them land before exit.
    if (auto file = std::dynamic_pointer_cast<orv::OVUserDefaultsFile>(defaults.storage())) {
        file->waitForPendingWork();
    }
    orv::LogFramework::sharedInstance().flush();
    std::printf("Orvane %s: data folder %s\n", version.c_str(), root.c_str());
    return 0;
}
