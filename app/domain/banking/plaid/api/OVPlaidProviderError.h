#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace orv {

// Plaid's error of a failed relay reply ("Error" → "ProviderError"). Only `errorCode` is acted
// on; `type` is kept.
struct OVPlaidProviderError {
    static constexpr const char* kErrorDomain = "Orvane.OVPlaidProviderError";
    static constexpr int64_t kErrorCode = 1;

    std::string type;
    std::string errorCode;

    // None unless "error_type" and "error_code" are both texts.
    static std::optional<OVPlaidProviderError> fromErrorDictionary(const fnd::Value::Dictionary& dictionary);

    // As an error object: the type's own domain and code, with both texts in its information.
    fnd::Error error() const;
};

}  // namespace orv
