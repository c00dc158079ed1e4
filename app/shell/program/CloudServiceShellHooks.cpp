/*
 * Builds the sync engine, the account session and the device manager once per process, joins them
 * and hands them out through accessor functions. They live in one shared structure behind a mutex,
 * filled by startCloudServiceSync. Before that call, or when the cloud services are not
 * configured, the accessors return null. A change of locale or language or a new push token leads
 * to a fresh set of device parameters, which handParameters passes to the engine.
 */
#include "app/shell/program/CloudServiceShellHooks.h"

#include <utility>

#include <mutex>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/engine/DeviceInfo.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVCSyncEngineSteps.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace cloud_service_shell {

// What the More tab, the badges and the lock screen read of the account session.
class SessionReadings : public MoreAccountSession, public BadgeAccountSessionHook, public AuthCloudSession {
public:
    // The session must not be null, as the readings use it unchecked. Nothing is cached, so a
    // sign-in or sign-out shows at the next reading.
    explicit SessionReadings(std::shared_ptr<OVCAuth> session) : session_(std::move(session)) {}
    bool isLoggedIn() const override { return session_->isLoggedIn(); }
    // No user and a user without a name both read as an empty string; use isLoggedIn to tell
    // whether someone is signed in.
    std::string userName() const override {
        const auto user = session_->user();
        return user ? user->name().value_or("") : std::string();
    }
    std::string email() const override {
        const auto user = session_->user();
        return user ? user->email().value_or("") : std::string();
    }
    bool isEmailVerified() const override {
        const auto user = session_->user();
        return user && user->isEmailVerified();
    }
    bool needsReLogIn() const override { return session_->needsReLogIn(); }

private:
    std::shared_ptr<OVCAuth> session_;
};

// The mutex guards every other field. Take it to copy a pointer or string out, and release it
// before calling into the engine.
struct Wiring {
    std::mutex mutex;
    // Says that a start was tried, not that it built anything: it is also true when the cloud
    // services are not configured. Test engine for that.
    bool started = false;
    std::shared_ptr<OVCSyncManager> engine;
    std::shared_ptr<OVCAuth> session;
    std::shared_ptr<SessionReadings> readings;
    std::shared_ptr<OVCDeviceManager> devices;
    // Owned here because the device manager is built from a reference to it.
    std::unique_ptr<OVDeviceInfoManager> deviceInfo;
    std::string deviceId;
    // Empty until a token is known; it may be filled before the engine exists.
    std::string pushToken;
};

// Kept past the static destructors, as the engine is.
Wiring& wiring() {
    // The language makes this first construction thread-safe, so the mutex is ready for whichever
    // thread comes first.
    static auto* shared = new Wiring;
    return *shared;
}

// The parameters as they stand: this device (the keychain's identifier, its name and type), the
// push certificate of the configuration, the interface's locale and language, the push token
// once known.
std::shared_ptr<OVCDeviceParameters> currentParameters(const std::string& deviceId,
                                                       const std::string& pushToken) {
    auto parameters = std::make_shared<OVCDeviceParameters>();
    parameters->deviceIdentifier = deviceId;
    parameters->deviceName = DeviceInfo::deviceName();
    parameters->deviceType = DeviceInfo::deviceType();
    const std::string certificate = aws::CloudServices::value("PUSH_CERTIFICATE_ID_FOR_SERVER");
    // An empty setting leaves the parameter as constructed instead of storing an empty string; the
    // push token below is treated the same way.
    if (!certificate.empty()) {
        parameters->pushCertificateId = certificate;
    }
    parameters->locale = InterfaceLanguage::currentLocaleString();
    parameters->language = InterfaceLanguage::currentLanguageKey();
    if (!pushToken.empty()) {
        parameters->pushToken = pushToken;
    }
    return parameters;
}

// Copies what it needs under the lock and calls the engine after releasing it. The mutex is not
// recursive, so an engine that came back to one of the accessors on this thread would otherwise
// deadlock. Without an engine it does nothing.
void handParameters() {
    std::shared_ptr<OVCSyncManager> engine;
    std::string token;
    std::string deviceId;
    {
        auto& shared = wiring();
        std::lock_guard lock(shared.mutex);
        engine = shared.engine;
        token = shared.pushToken;
        deviceId = shared.deviceId;
    }
    if (engine) {
        engine->updateDeviceParameters(currentParameters(deviceId, token));
    }
}

}  // namespace cloud_service_shell

namespace css = cloud_service_shell;

