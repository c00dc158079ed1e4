#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/features/reports/ReportScreensHooks.h"
#include "app/features/ar/ARReportData.h"
#include "platform/ar/AREngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace fnd {
class OperationQueue;
class Operation;
}  // namespace fnd

namespace orv {

class DatabaseProvider;

// The host of the augmented-reality report engine, one per process. It keeps the process's
// arguments and launch options for the engine, prepares the eight AR reports of the open
// profile on its own serial load queue, starts the engine on the first show, shows its window
// and sends it the interface texts, the theme's colours and the reports as JSON messages to the
// engine object "DataManager". The engine hands control back through showHostMainWindow; after
// that the main window is key again and "UnityFrameworkDeactivatedNotification" follows 0.1 s
// later. Main thread, except the builders, which run on the load queue.
//
// The prepared reports are out of date at first, after every change the open profile's account
// or transaction logic reports, and after every profile opening (which also moves the
// observation to the new profile's logic objects).
class UnityFrameworkManager : public fnd::Object,
                              public ReportARHost,
                              public ar::FrameworkListener,
                              public ar::NativeCalls {
public:
    static constexpr NotificationName kDeactivatedNotification =
        notifications::kUnityFrameworkDeactivatedNotification;
    static constexpr const char* kDataManager = "DataManager";
    static constexpr const char* kDataBundleId = "com.unity3d.framework";
    static constexpr const char* kNativeCallsClass = "FrameworkLibAPI";
    static constexpr const char* kFrameworkPath = "Frameworks/UnityFramework.framework";
    static constexpr double kMessageDelay = 0.1;

    using ProfileSource = std::function<std::shared_ptr<DatabaseProvider>()>;

    // MARK: Process-wide values

    static void setGArgc(int32_t argc);
    static void setGArgv(char** argv);
    static void setAppLaunchOpts(const fnd::Value& options);
    static int32_t gArgc();
    static char** gArgv();
    static fnd::Value appLaunchOpts();
    // The engine's instance: null until loaded and again after it unloaded.
    static std::shared_ptr<ar::FrameworkInstance> framework();

    // The host, made once; it reads the profile that is open.
    static std::shared_ptr<UnityFrameworkManager> sharedInstance();
    // A host of its own reading the profile `profile` answers (tests).
    static std::shared_ptr<UnityFrameworkManager> create(ProfileSource profile);
    // Drops the engine's instance (tests).
    static void resetFramework();

    ~UnityFrameworkManager() override;

    // MARK: State

    bool isUnityWindowActive() const { return isUnityWindowActive_; }
    bool needReloadReportArray() const { return needReloadReportArray_; }
    void setNeedReloadReportArray(bool value);
    bool subscribedForLogics() const { return subscribedProfile_.lock() != nullptr; }
    const ARReportData::Reports& preloadReportArray() const { return preloadReportArray_; }
    const fnd::Value::Dictionary& preloadColorTheme() const { return preloadColorTheme_; }
    // How many preparations ran to the end and were installed.
    int64_t completedPreparations() const { return completedPreparations_; }
    // The serial queue the reports are computed on.
    const std::shared_ptr<fnd::OperationQueue>& loadDataQueue() const { return loadDataQueue_; }

    // MARK: ReportARHost

    // Prepares the reports (at once when they are up to date), then runs `completion` on the
    // main thread. A newer call cancels an older preparation, whose completion never runs.
    void preloadData(std::function<void()> completion) override;
    // Starts the engine when needed and shows its window; 0.1 s later the texts, the theme and
    // the prepared reports follow in that order.
    void showUnityWindow() override;

    // MARK: Engine

    bool isUnityFrameworkInitialized() const;
    void loadUnityFramework();
    void initUnityFramework();
    // The engine's request to leave its window.
    void showHostMainWindow(const std::string& reason) override;
    // The engine unloaded itself: forget it and bring the main window back.
    void unityDidUnload() override;
    // Asks an initialised engine to unload.
    void showHostMainWindow();
    void reload();
    void applyCurrentTheme();
    void applyCurrentLocalization();
    void addReport(const fnd::Value& report);
    void subscribeIfNeeded();

    // The JSON text of a message (pretty-printed, UTF-8); empty when the value is no JSON.
    static std::string jsonText(const fnd::Value& value);
    // The localisation message's dictionary.
    static fnd::Value::Dictionary localizationDictionary();

    std::string className() const override { return "UnityFrameworkManager"; }

    explicit UnityFrameworkManager(ProfileSource profile);

private:
    void start();
    void preloadDataInOperation(const std::shared_ptr<fnd::Operation>& operation,
                                const ARReportData::Context& context,
                                std::function<void()> completion, int64_t generation,
                                int64_t serial);
    void send(const std::string& function, const std::string& message);
    void unsubscribe();
    void profileDidOpen();
    std::shared_ptr<DatabaseProvider> openProfile() const;

    ProfileSource profileSource_;
    bool isUnityWindowActive_ = false;
    bool needReloadReportArray_ = true;
    // Counts the changes that made the reports out of date: a preparation installs its reports
    // as up to date only when no change came while it ran.
    int64_t changeGeneration_ = 0;
    int64_t completedPreparations_ = 0;
    // Numbers the preparations: only the latest one installs its reports and completes.
    int64_t preparationSerial_ = 0;
    ARReportData::Reports preloadReportArray_;
    fnd::Value::Dictionary preloadColorTheme_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::weak_ptr<DatabaseProvider> subscribedProfile_;
    std::vector<fnd::NotificationObserverToken> observers_;
};

}  // namespace orv
