/*
 * Keeps symmetric keys in the keychain and uses them to seal and open data and files with
 * AES-256-GCM. Key calls go through readKey, addKey and removeKey under keysMutex_, with
 * keysDictionary_ caching keys looked up by identifier. The data and file calls meet in doCipher,
 * which checks the key and passes the bytes to sealBytes or openBytes. File results are written
 * under random names in a temporary folder, which the constructor empties, and fileIdDictionary_,
 * guarded by filesMutex_, maps file identifiers to those names. Failures are answered with an
 * empty optional or, in the key calls that return nothing, only logged.
 */
#include "app/domain/sync/icloud/CryptoSymmetricManager.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace symmetric_detail {

constexpr const char* kLogPrefix = "ERROR! [Symmetric] ";

// The query of one key's item: no service, the account, and (first) the accessibility keys
// are stored with.
fnd::KeychainQuery keyQuery(const std::string& account, bool withAccessibility) {
    fnd::KeychainQuery query;
    query.account = account;
    if (withAccessibility) {
        query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    }
    return query;
}

// The query as the log shows it: its attributes, never a key.
std::string describeQuery(const fnd::KeychainQuery& query) {
    std::string text = "{ class = genp; account = " + query.account.value_or("");
    if (query.accessibility) {
        text += "; accessibility = " + *query.accessibility;
    }
    return text + " }";
}

// error() is read only on failure; success is reported as 0.
int statusCode(const fnd::Status& status) {
    return status.ok() ? 0 : static_cast<int>(status.error().code);
}

// The debug line may carry identifiers, accounts and the query. Callers leave those out of
// `brief`, which goes to the info log, and a new call should keep that split.
void logTwice(const std::string& detailed, const std::string& brief) {
    OV_LOG_DEBUG(kLogPrefix + detailed);
    OV_LOG_INFO(kLogPrefix + brief);
}

// A missing item is an ordinary answer here: lookups turn it into an empty optional and deletions
// pass over it without logging.
bool isNotFound(const fnd::Error& error) {
    return error.code == fnd::Keychain::kErrorItemNotFound;
}

// Lets the many early returns in sealBytes and openBytes release the OpenSSL context without code
// of their own.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

void logCipherFailure(const char* step, bool encrypting) {
    // Takes the oldest queued OpenSSL error, then empties the queue so that a later failure on
    // this thread does not report a leftover from this one.
    const int code = static_cast<int>(ERR_get_error());
    ERR_clear_error();
    // The update and final texts carry two blanks before "Is encrypt", as they always have.
    const std::string separator = std::string(step) == "create" ? ". " : ".  ";
    const std::string text = "Can't do cipher (can't " + std::string(step) +
                             " context). Error code: " + std::to_string(code) + separator +
                             "Is encrypt: " + (encrypting ? "1" : "0");
    logTwice(text, text);
}

// Feeds `length` bytes through the context in pieces OpenSSL's int lengths can take; `out`
// null passes them as associated data.
bool cipherUpdate(EVP_CIPHER_CTX* context, bool encrypting, unsigned char* out,
                  const unsigned char* in, size_t length) {
    // 1 << 30 fits a 32-bit int, whose maximum is 2^31 - 1. A length of 2.5 GiB is passed as two
    // pieces of 1 GiB and one of 0.5 GiB.
    constexpr size_t kPiece = size_t(1) << 30;
    size_t done = 0;
    // A zero length makes no OpenSSL call and succeeds. This also covers an empty output vector,
    // whose data() may be null and would otherwise be taken as a request for associated data.
    while (done < length) {
        const int piece = static_cast<int>(std::min(kPiece, length - done));
        int written = 0;
        const int ok = encrypting ? EVP_EncryptUpdate(context, out ? out + done : nullptr, &written,
                                                      in + done, piece)
                                  : EVP_DecryptUpdate(context, out ? out + done : nullptr, &written,
                                                      in + done, piece);
        if (ok != 1) {
            return false;
        }
        // Advancing by the input size is right for the output too, since GCM produces one byte for
        // each byte taken in. Another cipher mode would need `written` here.
        done += static_cast<size_t>(piece);
    }
    return true;
}

