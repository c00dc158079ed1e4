#include "app/core/model/LazyReference.h"

#include <array>
#include <cstdint>
#include <functional>

namespace orv::detail {

std::mutex& referenceLock(const void* reference) {
    // Leaked: records may still be read by worker threads while the process exits.
    static auto* locks = new std::array<std::mutex, 64>();
    const auto address = reinterpret_cast<std::uintptr_t>(reference);
    return (*locks)[(address / alignof(std::max_align_t)) % locks->size()];
}

}  // namespace orv::detail
