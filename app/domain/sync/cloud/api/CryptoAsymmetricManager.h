#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Keychain.h"

// OpenSSL's key object; its header stays in the .cpp file.
struct evp_pkey_st;

namespace orv {

// RSA key pairs kept in the device keychain under identifiers, encryption with a public key and
// decryption with a private one, and the conversions of key bytes between the raw PKCS #1 form
// and the wrapped forms (PKCS #8 private keys, SubjectPublicKeyInfo public keys).
//
// A generated pair is kept twice, each half as the raw PKCS #1 bytes of its key:
// - as generated keys, found by the tag "com.kestrix.orvane.key_<identifier>_<private|public>":
//   the keychain holds generic passwords only, so these are items of the service kKeyService
//   whose account is the tag's text, stored without an accessibility;
// - as exported keys, generic passwords of no service and the account
//   "Orvane_Key_asymmetric_<identifier>_<private|public>", readable after the first unlock.
// Every lookup and delete names after-first-unlock first and, when that finds nothing, asks
// again without an accessibility, so items stored without one (or with another) are found too.
//
// The cipher is RSA-OAEP with SHA-256 (and MGF1 with SHA-256): a 2048-bit key seals at most
// kOAEPOverhead bytes less than its 256-byte block, 190 bytes. Keys given for one operation are
// parsed in memory and never written to the keychain.
//
// Every operation runs under the manager's recursive lock (generation reads and stores through
// the public operations). Failures are logged twice in the general context, a detailed line at
// DEBUG and a short one at INFO, both beginning "ERROR! [Asymmetric] "; no key byte reaches the
// log.
class CryptoAsymmetricManager {
public:
    // A key parsed in memory, owned by whoever holds it.
    using KeyRef = std::shared_ptr<evp_pkey_st>;

    static constexpr const char* kTagFormatPrefix = "com.kestrix.orvane.key_";
    static constexpr const char* kAccountPrefix = "Orvane_Key_asymmetric_";
    static constexpr const char* kKeyService = "keys";
    static constexpr int kGeneratedKeyBits = 2048;
    // Two SHA-256 digests and two bytes of OAEP's encoding.
    static constexpr size_t kOAEPOverhead = 2 * 32 + 2;

    // The process's manager over the current data folder's keychain.
    static CryptoAsymmetricManager& sharedInstance();

    // A manager over the current data folder's keychain.
    CryptoAsymmetricManager();
    // A manager over the keychain the function answers (asked at each use).
    explicit CryptoAsymmetricManager(std::function<fnd::Keychain()> keychain);
    CryptoAsymmetricManager(const CryptoAsymmetricManager&) = delete;
    CryptoAsymmetricManager& operator=(const CryptoAsymmetricManager&) = delete;

    // MARK: Keys

    // A new 2048-bit pair under the identifier, kept as generated and as exported keys. Without
    // `rewriteIfExists` nothing happens while both exported keys exist. The pair is made before
    // anything stored is removed, so a failed generation keeps the old keys.
    void generateKeyPairByIdentifier(const std::string& identifier, bool rewriteIfExists);

    // The exported keys' bytes, or none.
    std::optional<fnd::Data> getPublicKeyByIdentifier(const std::string& identifier);
    std::optional<fnd::Data> getPrivateKeyByIdentifier(const std::string& identifier);
    // Stores the bytes as the identifier's exported key; an existing one is kept without
    // `rewriteIfExists`, else its item takes the new bytes in one write.
    void storePublicKey(const fnd::Data& key, const std::string& identifier, bool rewriteIfExists);
    void storePrivateKey(const fnd::Data& key, const std::string& identifier, bool rewriteIfExists);

    // The generated keys' raw PKCS #1 bytes, or none.
    std::optional<fnd::Data> getPublicGeneratedKeyByIdentifier(const std::string& identifier);
    std::optional<fnd::Data> getPrivateGeneratedKeyByIdentifier(const std::string& identifier);
    // The generated keys, parsed; none when there is none or it does not parse.
    KeyRef getPublicGeneratedKeyRefByIdentifier(const std::string& identifier);
    KeyRef getPrivateGeneratedKeyRefByIdentifier(const std::string& identifier);

    // Removes both generated keys (private first).
    void deleteGeneratedAsymmetricKeys(const std::string& identifier);
    // Removes one exported key.
    void deleteKeyByIdentifier(const std::string& identifier, bool isPrivate);

    // MARK: Cipher

    // The data sealed with the raw PKCS #1 public key; none when the key does not parse, the
    // data is longer than the key's block ("can not encrypt.  Packet is too large.") or longer
    // than OAEP leaves room for.
    std::optional<fnd::Data> encryptData(const fnd::Data& data, const fnd::Data& publicKey);
    // The data opened with the raw PKCS #1 private key; none without a key, when it does not
    // parse, or when the data was not sealed for it.
    std::optional<fnd::Data> decryptData(const fnd::Data& data,
                                         const std::optional<fnd::Data>& privateKey);
    // The same with the identifier's exported private key; none when there is none.
    std::optional<fnd::Data> decryptData(const fnd::Data& data, const std::string& identifier);
    std::optional<fnd::Data> decryptData(const fnd::Data& data, const KeyRef& privateKeyRef);

    // MARK: Key forms

    // The raw PKCS #1 key inside a PKCS #8 RSA private key, or none.
    static std::optional<fnd::Data> convertPrivateKeyFromBSafeToRowFormat(const fnd::Data& key);
    // The raw PKCS #1 key inside an RSA SubjectPublicKeyInfo (rsaEncryption with NULL
    // parameters, no unused bits, nothing after it), or none.
    static std::optional<fnd::Data> convertPublicKeyFromOpenSslToRowFormat(const fnd::Data& key);
    // The bytes of any length wrapped as an rsaEncryption SubjectPublicKeyInfo; a 270-byte key
    // (2048 bits) begins 30 82 01 22 30 0D ... 05 00 03 82 01 0F 00.
    static fnd::Data convertPublicKeyFromRowToOpenSslFormat_NEW(const fnd::Data& key);
    // The same for the raw keys of 1024-, 2048- and 4096-bit keys (140, 270 and 526 bytes);
    // none for other lengths.
    static std::optional<fnd::Data> convertPublicKeyFromRowToOpenSslFormat_OLD(
        const fnd::Data& key);

    // The generated key's tag ("com.kestrix.orvane.key_<identifier>_private" or "_public") as
    // UTF-8 bytes, and the exported key's account.
    static fnd::Data tagForIdentifier(const std::string& identifier, bool isPrivate);
    static std::string attrAccountForIdentifier(const std::string& identifier, bool isPrivate);

private:
    fnd::Result<fnd::Data> readItem(const fnd::KeychainQuery& base, const std::string& what);
    fnd::Status removeItem(const fnd::KeychainQuery& base);
    void storeKey(const fnd::Data& key, const std::string& identifier, bool isPrivate,
                  bool rewriteIfExists);
    std::optional<fnd::Data> getKey(const std::string& identifier, bool isPrivate);
    fnd::Result<fnd::Data> readGeneratedKey(const std::string& identifier, bool isPrivate);
    std::optional<fnd::Data> getGeneratedKey(const std::string& identifier, bool isPrivate);
    KeyRef getGeneratedKeyRef(const std::string& identifier, bool isPrivate);
    fnd::Status addGeneratedKey(const fnd::Data& key, const std::string& identifier,
                                bool isPrivate);

    std::function<fnd::Keychain()> keychain_;
    std::recursive_mutex mutex_;
};

}  // namespace orv
