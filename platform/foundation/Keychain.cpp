/*
 * Keeps generic passwords in one property-list file, each sealed under a key file in the same
 * folder. The operations hold one process-wide lock while they load the whole store into memory,
 * walk its items with `matches`, and, for a change, write the whole array back. Loading can itself
 * write: it seals plain passwords it finds, or moves a store aside when its key is gone. Writers
 * load through `loadForWrite`, so a key exists before anything is sealed. A sealed password is
 * bound to its item's service, account and generic attribute, so these must be in place before
 * `storePassword` runs and may not change afterwards without sealing again.
 */
#include "platform/foundation/Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Value.h"

namespace fnd {
namespace {

// Entry names of an item's dictionary as they stand in the stored file. Items already on disk are
// found by these exact strings, so changing one cuts them off from that attribute.
constexpr const char* kService = "svce";
constexpr const char* kAccount = "acct";
constexpr const char* kGeneric = "gena";
constexpr const char* kLabel = "labl";
constexpr const char* kPassword = "v_Data";  // a plain password, as earlier versions kept it
constexpr const char* kSealed = "v_Sealed";  // nonce (12), ciphertext, tag (16)
constexpr const char* kAccessible = "pdmn";
constexpr const char* kSynchronizable = "sync";
constexpr const char* kAccessGroup = "agrp";
constexpr size_t kKeyBytes = 32;
// The nonce length AES-GCM takes by default in OpenSSL. No call below sets another, so this must
// stay 12 unless one is added, and passwords already sealed depend on it too.
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

// One lock for every keychain file: changes are read-modify-write cycles on the whole file.
std::mutex& keychainMutex() {
    // Built on the first call, which the language makes thread-safe. Every Keychain object shares
    // it, even those on different files. It is not recursive, so a method that holds it must not
    // call another that locks.
    static std::mutex mutex;
    return mutex;
}

Error keychainError(int64_t code, const std::string& text) {
    return Error(Keychain::kErrorDomain, code, {{kLocalizedDescriptionKey, Value(text)}});
}

// Absent and non-string entries both answer "". Callers that must tell absent from empty ask
// `hasEntry` first.
std::string stringEntry(const Value& item, const char* key) {
    const Value* entry = item.find(key);
    return entry != nullptr && entry->isString() ? *entry->string() : std::string();
}

bool hasEntry(const Value& item, const char* key) {
    return item.find(key) != nullptr;
}

// The default applies only when the entry is absent; an entry that is present but not a string
// answers "".
std::string itemAccessibility(const Value& item) {
    return hasEntry(item, kAccessible) ? stringEntry(item, kAccessible)
                                       : std::string(Keychain::kAccessibleWhenUnlocked);
}

bool itemSynchronizable(const Value& item) {
    const Value* entry = item.find(kSynchronizable);
    return entry != nullptr && entry->boolValue();
}

// Each attribute given in the query narrows the search, and one left out matches anything.
// Account, generic attribute and access group must be present in the item: a query for the generic
// attribute "" does not match an item without one. Accessibility and synchronizable compare with
// their defaults instead, so a query for "ak" or for false also finds items that store neither.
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
    if (query.synchronizable && itemSynchronizable(item) != *query.synchronizable) {
        return false;
    }
    if (query.accessGroup &&
        (!hasEntry(item, kAccessGroup) || stringEntry(item, kAccessGroup) != *query.accessGroup)) {
        return false;
    }
    return true;
}

// This layer has no log of its own: errors go where the platform's console would show them,
// naming the item's service and account, never a password or the key.
void logKeychainError(const std::string& text) {
    std::fprintf(stderr, "ERROR Keychain: %s\n", text.c_str());
}

// The key's name does not depend on the store's, so all stores in one folder share one key.
std::filesystem::path keychainKeyPath(const std::filesystem::path& file) {
    return file.parent_path() / "keychain.key";
}

// The item's service, account and generic attribute, each length-prefixed (an absent generic
// attribute apart from an empty one): the sealed password belongs to exactly these.
std::string itemAssociatedData(const Value& item) {
    std::string out;
    for (const char* key : {kService, kAccount, kGeneric}) {
        if (!hasEntry(item, key)) {
            out += "-;";
            continue;
        }
        const std::string value = stringEntry(item, key);
        out += std::to_string(value.size()) + ":" + value + ";";
    }
    return out;
}

// Lets a unique_ptr release the cipher context on every return path of the two functions below.
struct KeychainCipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

const unsigned char* keychainBytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// `key` must hold 32 bytes, since the cipher reads that many through a bare pointer. GCM adds no
// padding, so the ciphertext is as long as the password: 5 bytes of password give 12 + 5 + 16 =
// 33, with the ciphertext at offset 12 and the tag at 17.
std::optional<std::string> sealPassword(const std::string& key, const std::string& aad,
                                        const std::string& password) {
    std::string out(kNonceBytes + password.size() + kTagBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    std::unique_ptr<EVP_CIPHER_CTX, KeychainCipherFree> cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    int last = 0;
    // The order is GCM's: the nonce is drawn straight into the output, then come key and nonce,
    // the associated data (a null output marks it as such), the password, and the tag, which
    // exists only after finalization. The chain stops at the first failure. A nonce must not
    // repeat under one key, hence a new one on each call.
    if (!cipher || RAND_bytes(bytes, kNonceBytes) != 1 ||
        EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, keychainBytes(key), bytes) != 1 ||
        EVP_EncryptUpdate(cipher.get(), nullptr, &length, keychainBytes(aad),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(cipher.get(), bytes + kNonceBytes, &length, keychainBytes(password),
                          static_cast<int>(password.size())) != 1 ||
        EVP_EncryptFinal_ex(cipher.get(), bytes + kNonceBytes + length, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                            bytes + kNonceBytes + password.size()) != 1) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> openPassword(const std::string& key, const std::string& aad,
                                        const Data& sealed) {
    // The size below is unsigned, so 27 bytes would wrap to a huge length. Exactly 28 bytes is
    // valid: a sealed empty password.
    if (sealed.length() < kNonceBytes + kTagBytes) return std::nullopt;
    const unsigned char* bytes = sealed.bytes();
    const size_t size = sealed.length() - kNonceBytes - kTagBytes;
    std::string out(size, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, KeychainCipherFree> cipher(EVP_CIPHER_CTX_new());
    // Copied because the control call that sets the tag takes a non-const pointer.
    std::vector<unsigned char> tag(bytes + kNonceBytes + size, bytes + sealed.length());
    int length = 0;
    int last = 0;
    // The decrypted text is unverified until the final call, which compares the tag; that is why
    // the tag is set before it and why `out` is returned only after it succeeds. A wrong key,
    // changed bytes or different associated data all fail there.
    if (!cipher ||
        EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, keychainBytes(key), bytes) != 1 ||
        EVP_DecryptUpdate(cipher.get(), nullptr, &length, keychainBytes(aad),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                          bytes + kNonceBytes, static_cast<int>(size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(out.data()) + length,
                            &last) != 1) {
        return std::nullopt;
    }
    return out;
}

// Writes `bytes` to a private temporary file beside `path` and flushes it; answers its path.
std::optional<std::filesystem::path> writePrivateTemporary(const std::filesystem::path& path,
                                                           const uint8_t* bytes, size_t left) {
    std::filesystem::path temporary = path;
    temporary += "." + makeUUIDString() + ".tmp";
    // The mode is given at creation, so there is no moment with wider access, and O_EXCL refuses a
    // name that already exists instead of writing into it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    bool written = true;
    while (left > 0) {
        // A write may take only part of the data: if 60 of 100 bytes go out, the pointer moves on
        // by 60 and the next round writes the remaining 40.
        const ssize_t n = ::write(fd, bytes, left);
        if (n <= 0) {
            written = false;
            break;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    // `close` stands first so that it runs even after a failed write; the other way round, the
    // short circuit would leak the descriptor. Its own failure also counts, as it can report a
    // late write error.
    written = ::close(fd) == 0 && written;
    if (!written) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        return std::nullopt;
    }
    return temporary;
}

// The key file's state: absent, or its 32 bytes; an error when it exists but cannot be used.
Result<std::optional<std::string>> readKey(const std::filesystem::path& file) {
    const std::filesystem::path path = keychainKeyPath(file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return std::optional<std::string>();
    }
    // One byte more than a key, so that a file that is too long shows itself: it reads 33 bytes
    // and is refused, as is a short one. Without the extra byte, its first 32 bytes would pass for
    // a key.
    std::string key(kKeyBytes + 1, '\0');
    std::FILE* in = std::fopen(path.c_str(), "rb");
    const size_t read = in != nullptr ? std::fread(key.data(), 1, key.size(), in) : 0;
    if (in != nullptr) std::fclose(in);
    if (read != kKeyBytes) {
        return keychainError(Keychain::kErrorIO, "The keychain's key cannot be read.");
    }
    key.resize(kKeyBytes);
    return std::optional<std::string>(std::move(key));
}

// The key, made when there is none yet: written privately, then linked into place, so that of
// two first uses at once one key wins and both use it.
Result<std::string> ensureKey(const std::filesystem::path& file) {
    Result<std::optional<std::string>> existing = readKey(file);
    if (!existing.ok()) {
        return existing.error();
    }
    if (*existing) {
        return **existing;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    // Reached only when no key file was found. A key file that exists but cannot be used has
    // already returned an error, so it is not replaced here.
    std::vector<uint8_t> key(kKeyBytes);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        return keychainError(Keychain::kErrorIO, "No random bytes for the keychain's key.");
    }
    const auto temporary = writePrivateTemporary(keychainKeyPath(file), key.data(), key.size());
    if (!temporary) {
        return keychainError(Keychain::kErrorIO, "The keychain's key cannot be written.");
    }
    // `link` fails when the name is taken, where `rename` would replace the file and lose a key
    // that passwords may already be sealed under. As the temporary is complete by now, a reader
    // does not meet a half-written key.
    const int linked = ::link(temporary->c_str(), keychainKeyPath(file).c_str());
    std::filesystem::remove(*temporary, ec);
    if (linked != 0 && errno != EEXIST) {
        return keychainError(Keychain::kErrorIO, "The keychain's key cannot be written.");
    }
    // Read back rather than returned from memory: when the link lost to another process, the key
    // in force is the other's.
    Result<std::optional<std::string>> made = readKey(file);
    if (!made.ok()) {
        return made.error();
    }
    if (!*made) {
        return keychainError(Keychain::kErrorIO, "The keychain's key cannot be written.");
    }
    return **made;
}

// Seals `password` into `item` under `key`, in place of what it held.
Status storePassword(Value& item, const std::string& password, const std::string& key) {
    const auto sealed = sealPassword(key, itemAssociatedData(item), password);
    if (!sealed) {
        return keychainError(Keychain::kErrorIO, "The keychain item cannot be sealed.");
    }
    Value::Dictionary& entries = *item.dictionary();
    entries.erase(kPassword);
    entries[kSealed] = Value(Data(sealed->data(), sealed->size()));
    return Status::success();
}

// The item's password: kErrorIO (logged) when it does not open.
Result<std::string> itemPassword(const Value& item, const std::string& key) {
    const Value* sealed = item.find(kSealed);
    // The length test matters because `load` answers an empty key when there is no key file, and
    // the cipher would read 32 bytes regardless.
    if (sealed != nullptr && sealed->data() != nullptr && key.size() == kKeyBytes) {
        if (auto opened = openPassword(key, itemAssociatedData(item), *sealed->data())) {
            return *opened;
        }
    }
    logKeychainError("the password of an item of service \"" + stringEntry(item, kService) +
                     "\", account \"" + stringEntry(item, kAccount) +
                     "\" does not open; the item is kept");
    return keychainError(Keychain::kErrorIO, "The keychain item cannot be read.");
}

// A new item of the query's attributes, without its password yet; the label, the
// accessibility and synchronizable only when given.
Value newItem(const KeychainQuery& query, const std::string& label,
              const std::optional<std::string>& accessibility) {
    Value::Dictionary item{{kService, Value(query.service)},
                           {kAccount, Value(query.account.value_or(std::string()))}};
    if (query.generic) {
        item[kGeneric] = Value(*query.generic);
    }
    if (!label.empty()) {
        item[kLabel] = Value(label);
    }
    if (accessibility) {
        item[kAccessible] = Value(*accessibility);
    }
    if (query.synchronizable) {
        item[kSynchronizable] = Value(*query.synchronizable);
    }
    if (query.accessGroup) {
        item[kAccessGroup] = Value(*query.accessGroup);
    }
    return Value(std::move(item));
}

Error notFoundError() {
    return keychainError(Keychain::kErrorItemNotFound, "The keychain item was not found.");
}

// Writes the items to a private temporary file, then renames it over the store, so the secrets
// are never readable by others, not even for a moment, and a write cut short leaves the old
// file whole.
Status save(const std::filesystem::path& file, const Value::Array& items) {
    Result<Data> data = PropertyList::write(Value(items));
    if (!data.ok()) {
        return keychainError(Keychain::kErrorIO, "The keychain cannot be encoded.");
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    const auto temporary = writePrivateTemporary(file, data->bytes(), data->length());
    if (!temporary || ::rename(temporary->c_str(), file.c_str()) != 0) {
        if (temporary) std::filesystem::remove(*temporary, ec);
        return keychainError(Keychain::kErrorIO, "The keychain cannot be written.");
    }
    return Status::success();
}

// The stored items and the key their passwords are sealed under ("" while there is none).
struct StoredItems {
    Value::Array items;
    std::string key;
};

// Reads the items; an absent file holds none. Plain passwords are sealed here, all in one
// rewrite. Sealed items whose key file is gone are moved aside, and the keychain starts empty.
Result<StoredItems> load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return StoredItems{};
    }
    Result<Value> value = PropertyList::readFile(file);
    if (!value.ok() || !value->isArray()) {
        return keychainError(Keychain::kErrorIO, "The keychain cannot be read.");
    }
    StoredItems stored{*value->array(), {}};
    bool sealed = false;
    bool plain = false;
    // One store may hold both kinds, so they are noted separately: sealed items demand an existing
    // key, plain ones a rewrite.
    for (const Value& item : stored.items) {
        sealed = sealed || hasEntry(item, kSealed);
        plain = plain || (item.isDictionary() && hasEntry(item, kPassword));
    }
    // A key file of the wrong size or one that cannot be opened ends here with an error and leaves
    // the store where it is; only an absent key leads to moving it aside.
    Result<std::optional<std::string>> key = readKey(file);
    if (!key.ok()) {
        return key.error();
    }
    // This has to come before `ensureKey` below, which would otherwise make a new key that opens
    // none of the sealed items.
    if (sealed && !*key) {
        auto moved = FileManager::defaultManager().moveItemAside(file, "unreadable");
        if (!moved.ok()) {
            logKeychainError("the key of the sealed keychain " + file.string() +
                             " is missing, and the keychain cannot be moved aside");
            return keychainError(Keychain::kErrorIO, "The keychain's key is missing.");
        }
        logKeychainError("the key of the sealed keychain is missing; the keychain is kept as " +
                         moved->string() + " and starts empty");
        return StoredItems{};
    }
    if (*key) {
        stored.key = **key;
    }
    if (plain) {
        // Answers the present key if there is one, so in a mixed store the items sealed earlier
        // still open.
        Result<std::string> made = ensureKey(file);
        if (!made.ok()) {
            return made.error();
        }
        stored.key = *made;
        for (Value& item : stored.items) {
            const Value* password = item.isDictionary() ? item.find(kPassword) : nullptr;
            if (password == nullptr) continue;
            // A copy, because `storePassword` erases the very entry `password` points to.
            const std::string text = password->stringOr(std::string());
            Status status = storePassword(item, text, stored.key);
            if (!status.ok()) {
                return status.error();
            }
        }
        // When this fails, the caller gets the error and the plain store stays as it was, so the
        // next load tries again.
        Status saved = save(file, stored.items);
        if (!saved.ok()) {
            return saved.error();
        }
    }
    return stored;
}

// The items and the key a write seals under, made on first use.
Result<StoredItems> loadForWrite(const std::filesystem::path& file) {
    Result<StoredItems> stored = load(file);
    if (!stored.ok() || !stored->key.empty()) {
        return stored;
    }
    Result<std::string> key = ensureKey(file);
    if (!key.ok()) {
        return key.error();
    }
    stored->key = *key;
    return stored;
}

}  // namespace

// Each call builds a new object; what they share is the file and the lock.
Keychain Keychain::defaultKeychain() {
    return Keychain(Sandbox::library() / "Keychains" / "keychain.plist");
}

// Only keeps the path; the file is first touched by an operation.
Keychain::Keychain(std::filesystem::path file) : file_(std::move(file)) {}

// Takes no lock because `copyPassword` does. Every failure becomes "none" here, so a caller that
// must tell a missing item from an unreadable one uses `copyPassword`.
std::optional<std::string> Keychain::passwordForQuery(const KeychainQuery& query) const {
    Result<std::string> password = copyPassword(query);
    if (!password.ok()) {
        return std::nullopt;
    }
    return *password;
}

Status Keychain::setPassword(const std::string& password, const KeychainQuery& query,
                             const std::string& label) {
    // `newItem` would store a missing account as "", so the query is refused before anything is
    // loaded.
    if (!query.account) {
        return keychainError(kErrorParameter, "A keychain item needs an account.");
    }
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<StoredItems> stored = loadForWrite(file_);
    if (!stored.ok()) {
        return stored.error();
    }
    const std::string& key = stored->key;
    Value::Array& items = stored->items;
    for (Value& item : items) {
        // Only the password of the first match changes. The label and the other attributes stay as
        // stored, and later matches are untouched.
        if (matches(item, query)) {
            Status sealed = storePassword(item, password, key);
            return sealed.ok() ? save(file_, items) : sealed;
        }
    }
    // Without an accessibility in the query, none is stored here and the item reads as "ak";
    // `addItem` writes that value out. The item is appended before sealing so that the password is
    // sealed in the stored copy.
    items.push_back(newItem(query, label, query.accessibility));
    Status sealed = storePassword(items.back(), password, key);
    return sealed.ok() ? save(file_, items) : sealed;
}

Status Keychain::removeItems(const KeychainQuery& query) {
    Status removed = deleteItems(query);
    // Only "not found" turns into success; errors of reading or writing still reach the caller.
    // The lock is taken inside `deleteItems`.
    if (!removed.ok() && removed.error().code == kErrorItemNotFound) {
        return Status::success();
    }
    return removed;
}

Result<std::string> Keychain::copyPassword(const KeychainQuery& query) const {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<StoredItems> stored = load(file_);
    if (!stored.ok()) {
        return stored.error();
    }
    // Stored order decides which match answers. If the first match does not open, its error is
    // returned and later matches are not tried.
    for (const Value& item : stored->items) {
        if (matches(item, query)) {
            return itemPassword(item, stored->key);
        }
    }
    return notFoundError();
}

Status Keychain::updateItems(const KeychainQuery& query, const std::string& password,
                             const std::optional<std::string>& accessibility) {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<StoredItems> stored = loadForWrite(file_);
    if (!stored.ok()) {
        return stored.error();
    }
    const std::string& key = stored->key;
    bool found = false;
    for (Value& item : stored->items) {
        if (!matches(item, query)) {
            continue;
        }
        found = true;
        // All changes are made in memory first: a failure on any item returns before `save`, so
        // the file never holds a partly applied update.
        Status sealed = storePassword(item, password, key);
        if (!sealed.ok()) {
            return sealed;
        }
        // May follow the sealing because accessibility is not in the associated data.
        if (accessibility) {
            (*item.dictionary())[kAccessible] = Value(*accessibility);
        }
    }
    if (!found) {
        return notFoundError();
    }
    return save(file_, stored->items);
}

Status Keychain::addItem(const std::string& password, const KeychainQuery& query,
                         const std::string& label) {
    if (!query.account) {
        return keychainError(kErrorParameter, "A keychain item needs an account.");
    }
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<StoredItems> stored = loadForWrite(file_);
    if (!stored.ok()) {
        return stored.error();
    }
    // The platform keeps one item per service, account and generic attribute, whatever its
    // accessibility.
    const std::string generic = query.generic.value_or(std::string());
    for (const Value& item : stored->items) {
        // Absent and empty generic attributes count as the same here, unlike in `matches`: an item
        // without one blocks adding another with "". Access group and synchronizable play no part
        // in this test.
        if (item.isDictionary() && stringEntry(item, kService) == query.service &&
            stringEntry(item, kAccount) == *query.account &&
            stringEntry(item, kGeneric) == generic) {
            return keychainError(kErrorDuplicateItem, "The keychain item already exists.");
        }
    }
    stored->items.push_back(
        newItem(query, label, query.accessibility.value_or(kAccessibleWhenUnlocked)));
    Status sealed = storePassword(stored->items.back(), password, stored->key);
    return sealed.ok() ? save(file_, stored->items) : sealed;
}

Status Keychain::deleteItems(const KeychainQuery& query) {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<StoredItems> stored = load(file_);
    if (!stored.ok()) {
        return stored.error();
    }
    Value::Array kept;
    // The remaining items are copied with their sealed bytes as they are, so deleting needs no key
    // and seals nothing again.
    for (const Value& item : stored->items) {
        if (!matches(item, query)) {
            kept.push_back(item);
        }
    }
    // Equal sizes mean that nothing matched, and the file is not rewritten; an empty store (0 and
    // 0) answers the same.
    if (kept.size() == stored->items.size()) {
        return notFoundError();
    }
    return save(file_, kept);
}

Result<std::vector<KeychainItemAttributes>> Keychain::attributesForQuery(
    const KeychainQuery& query) const {
    std::lock_guard<std::mutex> guard(keychainMutex());
    Result<StoredItems> stored = load(file_);
    if (!stored.ok()) {
        return stored.error();
    }
    // No match answers an empty list, not kErrorItemNotFound. Passwords are not opened, so an item
    // whose password would fail to open is still listed.
    std::vector<KeychainItemAttributes> listed;
    for (const Value& item : stored->items) {
        if (!matches(item, query)) {
            continue;
        }
        KeychainItemAttributes attributes;
        attributes.service = stringEntry(item, kService);
        attributes.account = stringEntry(item, kAccount);
        // The optional attributes are set only when stored, so the caller can tell an absent one
        // from an empty one.
        if (hasEntry(item, kGeneric)) {
            attributes.generic = stringEntry(item, kGeneric);
        }
        attributes.label = stringEntry(item, kLabel);
        attributes.accessibility = itemAccessibility(item);
        attributes.synchronizable = itemSynchronizable(item);
        if (hasEntry(item, kAccessGroup)) {
            attributes.accessGroup = stringEntry(item, kAccessGroup);
        }
        listed.push_back(std::move(attributes));
    }
    return listed;
}

}  // namespace fnd
