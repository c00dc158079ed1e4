/*
 * Stores configuration and call-backs as closures until a proxy is there to receive them. Every
 * recording method goes through record, which appends to one list, so configuration and call-backs
 * keep their order relative to each other. Applying the list to a proxy empties it, and a later
 * proxy gets only what was recorded since.
 */
#include "app/shell/app/launch/OVAppDelegateProxyInjector.h"

#include <utility>

namespace orv {
namespace {

// A recorded message with its arguments.
class RecordedInjectorInvocation : public fnd::Object {
public:
    explicit RecordedInjectorInvocation(std::function<void(OVAppDelegateProtocol&)> invocation)
        : invocation_(std::move(invocation)) {}
    void invoke(OVAppDelegateProtocol& proxy) const { invocation_(proxy); }

private:
    const std::function<void(OVAppDelegateProtocol&)> invocation_;
};

}  // namespace

std::shared_ptr<OVAppDelegateProxyInjector> OVAppDelegateProxyInjector::create() {
    return std::make_shared<OVAppDelegateProxyInjector>();
}

void OVAppDelegateProxyInjector::record(
    std::function<void(OVAppDelegateProtocol& proxy)> invocation) {
    invocations_.addObject(std::make_shared<RecordedInjectorInvocation>(std::move(invocation)));
}

void OVAppDelegateProxyInjector::addAppDelegate(const fnd::ObjectPtr& delegate) {
    record([delegate](OVAppDelegateProtocol& proxy) { proxy.addAppDelegate(delegate); });
}

void OVAppDelegateProxyInjector::addAppDelegates(const std::vector<fnd::ObjectPtr>& delegates) {
    record([delegates](OVAppDelegateProtocol& proxy) { proxy.addAppDelegates(delegates); });
}

void OVAppDelegateProxyInjector::removeAppDelegate(const fnd::ObjectPtr& delegate) {
    record([delegate](OVAppDelegateProtocol& proxy) { proxy.removeAppDelegate(delegate); });
}

void OVAppDelegateProxyInjector::setDefaultAppDelegate(const fnd::ObjectPtr& delegate) {
    record([delegate](OVAppDelegateProtocol& proxy) { proxy.setDefaultAppDelegate(delegate); });
}

void OVAppDelegateProxyInjector::forwardMessage(const OVAppDelegateMessagePtr& message) {
    // Replay makes the same call-back on the proxy, which builds its own message and applies its
    // own checks, so a replayed call-back may be held back there.
    record([message](OVAppDelegateProtocol& proxy) { message->deliverTo(proxy); });
}

void OVAppDelegateProxyInjector::apply(OVAppDelegateProtocol& proxy) {
    // Repeats until a snapshot comes back empty. If a replayed call records one more message, the
    // first pass handles the old ones and a second pass handles the new one.
    for (;;) {
        const std::vector<fnd::ObjectPtr> snapshot = invocations_.array();
        if (snapshot.empty()) {
            return;
        }
        for (const auto& recorded : snapshot) {
            // The cast holds because record is the only place that adds to this list.
            std::static_pointer_cast<RecordedInjectorInvocation>(recorded)->invoke(proxy);
        }
        invocations_.removeObjectsInArray(snapshot);
    }
}

}  // namespace orv
