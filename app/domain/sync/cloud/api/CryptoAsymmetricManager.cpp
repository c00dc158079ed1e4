/*
 * Makes, keeps and uses RSA keys: OpenSSL does the key work in memory and the keychain holds the
 * bytes as text items. Free helpers parse, write and generate keys and run the OAEP cipher; the
 * member functions add locking, keychain queries and logging around them. A new pair is stored as
 * generated items first, then read back and copied to exported items, and decryption by identifier
 * reads the exported private copy. Failures do not throw from here: they end as a log line and an
 * empty result. The key form conversions are static and touch neither lock, keychain nor log.
 */
#include "app/domain/sync/cloud/api/CryptoAsymmetricManager.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <vector>

#include "app/core/foundation/log/OVLog.h"

namespace orv {

namespace asymmetric_detail {

constexpr const char* kAsymmetricLogPrefix = "ERROR! [Asymmetric] ";

// Callers put identifiers, queries and byte counts only in the detailed text; the brief one
// carries the message and an error code at most. Keep that split when adding a failure, since the
// brief line goes out at INFO.
void logAsymmetricFailure(const std::string& detailed, const std::string& brief) {
    OV_LOG_DEBUG(kAsymmetricLogPrefix + detailed);
    OV_LOG_INFO(kAsymmetricLogPrefix + brief);
}

// The first queued OpenSSL error (0 when there is none); the queue is emptied so that a later
// failure reports its own.
int takeOpenSslError() {
    // ERR_get_error removes the oldest entry, which is usually the root cause, while later entries
    // tell how it travelled up. The value is an unsigned long narrowed to int for the log.
    const int code = static_cast<int>(ERR_get_error());
    ERR_clear_error();
    return code;
}

// Zero stands for success, so the error is only touched when there is one.
int keychainCode(const fnd::Status& status) {
    return status.ok() ? 0 : static_cast<int>(status.error().code);
}

bool isItemNotFound(const fnd::Error& error) {
    return error.code == fnd::Keychain::kErrorItemNotFound;
}

// These words are more than log text: the keychain accounts and tags end in them, so changing one
// would make stored keys impossible to find.
const char* halfName(bool isPrivate) {
    return isPrivate ? "private" : "public";
}

// The query of an exported key's generic password, without its accessibility.
fnd::KeychainQuery exportedKeyQuery(const std::string& identifier, bool isPrivate) {
    fnd::KeychainQuery query;
    query.account = CryptoAsymmetricManager::attrAccountForIdentifier(identifier, isPrivate);
    return query;
}

// The query of a generated key's item: the key service, the tag's text as account.
fnd::KeychainQuery generatedKeyQuery(const std::string& identifier, bool isPrivate) {
    // The tag is built as Data and turned back into text, because the account field holds a
    // string. This must match between adding, reading and deleting, so all three go through this
    // function.
    fnd::KeychainQuery query;
    query.service = CryptoAsymmetricManager::kKeyService;
    query.account = CryptoAsymmetricManager::tagForIdentifier(identifier, isPrivate).toString();
    return query;
}

// The query as the log shows it: its attributes, never a key.
std::string describeKeyQuery(const fnd::KeychainQuery& query) {
    return "{ service = " + query.service + "; account = " + query.account.value_or("") + " }";
}

// The deleters below tie each OpenSSL object to a smart pointer, so the early returns in the
// functions that follow need no cleanup of their own. Each type has its own free function; plain
// delete must not be used on them.
struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PKeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, PKeyContextFree>;
struct PublicKeyInfoFree {
    void operator()(X509_PUBKEY* info) const { X509_PUBKEY_free(info); }
};
struct PrivateKeyInfoFree {
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};

// KeyRef is an ordinary shared_ptr in the header, so the deleter has to be given here, where the
// pointer is wrapped. A null key is fine: the KeyRef tests false, and EVP_PKEY_free ignores null
// when the deleter runs.
CryptoAsymmetricManager::KeyRef keyRefOf(EVP_PKEY* key) {
    return CryptoAsymmetricManager::KeyRef(key, PKeyFree());
}

// Raw PKCS #1 key bytes parsed in memory; none unless the bytes are one whole RSA key.
CryptoAsymmetricManager::KeyRef parseRawKey(const fnd::Data& bytes, bool isPrivate) {
    // The d2i functions take the length as a long, so a longer input is refused before the cast
    // could change its value.
    if (bytes.empty() || bytes.length() > static_cast<size_t>(LONG_MAX)) {
        return nullptr;
    }
    // OpenSSL moves this pointer past what it has read, so it must be a separate variable; the end
    // position is compared below.
    const unsigned char* cursor = bytes.bytes();
    const long length = static_cast<long>(bytes.length());
    EVP_PKEY* key = isPrivate ? d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, length)
                              : d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, length);
    // Ownership is taken before the checks, so a key that parses but is then rejected is still
    // freed.
    CryptoAsymmetricManager::KeyRef parsed = keyRefOf(key);
    // A parse can succeed on the front of the input alone. For a 270-byte key followed by one
    // stray byte the cursor stops at 270, not 271, and the whole input is refused.
    if (!parsed || cursor != bytes.bytes() + bytes.length() ||
        EVP_PKEY_get_base_id(parsed.get()) != EVP_PKEY_RSA) {
        return nullptr;
    }
    return parsed;
}

