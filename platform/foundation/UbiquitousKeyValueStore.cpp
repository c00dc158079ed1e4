/*
 * Keeps a dictionary of values in memory and reconciles it with other stores, either through a
 * property list file guarded by a lock file or through a web service with a local cache file.
 * Reads and writes touch only memory after the first load; local changes also collect in pending_
 * until synchronize() hands them on. Both forms let a pending local change win over an outside one
 * and announce the other changed keys on the main queue. mutex_ guards the in-memory state, while
 * exchangeMutex_ lets one server exchange run at a time and is taken first. The account settings
 * in the data folder decide which form a store gets when it is made.
 */
#include "platform/foundation/UbiquitousKeyValueStore.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/URLSession.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStoreFileName = "KeyValueStore.plist";
constexpr const char* kLockFileName = "KeyValueStore.lock";
constexpr const char* kLocalStoreFileName = "UbiquitousKeyValueStore.plist";

// Guards gDefault, both while the store is first built and while it is dropped.
std::mutex gDefaultMutex;
std::shared_ptr<UbiquitousKeyValueStore> gDefault;

// Takes the first of three places that is available: the override variable, the home folder, the
// temporary folder. A variable set to an empty text counts as unset.
fs::path defaultStorageFolder() {
    if (const char* env = std::getenv("ORVANE_ICLOUD_HOME"); env != nullptr && env[0] != '\0') {
        return fs::path(env);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return fs::path(home) / ".orvane-icloud";
    }
    return fs::temp_directory_path() / "orvane-icloud";
}

// A folder name for the account: the identifier itself when it is a plain
// name, else its bytes in hexadecimal, so no identifier can reach outside the
// storage folder.
std::string accountFolderName(const std::string& account) {
    bool plain = account != "." && account != "..";
    for (unsigned char c : account) {
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '@' || c == '+')) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return account;
    }
    // Two digits a byte, high half first: "a/b" becomes "x-612f62".
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "x-";
    for (unsigned char c : account) {
        hex += kHex[c >> 4];
        hex += kHex[c & 0x0F];
    }
    return hex;
}

// A cheap fingerprint for noticing that a file was changed or replaced: inode, size and
// modification time in nanoseconds, so 2 s and 5 ns give 2000000005. A missing file gives three
// times -1, which differs from the stamp of an existing file, so appearing and vanishing both
// count as changes.
std::array<int64_t, 3> stampOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {-1, -1, -1};
    }
    return {static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The backing file's dictionary; an unreadable file is moved aside (and
// reported on the console, this layer having no log) and reads as empty.
Value::Dictionary readStoreFile(const fs::path& path) {
    auto& files = FileManager::defaultManager();
    if (!files.fileExists(path)) {
        return {};
    }
    // A file that reads well but holds something other than a dictionary is treated like one that
    // cannot be read.
    auto read = PropertyList::readFile(path);
    if (read.ok() && read->isDictionary()) {
        return *read->dictionary();
    }
    if (auto aside = files.moveItemAside(path, "unreadable"); aside.ok()) {
        std::fprintf(stderr, "UbiquitousKeyValueStore: unreadable store kept as %s\n",
                     aside->c_str());
    } else {
        std::fprintf(stderr, "UbiquitousKeyValueStore: unreadable store %s\n", path.c_str());
    }
    return {};
}

// MARK: The server form

std::mutex gLookupMutex;
// Both callbacks are guarded by gLookupMutex, and are copied out under it and called after it is
// released, so a callback may itself set a new one without a deadlock.
UbiquitousKeyValueStore::ServerLookup gServerLookup;
UbiquitousKeyValueStore::PushTokenSource gPushTokenSource;

std::optional<UbiquitousKeyValueStore::Server> configuredServer() {
    UbiquitousKeyValueStore::ServerLookup lookup;
    {
        std::lock_guard lock(gLookupMutex);
        lookup = gServerLookup;
    }
    auto server = lookup ? lookup() : std::nullopt;
    // An address, API token or container that is empty counts as no server at all, which sends
    // storeForDataFolder on to the file forms.
    if (!server || server->url.empty() || server->apiToken.empty() || server->container.empty()) {
        return std::nullopt;
    }
    return server;
}

// Reading the token in configurationOfDataFolder and storing it in setAccountOfDataFolder both go
// through this path and tokenQuery, so the two must keep agreeing on them.
fs::path keychainFileOf(const fs::path& root) {
    return root / "Library" / "Keychains" / "keychain.plist";
}

KeychainQuery tokenQuery(const std::string& account) {
    KeychainQuery query;
    query.service = UbiquitousKeyValueStore::kKeychainService;
    query.account = account;
    return query;
}

// Values travel as JSON. JSON has no dates or bytes: those become the one-key objects
// {"$date": seconds since 1970} and {"$data": base64}, and a dictionary that is itself a single
// "$" key is wrapped as {"$dictionary": {...}} so that it never reads back as one of them.
constexpr const char* kDateTag = "$date";
constexpr const char* kDataTag = "$data";
constexpr const char* kDictionaryTag = "$dictionary";

// Recurses through arrays and dictionaries; valueOfJSONValue is its inverse, and a change to the
// tags or the wrapping has to be made in both. A type without a case here becomes JSON null, which
// a reading store passes over.
nlohmann::json jsonOfValue(const Value& value) {
    switch (value.type()) {
        case Value::Type::Bool:
            return value.boolValue();
        case Value::Type::Integer:
            return value.integerValue();
        case Value::Type::Unsigned:
            return value.unsignedValue();
        case Value::Type::Real:
            return value.doubleValue();
        case Value::Type::String:
            return *value.string();
        case Value::Type::Date:
            return nlohmann::json{{kDateTag, value.date()->timeIntervalSince1970()}};
        case Value::Type::Data:
            return nlohmann::json{{kDataTag, base64EncodedString(*value.data())}};
        case Value::Type::Array: {
            nlohmann::json array = nlohmann::json::array();
            for (const Value& item : *value.array()) {
                array.push_back(jsonOfValue(item));
            }
            return array;
        }
        case Value::Type::Dictionary: {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, item] : *value.dictionary()) {
                object[key] = jsonOfValue(item);
            }
            // rfind with position 0 tests only the start of the key. A plain dictionary {"$date":
            // 5} is sent as {"$dictionary": {"$date": 5}}; without the wrapping it would come back
            // as a date. With two or more keys there is nothing to confuse, so no wrapping is
            // needed.
            if (object.size() == 1 && object.begin().key().rfind('$', 0) == 0) {
                return nlohmann::json{{kDictionaryTag, std::move(object)}};
            }
            return object;
        }
        default:
            return nullptr;
    }
}