// Produces one buffer of version byte, nonce, ciphertext and tag, in that order. openBytes cuts it
// up by the same offsets, so the two must change together. The associated text is authenticated
// but not stored, and the caller has to supply it again to open the data.
std::optional<fnd::Data> sealBytes(const fnd::Data& plain, const fnd::Data& key,
                                   const std::string& associatedText) {
    // A fresh nonce for each call is essential: GCM loses its protection when a nonce is used
    // twice with the same key.
    auto nonce =
        CryptoSymmetricManager::generateKeyDataWithSize(CryptoSymmetricManager::kNonceLength);
    if (!nonce) {
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce given, because OpenSSL reads as many nonce bytes as the length set by that time.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN,
                            static_cast<int>(CryptoSymmetricManager::kNonceLength), nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes(), nonce->bytes()) != 1) {
        logCipherFailure("create", true);
        return std::nullopt;
    }
    const size_t header = 1 + CryptoSymmetricManager::kNonceLength;
    // Ciphertext is as long as the plaintext, so the buffer can be sized exactly. Empty input
    // gives just header and tag, the shortest buffer openBytes accepts.
    std::vector<uint8_t> out(header + plain.length() + CryptoSymmetricManager::kTagLength);
    out[0] = CryptoSymmetricManager::kFormatVersion;
    std::copy(nonce->vector().begin(), nonce->vector().end(), out.begin() + 1);
    const auto* aad = reinterpret_cast<const unsigned char*>(associatedText.data());
    // GCM takes all associated data before the first byte of content, so these two calls cannot be
    // swapped.
    if (!cipherUpdate(context.get(), true, nullptr, aad, associatedText.size()) ||
        !cipherUpdate(context.get(), true, out.data() + header, plain.bytes(), plain.length())) {
        logCipherFailure("update", true);
        return std::nullopt;
    }
    int finalLength = 0;
    // The final step emits no bytes in GCM but completes the tag, which can be fetched only
    // afterwards. Both calls may therefore point at the same place behind the ciphertext.
    if (EVP_EncryptFinal_ex(context.get(), out.data() + header + plain.length(), &finalLength) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG,
                            static_cast<int>(CryptoSymmetricManager::kTagLength),
                            out.data() + header + plain.length()) != 1) {
        logCipherFailure("final", true);
        return std::nullopt;
    }
    return fnd::Data(std::move(out));
}

std::optional<fnd::Data> openBytes(const fnd::Data& sealed, const fnd::Data& key,
                                   const std::string& associatedText) {
    const size_t header = 1 + CryptoSymmetricManager::kNonceLength;
    // The length test guards both the read of the first byte and the subtraction below, which is
    // unsigned and would wrap for a shorter buffer.
    if (sealed.length() < header + CryptoSymmetricManager::kTagLength ||
        sealed.bytes()[0] != CryptoSymmetricManager::kFormatVersion) {
        return std::nullopt;
    }
    const size_t length = sealed.length() - header - CryptoSymmetricManager::kTagLength;
    // Copied because the control call takes a non-const pointer, while `sealed` is const.
    std::vector<unsigned char> tag(sealed.bytes() + header + length,
                                   sealed.bytes() + sealed.length());
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN,
                            static_cast<int>(CryptoSymmetricManager::kNonceLength), nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes(), sealed.bytes() + 1) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG,
                            static_cast<int>(CryptoSymmetricManager::kTagLength),
                            tag.data()) != 1) {
        logCipherFailure("create", false);
        return std::nullopt;
    }
    // Filled before the tag has been checked, so these bytes must not leave the function until the
    // final step succeeds.
    std::vector<uint8_t> out(length);
    const auto* aad = reinterpret_cast<const unsigned char*>(associatedText.data());
    if (!cipherUpdate(context.get(), false, nullptr, aad, associatedText.size()) ||
        !cipherUpdate(context.get(), false, out.data(), sealed.bytes() + header, length)) {
        logCipherFailure("update", false);
        return std::nullopt;
    }
    int finalLength = 0;
    // Fails when the tag does not match: altered bytes, another key or another text.
    if (EVP_DecryptFinal_ex(context.get(), out.data() + length, &finalLength) != 1) {
        logCipherFailure("final", false);
        return std::nullopt;
    }
    return fnd::Data(std::move(out));
}

}  // namespace symmetric_detail

