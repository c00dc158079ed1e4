/*
 * Makes peers and their random identifiers; a peer made from a name alone gets a new identifier
 * each time, so isEqual tells apart two of the same name.
 */
#include "platform/peer/PeerID.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace mc {

std::shared_ptr<PeerID> PeerID::make(std::string displayName) {
    return make(std::move(displayName), makePeerIdentifier());
}

std::shared_ptr<PeerID> PeerID::make(std::string displayName, std::string uniqueId) {
    return std::shared_ptr<PeerID>(new PeerID(std::move(displayName), std::move(uniqueId)));
}

PeerID::PeerID(std::string displayName, std::string uniqueId)
    : displayName_(std::move(displayName)), uniqueId_(std::move(uniqueId)) {}

std::string makePeerIdentifier() {
    uint8_t bytes[8];
    // RAND_bytes reports success only as 1; otherwise the system's random device fills all bytes.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<uint8_t>(device());
    }
    std::string text;
    char digits[3];
    for (uint8_t byte : bytes) {
        // The padding keeps leading zeros: byte 10 gives "0a", so eight bytes make 16 digits.
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

}  // namespace mc