// Works on JSON already parsed into a Value and turns the tagged one-key objects back into dates,
// bytes and dictionaries.
Value valueOfJSONValue(const Value& json) {
    if (const Value::Array* array = json.array()) {
        Value::Array items;
        items.reserve(array->size());
        for (const Value& item : *array) {
            items.push_back(valueOfJSONValue(item));
        }
        return Value(std::move(items));
    }
    const Value::Dictionary* object = json.dictionary();
    if (object == nullptr) {
        return json;
    }
    // The entries to read: the object's own, or those of the dictionary it wraps.
    const Value::Dictionary* entries = object;
    if (object->size() == 1) {
        const auto& [key, item] = *object->begin();
        // A tag counts only with a payload of the right type, so {"$date": true} stays an ordinary
        // dictionary.
        if (key == kDateTag && item.isNumber() && !item.isBool()) {
            return Value(Date(item.doubleValue()));
        }
        if (key == kDataTag && item.isString()) {
            // Text that does not decode falls through, and the object is kept as a dictionary with
            // the key "$data".
            if (auto data = dataWithBase64EncodedString(*item.string())) {
                return Value(std::move(*data));
            }
        }
        if (key == kDictionaryTag && item.isDictionary()) {
            // Only the wrapper is peeled off here. The loop below converts the inner items one by
            // one and never tests the inner dictionary as a whole, so {"$dictionary": {"$date":
            // 5}} gives back the dictionary {"$date": 5} and not a date.
            entries = item.dictionary();
        }
    }
    Value::Dictionary dictionary;
    for (const auto& [key, item] : *entries) {
        dictionary.emplace(key, valueOfJSONValue(item));
    }
    return Value(std::move(dictionary));
}

// One request to the services and its reply; `status` 0 when none came.
struct ServerReply {
    int64_t status = 0;
    std::string body;
    std::optional<Error> error;

    // Only 200 counts as success; other 2xx codes are treated as failures too.
    bool ok() const { return !error && status == 200; }
    // What went wrong, for the console: the status and the services' error code, or the
    // transfer's error. Never the request, whose address carries the tokens.
    std::string problem() const {
        if (error) {
            return "not reached (" + std::to_string(error->code) + " " +
                   error->localizedDescription() + ")";
        }
        // Stays empty when the body is not a JSON object or names no code, which leaves just "HTTP
        // 503", for example.
        std::string code;
        if (auto json = valueFromJSONText(body); json && json->isDictionary()) {
            code = (*json)["serverErrorCode"].stringOr("");
        }
        return "HTTP " + std::to_string(status) + (code.empty() ? "" : " " + code);
    }
};

