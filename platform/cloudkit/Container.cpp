/*
 * Connects an application to its private cloud database: it gathers the settings, follows the
 * device's account file and sends each request with that account's token. A request enters through
 * call(), which looks up the account and, when the account or push token is new, registers the
 * push token first; send() then builds the address and turns the reply into a body or an error.
 * The account is cached and read again when its file's stamp changes, at each call and from an
 * optional watcher thread. A change clears what was known for the old account and is announced to
 * observers. Containers must be owned by a shared pointer, as make() arranges.
 */
#include "platform/cloudkit/Container.h"

#include <filesystem>
#include <utility>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Wire.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/URLSession.h"

namespace ck {

namespace {

// A path segment or query value with every character but the unreserved ones encoded, so that a
// token's "+", "/" or "=" keeps the address's meaning.
std::mutex& hooksMutex() {
    // Guards the two process-wide hooks below. All three are local statics, created at first use,
    // so a hook can be set even while other static objects are still being initialised.
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared slot, so the caller must hold hooksMutex() while reading or
// replacing it.
CloudSettings::SettingsLookup& settingsLookup() {
    static CloudSettings::SettingsLookup lookup;
    return lookup;
}

Container::PushTokenSource& pushTokenSource() {
    static Container::PushTokenSource source;
    return source;
}

// The error of a call that could not reach the service.
fnd::Error transferError(const fnd::Error& error) {
    int64_t code = kErrorNetworkFailure;
    if (error.domain == fnd::URLSession::kErrorDomain) {
        if (error.code == fnd::URLSession::kErrorCancelled) {
            code = kErrorOperationCancelled;
        } else if (error.code == fnd::URLSession::kErrorCannotConnectToHost ||
                   error.code == fnd::URLSession::kErrorBadURL) {
            code = kErrorNetworkUnavailable;
        }
    }
    auto mapped = makeError(code, code == kErrorNetworkUnavailable
                                      ? "The cloud service cannot be reached"
                                      : "The connection to the cloud service failed");
    mapped.setUnderlyingError(error);
    return mapped;
}

}  // namespace

void CloudSettings::setSettingsLookup(SettingsLookup lookup) {
    std::lock_guard lock(hooksMutex());
    settingsLookup() = std::move(lookup);
}

std::string CloudSettings::value(const std::string& key) {
    // Copied under the lock and called outside it, so a lookup may take its time or even replace
    // the hook without blocking on the mutex.
    SettingsLookup lookup;
    {
        std::lock_guard lock(hooksMutex());
        lookup = settingsLookup();
    }
    if (lookup) {
        // An empty answer counts as not set and falls through to the bundle's own value. A key
        // found in neither place gives an empty string, not an error.
        if (auto text = lookup(key); !text.empty()) {
            return text;
        }
    }
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).stringOr("");
}

// Used by containers whose configuration names no source of its own. It is read at each call, so
// setting it later also reaches containers that already exist.
void Container::setPushTokenSource(PushTokenSource source) {
    std::lock_guard lock(hooksMutex());
    pushTokenSource() = std::move(source);
}

ContainerConfiguration Container::configurationFromSettings(const std::string& identifier) {
    ContainerConfiguration configuration;
    configuration.containerIdentifier = identifier;
    // An unset environment leaves the configuration's default in place instead of overwriting it
    // with an empty string.
    if (auto environment = CloudSettings::value(CloudSettings::kEnvironmentKey);
        !environment.empty()) {
        configuration.environment = environment;
    }
    configuration.serverURL = CloudSettings::value(CloudSettings::kURLKey);
    // send() adds a path that begins with "/", so "host//" is cut to "host" to avoid doubled
    // slashes in the address.
    while (!configuration.serverURL.empty() && configuration.serverURL.back() == '/') {
        configuration.serverURL.pop_back();
    }
    configuration.trustedCertificatesFile = CloudSettings::value(CloudSettings::kCAFileKey);
    configuration.apiToken = CloudSettings::value(CloudSettings::kAPITokenKey);
    configuration.accountFile =
        fnd::Sandbox::library() / "Preferences" / "iCloudAccount.plist";
    // The identifier is part of the path, so containers with different identifiers do not share
    // cached assets.
    configuration.assetCacheFolder = fnd::Sandbox::caches() / "CloudKit" / identifier / "Assets";
    return configuration;
}

// The identifier is looked up once, at the first call, and later changes to the setting have no
// effect. The static pointer keeps this container alive until the program ends.
std::shared_ptr<Container> Container::defaultContainer() {
    static std::mutex mutex;
    static std::shared_ptr<Container> container;
    std::lock_guard lock(mutex);
    if (!container) {
        auto identifier = CloudSettings::value(CloudSettings::kContainerIdentifierKey);
        container = containerWithIdentifier(identifier.empty() ? kDefaultContainerIdentifier
                                                               : identifier);
    }
    return container;
}

// Makes a new container at each call, with its own account state and perhaps its own watcher;
// nothing is shared between two calls with the same identifier.
std::shared_ptr<Container> Container::containerWithIdentifier(const std::string& identifier) {
    return make(configurationFromSettings(identifier));
}

std::shared_ptr<Container> Container::make(ContainerConfiguration configuration,
                                           std::shared_ptr<Transport> transport) {
    if (!transport) {
        // Must come before the configuration is moved into the container below, since it reads the
        // certificate path from it.
        transport = std::make_shared<URLSessionTransport>(configuration.trustedCertificatesFile);
    }
    std::shared_ptr<Container> container(
        new Container(std::move(configuration), std::move(transport)));
    // Done here and not in the constructor, because checkAccountFile() may need a pointer to
    // itself, which exists only once a shared pointer owns the object. This first read announces
    // nothing.
    container->checkAccountFile();
    if (container->configuration_.accountCheckInterval.count() > 0) {
        // The thread gets a weak pointer, so it does not keep the container alive, and its own
        // share of watch_, so it can still see the stop flag after the container has gone.
        container->watcher_ = std::thread(watchAccountFile, std::weak_ptr<Container>(container),
                                          container->watch_,
                                          container->configuration_.accountCheckInterval);
    }
    return container;
}

Container::Container(ContainerConfiguration configuration, std::shared_ptr<Transport> transport)
    : configuration_(std::move(configuration)), transport_(std::move(transport)) {}

Container::~Container() {
    {
        std::lock_guard lock(watch_->mutex);
        // Set under the mutex that the watcher holds from its check of the flag until it waits, so
        // the wake-up below cannot fall between the two and be lost.
        watch_->stopping = true;
    }
    watch_->changed.notify_all();
    if (watcher_.joinable()) {
        // The watcher may hold the last reference for a moment (while it announces a change):
        // then the container ends on its thread, which must not wait for itself.
        if (watcher_.get_id() == std::this_thread::get_id()) {
            // The detached thread returns to its loop, sees the flag through its own share of the
            // watch state and ends without touching the container.
            watcher_.detach();
        } else {
            watcher_.join();
        }
    }
}

std::shared_ptr<Database> Container::privateCloudDatabase() {
    std::lock_guard lock(mutex_);
    // Only a weak reference is kept: callers share one database while somebody holds it, and a new
    // one is made after the last has let go.
    auto database = privateDatabase_.lock();
    if (!database) {
        database = Database::make(std::static_pointer_cast<Container>(shared_from_this()),
                                  Database::Scope::Private);
        privateDatabase_ = database;
    }
    return database;
}

Container::FileStamp Container::stampOfAccountFile() const {
    std::error_code error;
    FileStamp stamp;
    const auto status = std::filesystem::status(configuration_.accountFile, error);
    // A missing file, an unreadable one and a folder all give the same default stamp, so passing
    // from one of these states to another does not count as a change.
    if (error || !std::filesystem::is_regular_file(status)) {
        return stamp;
    }
    stamp.exists = true;
    stamp.modified = std::filesystem::last_write_time(configuration_.accountFile, error);
    stamp.size = std::filesystem::file_size(configuration_.accountFile, error);
    return stamp;
}

// An empty result means signed out, whether the path, the configuration or the token is missing.
std::optional<Container::Account> Container::readAccountFile() const {
    if (configuration_.accountFile.empty()) {
        return std::nullopt;
    }
    // The account file lies in its data folder's Library/Preferences; the device's token is
    // sealed in that folder's keychain (a token still in the file is read too), as the key-value
    // store reads it.
    const auto root = configuration_.accountFile.parent_path().parent_path().parent_path();
    const auto configuration = fnd::UbiquitousKeyValueStore::configurationOfDataFolder(root);
    if (!configuration || configuration->webAuthToken.empty()) {
        return std::nullopt;
    }
    return Account{configuration->accountIdentifier, configuration->webAuthToken};
}

void Container::checkAccountFile() {
    // Taken before the file is read. If the file changes in between, the stored stamp is the older
    // one, and the next check reads the file again.
    const FileStamp stamp = stampOfAccountFile();
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        if (accountRead_ && stamp == stamp_) {
            return;
        }
        auto account = readAccountFile();
        // The first read sets the starting point and is not a change. A file rewritten with the
        // same account gets a new stamp but causes no notification either.
        changed = accountRead_ && account != account_;
        accountRead_ = true;
        stamp_ = stamp;
        if (account != account_) {
            account_ = std::move(account);
            // Both belong to the old account: the user record has to be asked for again, and the
            // push token registered again, under the new one.
            userRecordID_.reset();
            registeredPair_.clear();
        }
    }
    // Posted after the lock is released, because an observer may well ask for the current account,
    // which takes the same mutex and would deadlock.
    if (changed) {
        auto self = weak_from_this().lock();
        fnd::NotificationCenter::defaultCenter().post(kAccountChangedNotification, self);
        fnd::NotificationCenter::defaultCenter().post(kUbiquityIdentityDidChangeNotification, self);
    }
}

