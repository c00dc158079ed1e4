/*
 * Runs the embedded engine's life cycle and feeds it prepared reports. A preload fixes the
 * profile, time and locale, computes the reports on a serial queue and returns to the main queue
 * to install them; showing the window starts the engine if needed and, after a short delay, sends
 * what is installed. Two counters guard the hand-over: a serial that rejects outdated preparations
 * and a generation that notices changes made meanwhile. The engine instance, arguments and launch
 * options are process-wide behind one mutex; arguments and options must be set before the first
 * show, since they are read when the engine starts.
 */
#include "app/features/ar/UnityFrameworkManager.h"

#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/services/LocaleUtils.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/themes/ThemeManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

// The ELF header of the main executable, placed by the linker.
extern "C" const char __ehdr_start[] __attribute__((weak));

namespace orv {
namespace {

// Shared by every host in the process, not held per object. The accessors below lock the mutex for
// each read or write, and it is not recursive, so none of them may be called with it held.
struct ProcessValues {
    std::mutex mutex;
    int32_t argc = 0;
    char** argv = nullptr;
    fnd::Value launchOptions;
    std::shared_ptr<ar::FrameworkInstance> framework;
};

ProcessValues& process() {
    static ProcessValues values;
    return values;
}

std::shared_ptr<ar::FrameworkBundle> frameworkBundle() {
    return ar::AREngineLoader::bundleWithPath(fnd::Bundle::mainBundle().bundlePath() /
                                              UnityFrameworkManager::kFrameworkPath);
}

void setFramework(std::shared_ptr<ar::FrameworkInstance> framework) {
    std::lock_guard lock(process().mutex);
    process().framework = std::move(framework);
}

}  // namespace

// MARK: Process-wide values

void UnityFrameworkManager::setGArgc(int32_t argc) {
    std::lock_guard lock(process().mutex);
    process().argc = argc;
}

void UnityFrameworkManager::setGArgv(char** argv) {
    std::lock_guard lock(process().mutex);
    // Keeps the pointer itself, so the array must stay valid at least until the engine has been
    // started with it.
    process().argv = argv;
}

void UnityFrameworkManager::setAppLaunchOpts(const fnd::Value& options) {
    std::lock_guard lock(process().mutex);
    process().launchOptions = options;
}

int32_t UnityFrameworkManager::gArgc() {
    std::lock_guard lock(process().mutex);
    return process().argc;
}

char** UnityFrameworkManager::gArgv() {
    std::lock_guard lock(process().mutex);
    return process().argv;
}

fnd::Value UnityFrameworkManager::appLaunchOpts() {
    std::lock_guard lock(process().mutex);
    return process().launchOptions;
}

std::shared_ptr<ar::FrameworkInstance> UnityFrameworkManager::framework() {
    std::lock_guard lock(process().mutex);
    return process().framework;
}

void UnityFrameworkManager::resetFramework() {
    setFramework(nullptr);
}

// MARK: Making

std::shared_ptr<UnityFrameworkManager> UnityFrameworkManager::sharedInstance() {
    // The host lives for the process: it is never destroyed, so nothing it holds is released
    // after the notification centre at exit.
    static std::once_flag once;
    static std::shared_ptr<UnityFrameworkManager>* shared = nullptr;
    std::call_once(once,
                   [] { shared = new std::shared_ptr<UnityFrameworkManager>(create(nullptr)); });
    return *shared;
}

std::shared_ptr<UnityFrameworkManager> UnityFrameworkManager::create(ProfileSource profile) {
    auto host = std::make_shared<UnityFrameworkManager>(std::move(profile));
    // Registration needs a weak pointer to the host, which can be had once a shared pointer owns
    // it; the constructor would be too early.
    host->start();
    return host;
}

UnityFrameworkManager::UnityFrameworkManager(ProfileSource profile)
    : profileSource_(std::move(profile)),
      loadDataQueue_(fnd::OperationQueue::make("UnityFrameworkManager")) {
    loadDataQueue_->setMaxConcurrentOperationCount(1);
}

void UnityFrameworkManager::start() {
    std::weak_ptr<UnityFrameworkManager> weak =
        std::static_pointer_cast<UnityFrameworkManager>(shared_from_this());
    // Capturing the host weakly keeps the notification centre from holding it alive, which would
    // keep the destructor from ever removing the observer.
    observers_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        DatabaseProvider::kDidLoadDataProviderNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                self->profileDidOpen();
            }
        }));
}