// A key a caller hands over, parsed as parseRawKey does; a key that does not parse is logged.
CryptoAsymmetricManager::KeyRef parseGivenKey(const fnd::Data& bytes, bool isPrivate) {
    CryptoAsymmetricManager::KeyRef key = parseRawKey(bytes, isPrivate);
    if (!key) {
        // The code can be 0 here: empty input and trailing bytes are rejected by parseRawKey
        // itself, which queues no OpenSSL error.
        const std::string text = std::string("Can't read RSA ") + halfName(isPrivate) + " key. " +
                                 std::to_string(takeOpenSslError());
        logAsymmetricFailure(text + ", " + std::to_string(bytes.length()) + " bytes", text);
    }
    return key;
}

// A key's raw PKCS #1 bytes; none when OpenSSL cannot write them.
std::optional<fnd::Data> rawKeyBytes(EVP_PKEY* key, bool isPrivate) {
    // With a null output the i2d call only measures. The second call writes into a buffer of that
    // size and moves the cursor, so the vector's own pointer is not passed directly.
    const int length = isPrivate ? i2d_PrivateKey(key, nullptr) : i2d_PublicKey(key, nullptr);
    if (length <= 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    unsigned char* cursor = bytes.data();
    const int written = isPrivate ? i2d_PrivateKey(key, &cursor) : i2d_PublicKey(key, &cursor);
    // A different count from the second call would mean the buffer does not hold exactly one
    // encoding, so nothing is returned.
    if (written != length) {
        return std::nullopt;
    }
    return fnd::Data(std::move(bytes));
}

// The OAEP parameters every seal and open uses: SHA-256 for the digest and for MGF1.
bool setOAEPPadding(EVP_PKEY_CTX* context) {
    return EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha256()) > 0 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) > 0;
}