using namespace symmetric_detail;

// Built on first use, and C++ guarantees that happens once even with several threads calling. The
// first call also empties the temporary folder.
CryptoSymmetricManager& CryptoSymmetricManager::sharedInstance() {
    static CryptoSymmetricManager manager;
    return manager;
}

// Passes functions instead of values, so the keychain and the folder are asked for at each use and
// not fixed at construction.
CryptoSymmetricManager::CryptoSymmetricManager()
    : CryptoSymmetricManager([] { return fnd::Keychain::defaultKeychain(); },
                             [] { return BaseProvider::tmpEncryptionPath(); }) {}

CryptoSymmetricManager::CryptoSymmetricManager(
    std::function<fnd::Keychain()> keychain, std::function<std::filesystem::path()> temporaryFolder)
    : keychain_(std::move(keychain)), temporaryFolder_(std::move(temporaryFolder)) {
    // File names are remembered only in memory, so files left from an earlier run have no entry
    // and could not be cleared by identifier. A second manager on the same folder would also
    // remove the first one's files.
    emptyTemporaryFolder();
}

// MARK: Keys

void CryptoSymmetricManager::generateKeyByIdentifier(const std::string& identifier,
                                                     bool rewriteIfExists) {
    // Held from the lookup to the add, so two threads cannot both find the key missing and each
    // create one. The methods called below lock keysMutex_ again, so it has to be a recursive
    // mutex.
    std::lock_guard lock(keysMutex_);
    if (getKeyByIdentifier(identifier)) {
        if (!rewriteIfExists) {
            return;
        }
        deleteKeyByIdentifier(identifier);
    }
    auto key = generateKeyDataWithSize(kKeyLength);
    if (!key) {
        // Nothing is stored from a failed source: a predictable key would seal nothing.
        return;
    }
    const std::string account = attrAccountForIdentifier(identifier);
    // The new key is not put into keysDictionary_; the next getKeyByIdentifier reads it from the
    // keychain and caches it.
    const fnd::Status status = addKey(*key, account);
    if (!status.ok()) {
        const std::string code = std::to_string(statusCode(status));
        const std::string rewrite = rewriteIfExists ? "1" : "0";
        logTwice(
            "Can't store symmetric key into keychain after generation. " + code + ", " +
                identifier + ", " + rewrite + ", " + describeQuery(keyQuery(account, true)),
            "Can't store symmetric key into keychain after generation. " + code + ", " + rewrite);
    }
}

void CryptoSymmetricManager::storeKey(const fnd::Data& key, const std::string& identifier,
                                      bool rewriteIfExists) {
    std::lock_guard lock(keysMutex_);
    if (getKeyByIdentifier(identifier)) {
        if (!rewriteIfExists) {
            return;
        }
    }
    // Also drops the cached copy. addKey does not touch the cache, so without this
    // getKeyByIdentifier would go on returning the replaced key. With no key stored, the deletion
    // is silent.
    deleteKeyByIdentifier(identifier);
    const std::string account = attrAccountForIdentifier(identifier);
    const fnd::Status status = addKey(key, account);
    if (!status.ok()) {
        const std::string code = std::to_string(statusCode(status));
        const std::string rewrite = rewriteIfExists ? "1" : "0";
        logTwice("Can't store symmetric key into keychain. " + code + ", " + identifier + ", " +
                     rewrite + ", " + describeQuery(keyQuery(account, true)),
                 "Can't store symmetric key into keychain. " + code + ", " + rewrite);
    }
}

