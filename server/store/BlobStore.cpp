/*
 * Turns a service name and a key into one file path and leaves the reading and writing to the
 * atomic file functions, with put, get and remove all passing through pathFor, so a bad service
 * name throws before the disk is touched.
 */
#include "server/store/BlobStore.h"

#include <stdexcept>

#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"

namespace orvc {

std::filesystem::path BlobStore::pathFor(std::string_view service, std::string_view key) const {
    const bool named = !service.empty() && service.size() <= 64 &&
                       service.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") ==
                           std::string_view::npos;
    if (!named) {
        throw std::invalid_argument("a blob service is named with [a-z0-9-]");
    }
    return root_ / std::string(service) / hexLower(sha256(key));
}

void BlobStore::put(std::string_view service, std::string_view key, std::string_view bytes) {
    writeFileAtomically(pathFor(service, key), bytes, 0600);
}

std::optional<std::string> BlobStore::get(std::string_view service, std::string_view key) const {
    return readWholeFile(pathFor(service, key));
}

bool BlobStore::remove(std::string_view service, std::string_view key) {
    std::error_code error;
    // With an error code given, a failed removal does not throw: it answers false, just as a
    // missing file does.
    return std::filesystem::remove(pathFor(service, key), error);
}

}  // namespace orvc
