#pragma once

// How the screens that take a new password grade it: 0 low, 1 medium, 2 high. What a screen
// accepts is its own decision.

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

class OVPasswordSecurityProtocol {
public:
    static constexpr int64_t kLow = 0;
    static constexpr int64_t kMedium = 1;
    static constexpr int64_t kHigh = 2;

    virtual ~OVPasswordSecurityProtocol() = default;
    virtual int64_t checkPasswordSecurity(const std::string& password) const = 0;
    // The localised text naming a strength; none for a value outside 0 to 2.
    virtual std::optional<std::string> passwordSecurityTypeName(int64_t type) const = 0;
};

}  // namespace orv
