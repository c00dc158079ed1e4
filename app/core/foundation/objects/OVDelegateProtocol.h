#pragma once

#include <string_view>

namespace orv {

// Base of delegate interfaces that OVMulticastDelegateProxy fans out.
//
// A delegate interface is an abstract class: required operations are pure virtual, optional ones
// have default bodies. C++ cannot ask at run time whether an object overrides an optional
// operation, so a delegate that leaves some out says which it implements by overriding
// respondsTo(); the default answers yes for every operation.
//
// A derived interface P also declares its description once (its name, its required and its
// optional operations), which the proxy and the protocol look-ups read:
//     static const OVProtocolDescription& protocolDescription() {
//         static const OVProtocolDescription description(
//             "OVSomethingDelegate", {{"didLoad"}}, {{"willClose"}});
//         return description;
//     }
class OVDelegateProtocol {
public:
    virtual ~OVDelegateProtocol() = default;

    virtual bool respondsTo(std::string_view selector) const {
        (void)selector;
        return true;
    }
};

}  // namespace orv