// The data sealed (or opened) with OAEP; none when OpenSSL refuses it.
std::optional<fnd::Data> oaepCipher(EVP_PKEY* key, const fnd::Data& data, bool sealing) {
    // Encrypting and decrypting have the same call shape in OpenSSL, so one function serves both;
    // init and run must come from the same pair.
    const auto init = sealing ? EVP_PKEY_encrypt_init : EVP_PKEY_decrypt_init;
    const auto run = sealing ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    PKeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    // The order matters: the padding settings apply to an operation, so init has to run before
    // setOAEPPadding. The short-circuit also keeps a null context from reaching either.
    if (!context || init(context.get()) <= 0 || !setOAEPPadding(context.get())) {
        return std::nullopt;
    }
    // The first run asks only for the buffer size. On the second, length goes in as the room
    // available and comes out as the bytes written.
    size_t length = 0;
    if (run(context.get(), nullptr, &length, data.bytes(), data.length()) <= 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> out(length);
    if (run(context.get(), out.data(), &length, data.bytes(), data.length()) <= 0) {
        return std::nullopt;
    }
    // When opening, the size asked for is an upper bound, as the message length is known only
    // after the padding is removed. With a 2048-bit key the buffer starts at 256 bytes and shrinks
    // to the message, for example 32.
    out.resize(length);
    return fnd::Data(std::move(out));
}

// Sealing or opening with the checks and log lines both share: data longer than the key's
// block is refused before OpenSSL sees it.
std::optional<fnd::Data> checkedCipher(EVP_PKEY* key, const fnd::Data& data, bool sealing) {
    // The key's block in bytes, 256 for a 2048-bit key. This check is looser than OAEP's own limit
    // when sealing: 257 bytes stop here as too large, while 200 bytes pass and are then refused in
    // oaepCipher, since only 190 fit, and are logged as an encryption failure.
    const int blockSize = EVP_PKEY_get_size(key);
    if (blockSize <= 0 || data.length() > static_cast<size_t>(blockSize)) {
        const std::string text =
            std::string("can not ") + (sealing ? "encrypt" : "decrypt") + ".  Packet is too large.";
        logAsymmetricFailure(
            text + " " + std::to_string(data.length()) + ", " + std::to_string(blockSize), text);
        return std::nullopt;
    }
    auto out = oaepCipher(key, data, sealing);
    if (!out) {
        const std::string text =
            std::string(sealing ? "Can't encrypt data with RSA public key. "
                                : "Can't decrypt data with RSA private key. ") +
            std::to_string(takeOpenSslError());
        logAsymmetricFailure(text + ", " + std::to_string(data.length()) + " bytes", text);
    }
    return out;
}

// The exponent is left at OpenSSL's default, 65537. On failure the error stays in the queue for
// the caller to take and log.
CryptoAsymmetricManager::KeyRef generateRSAKey(int bits) {
    PKeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) <= 0) {
        return nullptr;
    }
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_keygen(context.get(), &key) <= 0) {
        return nullptr;
    }
    return keyRefOf(key);
}

}  // namespace asymmetric_detail

using namespace asymmetric_detail;

// The static is built on the first call, once even if threads race. The lock is a member, so it
// orders only calls made through the same manager.
CryptoAsymmetricManager& CryptoAsymmetricManager::sharedInstance() {
    static CryptoAsymmetricManager manager;
    return manager;
}

CryptoAsymmetricManager::CryptoAsymmetricManager()
    : CryptoAsymmetricManager([] { return fnd::Keychain::defaultKeychain(); }) {}

CryptoAsymmetricManager::CryptoAsymmetricManager(std::function<fnd::Keychain()> keychain)
    : keychain_(std::move(keychain)) {}

// MARK: Keychain items

// After-first-unlock first, then without an accessibility. Not-found is no failure and is not
// logged; other failures are, naming `what`.
fnd::Result<fnd::Data> CryptoAsymmetricManager::readItem(const fnd::KeychainQuery& base,
                                                         const std::string& what) {
    // Takes no lock itself; getKey and readGeneratedKey hold mutex_ while they call it. The same
    // keychain object serves both lookups.
    fnd::Keychain keychain = keychain_();
    fnd::KeychainQuery query = base;
    query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    fnd::Result<std::string> found = keychain.copyPassword(query);
    // Only not-found leads to the wider lookup. Another error is kept as it is, so that the second
    // answer cannot hide it.
    if (!found.ok() && isItemNotFound(found.error())) {
        found = keychain.copyPassword(base);
    }
    if (!found.ok()) {
        if (!isItemNotFound(found.error())) {
            const std::string code = std::to_string(found.error().code);
            logAsymmetricFailure(
                "Can't read " + what + " from keychain. " + code + ", " + describeKeyQuery(base),
                "Can't read " + what + " from keychain. " + code);
        }
        // Not-found is returned as an error too, without a log line, so callers can still tell it
        // from a real failure.
        return found.error();
    }
    return fnd::Data::fromString(*found);
}