// Later calls return at once. The whole assembly runs under the lock, so another thread's accessor
// waits and then finds either everything or nothing. Code called inside the block must not use
// this file's accessors on the same thread, as they take the same mutex.
void startCloudServiceSync() {
    auto& shared = css::wiring();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.started) {
            return;
        }
        // Set before the configuration check, so a start without cloud services is final for the
        // process: a second call does not look at the configuration again.
        shared.started = true;
        if (!aws::ServiceEndpoint::cloudServices().isConfigured()) {
            return;
        }
        auto engine = OVCSyncManager::sharedInstance();
        // One maker-side id helper for the engine and the account session.
        auto helper = std::make_shared<OVKestrixUserIdHelper>(fnd::UbiquitousKeyValueStore::defaultStore());
        engine->setKestrixUserIdHelper(helper);
        engine->setCloudSyncManager(OVCloudSyncManager::sharedInstance());
        // The alert about data of a newer format, through the application delegate.
        engine->setErrorAlertPresenter([](const fnd::Error& error) {
            // The delegate is looked up when the error arrives; if there is none at that moment,
            // no alert is shown.
            if (auto delegate = CommonAppDelegate::shared()) {
                delegate->presentAlertModel(OVAlertModel::errorAlertWithError(error));
            }
        });
        // No online banking yet: nothing to cancel or reset when a profile is replaced.
        engine->setObProvidersLogic(nullptr);
        // The engine's own pull, received changes and push.
        engine->setIterationSteps(std::make_shared<OVCSyncEngineSteps>());
        // The account session over the cloud service's user pool and credentials; the
        // interface client's delegate reaches it as the registered session (deleted users).
        shared.session = OVCAuth::sharedInstance();
        // The session gets its helper and the engine before setShared makes it reachable to
        // others; only then does the engine get the session.
        shared.session->setKestrixUserIdHelper(helper);
        shared.session->setSyncManager(engine);
        CloudAccountSession::setShared(shared.session);
        engine->setOvcAuth(shared.session);
        shared.readings = std::make_shared<css::SessionReadings>(shared.session);
        MoreHooks::shared().accountSession = shared.readings;
        BadgeHooks::shared().accountSession = shared.readings;
        shared.deviceInfo = std::make_unique<OVDeviceInfoManager>(OBKeychainManager::sharedManager());
        shared.deviceId = shared.deviceInfo->deviceId();
        shared.devices = std::make_shared<OVCDeviceManager>(
            std::make_shared<OVCDeviceManagerConfiguration>(engine->apiClient(), engine->store()),
            *shared.deviceInfo);
        engine->setDeviceManager(shared.devices);
        shared.engine = engine;
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name : {InterfaceLanguage::kCurrentLocaleDidChangeNotification.c_str(),
                             InterfaceLanguage::kChangeLanguageNotification}) {
        // Held for the process, as the engine is.
        (void)center.addObserver(name, [](const fnd::Notification&) { css::handParameters(); });
    }
    // Runs after the block because handParameters takes the same mutex. This first hand-over also
    // carries a push token that came before the start.
    css::handParameters();
}

// The returned pointer is a shared copy, so it stays valid after the lock is released. Callers
// must test it for null.
std::shared_ptr<OVCSyncManager> cloudServiceEngine() {
    auto& shared = css::wiring();
    std::lock_guard lock(shared.mutex);
    return shared.engine;
}

std::shared_ptr<OVCAuth> cloudServiceSession() {
    auto& shared = css::wiring();
    std::lock_guard lock(shared.mutex);
    return shared.session;
}

// The same object the More tab and the badges read, seen here through the lock screen's interface.
std::shared_ptr<AuthCloudSession> cloudServiceSessionReadings() {
    auto& shared = css::wiring();
    std::lock_guard lock(shared.mutex);
    return shared.readings;
}

std::shared_ptr<OVCDeviceManager> cloudServiceDevices() {
    auto& shared = css::wiring();
    std::lock_guard lock(shared.mutex);
    return shared.devices;
}

// The token is stored even without an engine. If "t1" comes before the start, handParameters finds
// no engine and returns, and the last step of startCloudServiceSync hands "t1" over.
void updateCloudServicePushToken(const std::string& token) {
    {
        auto& shared = css::wiring();
        std::lock_guard lock(shared.mutex);
        shared.pushToken = token;
    }
    css::handParameters();
}

// Gets the engine through the accessor, so the lock is already free when the engine is called;
// without an engine the request is dropped.
void cloudServiceSetNeedsSynchronize() {
    if (auto engine = cloudServiceEngine()) {
        engine->setNeedsSynchronize();
    }
}

}  // namespace orv
