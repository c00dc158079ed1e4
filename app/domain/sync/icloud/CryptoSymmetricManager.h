#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Keychain.h"

namespace orv {

// 256-bit AES keys kept in the device keychain under identifiers, the sealing of data with
// them and sealed or opened temporary copies of files.
//
// Keys: one generic-password item a key, account "Orvane_Key_symmetric_<identifier>", no
// service, readable after the first unlock, the 32 key bytes as its secret. A read or delete
// that finds nothing is asked again without the accessibility, so keys stored with another one
// are found too. Key operations run one at a time; read keys are cached by identifier.
//
// Sealed form (encryptData / decryptData, the file forms): the byte kFormatVersion, a random
// 96-bit nonce, the AES-256-GCM ciphertext and its 16-byte tag; the associated text (the
// record name of a record, the file identifier of a file) is authenticated with it. Opening
// with another key or another associated text, or altered bytes, gives none.
//
// Temporary files live in ".tmpEncryptionPath" of the documents folder, each named by a new
// UUID and written atomically; a manager empties that folder when it is made.
class CryptoSymmetricManager {
public:
    static constexpr const char* kAccountPrefix = "Orvane_Key_symmetric_";
    static constexpr size_t kKeyLength = 32;
    static constexpr uint8_t kFormatVersion = 0x01;
    static constexpr size_t kNonceLength = 12;
    static constexpr size_t kTagLength = 16;
    // doCipher operations.
    static constexpr int kOperationEncrypt = 0;
    static constexpr int kOperationDecrypt = 1;

    // The process's manager over the current data folder's keychain and documents folder.
    static CryptoSymmetricManager& sharedInstance();

    // A manager over the current data folder; empties its temporary folder.
    CryptoSymmetricManager();
    // A manager over the keychain and temporary folder the functions answer (asked at each
    // use); empties that folder.
    CryptoSymmetricManager(std::function<fnd::Keychain()> keychain,
                           std::function<std::filesystem::path()> temporaryFolder);
    CryptoSymmetricManager(const CryptoSymmetricManager&) = delete;
    CryptoSymmetricManager& operator=(const CryptoSymmetricManager&) = delete;

    // MARK: Keys

    // Stores 32 new random bytes as the identifier's key; an existing key is replaced with
    // `rewriteIfExists`, else kept (and nothing is generated).
    void generateKeyByIdentifier(const std::string& identifier, bool rewriteIfExists);
    // Stores the bytes as the identifier's key; an existing key is kept without
    // `rewriteIfExists`.
    void storeKey(const fnd::Data& key, const std::string& identifier, bool rewriteIfExists);
    // From the cache, else from the keychain (then cached).
    std::optional<fnd::Data> getKeyByIdentifier(const std::string& identifier);
    // Deletes the keychain item and forgets the cached key.
    void deleteKeyByIdentifier(const std::string& identifier);
    // The forms over a whole account name, without the cache.
    std::optional<fnd::Data> getKeyByAccount(const std::string& account);
    void deleteKeyByAccount(const std::string& account);
    void saveKey(const fnd::Data& key, const std::string& account);
    // Random bytes of the platform's secure source; none when it fails.
    static std::optional<fnd::Data> generateKeyDataWithSize(size_t size);
    static std::string attrAccountForIdentifier(const std::string& identifier);

    // MARK: Sealing

    // None without a 32-byte key, and when the bytes do not open.
    static std::optional<fnd::Data> encryptData(const fnd::Data& data,
                                                const std::optional<fnd::Data>& key,
                                                const std::string& associatedText);
    static std::optional<fnd::Data> decryptData(const fnd::Data& data,
                                                const std::optional<fnd::Data>& key,
                                                const std::string& associatedText);
    std::optional<fnd::Data> encryptDataWithKeyByIdentificator(const fnd::Data& data,
                                                               const std::string& identifier,
                                                               const std::string& associatedText);
    std::optional<fnd::Data> decryptDataWithKeyByIdentifier(const fnd::Data& data,
                                                            const std::string& identifier,
                                                            const std::string& associatedText);
    // The cipher step: kOperationEncrypt seals, kOperationDecrypt opens.
    static std::optional<fnd::Data> doCipher(const fnd::Data& data,
                                             const std::optional<fnd::Data>& key, int operation,
                                             const std::string& associatedText);

    // MARK: Temporary files

    // A new temporary file holding the file's contents sealed (or opened) with the file
    // identifier as associated text; none without a key, an identifier or readable contents,
    // or when sealing or writing fails. The file is recorded under the identifier; when the
    // identifier is already recorded, that entry is dropped instead and the new file is not
    // recorded.
    std::optional<std::filesystem::path> encryptFile(const std::filesystem::path& file,
                                                     const std::string& fileIdentifier,
                                                     const std::optional<fnd::Data>& key);
    std::optional<std::filesystem::path> decryptFile(const std::filesystem::path& file,
                                                     const std::string& fileIdentifier,
                                                     const std::optional<fnd::Data>& key);
    // Deletes the identifier's temporary file and forgets it; nothing for an unknown one.
    void clearTemporaryFileByFileId(const std::string& fileIdentifier);

    std::filesystem::path temporaryFolder() const { return temporaryFolder_(); }
    // The temporary file's name recorded for the identifier, or none.
    std::optional<std::string> temporaryFileNameForFileId(const std::string& fileIdentifier) const;

private:
    std::optional<fnd::Data> readKey(const std::string& account, const std::string& named);
    // The keychain status of deleting the account's item (retried without accessibility).
    fnd::Status removeKey(const std::string& account);
    fnd::Status addKey(const fnd::Data& key, const std::string& account);
    std::optional<std::filesystem::path> cipherFile(const std::filesystem::path& file,
                                                    const std::string& fileIdentifier,
                                                    const std::optional<fnd::Data>& key,
                                                    int operation);
    void emptyTemporaryFolder();

    std::function<fnd::Keychain()> keychain_;
    std::function<std::filesystem::path()> temporaryFolder_;
    // Guards the key operations and keysDictionary_ (recursive: generating reads and deletes).
    std::recursive_mutex keysMutex_;
    std::map<std::string, fnd::Data> keysDictionary_;
    // File operations may run on several threads at once (one dispatcher a profile).
    mutable std::mutex filesMutex_;
    std::map<std::string, std::string> fileIdDictionary_;
};

}  // namespace orv
