/*
 * Makes, stores and checks the password digests of profiles. checkPassword() reads the stored
 * digest through passwordHashForProfileID(), lets verifyPassword() recompute it from the typed
 * password and, for an unsalted digest, writes a salted one back. Keychain access goes through
 * queries built by profilePasswordQuery(), for the current service or the legacy one. The
 * iteration count and the random source are process-wide settings, the first atomic, the second
 * guarded by a mutex.
 */
#include "app/core/storage/OVKeychain.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cctype>
#include <limits>
#include <mutex>
#include <vector>

#include "app/core/foundation/files/HashFunctions.h"
#include "platform/foundation/Bundle.h"
#include "app/core/storage/OVKeychainGenericPasswordQuery.h"
#include "platform/foundation/Keychain.h"

namespace orv {
namespace {

constexpr size_t kSaltLength = 16;
constexpr size_t kKeyLength = 32;
// The highest count verifyPassword() accepts from a stored digest, so that a damaged record cannot
// keep the caller deriving for a very long time.
constexpr int kMaxIterations = 10000000;

std::atomic<int>& iterationsSetting() {
    static std::atomic<int> iterations{OVKeychain::kDefaultDigestIterations};
    return iterations;
}

std::mutex& randomSourceMutex() {
    static std::mutex mutex;
    return mutex;
}

OVKeychain::RandomBytesSource& randomSource() {
    static OVKeychain::RandomBytesSource source;
    return source;
}

// The source is copied under the lock and called outside it, so a slow source blocks nobody and
// one that calls setRandomBytesSource() does not deadlock.
bool randomBytes(unsigned char* bytes, size_t count) {
    OVKeychain::RandomBytesSource source;
    {
        std::lock_guard<std::mutex> guard(randomSourceMutex());
        source = randomSource();
    }
    if (source) {
        return source(bytes, count);
    }
    // RAND_bytes takes an int count, hence the range check before the cast; only a result of 1
    // means the bytes were filled.
    return count <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
           RAND_bytes(bytes, static_cast<int>(count)) == 1;
}

std::string toHex(const std::vector<unsigned char>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

// Reads two digits per byte in either case: "4f" gives 4 * 16 + 15 = 79. Odd length or a foreign
// character gives none, but the empty text gives an empty vector, which callers must check for
// themselves.
std::optional<std::vector<unsigned char>> fromHex(const std::string& text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        int high = digit(text[i]);
        int low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::optional<std::vector<unsigned char>> derive(const std::string& password,
                                                 const std::vector<unsigned char>& salt,
                                                 int iterations, size_t length) {
    std::vector<unsigned char> key(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(length), key.data()) != 1) {
        return std::nullopt;
    }
    return key;
}

// The sizes must agree first, because CRYPTO_memcmp reads the same number of bytes from both. Its
// time does not depend on where the bytes differ.
bool equalInConstantTime(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A salted digest can never pass for a legacy one, since its "$" separators are not hex digits.
bool isLegacyDigest(const std::string& digest) {
    if (digest.size() != 32) {
        return false;
    }
    for (char c : digest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Empty parts are kept: "a$$b" gives "a", "" and "b". For the last part `end` is npos, and substr
// cuts the oversized length at the end of the text.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string keychainLabelBundleName() {
    const fnd::Value& name = fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName");
    return name.isString() ? *name.string() : std::string();
}

OVKeychainGenericPasswordQuery profilePasswordQuery(const std::string& service,
                                                    const std::string& profileID) {
    OVKeychainGenericPasswordQuery query;
    query.setService(service);
    query.setAccount(profileID);
    return query;
}

}  // namespace

std::string OVKeychain::keychainProfilePasswordService() {
    static const std::string service = [] {
        const fnd::Value& identifier =
            fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier");
        return identifier.isString() ? *identifier.string() : std::string();
    }();
    return service;
}

bool OVKeychain::setPasswordHash(const std::string& hash, const std::string& profileID,
                                 const std::string& profileName, fnd::Error* error) {
    if (hash.empty()) {
        return removePasswordHashForProfileID(profileID, error);
    }
    OVKeychainGenericPasswordQuery query =
        profilePasswordQuery(keychainProfilePasswordService(), profileID);
    query.setLabel(keychainLabelBundleName() + ": " + profileName);
    query.setPassword(hash);
    return query.save(error);
}

std::optional<std::string> OVKeychain::passwordHashForProfileID(const std::string& profileID,
                                                                fnd::Error* error) {
    OVKeychainGenericPasswordQuery query =
        profilePasswordQuery(keychainProfilePasswordService(), profileID);
    fnd::Error failure;
    if (query.fetch(&failure)) {
        return query.password().value_or(std::string());
    }
    // Only a missing item leads on to the legacy service. Any other failure is reported, so that a
    // keychain that cannot be read is not taken for a profile without a password.
    if (failure.code != fnd::Keychain::kErrorItemNotFound) {
        if (error != nullptr) {
            *error = failure;
        }
        return std::nullopt;
    }
    OVKeychainGenericPasswordQuery legacy = profilePasswordQuery(kLegacyService, profileID);
    if (!legacy.fetch(nullptr)) {
        return std::string();
    }
    const std::string digest = legacy.password().value_or(std::string());
    // The raw bytes are carried over unchanged. If saving them fails, the legacy item stays and
    // the next read tries the move again; the digest is returned either way.
    query.setPasswordData(legacy.passwordData());
    // The old item goes only once the new one holds the digest.
    if (!digest.empty() && query.save(nullptr)) {
        (void)legacy.deleteItem(nullptr);
    }
    return digest;
}

// Both services have to be cleared, because a digest left under the legacy one would be moved back
// by the next passwordHashForProfileID(). Deleting nothing counts as success, so a profile with
// only a legacy item gets past the first step.
bool OVKeychain::removePasswordHashForProfileID(const std::string& profileID, fnd::Error* error) {
    OVKeychainGenericPasswordQuery query =
        profilePasswordQuery(keychainProfilePasswordService(), profileID);
    if (!query.deleteItem(error)) {
        return false;
    }
    return profilePasswordQuery(kLegacyService, profileID).deleteItem(error);
}

// With the default count the text has 118 characters: 13 for the scheme, 6 for "310000", 32 for
// the 16 salt bytes, 64 for the 32 key bytes and 3 separators.
std::string OVKeychain::passwordDigest(const std::string& password) {
    std::vector<unsigned char> salt(kSaltLength);
    if (!randomBytes(salt.data(), salt.size())) {
        return {};
    }
    int iterations = digestIterations();
    std::optional<std::vector<unsigned char>> key = derive(password, salt, iterations, kKeyLength);
    if (!key) {
        return {};
    }
    return std::string(kDigestScheme) + "$" + std::to_string(iterations) + "$" + toHex(salt) + "$" +
           toHex(*key);
}

OVKeychain::PasswordCheck OVKeychain::verifyPassword(const std::string& password,
                                                     const std::string& digest) {
    if (isLegacyDigest(digest)) {
        // Comparing decoded bytes instead of text makes upper-case and lower-case hex digests
        // equal.
        std::optional<std::vector<unsigned char>> stored = fromHex(digest);
        std::optional<std::vector<unsigned char>> typed = fromHex(HashFunctions::md5(password));
        return stored && typed && equalInConstantTime(*stored, *typed)
                   ? PasswordCheck::MatchNeedsUpgrade
                   : PasswordCheck::NoMatch;
    }
    std::vector<std::string> parts = split(digest, '$');
    if (parts.size() != 4 || parts[0] != kDigestScheme) {
        return PasswordCheck::NoMatch;
    }
    int iterations = 0;
    try {
        // std::stoi throws when the text has no leading number or the number does not fit an int;
        // both count as a malformed digest.
        iterations = std::stoi(parts[1]);
    } catch (...) {
        return PasswordCheck::NoMatch;
    }
    std::optional<std::vector<unsigned char>> salt = fromHex(parts[2]);
    std::optional<std::vector<unsigned char>> stored = fromHex(parts[3]);
    // An empty stored key is refused because there would be nothing to compare the typed password
    // with.
    if (iterations < 1 || iterations > kMaxIterations || !salt || !stored || stored->empty()) {
        return PasswordCheck::NoMatch;
    }
    // Salt, count and key length come from the digest itself, so digests made under another
    // iteration setting still verify.
    std::optional<std::vector<unsigned char>> typed =
        derive(password, *salt, iterations, stored->size());
    return typed && equalInConstantTime(*stored, *typed) ? PasswordCheck::Match
                                                         : PasswordCheck::NoMatch;
}

bool OVKeychain::checkPassword(const std::string& password, const std::string& profileID,
                               const std::string& profileName) {
    std::optional<std::string> digest = passwordHashForProfileID(profileID, nullptr);
    // A failed read and a missing digest both refuse the entry.
    if (!digest || digest->empty()) {
        return false;
    }
    PasswordCheck check = verifyPassword(password, *digest);
    if (check == PasswordCheck::MatchNeedsUpgrade) {
        std::string upgraded = passwordDigest(password);
        // An empty digest must not reach setPasswordHash(), which would take it as a request to
        // remove the profile's password. The upgrade does not affect the answer: the password was
        // right even if no new digest could be made or stored.
        if (!upgraded.empty()) {
            (void)setPasswordHash(upgraded, profileID, profileName);
        }
    }
    return check != PasswordCheck::NoMatch;
}

void OVKeychain::setDigestIterations(int iterations) {
    // PBKDF2 needs at least one iteration, so zero and negative values become 1.
    iterationsSetting().store(iterations < 1 ? 1 : iterations);
}

int OVKeychain::digestIterations() {
    return iterationsSetting().load();
}

void OVKeychain::setRandomBytesSource(RandomBytesSource source) {
    std::lock_guard<std::mutex> guard(randomSourceMutex());
    // A randomBytes() call already under way keeps using the copy it took; the new source serves
    // the calls after it.
    randomSource() = std::move(source);
}

}  // namespace orv
