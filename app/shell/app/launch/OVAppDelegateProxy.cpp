/*
 * Sends each application call-back to the registered delegates that implement it, or stores it
 * while protected data is locked. A message passes two checks in order: whether anyone responds to
 * it, then whether protected data is available. Only a message that passes both releases the
 * stored ones, which go out before it, so arrival order is kept. Recipients are looked up at
 * delivery, not when a message is stored.
 */
#include "app/shell/app/launch/OVAppDelegateProxy.h"

#include <stdexcept>

#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

// Gives null both for a null object and for one that is not an application delegate, so callers
// need a single test.
ui::ApplicationDelegate* asApplicationDelegate(const fnd::ObjectPtr& object) {
    return dynamic_cast<ui::ApplicationDelegate*>(object.get());
}

bool implementsCallback(const fnd::ObjectPtr& object, ui::ApplicationDelegateCallback callback) {
    const ui::ApplicationDelegate* delegate = asApplicationDelegate(object);
    return delegate && delegate->respondsToCallback(callback);
}

}  // namespace

std::shared_ptr<OVAppDelegateProxyInjector> OVAppDelegateProxy::injector() {
    // Created on the first call; the language makes this initialisation happen once even when
    // threads race for it.
    static const std::shared_ptr<OVAppDelegateProxyInjector> shared =
        OVAppDelegateProxyInjector::create();
    return shared;
}

std::shared_ptr<OVAppDelegateProxy> OVAppDelegateProxy::create() {
    auto proxy = std::make_shared<OVAppDelegateProxy>();
    injector()->apply(*proxy);
    return proxy;
}

void OVAppDelegateProxy::addAppDelegate(const fnd::ObjectPtr& delegate) {
    if (!asApplicationDelegate(delegate)) {
        throw std::invalid_argument("Delegate " +
                                    (delegate ? delegate->description() : std::string("(null)")) +
                                    " doesn't conform to protocol 'UIApplicationDelegate'");
    }
    delegates_.addObject(delegate);
}

void OVAppDelegateProxy::addAppDelegates(const std::vector<fnd::ObjectPtr>& delegates) {
    // Stops at the first object that is refused; the ones before it stay registered.
    for (const auto& delegate : delegates) {
        addAppDelegate(delegate);
    }
}

void OVAppDelegateProxy::removeAppDelegate(const fnd::ObjectPtr& delegate) {
    delegates_.removeObject(delegate);
}

fnd::ObjectPtr OVAppDelegateProxy::defaultAppDelegate() const {
    std::lock_guard lock(defaultMutex_);
    return defaultAppDelegate_;
}

void OVAppDelegateProxy::setDefaultAppDelegate(const fnd::ObjectPtr& delegate) {
    {
        // The lock covers the assignment alone and is released before registration, which does not
        // need it.
        std::lock_guard lock(defaultMutex_);
        defaultAppDelegate_ = delegate;
    }
    addAppDelegate(delegate);
}

bool OVAppDelegateProxy::respondsToCallback(ui::ApplicationDelegateCallback callback) const {
    for (const auto& delegate : delegates_.array()) {
        if (implementsCallback(delegate, callback)) {
            return true;
        }
    }
    return implementsCallback(defaultAppDelegate(), callback);
}

bool OVAppDelegateProxy::isProtectedDataAvailable() const {
    if (fnd::isMainThread()) {
        return fnd::ProtectedData::isAvailable();
    }
    bool available = false;
    // Only reached off the main thread: a synchronous wait on the main queue from the main thread
    // would deadlock. Since sync waits, capturing the local by reference is sound.
    fnd::DispatchQueue::main().sync([&] { available = fnd::ProtectedData::isAvailable(); });
    return available;
}

void OVAppDelegateProxy::forwardMessage(const OVAppDelegateMessagePtr& message) {
    // A message that neither a registered delegate nor the default one implements reaches no
    // one, and is neither held back nor the trigger for held-back ones.
    if (!respondsToCallback(message->callback())) {
        return;
    }
    if (!isProtectedDataAvailable()) {
        OV_LOG_DEBUG(kDeferLogMessage);
        deferredInvocations_.addObject(std::const_pointer_cast<OVAppDelegateMessage>(message));
        return;
    }
    forwardDeferredInvocationsIfExists();
    forwardInvocationToDelegates(*message);
}

// Calls registered delegates only. A default delegate that has been removed still counts in
// respondsToCallback but receives nothing here.
void OVAppDelegateProxy::forwardInvocationToDelegates(const OVAppDelegateMessage& message) {
    for (const auto& delegate : delegates_.array()) {
        if (implementsCallback(delegate, message.callback())) {
            message.deliverTo(*asApplicationDelegate(delegate));
        }
    }
}

void OVAppDelegateProxy::forwardDeferredInvocationsIfExists() {
    const std::vector<fnd::ObjectPtr> deferred = deferredInvocations_.array();
    if (deferred.empty()) {
        return;
    }
    // Taken out before delivery, so a delegate that causes another call-back while handling one
    // does not get the same messages again.
    deferredInvocations_.removeObjectsInArray(deferred);
    for (const auto& message : deferred) {
        forwardInvocationToDelegates(static_cast<const OVAppDelegateMessage&>(*message));
    }
}

}  // namespace orv
