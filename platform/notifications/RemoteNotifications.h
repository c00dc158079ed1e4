#pragma once

#include <functional>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"

namespace un {

// Registration for pushes and their arrival, told to the application's delegate as the system
// does (main thread). A registration is answered by the token source when one is set (the push
// client of the cloud services), else with a fixed fake token of 32 bytes, or with the error the
// script sets; pushes come from deliverRemoteNotification (the push client, tests, the host's
// command).
class RemoteNotifications {
public:
    // Answers on the main run loop: the delegate's "did register" call-back with the token
    // source's token (asked on a thread of its own) or deviceToken(), or its "did fail"
    // call-back with the scripted error or the source's.
    static void registerForRemoteNotifications();
    // Where registrations take their token from; called on a worker thread, it may block for
    // the push service. None: the fixed token.
    using TokenSource = std::function<fnd::Result<fnd::Data>()>;
    static void setTokenSource(TokenSource source);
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

    // Told of every push handed to the application (main thread, before the delegate); none:
    // nobody. The headless host prints them.
    using DeliveryObserver = std::function<void(const fnd::Value& payload)>;
    static void setDeliveryObserver(DeliveryObserver observer);

    // Back to the start: not registered, registrations succeed with the fixed token.
    static void reset();
};

}  // namespace un
