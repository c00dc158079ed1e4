#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/shell/app/launch/ShellHooks.h"

namespace orv {

class CloudKitSyncManager;

// The sync channels' side of the shell's hooks: the iCloud channel's here, the cloud service's
// engine through CloudServiceShellHooks (started with the initial subscriptions, handed the
// push token and the pushes that are not the private database's).

// The launch's cloud hook: `startCloudKitSync` makes the process's `CloudKitSyncManager` (the
// device's identifier, the data folder's documents folder) and makes it the journal's sender;
// a push that launched the application goes to it; the service switched on is the sync-service
// switch's (`OVCloudSyncManager`); the initial subscriptions repair both switches found on (to
// iCloud), then start the cloud service's engine.
class ICloudSyncHook : public CloudSyncHook {
public:
    // The device's identifier every record carries ("deviceID"): the keychain's, through the
    // shell's device identity.
    explicit ICloudSyncHook(std::function<std::string()> deviceID);

    void initialSubscriptionsAndSync(
        const std::shared_ptr<OVAppSessionSettings>& sessionSettings) override;
    void interceptDidFinishLaunching() override;
    // Once: later calls keep the manager made first.
    void startCloudKitSync() override;
    void handleRemoteNotification(const fnd::Value& notification) override;
    int64_t serviceType() const override;
    void registerForRemoteNotifications() override;
    // The account session's (none while the cloud services are not configured).
    std::shared_ptr<AuthCloudSession> authSession() override;
    void interceptOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                          const fnd::Value& annotation) override;

private:
    std::function<std::string()> deviceID_;
};

// The pushes: those of the private database go to the manager's subscription handling; the
// push token and every other push go to the cloud service's sync engine.
class ICloudRemotePushes : public RemotePushHook {
public:
    void updatePushToken(const std::string& token) override;
    bool isCloudKitNotification(const fnd::Value& payload) override;
    void handleCloudKitNotification(const fnd::Value& payload) override;
    void setNeedsSynchronize() override;
};

// The profile store's word to the sync channels: a profile added, edited or deleted on this
// device goes to the process's manager (nothing without one), which notes a deletion while the
// switch is on and asks for a profile pass, and to the cloud service's engine, which records it
// while active.
class ICloudProfileChanges : public ProfileSyncFacade {
public:
    void addAccount(const std::shared_ptr<UserAccount>& account) override;
    void editAccount(const std::shared_ptr<UserAccount>& account) override;
    void deleteAccount(const std::shared_ptr<UserAccount>& account) override;
};

// Hands a push's user info to the process's manager as a notification of the private database;
// whether the manager took it (false without a manager, or for a payload that is no such push).
bool handCloudKitPushToManager(const fnd::Value& payload);

// Registers both hooks in `ShellHooks`, the profile store's sync facade, iCloud switch and
// reload of the application's profile, and the More menu's iCloud lines (the technical summary, the reset of the check date). Once, at start-up, on the main thread, after the device
// identity is registered.
void registerICloudShellHooks();

// At exit, before the background work is waited for: the process's manager starts nothing
// more (a reply arriving while the exit destroys the program's statics would otherwise start
// the next request). Nothing without a manager.
void shutDownCloudKitSyncAtExit();

}  // namespace orv