// Answers from the cache when it can. Only keys that were found are cached, so after a miss the
// next call asks the keychain again and sees a key added meanwhile.
std::optional<fnd::Data> CryptoSymmetricManager::getKeyByIdentifier(const std::string& identifier) {
    std::lock_guard lock(keysMutex_);
    if (auto cached = keysDictionary_.find(identifier); cached != keysDictionary_.end()) {
        return cached->second;
    }
    auto key = readKey(attrAccountForIdentifier(identifier), identifier);
    if (key) {
        keysDictionary_[identifier] = *key;
    }
    return key;
}

void CryptoSymmetricManager::deleteKeyByIdentifier(const std::string& identifier) {
    std::lock_guard lock(keysMutex_);
    const fnd::Status status = removeKey(attrAccountForIdentifier(identifier));
    if (!status.ok() && !isNotFound(status.error())) {
        const std::string code = std::to_string(statusCode(status));
        logTwice("Can't delete symmetric key from keychain. " + code + ", " + identifier,
                 "Can't delete symmetric key from keychain. " + code);
    }
    // Runs even if the keychain refused the deletion, so the next lookup shows what the keychain
    // really holds.
    keysDictionary_.erase(identifier);
}

// Takes the complete account name, without kAccountPrefix, and reads the keychain each time, past
// the cache.
std::optional<fnd::Data> CryptoSymmetricManager::getKeyByAccount(const std::string& account) {
    std::lock_guard lock(keysMutex_);
    return readKey(account, account);
}

void CryptoSymmetricManager::deleteKeyByAccount(const std::string& account) {
    std::lock_guard lock(keysMutex_);
    const fnd::Status status = removeKey(account);
    if (!status.ok() && !isNotFound(status.error())) {
        const std::string code = std::to_string(statusCode(status));
        logTwice("Can't delete symmetric key from keychain. " + code + ", " + account + ", " +
                     describeQuery(keyQuery(account, true)),
                 "Can't delete symmetric key from keychain. " + code);
    }
}

// Like getKeyByAccount, uses the account as given. It neither deletes an earlier item first nor
// updates keysDictionary_.
void CryptoSymmetricManager::saveKey(const fnd::Data& key, const std::string& account) {
    std::lock_guard lock(keysMutex_);
    const fnd::Status status = addKey(key, account);
    if (!status.ok()) {
        const std::string code = std::to_string(statusCode(status));
        logTwice("Can't store symmetric key into keychain. " + code + ", " + account + ", " +
                     describeQuery(keyQuery(account, true)),
                 "Can't store symmetric key into keychain. " + code);
    }
}

// Serves nonces as well as keys: sealBytes calls it with kNonceLength. A failure yields no bytes
// at all, so callers never get a partly filled buffer.
std::optional<fnd::Data> CryptoSymmetricManager::generateKeyDataWithSize(size_t size) {
    std::vector<uint8_t> bytes(size);
    // RAND_bytes takes an int length. The size is tested first, so the cast is never reached with
    // a value that does not fit.
    if (size > static_cast<size_t>(INT_MAX) ||
        RAND_bytes(bytes.data(), static_cast<int>(size)) != 1) {
        const std::string text = "Can't generate symmetric key. " +
                                 std::to_string(static_cast<int>(ERR_get_error())) + ", " +
                                 std::to_string(size);
        ERR_clear_error();
        logTwice(text, text);
        return std::nullopt;
    }
    return fnd::Data(std::move(bytes));
}

// The prefix is part of where existing keys are found; changing it would leave them out of reach
// of the identifier calls.
std::string CryptoSymmetricManager::attrAccountForIdentifier(const std::string& identifier) {
    return kAccountPrefix + identifier;
}

