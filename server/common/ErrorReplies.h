#pragma once

// Error replies in the shape each client reads (ErrorShape).

#include <optional>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

// `code` is the service's error code ("NotAuthorizedException", "SlowDown", "THROTTLED"...);
// `retryAfter` seconds go into the reply's Retry-After (and CloudKit's "retryAfter").
HttpResponse errorReply(ErrorShape shape, int status, const std::string& code,
                        const std::string& message,
                        std::optional<int> retryAfter = std::nullopt);

// The texts the interface's gateway answers with when it refuses a call.
namespace api_gateway {
inline constexpr const char* kMissingToken = "Missing Authentication Token";
inline constexpr const char* kExpiredToken = "The security token included in the request is expired";
inline constexpr const char* kInvalidToken = "The security token included in the request is invalid.";
inline constexpr const char* kBadSignature =
    "The request signature we calculated does not match the signature you provided. Check your "
    "AWS Secret Access Key and signing method. Consult the service documentation for details.";
inline constexpr const char* kSignatureExpired = "Signature expired";
inline constexpr const char* kInternalError = "Internal server error";
inline constexpr const char* kTooManyRequests = "Too Many Requests";
}  // namespace api_gateway

}  // namespace orvc