// Turns the asynchronous transfer into a blocking call: the completion fills a promise and this
// thread waits on its future. It may wait for a long time, so callers must not hold mutex_.
ServerReply sendToServer(URLSession& session, URLRequest request, double timeout) {
    // Shared with the completion, because after a time-out this function returns while the
    // completion may still run and needs a promise to fill.
    auto promise = std::make_shared<std::promise<ServerReply>>();
    auto future = promise->get_future();
    auto task = session.dataTaskWithRequest(
        std::move(request),
        [promise](const std::optional<Data>& body, const std::optional<HTTPURLResponse>& response,
                  const std::optional<Error>& error) {
            ServerReply reply;
            reply.error = error;
            reply.status = response ? response->statusCode : 0;
            if (body) {
                reply.body.assign(reinterpret_cast<const char*>(body->bytes()), body->length());
            }
            promise->set_value(std::move(reply));
        });
    task->resume();
    // The session's own time-outs end the task; this bound only guards against a completion
    // that never comes.
    if (future.wait_for(std::chrono::duration<double>(timeout * 2 + 5)) !=
        std::future_status::ready) {
        // The caller sees a reply with an error and status 0, the same shape as a failed transfer.
        task->cancel();
        ServerReply reply;
        reply.error = Error(URLSession::kErrorDomain, URLSession::kErrorTimedOut,
                            {{kLocalizedDescriptionKey, Value("the request timed out")}});
        return reply;
    }
    return future.get();
}

// A refusal of the request itself (too large, a key too long): trying again later sends the
// same changes, but the other devices' changes can still be taken in.
bool refusedAsRequest(const ServerReply& reply) {
    return !reply.error && (reply.status == 400 || reply.status == 413);
}

void logServerProblem(const char* what, const ServerReply& reply) {
    std::fprintf(stderr, "UbiquitousKeyValueStore: %s: %s\n", what, reply.problem().c_str());
}

}  // namespace

// Builds the store on first use, with gDefaultMutex held. The server lookup can run inside that,
// so it must not call defaultStore or resetDefaultStore, which take the same mutex.
std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::defaultStore() {
    std::lock_guard lock(gDefaultMutex);
    if (!gDefault) {
        gDefault = storeForDataFolder(Sandbox::root());
    }
    return gDefault;
}

void UbiquitousKeyValueStore::resetDefaultStore() {
    std::shared_ptr<UbiquitousKeyValueStore> old;
    {
        std::lock_guard lock(gDefaultMutex);
        // Moving the pointer out empties gDefault, so the next defaultStore() reads the settings
        // afresh, while the old store is stopped and released outside the lock.
        old = std::move(gDefault);
    }
    if (old) {
        // Other holders may keep the old store alive, and its polling would then go on without
        // this.
        old->stopPolling();
    }
}

// Consulted only when a store is made: a store that exists already keeps the server it was given.
void UbiquitousKeyValueStore::setServerLookup(ServerLookup lookup) {
    std::lock_guard lock(gLookupMutex);
    gServerLookup = std::move(lookup);
}

// Asked again at each registration attempt, so a new source also reaches stores that exist
// already.
void UbiquitousKeyValueStore::setPushTokenSource(PushTokenSource source) {
    std::lock_guard lock(gLookupMutex);
    gPushTokenSource = std::move(source);
}

// Gives nothing when the file is missing, unreadable or names no account, and storeForDataFolder
// then uses the purely local file. An account without a token is still a valid result, with
// webAuthToken left empty.
std::optional<UbiquitousKeyValueStore::Configuration>
UbiquitousKeyValueStore::configurationOfDataFolder(const fs::path& root) {
    const fs::path file = root / "Library" / "Preferences" / kConfigurationFileName;
    if (!FileManager::defaultManager().fileExists(file)) {
        return std::nullopt;
    }
    auto read = PropertyList::readFile(file);
    if (!read.ok() || !read->isDictionary()) {
        return std::nullopt;
    }
    const std::string* account = (*read)[kAccountIdentifierKey].string();
    if (account == nullptr || account->empty()) {
        return std::nullopt;
    }
    Configuration configuration{*account, defaultStorageFolder(), {}};
    if (const std::string* folder = (*read)[kStorageFolderKey].string();
        folder != nullptr && !folder->empty()) {
        configuration.storageFolder = fs::path(*folder);
    }
    // The keychain goes first, so a token in the settings file counts only when the keychain
    // yields none for this account.
    if (auto token = Keychain(keychainFileOf(root)).passwordForQuery(tokenQuery(*account))) {
        configuration.webAuthToken = *token;
    } else if (const std::string* inFile = (*read)[kWebAuthTokenKey].string()) {
        configuration.webAuthToken = *inFile;
    }
    return configuration;
}

