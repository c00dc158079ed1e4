#include "platform/foundation/Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Value.h"

namespace fnd {
namespace {

constexpr const char* kService = "svce";
constexpr const char* kAccount = "acct";
constexpr const char* kGeneric = "gena";
constexpr const char* kLabel = "labl";
constexpr const char* kPassword = "v_Data";
constexpr const char* kAccessible = "pdmn";

// One lock for every keychain file: changes are read-modify-write cycles on the whole file.
std::mutex& keychainMutex() {
    static std::mutex mutex;
    return mutex;
}

Error keychainError(int64_t code, const std::string& text) {
    return Error(Keychain::kErrorDomain, code, {{kLocalizedDescriptionKey, Value(text)}});
}

std::string stringEntry(const Value& item, const char* key) {
    const Value* entry = item.find(key);
    return entry != nullptr && entry->isString() ? *entry->string() : std::string();
}

bool hasEntry(const Value& item, const char* key) {
    return item.find(key) != nullptr;
}

std::string itemAccessibility(const Value& item) {
    return hasEntry(item, kAccessible) ? stringEntry(item, kAccessible)
                                       : std::string(Keychain::kAccessibleWhenUnlocked);
}

bool matches(const Value& item, const KeychainQuery& query) {
    if (!item.isDictionary() || stringEntry(item, kService) != query.service) {
        return false;
    }
    if (query.account &&
        (!hasEntry(item, kAccount) || stringEntry(item, kAccount) != *query.account)) {
        return false;
    }
    if (query.generic &&
        (!hasEntry(item, kGeneric) || stringEntry(item, kGeneric) != *query.generic)) {
        return false;
    }
    if (query.accessibility && itemAccessibility(item) != *query.accessibility) {
        return false;
    }
    return true;
}

Error notFoundError() {
    return keychainError(Keychain::kErrorItemNotFound, "The keychain item was not found.");
}

// The stored items; an absent file holds none.
Result<Value::Array> load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return Value::Array{};
    }
    Result<Value> value = PropertyList::readFile(file);
    if (!value.ok() || !value->isArray()) {
        return keychainError(Keychain::kErrorIO, "The keychain cannot be read.");
    }
    return *value->array();
}

// Writes the items to a private temporary file, then renames it over the store, so the secrets
// are never readable by others, not even for a moment.
Status save(const std::filesystem::path& file, const Value::Array& items) {
    Result<Data> data = PropertyList::write(Value(items));
    if (!data.ok()) {
        return keychainError(Keychain::kErrorIO, "The keychain cannot be encoded.");
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    std::filesystem::path temporary = file;
    temporary += "." + makeUUIDString() + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return keychainError(Keychain::kErrorIO, "The keychain cannot be written.");
    }
    const uint8_t* bytes = data->bytes();
    size_t left = data->length();
    bool written = true;
    while (left > 0) {
        ssize_t n = ::write(fd, bytes, left);
        if (n <= 0) {
            written = false;
            break;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        std::filesystem::remove(temporary, ec);
        return keychainError(Keychain::kErrorIO, "The keychain cannot be written.");
    }
    return Status::success();
}

}  // namespace

Keychain Keychain::defaultKeychain() {
    return Keychain(Sandbox::library() / "Keychains" / "keychain.plist");
}

Keychain::Keychain(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<std::string> Keychain::passwordForQuery(const KeychainQuery& query) const {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return std::nullopt;
    }
    for (const Value& item : *items) {
        if (matches(item, query)) {
            return stringEntry(item, kPassword);
        }
    }
    return std::nullopt;
}

