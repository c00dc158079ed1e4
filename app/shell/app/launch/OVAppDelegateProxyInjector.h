#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/foundation/objects/OVThreadSafeMutableArray.h"
#include "app/shell/app/launch/OVAppDelegateForwarding.h"

namespace orv {

// Records the messages of OVAppDelegateProtocol sent before a proxy exists (configuration such
// as setDefaultAppDelegate, and call-backs), keeping their arguments, and replays them in order
// on the next proxy made (apply). Recording may come from any thread.
class OVAppDelegateProxyInjector : public OVAppDelegateForwarding {
public:
    static std::shared_ptr<OVAppDelegateProxyInjector> create();

    void addAppDelegate(const fnd::ObjectPtr& delegate) override;
    void addAppDelegates(const std::vector<fnd::ObjectPtr>& delegates) override;
    void removeAppDelegate(const fnd::ObjectPtr& delegate) override;
    // Nothing is held here: no default delegate before a proxy exists.
    fnd::ObjectPtr defaultAppDelegate() const override { return nullptr; }
    void setDefaultAppDelegate(const fnd::ObjectPtr& delegate) override;

    // Sends the recorded messages to `proxy` in order and forgets them; messages recorded
    // meanwhile follow in the same way.
    void apply(OVAppDelegateProtocol& proxy);
    uint64_t recordedCount() const { return invocations_.count(); }

    std::string className() const override { return "OVAppDelegateProxyInjector"; }

protected:
    void forwardMessage(const OVAppDelegateMessagePtr& message) override;

private:
    void record(std::function<void(OVAppDelegateProtocol& proxy)> invocation);

    OVThreadSafeMutableArray invocations_;
};

}  // namespace orv
