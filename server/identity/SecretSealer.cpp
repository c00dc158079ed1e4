/*
 * Loads the master key once, or creates it, and then uses it for both directions; open succeeds
 * only with the context that seal was given.
 */
#include "server/identity/SecretSealer.h"

#include <stdexcept>

#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/Sealing.h"

namespace orvc {

SecretSealer::SecretSealer(const std::filesystem::path& dataDir) {
    const auto path = dataDir / "keys" / "master.key";
    auto key = readWholeFile(path);
    if (!key) {
        std::filesystem::create_directories(path.parent_path());
        // Narrowed before the key is written, so the file never sits in a folder that others can
        // enter.
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all);
        key = randomBytes(32);
        writeFileAtomically(path, *key, 0600);
    }
    // Applies to a key read from disk too, so a truncated file stops construction.
    if (key->size() != kSealKeyBytes) throw std::runtime_error("keys/master.key must hold 32 bytes");
    key_ = *key;
}

std::string SecretSealer::seal(const std::string& secret, const std::string& context) const {
    return sealAes256Gcm(key_, context, secret);
}

std::optional<std::string> SecretSealer::open(const std::string& sealed,
                                              const std::string& context) const {
    return openAes256Gcm(key_, context, sealed);
}

}  // namespace orvc