// Looks first with the accessibility attribute and, only if nothing is found, once more without
// it, which reaches an item stored with a different one. `named` serves the log alone: an
// identifier or an account, depending on the caller.
std::optional<fnd::Data> CryptoSymmetricManager::readKey(const std::string& account,
                                                         const std::string& named) {
    fnd::Keychain keychain = keychain_();
    fnd::KeychainQuery query = keyQuery(account, true);
    fnd::Result<std::string> found = keychain.copyPassword(query);
    if (!found.ok() && isNotFound(found.error())) {
        query = keyQuery(account, false);
        found = keychain.copyPassword(query);
    }
    if (!found.ok()) {
        // Reached with the error of the last query tried. A missing key stays quiet, while other
        // failures are logged, yet both give the caller an empty optional.
        if (!isNotFound(found.error())) {
            const std::string code = std::to_string(found.error().code);
            logTwice("Can't read symmetric key from keychain. " + code + ", " + named + ", " +
                         describeQuery(query),
                     "Can't read symmetric key from keychain. " + code);
        }
        return std::nullopt;
    }
    return fnd::Data::fromString(*found);
}

// Follows the same two steps as readKey, so an item that only the wider query can find can also be
// deleted. Not found comes back as an error, which callers filter with isNotFound.
fnd::Status CryptoSymmetricManager::removeKey(const std::string& account) {
    fnd::Keychain keychain = keychain_();
    fnd::Status status = keychain.deleteItems(keyQuery(account, true));
    if (!status.ok() && isNotFound(status.error())) {
        status = keychain.deleteItems(keyQuery(account, false));
    }
    return status;
}

fnd::Status CryptoSymmetricManager::addKey(const fnd::Data& key, const std::string& account) {
    fnd::Status status = keychain_().addItem(key.toString(), keyQuery(account, true));
    // An item already present under the account counts as success, so callers log nothing.
    if (!status.ok() && status.error().code == fnd::Keychain::kErrorDuplicateItem) {
        return {};
    }
    return status;
}

// MARK: Sealing

std::optional<fnd::Data> CryptoSymmetricManager::encryptData(const fnd::Data& data,
                                                             const std::optional<fnd::Data>& key,
                                                             const std::string& associatedText) {
    return doCipher(data, key, kOperationEncrypt, associatedText);
}

std::optional<fnd::Data> CryptoSymmetricManager::decryptData(const fnd::Data& data,
                                                             const std::optional<fnd::Data>& key,
                                                             const std::string& associatedText) {
    return doCipher(data, key, kOperationDecrypt, associatedText);
}

// A missing key needs no check here: the empty optional travels through encryptData to doCipher,
// which answers with an empty optional too.
std::optional<fnd::Data> CryptoSymmetricManager::encryptDataWithKeyByIdentificator(
    const fnd::Data& data, const std::string& identifier, const std::string& associatedText) {
    return encryptData(data, getKeyByIdentifier(identifier), associatedText);
}

std::optional<fnd::Data> CryptoSymmetricManager::decryptDataWithKeyByIdentifier(
    const fnd::Data& data, const std::string& identifier, const std::string& associatedText) {
    return decryptData(data, getKeyByIdentifier(identifier), associatedText);
}

std::optional<fnd::Data> CryptoSymmetricManager::doCipher(const fnd::Data& data,
                                                          const std::optional<fnd::Data>& key,
                                                          int operation,
                                                          const std::string& associatedText) {
    // OpenSSL is given only a pointer to the key and reads the 32 bytes AES-256 needs, so a
    // shorter key would be read past its end. This is the one length check before sealBytes and
    // openBytes.
    if (!key || key->length() != kKeyLength) {
        return std::nullopt;
    }
    if (operation == kOperationEncrypt) {
        return sealBytes(data, *key, associatedText);
    }
    if (operation == kOperationDecrypt) {
        return openBytes(data, *key, associatedText);
    }
    return std::nullopt;
}