// Stores the token in the keychain and the account name in the settings file. Stores already made
// are not touched; the new account is picked up when a store is next built for this folder.
Status UbiquitousKeyValueStore::setAccountOfDataFolder(const fs::path& root,
                                                       const std::string& accountIdentifier,
                                                       const std::string& webAuthToken) {
    if (accountIdentifier.empty() || webAuthToken.empty()) {
        return Error(
            kFileErrorDomain, kFileWriteInvalidFileNameError,
            {{kLocalizedDescriptionKey, Value("an account needs its identifier and token")}});
    }
    const fs::path file = root / "Library" / "Preferences" / kConfigurationFileName;
    auto& files = FileManager::defaultManager();
    Value::Dictionary contents;
    // The existing entries are read first so that the others, such as a chosen storage folder,
    // survive the rewrite. A file that cannot be read is refused, since writing over it would lose
    // them.
    if (files.fileExists(file)) {
        auto read = PropertyList::readFile(file);
        if (!read.ok() || !read->isDictionary()) {
            return Error(kFileErrorDomain, kFileReadUnknownError,
                         {{kLocalizedDescriptionKey, Value(file.string() + " cannot be read")}});
        }
        contents = *read->dictionary();
    }
    // The token first: a file naming an account whose token is missing would leave the
    // store in the shared-file form.
    if (auto stored = Keychain(keychainFileOf(root))
                          .setPassword(webAuthToken, tokenQuery(accountIdentifier), "iCloud");
        !stored.ok()) {
        return stored;
    }
    contents[kAccountIdentifierKey] = Value(accountIdentifier);
    // A token written in the clear by hand or an earlier version goes; the keychain holds it.
    contents.erase(kWebAuthTokenKey);
    if (auto made = files.createDirectory(file.parent_path(), true); !made.ok()) {
        return made;
    }
    return PropertyList::writeFile(Value(std::move(contents)), file);
}

// Picks one of three forms. An account with a token and a configured server gets the server form,
// with its cache in the data folder. An account lacking either shares a file under the storage
// folder, in a subfolder of its own. Without an account, the file stays inside the data folder.
std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::storeForDataFolder(
    const fs::path& root) {
    auto configuration = configurationOfDataFolder(root);
    if (configuration && !configuration->webAuthToken.empty()) {
        if (auto server = configuredServer()) {
            return storeWithServer(std::move(*server), configuration->accountIdentifier,
                                   configuration->webAuthToken,
                                   root / "Library" / "Preferences" / kServerCacheFileName);
        }
    }
    if (configuration) {
        return storeWithFile(configuration->storageFolder /
                             accountFolderName(configuration->accountIdentifier) / kStoreFileName);
    }
    return storeWithFile(root / "Library" / "Preferences" / kLocalStoreFileName);
}

// Reads nothing yet; the file is loaded on first use by loadIfNeeded.
std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::storeWithFile(fs::path file) {
    return std::shared_ptr<UbiquitousKeyValueStore>(new UbiquitousKeyValueStore(std::move(file)));
}

// Makes a store whose file is only a cache. server_ has to be filled before the store is handed
// out, because loadIfNeeded and synchronize choose their form by it, and synchronize reads it
// without a lock.
std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::storeWithServer(
    Server server, std::string accountIdentifier, std::string webAuthToken, fs::path cacheFile) {
    auto store =
        std::shared_ptr<UbiquitousKeyValueStore>(new UbiquitousKeyValueStore(std::move(cacheFile)));
    // serverRoute adds its own "/", so an address ending in "//" loses both slashes here.
    while (!server.url.empty() && server.url.back() == '/') {
        server.url.pop_back();
    }
    URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile = server.trustedCertificatesFile;
    configuration.timeoutIntervalForRequest = server.timeout;
    configuration.stallInterval = server.timeout;
    configuration.timeoutIntervalForResource = server.timeout * 4;
    auto session = URLSession::sessionWithConfiguration(configuration);
    // Moves from server, so the session configuration above has to be filled beforehand.
    store->server_ = ServerAccount{std::move(server), std::move(accountIdentifier),
                                   std::move(webAuthToken), std::move(session)};
    return store;
}