// Mirrors the lookup order of readItem: the delete without an accessibility runs only when the
// first one reports not-found. Not-found as the result therefore means neither query matched.
// Unlike readItem it logs nothing and leaves that to the caller, which must hold mutex_.
fnd::Status CryptoAsymmetricManager::removeItem(const fnd::KeychainQuery& base) {
    fnd::Keychain keychain = keychain_();
    fnd::KeychainQuery query = base;
    query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    fnd::Status status = keychain.deleteItems(query);
    if (!status.ok() && isItemNotFound(status.error())) {
        status = keychain.deleteItems(base);
    }
    return status;
}

// MARK: Exported keys

std::optional<fnd::Data> CryptoAsymmetricManager::getKey(const std::string& identifier,
                                                         bool isPrivate) {
    // The lock may already be held by storeKey or by key generation, which is why the mutex is
    // recursive. An absent key and an unreadable one both come back as none; readItem has logged
    // the latter.
    std::lock_guard lock(mutex_);
    auto key = readItem(exportedKeyQuery(identifier, isPrivate),
                        std::string("exported RSA ") + halfName(isPrivate) + " key");
    return key.ok() ? std::optional<fnd::Data>(*key) : std::nullopt;
}

std::optional<fnd::Data> CryptoAsymmetricManager::getPublicKeyByIdentifier(
    const std::string& identifier) {
    return getKey(identifier, false);
}

std::optional<fnd::Data> CryptoAsymmetricManager::getPrivateKeyByIdentifier(
    const std::string& identifier) {
    return getKey(identifier, true);
}

void CryptoAsymmetricManager::storeKey(const fnd::Data& key, const std::string& identifier,
                                       bool isPrivate, bool rewriteIfExists) {
    // The lock covers both the existence check and the write, so another call on this manager
    // cannot store a key in between. The bytes are stored as given, without checking that they are
    // a key.
    std::lock_guard lock(mutex_);
    if (!rewriteIfExists && getKey(identifier, isPrivate)) {
        return;
    }
    // An existing item takes the new bytes in one write of the keychain file, so a failure
    // leaves the old key readable instead of none.
    fnd::Keychain keychain = keychain_();
    // This query names no accessibility, so the update is not limited to items stored as
    // after-first-unlock. The accessibility is added only to the copy used for a new item.
    const fnd::KeychainQuery query = exportedKeyQuery(identifier, isPrivate);
    fnd::Status status =
        keychain.updateItems(query, key.toString(), fnd::Keychain::kAccessibleAfterFirstUnlock);
    if (!status.ok() && isItemNotFound(status.error())) {
        fnd::KeychainQuery added = query;
        added.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
        status = keychain.addItem(key.toString(), added);
        if (!status.ok() && status.error().code == fnd::Keychain::kErrorDuplicateItem) {
            status = fnd::Status::success();
        }
    }
    if (!status.ok()) {
        // The last part is the rewrite flag as 1 or 0, and the code before it is the keychain's.
        const std::string text = std::string("Can't store exported RSA ") + halfName(isPrivate) +
                                 " key into keychain. " + std::to_string(keychainCode(status)) +
                                 ", " + (rewriteIfExists ? "1" : "0");
        logAsymmetricFailure(text + ", " + describeKeyQuery(query), text);
    }
}

void CryptoAsymmetricManager::storePublicKey(const fnd::Data& key, const std::string& identifier,
                                             bool rewriteIfExists) {
    storeKey(key, identifier, false, rewriteIfExists);
}

void CryptoAsymmetricManager::storePrivateKey(const fnd::Data& key, const std::string& identifier,
                                              bool rewriteIfExists) {
    storeKey(key, identifier, true, rewriteIfExists);
}

