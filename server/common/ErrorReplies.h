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

}  // namespace orvc
