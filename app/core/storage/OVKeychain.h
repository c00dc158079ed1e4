#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

// The keychain store of profile password digests: one generic-password item per profile, whose
// service is the main bundle's identifier and whose account is the profile key, readable after
// the first unlock (OVKeychainGenericPasswordQuery).
//
// Digests are salted and slow: PBKDF2-HMAC-SHA256 with a random salt per profile, kept with its
// scheme and parameters in one text, "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>". Older
// editions stored an unsalted MD5 digest (32 hex digits); such a digest is still accepted and is
// replaced by the salted form on the next correct entry (checkPassword).
class OVKeychain {
public:
    OVKeychain() = delete;

    // The service the first builds of this store used; an item found only there moves to the
    // bundle identifier's service when it is read.
    static constexpr const char* kLegacyService = "com.kestrix.orvane.ProfilePasswords";
    static constexpr const char* kDigestScheme = "pbkdf2-sha256";
    static constexpr int kDefaultDigestIterations = 310000;

    enum class PasswordCheck { NoMatch, Match, MatchNeedsUpgrade };

    // The service of the items: the main bundle's identifier, read once per process.
    static std::string keychainProfilePasswordService();

    // Stores `hash` for the profile; a new item is labelled "<bundle name>: <profile name>"
    // (an existing one keeps its label). The empty hash removes the profile's item. Answers
    // whether it succeeded.
    static bool setPasswordHash(const std::string& hash, const std::string& profileID,
                                const std::string& profileName, fnd::Error* error = nullptr);
    // The stored digest of the profile: "" when the profile has no item (not an error), none
    // with the error filled when the keychain fails otherwise.
    static std::optional<std::string> passwordHashForProfileID(const std::string& profileID,
                                                               fnd::Error* error = nullptr);
    // Deletes the profile's item; true also when there was none.
    static bool removePasswordHashForProfileID(const std::string& profileID,
                                               fnd::Error* error = nullptr);

    // A new salted digest of the password in the stored form; the empty text when no salt or
    // no key could be made (no random bytes), which callers must not store as a digest.
    static std::string passwordDigest(const std::string& password);
    // Compares the password with a stored digest of either form, in constant time.
    static PasswordCheck verifyPassword(const std::string& password, const std::string& digest);
    // Checks a typed password against the profile's stored digest; on a correct entry against an
    // unsalted digest the salted form replaces it. False when the profile has no digest.
    static bool checkPassword(const std::string& password, const std::string& profileID,
                              const std::string& profileName);

    // Work factor of new digests (verification reads it from the digest). Lowered by tests.
    static void setDigestIterations(int iterations);
    static int digestIterations();

    // Fills `count` bytes with random ones; false when it cannot.
    using RandomBytesSource = std::function<bool(unsigned char* bytes, size_t count)>;
    // Where salts come from: the system's secure generator unless replaced (tests replace it
    // to see a failing generator handled); an empty source restores the system's.
    static void setRandomBytesSource(RandomBytesSource source);
};

}  // namespace orv