// Deleting a key that is not there counts as done and is not logged, so key generation can call
// this without looking first.
void CryptoAsymmetricManager::deleteKeyByIdentifier(const std::string& identifier, bool isPrivate) {
    std::lock_guard lock(mutex_);
    const fnd::KeychainQuery query = exportedKeyQuery(identifier, isPrivate);
    const fnd::Status status = removeItem(query);
    if (!status.ok() && !isItemNotFound(status.error())) {
        const std::string text = std::string("Can't delete exported RSA ") + halfName(isPrivate) +
                                 " key from keychain. " + std::to_string(keychainCode(status));
        logAsymmetricFailure(text + ", " + describeKeyQuery(query), text);
    }
}

// MARK: Generated keys

void CryptoAsymmetricManager::generateKeyPairByIdentifier(const std::string& identifier,
                                                          bool rewriteIfExists) {
    // Held for the whole generation, so other operations on this manager wait and do not meet a
    // half-replaced pair. The functions called below lock again on the same thread, which a plain
    // mutex would not allow.
    std::lock_guard lock(mutex_);
    // Both exported halves must be readable to skip the work. If only one is there, a new pair
    // replaces it, because a missing half cannot be matched by a fresh key. The generated items
    // are not looked at here.
    if (!rewriteIfExists && getPublicKeyByIdentifier(identifier) &&
        getPrivateKeyByIdentifier(identifier)) {
        return;
    }
    const std::string rewrite = rewriteIfExists ? "1" : "0";
    // Serves two kinds of failure, so the code logged is OpenSSL's when the pair could not be made
    // and the keychain's when it could not be stored.
    auto logGenerationFailure = [&](int code) {
        const std::string text =
            "Can't generate RSA key pair. " + std::to_string(code) + ", " + rewrite;
        logAsymmetricFailure(text + ", " + identifier, text);
    };
    // The pair is made in memory first: when that fails, the stored keys stay as they are.
    const KeyRef pair = generateRSAKey(kGeneratedKeyBits);
    // Both halves are written out before anything is deleted, and a null pair simply gives two
    // empty results. After this block OpenSSL's work is over and only the keychain can still fail.
    const auto privateBytes = pair ? rawKeyBytes(pair.get(), true) : std::nullopt;
    const auto publicBytes = pair ? rawKeyBytes(pair.get(), false) : std::nullopt;
    if (!privateBytes || !publicBytes) {
        logGenerationFailure(takeOpenSslError());
        return;
    }

    // The old exported copies go before the new pair is added, so that if adding fails they do not
    // remain as leftovers of a replaced pair.
    deleteKeyByIdentifier(identifier, false);
    deleteKeyByIdentifier(identifier, true);
    // One remaining half is enough to clear both, since the new items use the same service and
    // accounts and would collide with it.
    if (getGeneratedKey(identifier, true) || getGeneratedKey(identifier, false)) {
        deleteGeneratedAsymmetricKeys(identifier);
    }
    fnd::Status status = addGeneratedKey(*privateBytes, identifier, true);
    if (status.ok()) {
        // The status keeps this failure even when the private half is removed again below, so the
        // log tells why adding failed and not how the cleanup went.
        status = addGeneratedKey(*publicBytes, identifier, false);
        if (!status.ok()) {
            // Half a pair is no pair.
            (void)removeItem(generatedKeyQuery(identifier, true));
        }
    }
    if (!status.ok()) {
        logGenerationFailure(keychainCode(status));
        return;
    }

    // The exported copies are read back from the generated keys, as any later reader sees them.
    for (bool isPrivate : {true, false}) {
        // Read as a Result and not through getGeneratedKey, because the error code is needed for
        // the log. A half that cannot be read is skipped and the other is still exported.
        const fnd::Result<fnd::Data> exported = readGeneratedKey(identifier, isPrivate);
        if (!exported.ok()) {
            const std::string text = std::string("Can't export RSA ") + halfName(isPrivate) +
                                     " key. " + std::to_string(exported.error().code);
            logAsymmetricFailure(text + ", " + identifier, text);
            continue;
        }
        // Rewriting is forced: the deletes above only log their failures, so an old exported item
        // could still exist and must not win over the new key.
        storeKey(*exported, identifier, isPrivate, true);
    }
}