UbiquitousKeyValueStore::UbiquitousKeyValueStore(fs::path file) : file_(std::move(file)) {}

UbiquitousKeyValueStore::~UbiquitousKeyValueStore() = default;

// Loads once, on first use. The caller holds mutex_.
void UbiquitousKeyValueStore::loadIfNeeded() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    if (server_) {
        loadServerCacheLocked();
        return;
    }
    // Held over both the read and the stamp, so that the stamp belongs to the contents in seen_; a
    // write slipping in between would go unnoticed by backingFileChanged.
    FileLock lock(file_.parent_path() / kLockFileName);
    // seen_ remembers what the file held at the last look and is the base for finding outside
    // changes, while values_ goes on to take local changes.
    seen_ = readStoreFile(file_);
    seenStamp_ = stampOf(file_);
    values_ = seen_;
}

// Gives a null Value for an absent key. Loading on first use alters members, hence the cast in a
// const method; mutex_ is already held at that point.
Value UbiquitousKeyValueStore::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const_cast<UbiquitousKeyValueStore*>(this)->loadIfNeeded();
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

// An absent key and a value of another type both give nullopt.
std::optional<std::string> UbiquitousKeyValueStore::stringForKey(const std::string& key) const {
    Value value = objectForKey(key);
    if (const std::string* s = value.string()) {
        return *s;
    }
    return std::nullopt;
}

// Changes memory only; nothing reaches the file or the server until synchronize(). Setting a key
// twice before that hands on just the last value.
void UbiquitousKeyValueStore::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) {
        // Called before the lock is taken, because removeObjectForKey takes mutex_ itself.
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    values_[key] = value;
    pending_[key] = value;
}

void UbiquitousKeyValueStore::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    values_.erase(key);
    // An empty optional marks a removal still to be handed on. It is recorded even when values_
    // lacks the key, since another store may have added it to the file in the meantime.
    pending_[key] = std::nullopt;
}

Value::Dictionary UbiquitousKeyValueStore::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    const_cast<UbiquitousKeyValueStore*>(this)->loadIfNeeded();
    return values_;
}

bool UbiquitousKeyValueStore::synchronize() {
    return server_ ? synchronizeWithServer() : synchronizeWithFile();
}

// Merges three states under the lock file: seen_ as the common base, the file as it is now, and
// pending_ on top. With seen_ {a:1, b:2}, a file {a:1, b:3, c:4} and pending_ {b:9}, the result is
// {a:1, b:9, c:4} and only c is announced.
bool UbiquitousKeyValueStore::synchronizeWithFile() {
    std::vector<Value> changedKeys;
    bool written = true;
    {
        std::lock_guard lock(mutex_);
        loadIfNeeded();
        auto& files = FileManager::defaultManager();
        // The lock file lives in this folder, so the folder has to exist before the lock is taken.
        // On failure the pending changes stay for the next call.
        if (!files.createDirectory(file_.parent_path(), true).ok()) {
            return false;
        }
        FileLock fileLock(file_.parent_path() / kLockFileName);
        Value::Dictionary disk = readStoreFile(file_);

        // Keys another store changed since this one last looked; a key with
        // a local change keeps the local value and is not reported.
        std::set<std::string, std::less<>> keys;
        // The keys of both sides are needed: the file's own show additions, and those only in
        // seen_ show removals.
        for (const auto& entry : disk) {
            keys.insert(entry.first);
        }
        for (const auto& entry : seen_) {
            keys.insert(entry.first);
        }
        for (const std::string& key : keys) {
            if (pending_.count(key) != 0) {
                continue;
            }
            const Value* before = seen_.count(key) ? &seen_.find(key)->second : nullptr;
            const Value* now = disk.count(key) ? &disk.find(key)->second : nullptr;
            // Changed means present on one side only, or present on both with different values.
            if ((before == nullptr) != (now == nullptr) ||
                (before != nullptr && !(*before == *now))) {
                changedKeys.emplace_back(key);
            }
        }

        for (const auto& [key, value] : pending_) {
            if (value) {
                disk[key] = *value;
            } else {
                disk.erase(key);
            }
        }
        // Without local changes the file is left alone. A needless rewrite would give it a new
        // stamp, and stores polling the same file would keep waking each other.
        if (!pending_.empty()) {
            written = PropertyList::writeFile(Value(disk), file_).ok();
        }
        // After a failed write pending_ is kept, so the next call tries the same changes again.
        if (written) {
            pending_.clear();
            seen_ = disk;
            // Taken while the lock file is still held, so this store's own write does not look
            // like an outside change to the next poll.
            seenStamp_ = stampOf(file_);
        }
        // Done even when the write failed, so that readers go on seeing the local changes.
        values_ = std::move(disk);
    }

    announce(std::move(changedKeys), kUbiquitousKeyValueStoreServerChange);
    return written;
}

