#pragma once

#include <string>

#include "platform/foundation/Date.h"

namespace aws {

// Temporary credentials of an identity. Never logged: the secret and the session token sign
// requests and nothing else.
struct Credentials {
    std::string accessKey;
    std::string secretKey;
    std::string sessionKey;
    fnd::Date expiration;
};

}  // namespace aws