Status Keychain::setPassword(const std::string& password, const KeychainQuery& query,
                             const std::string& label) {
    if (!query.account) {
        return keychainError(kErrorParameter, "A keychain item needs an account.");
    }
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return items.error();
    }
    for (Value& item : *items) {
        if (matches(item, query)) {
            (*item.dictionary())[kPassword] = Value(password);
            return save(file_, *items);
        }
    }
    Value::Dictionary item{{kService, Value(query.service)},
                           {kAccount, Value(*query.account)},
                           {kPassword, Value(password)}};
    if (query.generic) {
        item[kGeneric] = Value(*query.generic);
    }
    if (!label.empty()) {
        item[kLabel] = Value(label);
    }
    if (query.accessibility) {
        item[kAccessible] = Value(*query.accessibility);
    }
    items->push_back(Value(std::move(item)));
    return save(file_, *items);
}

Status Keychain::removeItems(const KeychainQuery& query) {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return items.error();
    }
    Value::Array kept;
    for (const Value& item : *items) {
        if (!matches(item, query)) {
            kept.push_back(item);
        }
    }
    if (kept.size() == items->size()) {
        return Status::success();
    }
    return save(file_, kept);
}

Result<std::string> Keychain::copyPassword(const KeychainQuery& query) const {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return items.error();
    }
    for (const Value& item : *items) {
        if (matches(item, query)) {
            return stringEntry(item, kPassword);
        }
    }
    return notFoundError();
}

Status Keychain::updateItems(const KeychainQuery& query, const std::string& password,
                             const std::optional<std::string>& accessibility) {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return items.error();
    }
    bool found = false;
    for (Value& item : *items) {
        if (!matches(item, query)) {
            continue;
        }
        found = true;
        (*item.dictionary())[kPassword] = Value(password);
        if (accessibility) {
            (*item.dictionary())[kAccessible] = Value(*accessibility);
        }
    }
    if (!found) {
        return notFoundError();
    }
    return save(file_, *items);
}

Status Keychain::addItem(const std::string& password, const KeychainQuery& query,
                         const std::string& label) {
    if (!query.account) {
        return keychainError(kErrorParameter, "A keychain item needs an account.");
    }
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return items.error();
    }
    // The platform keeps one item per service, account and generic attribute, whatever its
    // accessibility.
    const std::string generic = query.generic.value_or(std::string());
    for (const Value& item : *items) {
        if (item.isDictionary() && stringEntry(item, kService) == query.service &&
            stringEntry(item, kAccount) == *query.account &&
            stringEntry(item, kGeneric) == generic) {
            return keychainError(kErrorDuplicateItem, "The keychain item already exists.");
        }
    }
    Value::Dictionary item{
        {kService, Value(query.service)},
        {kAccount, Value(*query.account)},
        {kPassword, Value(password)},
        {kAccessible, Value(query.accessibility.value_or(kAccessibleWhenUnlocked))}};
    if (query.generic) {
        item[kGeneric] = Value(*query.generic);
    }
    if (!label.empty()) {
        item[kLabel] = Value(label);
    }
    items->push_back(Value(std::move(item)));
    return save(file_, *items);
}

Status Keychain::deleteItems(const KeychainQuery& query) {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return items.error();
    }
    Value::Array kept;
    for (const Value& item : *items) {
        if (!matches(item, query)) {
            kept.push_back(item);
        }
    }
    if (kept.size() == items->size()) {
        return notFoundError();
    }
    return save(file_, kept);
}

Result<std::vector<KeychainItemAttributes>> Keychain::attributesForQuery(
    const KeychainQuery& query) const {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<Value::Array> items = load(file_);
    if (!items.ok()) {
        return items.error();
    }
    std::vector<KeychainItemAttributes> listed;
    for (const Value& item : *items) {
        if (!matches(item, query)) {
            continue;
        }
        KeychainItemAttributes attributes;
        attributes.service = stringEntry(item, kService);
        attributes.account = stringEntry(item, kAccount);
        if (hasEntry(item, kGeneric)) {
            attributes.generic = stringEntry(item, kGeneric);
        }
        attributes.label = stringEntry(item, kLabel);
        attributes.accessibility = itemAccessibility(item);
        listed.push_back(std::move(attributes));
    }
    return listed;
}

}  // namespace fnd