// Posts one notification for all the changed keys, or none when the list is empty. Callers release
// mutex_ first. The queued block holds the store strongly, so it lives until the notification is
// out; shared_from_this requires that a shared_ptr owns the store.
void UbiquitousKeyValueStore::announce(std::vector<Value> changedKeys, int64_t reason) {
    if (changedKeys.empty()) {
        return;
    }
    auto self = std::static_pointer_cast<UbiquitousKeyValueStore>(shared_from_this());
    Value userInfo = Value::dictionary(
        {{kUbiquitousKeyValueStoreChangeReasonKey, Value::integer(reason)},
         {kUbiquitousKeyValueStoreChangedKeysKey, Value(std::move(changedKeys))}});
    DispatchQueue::main().async([self, userInfo] {
        NotificationCenter::defaultCenter().post(
            kUbiquitousKeyValueStoreDidChangeExternallyNotification, self, userInfo);
    });
}

// The data folder's file of the server form: {"AccountIdentifier", "Counter" (none before the
// first read), "Values", "Pending" (key → value), "Removed" (keys)}. A file of another account
// is not this store's: it starts empty, without a counter. The services' address is not part
// of it: a server on another port keeps the account, and the changes made meanwhile.
namespace {
constexpr const char* kCacheAccountKey = "AccountIdentifier";
constexpr const char* kCacheCounterKey = "Counter";
constexpr const char* kCacheValuesKey = "Values";
constexpr const char* kCachePendingKey = "Pending";
constexpr const char* kCacheRemovedKey = "Removed";
}  // namespace

// Called from loadIfNeeded with mutex_ held. Leaving counter_ empty is what makes the next
// exchange read from 0 and announce its changes as the initial ones.
void UbiquitousKeyValueStore::loadServerCacheLocked() {
    const Value::Dictionary cache = readStoreFile(file_);
    const Value file(cache);
    if (file[kCacheAccountKey].stringOr("") != server_->accountIdentifier) {
        return;
    }
    if (file[kCacheCounterKey].isInteger() && file[kCacheCounterKey].integerValue() >= 0) {
        counter_ = file[kCacheCounterKey].integerValue();
    }
    if (const Value::Dictionary* values = file[kCacheValuesKey].dictionary()) {
        // The cached values already contain the pending changes, as setObject and
        // removeObjectForKey update both. The entries below therefore only refill pending_ for
        // sending and are not applied to values_ again.
        values_ = *values;
    }
    if (const Value::Dictionary* pending = file[kCachePendingKey].dictionary()) {
        for (const auto& [key, value] : *pending) {
            pending_[key] = value;
        }
    }
    if (const Value::Array* removed = file[kCacheRemovedKey].array()) {
        for (const Value& key : *removed) {
            if (const std::string* name = key.string()) {
                pending_[*name] = std::nullopt;
            }
        }
    }
}

// The caller holds mutex_. An empty optional has no form in a property list, so pending_ is split
// in two: {a: 1, b: removed} is written as Pending {a: 1} and Removed [b].
bool UbiquitousKeyValueStore::writeServerCacheLocked() const {
    Value::Dictionary pending;
    Value::Array removed;
    for (const auto& [key, value] : pending_) {
        if (value) {
            pending[key] = *value;
        } else {
            removed.emplace_back(key);
        }
    }
    Value cache = Value::dictionary({{kCacheAccountKey, Value(server_->accountIdentifier)},
                                     {kCacheValuesKey, Value(values_)},
                                     {kCachePendingKey, Value(std::move(pending))},
                                     {kCacheRemovedKey, Value(std::move(removed))}});
    // Left out before the first successful read, so that a restart does not take the cache for an
    // account already read.
    if (counter_) {
        cache[kCacheCounterKey] = Value::integer(*counter_);
    }
    auto& files = FileManager::defaultManager();
    if (!files.createDirectory(file_.parent_path(), true).ok()) {
        return false;
    }
    return PropertyList::writeFile(cache, file_).ok();
}