UnityFrameworkManager::~UnityFrameworkManager() {
    for (const auto& token : observers_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
    loadDataQueue_->cancelAllOperations();
    // The logic objects hold their targets weakly: the host's registrations lapse with it.
}

std::shared_ptr<DatabaseProvider> UnityFrameworkManager::openProfile() const {
    if (profileSource_) {
        return profileSource_();
    }
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider())
                    : nullptr;
}

void UnityFrameworkManager::setNeedReloadReportArray(bool value) {
    // Clearing the flag leaves the generation alone. Raising it counts even when the flag is up
    // already, so a change during a preparation is noticed too.
    if (value) {
        ++changeGeneration_;
    }
    needReloadReportArray_ = value;
}

// MARK: Preparing

void UnityFrameworkManager::preloadData(std::function<void()> completion) {
    // Taken on every call, before the early return, so a changed theme reaches the engine even
    // when the reports are still current.
    preloadColorTheme_ =
        ThemeManager::defaultManager().getColorsDictionary().value_or(fnd::Value::Dictionary{});
    if (!needReloadReportArray_) {
        if (completion) {
            completion();
        }
        return;
    }
    // A show that comes before the new reports are installed sends none, rather than outdated
    // ones.
    preloadReportArray_.clear();
    loadDataQueue_->cancelAllOperations();
    // Fixed here once, so the four builders work with the same profile, moment and locale, and the
    // operation keeps that profile alive while it runs.
    const ARReportData::Context context{openProfile(), fnd::Date::now(),
                                        LocaleUtils::currentSystemLocale()};
    // Made empty first because the block needs a reference to its own operation to see
    // cancellation. The reference is weak, as a strong one would form a cycle.
    auto operation = fnd::BlockOperation::make({});
    std::weak_ptr<fnd::Operation> weakOperation = operation;
    std::weak_ptr<UnityFrameworkManager> weak =
        std::static_pointer_cast<UnityFrameworkManager>(shared_from_this());
    const int64_t generation = changeGeneration_;
    const int64_t serial = ++preparationSerial_;
    operation->addExecutionBlock([weak, weakOperation, context, completion, generation, serial] {
        auto self = weak.lock();
        auto running = weakOperation.lock();
        if (self && running) {
            self->preloadDataInOperation(running, context, completion, generation, serial);
        }
    });
    loadDataQueue_->addOperation(operation);
}

void UnityFrameworkManager::preloadDataInOperation(const std::shared_ptr<fnd::Operation>& operation,
                                                   const ARReportData::Context& context,
                                                   std::function<void()> completion,
                                                   int64_t generation, int64_t serial) {
    // This preparation's own list: a cancelled one never touches what a newer one prepares.
    auto reports = std::make_shared<ARReportData::Reports>();
    // The order here is the order of the reports in the list, and hence of sending. Cancellation
    // is looked at between steps, so a step that has begun runs to its end.
    const std::function<void()> steps[] = {
        [&] { ARReportData::loadIncomeExpenseReports(context, ARReportData::kMonths, *reports); },
        [&] { ARReportData::loadAssetsLiabilitiesReports(context, *reports); },
        [&] { ARReportData::loadDebtBalanceReport(context, *reports); },
        [&] { ARReportData::loadNetworthReport(context, *reports); },
    };
    for (const auto& step : steps) {
        if (operation->isCancelled()) {
            return;
        }
        step();
    }
    if (operation->isCancelled()) {
        return;
    }
    std::weak_ptr<UnityFrameworkManager> weak =
        std::static_pointer_cast<UnityFrameworkManager>(shared_from_this());
    fnd::DispatchQueue::main().async([weak, operation, reports, completion, generation, serial] {
        auto self = weak.lock();
        // A newer preparation (or a profile opening) came after this one's last step: its
        // reports and its completion belong to the past.
        if (!self || operation->isCancelled() || serial != self->preparationSerial_) {
            return;
        }
        self->preloadReportArray_ = std::move(*reports);
        // A change that came while the reports were computed keeps them out of date.
        if (self->changeGeneration_ == generation) {
            // If the preparation began at generation 4 and a change moved it to 5, the reports are
            // installed, yet the flag stays up and the next preload computes again.
            self->needReloadReportArray_ = false;
        }
        ++self->completedPreparations_;
        // Comes before the completion, so that changes made from there on are observed.
        self->subscribeIfNeeded();
        if (completion) {
            completion();
        }
    });
}

