#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/kit/services/PromptsHook.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ui {
class Window;
}

namespace orv {

class AccountDataProvider;
class ApplicationShortcutUpdating;
class AuthCloudSession;
class GoalsWidgetActionViewCoordinating;
class Balance;
class OBBank;
class OVAppSessionSettings;
class OVDatabaseProviderObserver;
class UserAccountRecord;

// What the launch asks of subsystems that come later than the shell. Each
// interface is registered by its owner's start-up function; until then it is
// null and the launch skips the step (the README lists the owners). Tests
// register fakes.

// The augmented-reality report engine's host: keeps the process's arguments
// and launch options for the engine, and says whether its scene is on show.
class ARHostHook {
public:
    virtual ~ARHostHook() = default;
    virtual void setArguments(int argc, char** argv) = 0;
    virtual void setLaunchOptions(const fnd::Value& options) = 0;
    virtual bool isUnityWindowActive() const { return false; }
};

// The device's identity kept in the keychain (made first at launch).
class DeviceIdentityHook {
public:
    virtual ~DeviceIdentityHook() = default;
    virtual std::string deviceId() = 0;
};

// The cloud service, its account session, sync engine, device manager and
// interface client, and the iCloud sync manager.
class CloudSyncHook {
public:
    virtual ~CloudSyncHook() = default;
    // Wires the cloud objects; the interface client reads `sessionSettings` to refuse requests
    // once the interface is out of date.
    virtual void initialSubscriptionsAndSync(
        const std::shared_ptr<OVAppSessionSettings>& sessionSettings) = 0;
    // The account session resumes itself once protected data is available.
    virtual void interceptDidFinishLaunching() = 0;
    // The iCloud sync manager exists from here on.
    virtual void startCloudKitSync() = 0;
    // A remote notification that launched the application.
    virtual void handleRemoteNotification(const fnd::Value& notification) = 0;
    // The sync service switched on (0: none).
    virtual int64_t serviceType() const = 0;
    virtual void registerForRemoteNotifications() = 0;
    // The cloud account session the log-in screen is given when it is shown.
    virtual std::shared_ptr<AuthCloudSession> authSession() { return nullptr; }
    // Every opened URL ends here: the account session counts as initialised from then on.
    virtual void interceptOpenURL(const std::string& /*url*/,
                                  const std::optional<std::string>& /*sourceApplication*/,
                                  const fnd::Value& /*annotation*/) {}
};

// The federated sign-in library.
class SignInHook {
public:
    virtual ~SignInHook() = default;
    virtual void initialize() = 0;
};

// The analytics systems and their data sources.
class AnalyticsHook {
public:
    virtual ~AnalyticsHook() = default;
    virtual void startAnalyticSystems() = 0;
    // After each successful opening of a profile: the sync, online-banking, other and goal
    // sources, the last one told of database changes through `observer`.
    virtual void addProfileDataSources(
        const std::shared_ptr<OVDatabaseProviderObserver>& observer) = 0;
    // The consent manager learns the device's identity.
    virtual void setDeviceId(const std::string& deviceId) = 0;
    // Sends the recorded events (when the application enters the background; called on a
    // global queue).
    virtual void submitEvents() {}
};

// The online-banking object graph and its connections coordinator.
class OnlineBankingHook {
public:
    virtual ~OnlineBankingHook() = default;
    // Builds and configures the graph; registers it with `observer` for database changes.
    virtual void configure(const std::shared_ptr<AccountDataProvider>& accounts,
                           const std::shared_ptr<OVDatabaseProviderObserver>& observer) = 0;
    virtual void makeConnectionsCoordinator(const std::shared_ptr<ui::Window>& window) = 0;
    // A bank provider's callback link: true when it was one and was handled.
    virtual bool openURL(const std::string& /*url*/,
                         const std::optional<std::string>& /*sourceApplication*/) {
        return false;
    }
};

// The goal widgets' refresher (systems from 14.0, always here).
class GoalWidgetsHook {
public:
    virtual ~GoalWidgetsHook() = default;
    virtual void initWidgetEventHandler(
        const std::shared_ptr<AccountDataProvider>& accounts,
        const std::shared_ptr<OVDatabaseProviderObserver>& observer) = 0;
    // The widgets' analytics: gives the widget data manager, when there is one, its analytics
    // data source once, then updates the analytics (when the application resigns active; called
    // on a global queue).
    virtual void updateWidgetsAnalytics() {}
    // A goal widget's link: when it is one, hands it to a new coordinator and answers that
    // coordinator (the delegate keeps it to act once the profile is there); else null.
    virtual std::shared_ptr<GoalsWidgetActionViewCoordinating> handleWidgetURL(
        const std::string& /*url*/) {
        return nullptr;
    }
};

// The watch's data controller.
class WatchHook {
public:
    virtual ~WatchHook() = default;
    virtual void start() = 0;
};

// The search index's data source.
class SearchIndexHook {
public:
    virtual ~SearchIndexHook() = default;
    virtual void start() = 0;
};

// ---- Links and files opened in the application.

// The backups' intake of an opened backup file.
class BackupImportHook {
public:
    virtual ~BackupImportHook() = default;
    // Copies the file of `url` into the backup folder: the copy's path, none on failure. Called
    // on a global queue.
    virtual std::optional<std::string> importBackupFromURL(const std::string& url) = 0;
};

// One transfer of the profiles an older edition handed over in a transfer file.
class ExternalAppDataTransfer {
public:
    virtual ~ExternalAppDataTransfer() = default;
    // Reads and checks the transfer file; false when it cannot be used.
    virtual bool loadTransferInfoFromUrl(const std::string& url) = 0;
    // Whether a profile of the file exists here already (the transfer would replace it).
    virtual bool hasExistingProfileInTransferData() const = 0;
    // The name of the edition that wrote the file.
    virtual std::string transferAppName() const = 0;
    // Forgets the transferred data (the user declined).
    virtual void removeTransferData() = 0;
    // Imports the profiles and reloads the open one; `completion` runs when done.
    virtual void tranferFromOldOrvaneWithCompletionHandler(std::function<void()> completion) = 0;
};

// The data exchange's transfer from older editions.
class DataTransferHook {
public:
    virtual ~DataTransferHook() = default;
    virtual std::shared_ptr<ExternalAppDataTransfer> makeTransfer() = 0;
};
// ---- End of links and files.
// ---- Remote notifications.

// The pushes of the iCloud sync and of the cloud service's sync engine, and the push token.
class RemotePushHook {
public:
    virtual ~RemotePushHook() = default;
    // The sync engine's latest device parameters take `token` (hexadecimal) as their push
    // token and are sent to the cloud service again.
    virtual void updatePushToken(const std::string& token) = 0;
    // Whether the iCloud sync recognises the payload as one of its notifications.
    virtual bool isCloudKitNotification(const fnd::Value& payload) = 0;
    virtual void handleCloudKitNotification(const fnd::Value& payload) = 0;
    // Any other push: the sync engine synchronises.
    virtual void setNeedsSynchronize() = 0;
};

// What the bank webhooks relayed by the cloud service start in online banking: its providers
// logic (loads, disconnections) and its connections coordinator (the reconnect flows).
// Called from a background queue except the two refreshes (main thread).
class OnlineBankingPushHook {
public:
    virtual ~OnlineBankingPushHook() = default;
    virtual void loadTransactionsForBalances(
        const std::vector<std::shared_ptr<Balance>>& accounts,
        const std::shared_ptr<UserAccountRecord>& profile, bool isReloading,
        bool isPushNotification, const std::shared_ptr<OBTransactionsDelegate>& delegate) = 0;
    virtual void disconnectAccountFromBalance(const std::shared_ptr<Balance>& account,
                                              const std::shared_ptr<UserAccountRecord>& profile,
                                              bool isRemoveConnection) = 0;
    virtual void refreshConnectionWithBank(const std::shared_ptr<OBBank>& bank,
                                           const std::string& redirectUrl) = 0;
    virtual void refreshConnectionWithBankLinkToken(const std::shared_ptr<OBBank>& bank,
                                                    const std::string& linkToken) = 0;
};

// ---- End of remote notifications.

// The registered hooks. Registration happens at start-up, before the launch, on the main
// thread; reads are made from the main thread as well.
struct ShellHooks {
    std::shared_ptr<ARHostHook> arHost;
    std::shared_ptr<DeviceIdentityHook> deviceIdentity;
    std::shared_ptr<CloudSyncHook> cloudSync;
    std::shared_ptr<SignInHook> signIn;
    std::shared_ptr<AnalyticsHook> analytics;
    std::shared_ptr<OnlineBankingHook> onlineBanking;
    std::shared_ptr<GoalWidgetsHook> goalWidgets;
    std::shared_ptr<WatchHook> watch;
    std::shared_ptr<SearchIndexHook> searchIndex;
    std::shared_ptr<PromptsHook> prompts;
    // The home-screen quick actions' controller (rebuilt by a background fetch).
    std::shared_ptr<ApplicationShortcutUpdating> applicationShortcutController;
    // Opened backup files and transfer files.
    std::shared_ptr<BackupImportHook> backupImport;
    std::shared_ptr<DataTransferHook> dataTransfer;
    // Remote notifications: the sync pushes and token, the bank webhooks.
    std::shared_ptr<RemotePushHook> remotePushes;
    std::shared_ptr<OnlineBankingPushHook> onlineBankingPushes;
    // A link that is no other subsystem's, handed to the Today widget's bridge (which clears
    // the widget's pending link, then has openTodayWidgetResource match it). Empty: matched
    // by openTodayWidgetURL alone.
    std::function<void(const std::string& url)> todayWidgetLink;

    static ShellHooks& shared();
    // Forgets every registration (between tests).
    static void reset();
    // Tells the badges where the sync service switched on is read: `cloudSync`, whatever is
    // registered there when they ask. The program calls it once at start-up.
    static void registerWithBadges();
};

}  // namespace orv