std::optional<Container::Account> Container::currentAccount() {
    // Looking at the file each time means that a sign-in or sign-out is seen by the next call even
    // without a watcher.
    checkAccountFile();
    std::lock_guard lock(mutex_);
    return account_;
}

void Container::watchAccountFile(std::weak_ptr<Container> container, std::shared_ptr<Watch> watch,
                                 std::chrono::milliseconds interval) {
    std::unique_lock lock(watch->mutex);
    while (!watch->stopping) {
        // Waking early does no harm: unless the flag is set, it only brings the next check
        // forward.
        watch->changed.wait_for(lock, interval);
        if (watch->stopping) {
            break;
        }
        // Released during the check because `self` may turn out to be the last reference. The
        // destructor then runs on this thread and takes the same mutex.
        lock.unlock();
        if (auto self = container.lock()) {
            self->checkAccountFile();
        }
        lock.lock();
    }
}

void Container::accountStatusWithCompletionHandler(
    std::function<void(AccountStatus, const std::optional<fnd::Error>&)> completion) {
    // Answered without the network, and before this method returns, so the completion must not
    // rely on being called later.
    if (!currentAccount()) {
        completion(AccountStatus::NoAccount, std::nullopt);
        return;
    }
    call("GET", "account/status", {},
         [completion = std::move(completion)](fnd::Result<std::string> reply) {
             if (!reply.ok()) {
                 const auto& error = reply.error();
                 if (error.domain == kErrorDomain && error.code == kErrorNotAuthenticated) {
                     // The service no longer knows the device's token: signed out.
                     completion(AccountStatus::NoAccount, std::nullopt);
                 } else if (error.domain == kErrorDomain &&
                            error.code == kErrorPermissionFailure) {
                     completion(AccountStatus::Restricted, std::nullopt);
                 } else {
                     // Other failures, a lost connection for instance, say nothing about the
                     // account, so they come with the error instead of being read as signed out.
                     completion(AccountStatus::CouldNotDetermine, error);
                 }
                 return;
             }
             const auto status = wire::accountStatusFromReply(*reply);
             if (!status) {
                 completion(AccountStatus::CouldNotDetermine,
                            makeError(kErrorServerRejectedRequest,
                                      "The service answered no account status"));
                 return;
             }
             completion(*status, std::nullopt);
         });
}

