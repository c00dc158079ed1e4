#pragma once

#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/ApplicationDelegate.h"

namespace orv {

// An application delegate that hands the application's call-backs on to registered delegates
// (OVAppDelegateProxy), with the messages that configure it. Delegates are objects that are
// also ui::ApplicationDelegate; registering any other object is refused.
class OVAppDelegateProtocol : public ui::ApplicationDelegate {
public:
    // Throws std::invalid_argument when `delegate` is not an application delegate.
    virtual void addAppDelegate(const fnd::ObjectPtr& delegate) = 0;
    virtual void addAppDelegates(const std::vector<fnd::ObjectPtr>& delegates) = 0;
    virtual void removeAppDelegate(const fnd::ObjectPtr& delegate) = 0;
    virtual fnd::ObjectPtr defaultAppDelegate() const = 0;
    // Also registers the delegate, so that it receives the call-backs too.
    virtual void setDefaultAppDelegate(const fnd::ObjectPtr& delegate) = 0;
};

}  // namespace orv
