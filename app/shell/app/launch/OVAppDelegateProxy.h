#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "app/core/foundation/objects/OVThreadSafeMutableArray.h"
#include "app/shell/app/launch/OVAppDelegateForwarding.h"
#include "app/shell/app/launch/OVAppDelegateProxyInjector.h"

namespace orv {

// A delegate that can stand in the place of the application delegate: it hands every call-back
// to all registered delegates that implement it, in registration order (fan-out), and holds the
// call-backs back while the device's protected data is unavailable. Held messages are delivered
// in arrival order, before the message that finds protected data available again (the
// protected-data call-back itself does, when a registered delegate implements it).
//
// The default delegate is registered too, so it also receives the call-backs; the rest of its
// methods are reached through defaultAppDelegate(). Nothing installs a proxy: the application
// runs with its own delegate.
class OVAppDelegateProxy : public OVAppDelegateForwarding {
public:
    static constexpr const char* kDeferLogMessage =
        "*** Defer invocations due to protected data unavailable ***";

    // The process-wide injector, whose recorded messages every new proxy receives.
    static std::shared_ptr<OVAppDelegateProxyInjector> injector();
    // A new proxy with everything the injector recorded applied to it.
    static std::shared_ptr<OVAppDelegateProxy> create();

    void addAppDelegate(const fnd::ObjectPtr& delegate) override;
    void addAppDelegates(const std::vector<fnd::ObjectPtr>& delegates) override;
    void removeAppDelegate(const fnd::ObjectPtr& delegate) override;
    fnd::ObjectPtr defaultAppDelegate() const override;
    void setDefaultAppDelegate(const fnd::ObjectPtr& delegate) override;

    // Any registered delegate implements the call-back; when none does, the default
    // delegate's answer.
    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override;
    // Read on the main thread (waiting for it when called from another thread).
    bool isProtectedDataAvailable() const;

    std::vector<fnd::ObjectPtr> delegates() const { return delegates_.array(); }
    uint64_t deferredMessageCount() const { return deferredInvocations_.count(); }

    std::string className() const override { return "OVAppDelegateProxy"; }

protected:
    void forwardMessage(const OVAppDelegateMessagePtr& message) override;

private:
    void forwardInvocationToDelegates(const OVAppDelegateMessage& message);
    void forwardDeferredInvocationsIfExists();

    OVThreadSafeMutableArray delegates_;
    OVThreadSafeMutableArray deferredInvocations_;
    mutable std::mutex defaultMutex_;
    fnd::ObjectPtr defaultAppDelegate_;
};

}  // namespace orv