void Container::fetchUserRecordIDWithCompletionHandler(
    std::function<void(const std::optional<RecordID>&, const std::optional<fnd::Error>&)>
        completion) {
    if (!currentAccount()) {
        completion(std::nullopt, makeError(kErrorNotAuthenticated, "No iCloud account"));
        return;
    }
    std::optional<RecordID> known;
    {
        std::lock_guard lock(mutex_);
        known = userRecordID_;
    }
    // The identifier is fetched once per account; checkAccountFile() clears it when the account
    // changes. The completion runs outside the lock, so it may call the container again.
    if (known) {
        completion(known, std::nullopt);
        return;
    }
    // Weak, so this handler does not keep the container alive by itself. If the container is gone
    // the identifier is not cached, but the completion still receives it.
    auto weak = std::weak_ptr<Container>(std::static_pointer_cast<Container>(shared_from_this()));
    call("GET", "users/caller", {},
         [weak, completion = std::move(completion)](fnd::Result<std::string> reply) {
             if (!reply.ok()) {
                 completion(std::nullopt, reply.error());
                 return;
             }
             const auto name = wire::userRecordNameFromReply(*reply);
             if (name.empty()) {
                 completion(std::nullopt, makeError(kErrorServerRejectedRequest,
                                                    "The service answered no user record"));
                 return;
             }
             RecordID id(name);
             if (auto self = weak.lock()) {
                 std::lock_guard lock(self->mutex_);
                 self->userRecordID_ = id;
             }
             completion(id, std::nullopt);
         });
}