fnd::Status CryptoAsymmetricManager::addGeneratedKey(const fnd::Data& key,
                                                     const std::string& identifier,
                                                     bool isPrivate) {
    // Generated keys carry no accessibility of their own.
    return keychain_().addItem(key.toString(), generatedKeyQuery(identifier, isPrivate));
}

fnd::Result<fnd::Data> CryptoAsymmetricManager::readGeneratedKey(const std::string& identifier,
                                                                 bool isPrivate) {
    // Taken here and not in getGeneratedKey, which only turns the Result into an optional.
    std::lock_guard lock(mutex_);
    return readItem(generatedKeyQuery(identifier, isPrivate),
                    std::string("generated RSA ") + halfName(isPrivate) + " key");
}

std::optional<fnd::Data> CryptoAsymmetricManager::getGeneratedKey(const std::string& identifier,
                                                                  bool isPrivate) {
    auto key = readGeneratedKey(identifier, isPrivate);
    return key.ok() ? std::optional<fnd::Data>(*key) : std::nullopt;
}

std::optional<fnd::Data> CryptoAsymmetricManager::getPublicGeneratedKeyByIdentifier(
    const std::string& identifier) {
    return getGeneratedKey(identifier, false);
}

std::optional<fnd::Data> CryptoAsymmetricManager::getPrivateGeneratedKeyByIdentifier(
    const std::string& identifier) {
    return getGeneratedKey(identifier, true);
}

CryptoAsymmetricManager::KeyRef CryptoAsymmetricManager::getGeneratedKeyRef(
    const std::string& identifier, bool isPrivate) {
    // Keeps reading and parsing in one locked step. A missing key returns null without a line from
    // here, while stored bytes that do not parse are logged below.
    std::lock_guard lock(mutex_);
    const auto bytes = getGeneratedKey(identifier, isPrivate);
    if (!bytes) {
        return nullptr;
    }
    // The parsed key is independent of the keychain item, so a KeyRef already handed out keeps
    // working after the item is deleted or replaced.
    KeyRef key = parseRawKey(*bytes, isPrivate);
    if (!key) {
        const std::string text = std::string("Can't get ") + halfName(isPrivate) + " key. " +
                                 std::to_string(takeOpenSslError());
        logAsymmetricFailure(text + ", " + identifier, text);
    }
    return key;
}

CryptoAsymmetricManager::KeyRef CryptoAsymmetricManager::getPublicGeneratedKeyRefByIdentifier(
    const std::string& identifier) {
    return getGeneratedKeyRef(identifier, false);
}

CryptoAsymmetricManager::KeyRef CryptoAsymmetricManager::getPrivateGeneratedKeyRefByIdentifier(
    const std::string& identifier) {
    return getGeneratedKeyRef(identifier, true);
}

void CryptoAsymmetricManager::deleteGeneratedAsymmetricKeys(const std::string& identifier) {
    // Each half is tried whatever happened to the other, and a missing one is not an error. The
    // exported copies are left alone, so decryption by identifier can go on working.
    std::lock_guard lock(mutex_);
    for (bool isPrivate : {true, false}) {
        const fnd::Status status = removeItem(generatedKeyQuery(identifier, isPrivate));
        if (!status.ok() && !isItemNotFound(status.error())) {
            const std::string text = std::string("Can't delete ") + halfName(isPrivate) +
                                     " key from keychain. " + std::to_string(keychainCode(status));
            logAsymmetricFailure(text + ", " + identifier, text);
        }
    }
}

// MARK: Cipher

std::optional<fnd::Data> CryptoAsymmetricManager::encryptData(const fnd::Data& data,
                                                              const fnd::Data& publicKey) {
    std::lock_guard lock(mutex_);
    // Parsed anew for each call and freed on return. OAEP mixes in random bytes, so sealing the
    // same data twice gives different results, each one key block long.
    const KeyRef key = parseGivenKey(publicKey, false);
    return key ? checkedCipher(key.get(), data, true) : std::nullopt;
}

