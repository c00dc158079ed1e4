#pragma once

// Makes an account in the user pool from a dictionary of attributes and a password, after
// checking that the essentials are there. Only "email", "name" and "phone_number" go out, in
// the dictionary's order; the user name is the "email" value.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"

namespace aws {
class CognitoIdentityUserPool;
}

namespace orv {

// The attributes in the caller's order (the platform's dictionaries keep theirs).
using OVCognitoAttributes = std::vector<std::pair<std::string, std::string>>;

class OVCognitoRegistrationController {
public:
    // The new user's user-pool id ("sub") and no error, or no id and the error.
    using Completion = std::function<void(const std::optional<std::string>& userId,
                                          const std::optional<fnd::Error>& error)>;

    explicit OVCognitoRegistrationController(std::shared_ptr<aws::CognitoIdentityUserPool> userPool);

    // A refused input is answered at once on the calling thread; the sign-up's outcome on the
    // user pool's thread, its error unchanged.
    void registerUserWithAttributes(const OVCognitoAttributes& attributes,
                                    const std::string& password, Completion completionHandler);

    const std::shared_ptr<aws::CognitoIdentityUserPool>& userPool() const { return userPool_; }

private:
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool_;
};

}  // namespace orv