// Without a server address or an account the completion gets its error at once, on the calling
// thread. Otherwise one request is sent, or two when the push token has to be registered first.
void Container::call(const std::string& method, const std::string& callPath, std::string jsonBody,
                     std::function<void(fnd::Result<std::string>)> completion) {
    if (configuration_.serverURL.empty()) {
        completion(makeError(kErrorNetworkUnavailable, "No cloud service is configured"));
        return;
    }
    // One copy of the account serves both the registration and the call, so the two carry the same
    // token even if the file changes in between.
    const auto account = currentAccount();
    if (!account) {
        completion(makeError(kErrorNotAuthenticated, "No iCloud account"));
        return;
    }
    PushTokenSource source = configuration_.pushTokenSource;
    if (!source) {
        std::lock_guard lock(hooksMutex());
        source = pushTokenSource();
    }
    const std::string pushToken = source ? source() : std::string();
    // Joining both tokens means that a change of either asks for a new registration: after
    // "A\nP1", both "A\nP2" and "B\nP1" count as unregistered.
    const std::string pair = account->webAuthToken + "\n" + pushToken;
    bool registerFirst = false;
    if (!pushToken.empty()) {
        std::lock_guard lock(mutex_);
        registerFirst = registeredPair_ != pair;
    }
    if (!registerFirst) {
        send(method, callPath, *account, std::move(jsonBody), std::move(completion));
        return;
    }
    // A strong reference, because the actual call is only sent once the registration has been
    // answered, and the container has to last until then.
    auto self = std::static_pointer_cast<Container>(shared_from_this());
    send("POST", "tokens/register", *account,
         wire::tokenRegistration(configuration_.environment, pushToken),
         [self, method, callPath, account = *account, pair, jsonBody = std::move(jsonBody),
          completion = std::move(completion)](fnd::Result<std::string> reply) mutable {
             if (reply.ok()) {
                 std::lock_guard lock(self->mutex_);
                 self->registeredPair_ = pair;
             }
             // A failed registration is tried again before the next call; this one goes on.
             self->send(method, callPath, account, std::move(jsonBody), std::move(completion));
         });
}

void Container::send(const std::string& method, const std::string& callPath,
                     const Account& account, std::string jsonBody,
                     std::function<void(fnd::Result<std::string>)> completion) {
    TransportRequest request;
    request.method = method;
    // Encodes everything but unreserved characters, so a "+" in a token travels as "%2B". The call
    // path is added as it is, because its slashes separate segments.
    const auto encoded = [](std::string_view text) {
        return fnd::URLComponents::percentEncodeUnreserved(text);
    };
    request.url = configuration_.serverURL + "/database/1/" +
                  encoded(configuration_.containerIdentifier) + "/" +
                  encoded(configuration_.environment) + "/private/" + callPath +
                  "?ckAPIToken=" + encoded(configuration_.apiToken) +
                  "&ckWebAuthToken=" + encoded(account.webAuthToken);
    // Other methods send no body, and whatever was passed as one is ignored. An empty body on a
    // POST becomes "{}", so that the service still gets valid JSON.
    if (method == "POST") {
        request.contentType = "application/json";
        request.body = fnd::Data::fromString(jsonBody.empty() ? "{}" : jsonBody);
    }
    transport_->send(std::move(request),
                     [completion = std::move(completion)](fnd::Result<TransportResponse> reply) {
                         if (!reply.ok()) {
                             // No reply came at all, so the error is built from the transfer's. A
                             // reply with a status outside 200 to 299 is handled below, where the
                             // service's own body supplies the error.
                             completion(transferError(reply.error()));
                             return;
                         }
                         // Copied as one block (Data::toString copies byte by byte): a
                         // page of records is a large body.
                         std::string body(reinterpret_cast<const char*>(reply->body.bytes()),
                                          reply->body.length());
                         if (reply->statusCode < 200 || reply->statusCode > 299) {
                             completion(wire::errorFromReply(reply->statusCode, body));
                             return;
                         }
                         completion(std::move(body));
                     });
}

}  // namespace ck
