// The program's own services on the platform: the push client of the cloud services, the cloud
// clients' settings, the key-value store's server and host verbs, the device's identity and the
// federated sign-in.

#include "app/shell/program/ProgramServices.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/account/federated/FederatedSignInSetup.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/cloudkit/Container.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/notifications/RemoteNotifications.h"
#include "platform/push/PushClient.h"
#include "platform/ui/HostCommands.h"

namespace orv {
namespace {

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

// The launch sets up the federated sign-in client once, from the cloud account's keys.
class FederatedSignInHook : public SignInHook {
public:
    void initialize() override { FederatedSignInSetup().initialize(); }
};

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

}  // namespace

void registerDeviceIdentity() {
    ShellHooks::shared().deviceIdentity = std::make_shared<KeychainDeviceIdentity>();
}

void registerFederatedSignIn() {
    ShellHooks::shared().signIn = std::make_shared<FederatedSignInHook>();
}

void registerProgramCloudServices() {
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

void startProgramPushDelivery() {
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

}  // namespace orv