// The decryptData overloads form a chain: an identifier is resolved to the exported private key's
// bytes, the bytes are parsed into a KeyRef, and the KeyRef overload runs the cipher. Each step
// locks again, which the recursive mutex permits.
std::optional<fnd::Data> CryptoAsymmetricManager::decryptData(
    const fnd::Data& data, const std::optional<fnd::Data>& privateKey) {
    std::lock_guard lock(mutex_);
    if (!privateKey) {
        return std::nullopt;
    }
    const KeyRef key = parseGivenKey(*privateKey, true);
    return key ? decryptData(data, key) : std::nullopt;
}

std::optional<fnd::Data> CryptoAsymmetricManager::decryptData(const fnd::Data& data,
                                                              const std::string& identifier) {
    std::lock_guard lock(mutex_);
    const auto privateKey = getPrivateKeyByIdentifier(identifier);
    if (!privateKey) {
        return std::nullopt;
    }
    return decryptData(data, privateKey);
}

std::optional<fnd::Data> CryptoAsymmetricManager::decryptData(const fnd::Data& data,
                                                              const KeyRef& privateKeyRef) {
    std::lock_guard lock(mutex_);
    // Lets a caller pass on the null that a failed key lookup returned without testing it; nothing
    // is logged here.
    if (!privateKeyRef) {
        return std::nullopt;
    }
    return checkedCipher(privateKeyRef.get(), data, false);
}

// MARK: Key forms

std::optional<fnd::Data> CryptoAsymmetricManager::convertPrivateKeyFromBSafeToRowFormat(
    const fnd::Data& key) {
    if (key.empty() || key.length() > static_cast<size_t>(LONG_MAX)) {
        return std::nullopt;
    }
    const unsigned char* cursor = key.bytes();
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, PrivateKeyInfoFree> info(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(key.length())));
    // The wrapper must fill the input exactly. The error queue is cleared because this function
    // logs nothing, and a leftover entry would be reported as the cause of a later failure.
    if (!info || cursor != key.bytes() + key.length()) {
        ERR_clear_error();
        return std::nullopt;
    }
    const ASN1_OBJECT* algorithm = nullptr;
    const unsigned char* raw = nullptr;
    int rawLength = 0;
    // This opens the wrapper without parsing the key inside, so the algorithm identifier is what
    // rules out other kinds, such as an elliptic curve key.
    if (PKCS8_pkey_get0(&algorithm, &raw, &rawLength, nullptr, info.get()) != 1 ||
        OBJ_obj2nid(algorithm) != NID_rsaEncryption || rawLength < 0) {
        return std::nullopt;
    }
    // The raw pointer refers to memory owned by info, so the result has to be built before info is
    // released at the return.
    return fnd::Data(raw, static_cast<size_t>(rawLength));
}

std::optional<fnd::Data> CryptoAsymmetricManager::convertPublicKeyFromOpenSslToRowFormat(
    const fnd::Data& key) {
    if (key.empty() || key.length() > static_cast<size_t>(LONG_MAX)) {
        return std::nullopt;
    }
    const unsigned char* cursor = key.bytes();
    std::unique_ptr<X509_PUBKEY, PublicKeyInfoFree> info(
        d2i_X509_PUBKEY(nullptr, &cursor, static_cast<long>(key.length())));
    if (!info || cursor != key.bytes() + key.length()) {
        ERR_clear_error();
        return std::nullopt;
    }
    // Any key inside is read as it is: only its wrapping is checked.
    ERR_clear_error();
    // As with the PKCS #8 case, these receive pointers into info and own nothing.
    ASN1_OBJECT* algorithm = nullptr;
    const unsigned char* raw = nullptr;
    int rawLength = 0;
    if (X509_PUBKEY_get0_param(&algorithm, &raw, &rawLength, nullptr, info.get()) != 1 ||
        OBJ_obj2nid(algorithm) != NID_rsaEncryption || rawLength < 0) {
        return std::nullopt;
    }
    fnd::Data unwrapped(raw, static_cast<size_t>(rawLength));
    // DER has one encoding a value: wrapping the key again gives the input back only when its
    // algorithm has NULL parameters and its bit string no unused bits.
    if (convertPublicKeyFromRowToOpenSslFormat_NEW(unwrapped) != key) {
        // A failed wrapping ends here as well: it gives empty Data, which cannot equal the input,
        // known to be non-empty by now.
        return std::nullopt;
    }
    return unwrapped;
}