// MARK: Observing the open profile

void UnityFrameworkManager::subscribeIfNeeded() {
    auto profile = openProfile();
    // Returning for a profile already observed keeps the targets from being added again after each
    // preparation.
    if (!profile || subscribedProfile_.lock() == profile) {
        return;
    }
    auto balances = profile->getLogic<BalanceLogic>();
    auto transactions = profile->getLogic<TransactionLogic>();
    // Both logics must be there before the old observation is given up; with one missing, nothing
    // changes and a later call tries again.
    if (!balances || !transactions) {
        return;
    }
    unsubscribe();
    std::weak_ptr<UnityFrameworkManager> weak =
        std::static_pointer_cast<UnityFrameworkManager>(shared_from_this());
    const auto changed = [weak] {
        if (auto self = weak.lock()) {
            self->setNeedReloadReportArray(true);
        }
    };
    balances->addTarget(shared_from_this(), changed);
    transactions->addTarget(shared_from_this(), changed);
    subscribedProfile_ = profile;
}

void UnityFrameworkManager::unsubscribe() {
    auto profile = subscribedProfile_.lock();
    subscribedProfile_.reset();
    if (!profile) {
        return;
    }
    if (auto balances = profile->getLogic<BalanceLogic>()) {
        balances->removeTarget(shared_from_this());
    }
    if (auto transactions = profile->getLogic<TransactionLogic>()) {
        transactions->removeTarget(shared_from_this());
    }
}

void UnityFrameworkManager::profileDidOpen() {
    // Whatever was prepared, or is being prepared, belongs to the profile open before.
    loadDataQueue_->cancelAllOperations();
    // A preparation that finished computing may still have its main-queue step waiting, out of the
    // load queue's reach. Moving the serial makes that step return without installing or
    // completing.
    ++preparationSerial_;
    setNeedReloadReportArray(true);
    preloadReportArray_.clear();
    // Done separately because subscribeIfNeeded returns early without a profile, which would leave
    // the old one observed.
    unsubscribe();
    subscribeIfNeeded();
}

// MARK: The engine

bool UnityFrameworkManager::isUnityFrameworkInitialized() const {
    auto instance = framework();
    return instance && instance->appController() != nullptr;
}

void UnityFrameworkManager::loadUnityFramework() {
    auto bundle = frameworkBundle();
    if (!bundle) {
        return;
    }
    // The bundle can still be loaded after the engine has unloaded; a restart then skips load()
    // and goes straight to the instance.
    if (!bundle->isLoaded() && !bundle->load()) {
        OV_LOG_ERROR("UnityFrameworkManager: the engine's bundle does not load");
        return;
    }
    auto instance = bundle->getInstance();
    setFramework(instance);
    // Set while there is no app controller, that is, before the engine runs. The symbol is weak,
    // so its address is null where the linker does not supply it.
    if (instance && !instance->appController()) {
        instance->setExecuteHeader(__ehdr_start);
    }
}

void UnityFrameworkManager::initUnityFramework() {
    if (isUnityFrameworkInitialized()) {
        return;
    }
    loadUnityFramework();
    auto instance = framework();
    auto bundle = frameworkBundle();
    if (!instance || !bundle) {
        return;
    }
    instance->setDataBundleId(kDataBundleId);
    auto self = std::static_pointer_cast<UnityFrameworkManager>(shared_from_this());
    // Both registrations come before the run, so calls the engine makes while starting already
    // find the host.
    instance->registerFrameworkListener(self);
    bundle->registerAPIforNativeCalls(kNativeCallsClass, self);
    int32_t argc = 0;
    char** argv = nullptr;
    fnd::Value options;
    {
        // Copies the values and lets go of the mutex before running: a callback during the start
        // that asks for framework() would otherwise block on it.
        std::lock_guard lock(process().mutex);
        argc = process().argc;
        argv = process().argv;
        options = process().launchOptions;
    }
    instance->runEmbeddedWithArgc(argc, argv, options);
}

