#pragma once

#include <cstdint>
#include <limits>

namespace fnd {

// A span of UTF-16 code units, the unit every platform string index counts in.
struct Range {
    static constexpr uint64_t kNotFound = std::numeric_limits<uint64_t>::max();

    uint64_t location = kNotFound;
    uint64_t length = 0;

    bool found() const { return location != kNotFound; }
    uint64_t end() const { return location + length; }

    friend bool operator==(const Range&, const Range&) = default;
};

}  // namespace fnd
