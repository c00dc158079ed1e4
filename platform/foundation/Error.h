#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/Value.h"

namespace fnd {

// The user-info key whose text is shown to the user.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

// A failure: a domain, a code and a dictionary of further information.
struct Error {
    std::string domain;
    int64_t code = 0;
    Value::Dictionary userInfo;

    Error() = default;
    Error(std::string domain, int64_t code, Value::Dictionary userInfo = {})
        : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}

    // The description entry of the user info, or a generic text naming the
    // domain and code.
    std::string localizedDescription() const;

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace fnd