void UnityFrameworkManager::showUnityWindow() {
    if (!isUnityFrameworkInitialized()) {
        initUnityFramework();
    }
    auto instance = framework();
    // A start that yielded no instance ends here, leaving the active flag as it was.
    if (!instance) {
        return;
    }
    instance->showUnityWindow();
    isUnityWindowActive_ = true;
    if (auto controller = instance->glViewController()) {
        controller->setNeedsStatusBarAppearanceUpdate();
    }
    std::weak_ptr<UnityFrameworkManager> weak =
        std::static_pointer_cast<UnityFrameworkManager>(shared_from_this());
    fnd::DispatchQueue::main().asyncAfter(kMessageDelay, [weak] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->applyCurrentLocalization();
        self->applyCurrentTheme();
        // Read when the delay ends, so reports installed meanwhile are included. The copy keeps
        // the loop valid if the list is replaced during sending.
        const auto reports = self->preloadReportArray_;
        for (const auto& report : reports) {
            self->addReport(report);
        }
    });
}

void UnityFrameworkManager::showHostMainWindow(const std::string& /*reason*/) {
    isUnityWindowActive_ = false;
    if (auto application = ui::Application::sharedApplication()) {
        const auto& windows = application->windows();
        if (!windows.empty() && windows.front()) {
            windows.front()->makeKeyAndVisible();
        }
    }
    // Captures nothing, so the notice goes out even if the host is gone by then.
    fnd::DispatchQueue::main().asyncAfter(kMessageDelay, [] {
        fnd::NotificationCenter::defaultCenter().post(kDeactivatedNotification);
    });
}

void UnityFrameworkManager::unityDidUnload() {
    if (auto instance = framework()) {
        instance->unregisterFrameworkListener(
            std::static_pointer_cast<UnityFrameworkManager>(shared_from_this()));
    }
    setFramework(nullptr);
    showHostMainWindow(std::string());
}

void UnityFrameworkManager::showHostMainWindow() {
    if (isUnityFrameworkInitialized()) {
        // This is a request: the instance is dropped and the main window brought back when the
        // engine answers through unityDidUnload.
        framework()->unloadApplication();
    }
}

// MARK: Messages

std::string UnityFrameworkManager::jsonText(const fnd::Value& value) {
    // A value that cannot be written as JSON gives an empty text, which the senders below still
    // pass on.
    auto text = OVJSONSerialization::stringWithJSONObject(
        value, OVJSONSerialization::kWritingPrettyPrinted);
    return text.ok() ? text.value() : std::string();
}

fnd::Value::Dictionary UnityFrameworkManager::localizationDictionary() {
    return {{"moveDeviceSlowly", localizedText("MoveDeviceSlowly")},
            {"noEntries", localizedText("NoTransactionsTitle")},
            {"demoDataDisplayed", localizedText("DemoDataDisplayed")}};
}

void UnityFrameworkManager::send(const std::string& function, const std::string& message) {
    // Without an instance the message is dropped, not kept for a later start.
    if (auto instance = framework()) {
        instance->sendMessageToGOWithName(kDataManager, function.c_str(), message.c_str());
    }
}

void UnityFrameworkManager::reload() {
    send("", "");
}

void UnityFrameworkManager::applyCurrentTheme() {
    send("ApplyTheme", jsonText(fnd::Value(preloadColorTheme_)));
}

void UnityFrameworkManager::applyCurrentLocalization() {
    send("ApplyLocalization", jsonText(fnd::Value(localizationDictionary())));
}

void UnityFrameworkManager::addReport(const fnd::Value& report) {
    send("Add", jsonText(report));
}

}  // namespace orv
