#pragma once

#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"

namespace un {

// Registration for pushes and their arrival, told to the application's delegate as the system
// does (main thread). Our stand-in answers a registration with a fixed fake token of 32 bytes,
// or with the error the script sets; pushes come from deliverRemoteNotification (tests, the
// host's command).
class RemoteNotifications {
public:
    // Answers on the next turn of the main run loop: the delegate's "did register" call-back
    // with deviceToken(), or its "did fail" call-back with the scripted error.
    static void registerForRemoteNotifications();
    static bool isRegisteredForRemoteNotifications();
    static void unregisterForRemoteNotifications();
    // The token a registration hands over.
    static fnd::Data deviceToken();
    // The next registrations fail with `error` (none: they succeed again).
    static void setRegistrationError(std::optional<fnd::Error> error);

    // A push arrives: the delegate's remote-notification call-back on the main run loop.
    // `completion` receives what the delegate reports (Failed when no delegate takes pushes).
    static void deliverRemoteNotification(const fnd::Value& payload,
                                          ui::BackgroundFetchCompletion completion = {});

    // Back to the start: not registered, registrations succeed.
    static void reset();
};

}  // namespace un
