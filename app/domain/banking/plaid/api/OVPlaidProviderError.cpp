/*
 * Converts Plaid's error between its dictionary, a small struct and a general error object. The
 * error object carries one fixed code, so Plaid's own code has to be read from its information
 * under "error_code".
 */
#include "app/domain/banking/plaid/api/OVPlaidProviderError.h"

#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

std::optional<OVPlaidProviderError> OVPlaidProviderError::fromErrorDictionary(
    const fnd::Value::Dictionary& dictionary) {
    auto type = plaid_json::text(dictionary, "error_type");
    auto code = plaid_json::text(dictionary, "error_code");
    if (!type || !code) {
        return std::nullopt;
    }
    return OVPlaidProviderError{std::move(*type), std::move(*code)};
}

fnd::Error OVPlaidProviderError::error() const {
    return fnd::Error(kErrorDomain, kErrorCode,
                      {{"error_type", fnd::Value(type)}, {"error_code", fnd::Value(errorCode)}});
}

}  // namespace orv