// The address ends in a query, so callers append further parameters with "&". It carries both
// tokens and must not be logged. The call is inserted unencoded because its "/" has to stay a
// separator.
std::string UbiquitousKeyValueStore::serverRoute(const std::string& call) const {
    const ServerAccount& account = *server_;
    const auto encoded = [](std::string_view text) {
        return URLComponents::percentEncodeUnreserved(text);
    };
    return account.server.url + "/database/1/" + encoded(account.server.container) + "/" +
           encoded(account.server.environment) + "/private/" + call +
           "?ckAPIToken=" + encoded(account.server.apiToken) +
           "&ckWebAuthToken=" + encoded(account.webAuthToken);
}

bool UbiquitousKeyValueStore::registerPushToken() {
    if (!server_) {
        return false;
    }
    // synchronizeWithServer already holds this mutex when it registers, which is why the work sits
    // in a separate method that expects it held.
    std::lock_guard exchange(exchangeMutex_);
    return registerPushTokenLocked();
}

// Gives true when the services already have the current token, false when there is no token or the
// request failed. The caller holds exchangeMutex_, which also guards registeredPushToken_.
bool UbiquitousKeyValueStore::registerPushTokenLocked() {
    PushTokenSource source;
    {
        std::lock_guard lock(gLookupMutex);
        source = gPushTokenSource;
    }
    const std::string token = source ? source() : std::string();
    if (token.empty()) {
        return false;
    }
    // Saves a request on each exchange while the token stays the same. The cache file does not
    // hold this token, so a new store object registers once more.
    if (token == registeredPushToken_) {
        return true;
    }
    const ServerAccount& account = *server_;
    auto request = URLRequest::requestWithURL(serverRoute("tokens/register"), "POST");
    request.setValue("application/json", "Content-Type");
    request.httpBody = Data::fromString(
        nlohmann::json{{"apnsEnvironment", account.server.environment}, {"apnsToken", token}}
            .dump());
    const ServerReply reply =
        sendToServer(*account.session, std::move(request), account.server.timeout);
    if (!reply.ok()) {
        logServerProblem("the push token was not registered", reply);
        return false;
    }
    // Recorded only after success, so that a failure leads to another attempt.
    registeredPushToken_ = token;
    return true;
}

