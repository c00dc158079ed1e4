#include "app/shell/program/ICloudShellHooks.h"

#include <utility>

#include "app/core/journal/JournalHooks.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/icloud/CKContainerDefaultOrvaneContainer.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/program/CloudServiceShellHooks.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/QueryNotification.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
ICloudSyncHook::ICloudSyncHook(std::function<std::string()> deviceID)
    : deviceID_(std::move(deviceID)) {}

void ICloudSyncHook::initialSubscriptionsAndSync(
    const std::shared_ptr<OVAppSessionSettings>& /*sessionSettings*/) {
    // The first of the launch's sync steps: neither engine has started, and the settings file
    // has been read (protected data is available).
    OVCloudSyncManager::repairSwitchesAtLaunch();
    startCloudServiceSync();
}

// After analytics has started: the account session resumes now, or once protected data is
// available.
void ICloudSyncHook::interceptDidFinishLaunching() {
    if (auto session = cloudServiceSession()) {
        session->interceptApplicationDidFinishLaunching();
    }
}

void ICloudSyncHook::interceptOpenURL(const std::string& /*url*/,
                                      const std::optional<std::string>& /*sourceApplication*/,
                                      const fnd::Value& /*annotation*/) {
    if (auto session = cloudServiceSession()) {
        session->interceptApplicationOpenURL();
    }
}

std::shared_ptr<AuthCloudSession> ICloudSyncHook::authSession() {
    return cloudServiceSessionReadings();
}

void ICloudSyncHook::startCloudKitSync() {
    if (CloudKitSyncManager::sharedInstance()) {
        return;
    }
    CloudKitSyncManager::Configuration configuration;
    // The container the data folder is configured for (the app-wide settings that
    // --cloud-config writes, then the information list), as the database client reads it.
    configuration.container = CKContainerDefaultOrvaneContainer::containerForIdentifier(
        ck::CloudSettings::value(ck::CloudSettings::kContainerIdentifierKey));
    configuration.documentsFolder = fnd::Sandbox::documents();
    configuration.deviceID = deviceID_ ? deviceID_() : std::string();
    auto manager = CloudKitSyncManager::make(std::move(configuration));
    // A transaction a push pointed to opens as the delegate opens one from a link: its account
    // for a transaction of a system kind, else the editor.
    CloudKitSyncManager::RemoteNotificationOpening opening;
    opening.openBalance = [](const fnd::ObjectPtr& account) {
        if (auto delegate = CommonAppDelegate::shared()) {
            delegate->goto_openBalance(account);
        }
    };
    opening.editTransaction = [](const fnd::ObjectPtr& transaction) {
        if (auto delegate = CommonAppDelegate::shared()) {
            delegate->goto_editTransaction(transaction);
        }
    };
    manager->setRemoteNotificationOpening(std::move(opening));
    CloudKitSyncManager::setSharedInstance(manager);
    // From here on every journal entry reaches the manager, which routes it into its profile's
    // send queue (or completes it at once while the switch is off).
    JournalHooks hooks = JournalHooks::current();
    hooks.cloud = manager;
    JournalHooks::setCurrent(std::move(hooks));
}

void ICloudSyncHook::handleRemoteNotification(const fnd::Value& notification) {
    handCloudKitPushToManager(notification);
}

int64_t ICloudSyncHook::serviceType() const {
    return OVCloudSyncManager::sharedInstance()->serviceType();
}

void ICloudSyncHook::registerForRemoteNotifications() {
    OVCloudSyncManager::sharedInstance()->registerForRemoteNotifications();
}

void ICloudRemotePushes::updatePushToken(const std::string& token) {
    updateCloudServicePushToken(token);
}

bool ICloudRemotePushes::isCloudKitNotification(const fnd::Value& payload) {
    return ck::Notification::notificationFromRemoteNotificationDictionary(payload) != nullptr;
}

void ICloudRemotePushes::handleCloudKitNotification(const fnd::Value& payload) {
    handCloudKitPushToManager(payload);
}

void ICloudRemotePushes::setNeedsSynchronize() {
    cloudServiceSetNeedsSynchronize();
}

void ICloudProfileChanges::addAccount(const std::shared_ptr<UserAccount>& account) {
    if (auto manager = CloudKitSyncManager::sharedInstance()) {
        manager->addAccount(account);
    }
    if (auto engine = cloudServiceEngine()) {
        engine->syncAccount(account, OVCSyncManager::kActionAdd);
    }
}

void ICloudProfileChanges::editAccount(const std::shared_ptr<UserAccount>& account) {
    if (auto manager = CloudKitSyncManager::sharedInstance()) {
        manager->editAccount(account);
    }
    if (auto engine = cloudServiceEngine()) {
        engine->syncAccount(account, OVCSyncManager::kActionEdit);
    }
}

void ICloudProfileChanges::deleteAccount(const std::shared_ptr<UserAccount>& account) {
    if (auto manager = CloudKitSyncManager::sharedInstance()) {
        manager->deleteAccount(account);
    }
    if (auto engine = cloudServiceEngine()) {
        engine->syncAccount(account, OVCSyncManager::kActionDelete);
    }
}

bool handCloudKitPushToManager(const fnd::Value& payload) {
    auto manager = CloudKitSyncManager::sharedInstance();
    auto notification = ck::Notification::notificationFromRemoteNotificationDictionary(payload);
    if (!manager || !notification) {
        return false;
    }
    return manager->handleSubscriptionNotification(notification);
}

void registerICloudShellHooks() {
    auto& shell = ShellHooks::shared();
    std::weak_ptr<DeviceIdentityHook> identity = shell.deviceIdentity;
    shell.cloudSync = std::make_shared<ICloudSyncHook>([identity] {
        auto hook = identity.lock();
        return hook ? hook->deviceId() : std::string();
    });
    shell.remotePushes = std::make_shared<ICloudRemotePushes>();

    ProfileStoreHooks store = ProfileStoreHooks::current();
    store.syncFacade = std::make_shared<ICloudProfileChanges>();
    store.useiCloud = [] { return AppWideSettings::useiCloudFromUserDefaults(); };
    // After the open profile was replaced or deleted because of received data (main thread).
    store.reloadAccount = [] { AuthApplicationDelegate::shared()->reloadAccount(); };
    ProfileStoreHooks::setCurrent(std::move(store));

    auto& more = MoreHooks::shared();
    more.iCloudTechnicalInformation = [] {
        auto manager = CloudKitSyncManager::sharedInstance();
        return manager ? manager->userFeedbackTehnicalInformation() : std::string();
    };
    more.resetiCloudCheckDate = [] {
        if (auto manager = CloudKitSyncManager::sharedInstance()) {
            manager->resetPrivateCheckDate();
        }
    };
}

void shutDownCloudKitSyncAtExit() {
    if (auto manager = CloudKitSyncManager::sharedInstance()) {
        manager->shutDown();
    }
}

}  // namespace orv
