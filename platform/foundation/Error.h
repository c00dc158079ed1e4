#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/Value.h"

namespace fnd {

// The user-info key whose text is shown to the user.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
// The key under which fullUserInfo() shows the underlying error.
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

// A failure: a domain, a code, a dictionary of further information and,
// optionally, the error that caused it.
struct Error {
    std::string domain;
    int64_t code = 0;
    Value::Dictionary userInfo;
    // Shared, never changed once set: copies of an error share their cause.
    std::shared_ptr<const Error> underlying;

    Error() = default;
    Error(std::string domain, int64_t code, Value::Dictionary userInfo = {})
        : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}
    Error(std::string domain, int64_t code, Value::Dictionary userInfo, Error underlyingError)
        : domain(std::move(domain)),
          code(code),
          userInfo(std::move(userInfo)),
          underlying(std::make_shared<const Error>(std::move(underlyingError))) {}

    // The error that caused this one, or null.
    const Error* underlyingError() const { return underlying.get(); }
    void setUnderlyingError(Error error) {
        underlying = std::make_shared<const Error>(std::move(error));
    }

    // The description entry of the user info, or a generic text naming the
    // domain and code.
    std::string localizedDescription() const;
    // The user info with the underlying error (its own in turn) under
    // kUnderlyingErrorKey as {"domain", "code", "userInfo"} (the last only
    // when not empty), as logs show an error.
    Value::Dictionary fullUserInfo() const;

    // Equal domain, code, user info and underlying error (compared by value).
    friend bool operator==(const Error& a, const Error& b);
};

}  // namespace fnd
