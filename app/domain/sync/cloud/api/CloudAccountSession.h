#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

// The cloud account session as the cloud libraries see it. The sign-in registers its
// session (setShared); until one is registered there is none, and callers act as signed out.
class CloudAccountSession {
public:
    // Posted by the session (object: the session, on the main queue) when the signed-in
    // state or the user changes.
    static constexpr NotificationName kOVCAuthChangedNotification =
        notifications::kOVCAuthChangedNotification;

    using DeletedUserCompletion =
        std::function<void(bool handled, const std::optional<fnd::Error>& error)>;

    virtual ~CloudAccountSession() = default;

    static void setShared(std::shared_ptr<CloudAccountSession> session);
    static std::shared_ptr<CloudAccountSession> shared();

    virtual bool isLoggedIn() const = 0;
    // The signed-in user's cloud id, none when signed out.
    virtual std::optional<std::string> userId() const = 0;
    // Marks the user signed out, signs out of the user pool and clears the credentials.
    virtual void localSignOut(std::function<void()> completion) = 0;
    // The sync engine, held weakly.
    virtual void setSyncManager(const std::weak_ptr<fnd::Object>& syncManager) = 0;
    // Signs out locally when the error says the user pool no longer knows the user.
    virtual void handleUserDeletedError(const fnd::Error& error,
                                        DeletedUserCompletion completion) = 0;
};

}  // namespace orv
