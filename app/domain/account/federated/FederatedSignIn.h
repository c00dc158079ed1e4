#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

namespace aws {
class FederatedAuth;
}

namespace orv {

class OVCUser;

// The hosted sign-in with Apple or Google through the federated client, and its sign-out.
// A sign-in hands back a fresh OVCUser made from the user pool's attributes and the session's
// identifiers (never stored here). Every operation starts 2.0 s after the call, on the main
// queue, and ends in exactly one completion: a user (signed in), an error (failed), or neither
// (cancelled; a sign-out with nothing to end, or done). A session still open is signed out
// first and a returned page with the wrong `state` restarts the page at once, each at most once
// per call: a second time ends the call with that error.
class FederatedSignIn {
public:
    using Completion =
        std::function<void(const std::shared_ptr<OVCUser>& user, const std::optional<fnd::Error>& error)>;

    static constexpr double kStartDelaySeconds = 2.0;
    // The error of a session that a sign-out did not end.
    static constexpr const char* kErrorDomain = "FederatedSignIn";
    static constexpr int64_t kErrorSessionStillOpen = 1;

    static void signInWithAppleWithCompletionHandler(Completion completion);
    static void signInWithGoogleWithCompletionHandler(Completion completion);
    static void signOutWithCompletionHandler(Completion completion);

    // The client the operations use (the process's by default).
    static void setClient(std::shared_ptr<aws::FederatedAuth> client);
    static std::shared_ptr<aws::FederatedAuth> client();
};

}  // namespace orv