// MARK: Temporary files

std::optional<std::filesystem::path> CryptoSymmetricManager::encryptFile(
    const std::filesystem::path& file, const std::string& fileIdentifier,
    const std::optional<fnd::Data>& key) {
    return cipherFile(file, fileIdentifier, key, kOperationEncrypt);
}

std::optional<std::filesystem::path> CryptoSymmetricManager::decryptFile(
    const std::filesystem::path& file, const std::string& fileIdentifier,
    const std::optional<fnd::Data>& key) {
    return cipherFile(file, fileIdentifier, key, kOperationDecrypt);
}

// Reads the whole file into memory, runs it through doCipher and writes the result to a new file;
// the source stays untouched. The file identifier doubles as the associated text, so a file
// encrypted under one identifier does not decrypt under another.
std::optional<std::filesystem::path> CryptoSymmetricManager::cipherFile(
    const std::filesystem::path& file, const std::string& fileIdentifier,
    const std::optional<fnd::Data>& key, int operation) {
    if (!key || fileIdentifier.empty()) {
        return std::nullopt;
    }
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    fnd::Result<fnd::Data> contents = files.contentsOfFile(file);
    if (!contents.ok()) {
        return std::nullopt;
    }
    auto result = doCipher(*contents, key, operation, fileIdentifier);
    if (!result) {
        return std::nullopt;
    }
    // The folder is created on demand, and only once there is a result to write, so a failed
    // cipher leaves nothing on disk.
    const std::filesystem::path folder = temporaryFolder_();
    if (!files.fileExists(folder) && !files.createDirectory(folder, true).ok()) {
        return std::nullopt;
    }
    const std::string name = fnd::makeUUIDString();
    const std::filesystem::path path = folder / name;
    if (!files.writeAtomically(path, *result).ok()) {
        return std::nullopt;
    }
    // Taken after the write, so the lock is not held during file work and a failed write leaves
    // fileIdDictionary_ unchanged.
    std::lock_guard lock(filesMutex_);
    if (fileIdDictionary_.erase(fileIdentifier) > 0) {
        OV_LOG_DEBUG("WARNING! fileIdDictionary already have value with fileId " + fileIdentifier);
    } else {
        fileIdDictionary_[fileIdentifier] = name;
    }
    return path;
}

// Takes the entry out under the lock and deletes the file after releasing it. Of two calls for the
// same identifier only one gets the name; the other returns early. The result of the deletion is
// ignored, and the entry is gone either way.
void CryptoSymmetricManager::clearTemporaryFileByFileId(const std::string& fileIdentifier) {
    std::string name;
    {
        std::lock_guard lock(filesMutex_);
        auto found = fileIdDictionary_.find(fileIdentifier);
        if (found == fileIdDictionary_.end()) {
            return;
        }
        name = std::move(found->second);
        fileIdDictionary_.erase(found);
    }
    (void)fnd::FileManager::defaultManager().removeItem(temporaryFolder_() / name);
}

// Answers the bare name inside the temporary folder, not a path, and as a copy that stays valid
// after the lock is released. It does not check that the file still exists.
std::optional<std::string> CryptoSymmetricManager::temporaryFileNameForFileId(
    const std::string& fileIdentifier) const {
    std::lock_guard lock(filesMutex_);
    auto found = fileIdDictionary_.find(fileIdentifier);
    if (found == fileIdDictionary_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Called from the constructor body, when temporaryFolder_ is already set. A folder that cannot be
// listed, for example because it does not exist yet, is left alone, and an entry that cannot be
// removed does not stop the others.
void CryptoSymmetricManager::emptyTemporaryFolder() {
    const std::filesystem::path folder = temporaryFolder_();
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    auto entries = files.contentsOfDirectory(folder);
    if (!entries.ok()) {
        return;
    }
    for (const std::string& entry : *entries) {
        (void)files.removeItem(folder / entry);
    }
}

}  // namespace orv