fnd::Data CryptoAsymmetricManager::convertPublicKeyFromRowToOpenSslFormat_NEW(
    const fnd::Data& key) {
    // Room for the headers within OpenSSL's int lengths.
    if (key.length() > static_cast<size_t>(INT_MAX) - 64) {
        // The headers need far less than the 64 bytes kept free: at the largest lengths they take
        // 28, and a 270-byte key grows by 24, to 294. Empty Data is the failure value, as a
        // successful wrapping is never empty, even for an empty key.
        return fnd::Data();
    }
    std::unique_ptr<X509_PUBKEY, PublicKeyInfoFree> info(X509_PUBKEY_new());
    // The buffer must come from OPENSSL_malloc because OpenSSL will free it. At least one byte is
    // asked for, since a request for zero returns null and would look like a failed allocation.
    auto* bits = static_cast<unsigned char*>(OPENSSL_malloc(key.empty() ? 1 : key.length()));
    if (!info || bits == nullptr) {
        // One of the two may have succeeded. OPENSSL_free ignores null, and info frees itself.
        OPENSSL_free(bits);
        return fnd::Data();
    }
    // Skipped for an empty key because memcpy requires valid pointers even when it copies zero
    // bytes.
    if (!key.empty()) {
        std::memcpy(bits, key.bytes(), key.length());
    }
    // The bit string takes `bits` (and frees it) and is marked as having no unused bits.
    if (X509_PUBKEY_set0_param(info.get(), OBJ_nid2obj(NID_rsaEncryption), V_ASN1_NULL, nullptr,
                               bits, static_cast<int>(key.length())) != 1) {
        // On failure the buffer still belongs to this function. After success it must not be freed
        // here, as info would free it a second time.
        OPENSSL_free(bits);
        return fnd::Data();
    }
    // Measured first and written second, as in rawKeyBytes.
    const int length = i2d_X509_PUBKEY(info.get(), nullptr);
    if (length <= 0) {
        return fnd::Data();
    }
    std::vector<uint8_t> out(static_cast<size_t>(length));
    unsigned char* cursor = out.data();
    if (i2d_X509_PUBKEY(info.get(), &cursor) != length) {
        return fnd::Data();
    }
    return fnd::Data(std::move(out));
}

std::optional<fnd::Data> CryptoAsymmetricManager::convertPublicKeyFromRowToOpenSslFormat_OLD(
    const fnd::Data& key) {
    // The raw public keys of 1024-, 2048- and 4096-bit keys with the exponent 65537.
    const size_t length = key.length();
    // For 2048 bits the modulus takes 257 bytes with its leading zero plus a 4-byte header, the
    // exponent 3 plus 2, and the outer sequence header 4, which makes 270. Only the length is
    // tested, not whether the bytes are a key.
    if (length != 140 && length != 270 && length != 526) {
        return std::nullopt;
    }
    return convertPublicKeyFromRowToOpenSslFormat_NEW(key);
}

std::string CryptoAsymmetricManager::attrAccountForIdentifier(const std::string& identifier,
                                                              bool isPrivate) {
    // For the identifier "alice" and the private half this is the prefix followed by
    // "alice_private". Stored items are found by this exact text, so a change here would cut off
    // keys that are already saved.
    return kAccountPrefix + identifier + "_" + halfName(isPrivate);
}

fnd::Data CryptoAsymmetricManager::tagForIdentifier(const std::string& identifier, bool isPrivate) {
    // Built the same way with its own prefix, so the generated and the exported copy of one key
    // have different accounts. The same rule holds: the text must stay stable for stored items to
    // be found.
    return fnd::Data::fromString(kTagFormatPrefix + identifier + "_" + halfName(isPrivate));
}

}  // namespace orv