// Sends the pending changes, then reads what changed since counter_. mutex_ is held only for the
// short steps before, between and after the requests, so readers and writers of values need not
// wait for the network; the price is that pending_ can change meanwhile, which the steps below
// allow for.
bool UbiquitousKeyValueStore::synchronizeWithServer() {
    std::lock_guard exchange(exchangeMutex_);
    // The other devices' changes come as pushes once the services know this device's token;
    // a registration that fails is tried again next time, and the exchange goes on.
    registerPushTokenLocked();
    std::map<std::string, std::optional<Value>, std::less<>> sent;
    std::optional<int64_t> since;
    {
        std::lock_guard lock(mutex_);
        loadIfNeeded();
        // A copy, so that the request and the later comparison use the same state whatever
        // setObject does in between.
        sent = pending_;
        since = counter_;
    }
    const ServerAccount& account = *server_;
    const std::string route = serverRoute("kvs/values");

    bool handedOn = true;
    if (!sent.empty()) {
        nlohmann::json set = nlohmann::json::object();
        nlohmann::json remove = nlohmann::json::array();
        for (const auto& [key, value] : sent) {
            if (value) {
                set[key] = jsonOfValue(*value);
            } else {
                remove.push_back(key);
            }
        }
        auto request = URLRequest::requestWithURL(route, "POST");
        request.setValue("application/json", "Content-Type");
        request.httpBody =
            Data::fromString(nlohmann::json{{"set", set}, {"remove", remove}}.dump());
        const ServerReply reply =
            sendToServer(*account.session, std::move(request), account.server.timeout);
        std::lock_guard lock(mutex_);
        if (reply.ok()) {
            // What changed again while the request was on its way is still to be sent.
            for (const auto& [key, value] : sent) {
                auto it = pending_.find(key);
                // If a=1 was sent and a=2 was set meanwhile, the values differ and a stays pending
                // for the next exchange. If nothing changed, the entry has done its work and goes.
                if (it != pending_.end() && it->second == value) {
                    pending_.erase(it);
                }
            }
        } else {
            logServerProblem("the changes were not sent", reply);
            handedOn = false;
            // Keeps the unsent changes across a restart, since setObject itself writes nothing to
            // disk.
            writeServerCacheLocked();
            // A transfer error or another status ends the exchange here; a refused request goes on
            // to the read, and the final result is still false.
            if (!refusedAsRequest(reply)) {
                return false;
            }
        }
    }

    // The first read has no counter and asks from 0. As it follows the sending, the reply may
    // contain this store's own values, which equal those in values_ and so are not announced.
    auto request =
        URLRequest::requestWithURL(route + "&since=" + std::to_string(since.value_or(0)));
    const ServerReply reply =
        sendToServer(*account.session, std::move(request), account.server.timeout);
    auto json = reply.ok() ? valueFromJSONText(reply.body) : std::nullopt;
    const Value* counter = json ? json->find("counter") : nullptr;
    // The counter becomes the next request's starting point, so a reply without a valid one is
    // dropped whole, before any of its values are applied.
    if (!reply.ok() || counter == nullptr || !counter->isInteger() || counter->integerValue() < 0) {
        if (reply.ok()) {
            std::fprintf(stderr, "UbiquitousKeyValueStore: the services answered no values\n");
        } else {
            logServerProblem("the values were not read", reply);
        }
        std::lock_guard lock(mutex_);
        // The sending may have emptied pending_ already; without this write a restart would load
        // the old list and send those changes again.
        writeServerCacheLocked();
        return false;
    }

    std::vector<Value> changedKeys;
    bool cached = false;
    {
        // pending_ is consulted anew under the lock, so a key set while the read was on its way is
        // protected as well.
        std::lock_guard lock(mutex_);
        // A key with a local change keeps the local value and is not reported.
        if (const Value::Dictionary* values = (*json)["values"].dictionary()) {
            for (const auto& [key, item] : *values) {
                if (pending_.count(key) != 0) {
                    continue;
                }
                Value value = valueOfJSONValue(item);
                auto it = values_.find(key);
                // Removals are taken from the "removed" list alone; a null is no value and leaves
                // the key as it is.
                if (value.isNull()) {
                    continue;
                }
                if (it == values_.end() || !(it->second == value)) {
                    changedKeys.emplace_back(key);
                    values_[key] = std::move(value);
                }
            }
        }
        if (const Value::Array* removed = (*json)["removed"].array()) {
            for (const Value& key : *removed) {
                const std::string* name = key.string();
                if (name == nullptr || pending_.count(*name) != 0) {
                    continue;
                }
                // erase gives 0 for a key this store never had, and such a removal is not
                // announced.
                if (values_.erase(*name) != 0) {
                    changedKeys.emplace_back(*name);
                }
            }
        }
        // Moved forward only after the changes are in values_, and cached together with them. A
        // counter saved ahead of its values would make the next read skip changes for good.
        counter_ = counter->integerValue();
        cached = writeServerCacheLocked();
    }
    // The first read of the account on this device is the initial one.
    announce(std::move(changedKeys), since ? kUbiquitousKeyValueStoreServerChange
                                           : kUbiquitousKeyValueStoreInitialSyncChange);
    // True only when the changes were accepted and the cache was written; a failed read has
    // returned before this.
    return handedOn && cached;
}

// A store not loaded yet counts as changed, so the first poll makes it read the file.
bool UbiquitousKeyValueStore::backingFileChanged() const {
    std::lock_guard lock(mutex_);
    return !loaded_ || stampOf(file_) != seenStamp_;
}

// Does nothing in the server form, where changes are announced by pushes. Starting again replaces
// the running poll instead of adding one: a second start raises the generation from 1 to 2, and
// the block carrying 1 ends at its next turn.
void UbiquitousKeyValueStore::startPolling(double seconds) {
    if (server_) {
        return;
    }
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++pollGeneration_;
    }
    schedulePoll(generation, seconds);
}

// A block already queued still runs, but finds another generation and ends without queueing a
// successor. A synchronize() under way is not interrupted.
void UbiquitousKeyValueStore::stopPolling() {
    std::lock_guard lock(mutex_);
    ++pollGeneration_;
}

// Queues one poll, which queues the next. The block holds the store weakly, so a waiting poll does
// not keep it alive, and the chain ends once the store is gone.
void UbiquitousKeyValueStore::schedulePoll(uint64_t generation, double seconds) {
    std::weak_ptr<UbiquitousKeyValueStore> weak =
        std::static_pointer_cast<UbiquitousKeyValueStore>(shared_from_this());
    DispatchQueue::main().asyncAfter(seconds, [weak, generation, seconds] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        {
            // Released again before backingFileChanged and synchronize, which take mutex_
            // themselves.
            std::lock_guard lock(self->mutex_);
            if (self->pollGeneration_ != generation) {
                return;
            }
        }
        if (self->backingFileChanged()) {
            self->synchronize();
        }
        // Queued only after the work is done, so polls of one chain never overlap, and the pause
        // is counted from the end of the last one.
        self->schedulePoll(generation, seconds);
    });
}

}  // namespace fnd
