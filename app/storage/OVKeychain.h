#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

// The keychain store of profile password digests, one item per profile key.
//
// Digests are salted and slow: PBKDF2-HMAC-SHA256 with a random salt per profile, kept with its
// scheme and parameters in one text, "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>". Older
// editions stored an unsalted MD5 digest (32 hex digits); such a digest is still accepted and is
// replaced by the salted form on the next correct entry (checkPassword).
class OVKeychain {
public:
    OVKeychain() = delete;

    static constexpr const char* kService = "com.kestrix.orvane.ProfilePasswords";
    static constexpr const char* kDigestScheme = "pbkdf2-sha256";
    static constexpr int kDefaultDigestIterations = 310000;

    enum class PasswordCheck { NoMatch, Match, MatchNeedsUpgrade };

    // Stores `hash` for the profile, labelled with the application's name, ": " and the profile
    // name; the empty hash removes the profile's stored digest. Answers whether it succeeded.
    static bool setPasswordHash(const std::string& hash, const std::string& profileID,
                                const std::string& profileName, fnd::Error* error = nullptr);
    // The stored digest of the profile, or none.
    static std::optional<std::string> passwordHashForProfileID(const std::string& profileID);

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
