#pragma once

#include <cstdint>

namespace wk {

// Why a widget's content is drawn redacted: a set of reasons, empty when it is shown as is.
class RedactionReasons {
public:
    constexpr RedactionReasons() = default;

    // The content stands in for data not loaded yet (the gallery's and the first placeholder).
    static constexpr RedactionReasons placeholder() { return RedactionReasons(kPlaceholderBit); }

    constexpr bool isEmpty() const { return bits_ == 0; }
    constexpr bool contains(RedactionReasons other) const {
        return (bits_ & other.bits_) == other.bits_;
    }
    constexpr RedactionReasons operator|(RedactionReasons other) const {
        return RedactionReasons(bits_ | other.bits_);
    }
    friend constexpr bool operator==(RedactionReasons, RedactionReasons) = default;

private:
    static constexpr uint64_t kPlaceholderBit = 1;
    constexpr explicit RedactionReasons(uint64_t bits) : bits_(bits) {}

    uint64_t bits_ = 0;
};

}  // namespace wk
