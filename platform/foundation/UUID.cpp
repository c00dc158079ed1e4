#include "platform/foundation/UUID.h"

#include <openssl/rand.h>

#include <pthread.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>

namespace fnd {

namespace uuid_random {

// Random bytes are drawn from the secure source a block at a time: record keys are made by
// the hundred thousand when a long list is read, and one draw per key costs more than the rest
// of the record. A fork in the child drops every thread's block, so no two processes hand out
// the same bytes.
constexpr size_t kBlockSize = 1024;

std::atomic<uint64_t>& forkGeneration() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}

void noteForkInChild() {
    forkGeneration().fetch_add(1);
}

struct Block {
    uint8_t bytes[kBlockSize];
    size_t used = kBlockSize;
    uint64_t generation = 0;
};

// Fills `out` with fresh random bytes; false when the secure source failed.
bool takeRandomBytes(uint8_t* out, size_t count) {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, &noteForkInChild);
        return true;
    }();
    (void)registered;
    thread_local Block block;
    const uint64_t generation = forkGeneration().load();
    if (block.generation != generation) {
        block.used = kBlockSize;
        block.generation = generation;
    }
    if (block.used + count > kBlockSize) {
        if (RAND_bytes(block.bytes, static_cast<int>(kBlockSize)) != 1) {
            return false;
        }
        block.used = 0;
    }
    std::memcpy(out, block.bytes + block.used, count);
    // Bytes handed out are not kept.
    std::memset(block.bytes + block.used, 0, count);
    block.used += count;
    return true;
}

}  // namespace uuid_random

std::string makeUUIDString() {
    uint8_t b[16];
    if (!uuid_random::takeRandomBytes(b, sizeof b)) {
        // The secure source failing is not expected; the fallback still gives
        // unique keys, which is all a record key needs.
        std::random_device rd;
        for (auto& byte : b) {
            byte = static_cast<uint8_t>(rd());
        }
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0x0F]);
    }
    return out;
}

bool isUUIDString(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace fnd
