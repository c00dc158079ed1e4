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
// A derived interface P also names itself and lists the operations it declares, for the proxy's
// questions about operations it does not know:
//     static constexpr std::string_view kProtocolName = "OVSomethingDelegate";
//     static constexpr std::string_view kSelectors[] = {"didLoad", "willClose"};
class OVDelegateProtocol {
public:
    virtual ~OVDelegateProtocol() = default;

    virtual bool respondsTo(std::string_view selector) const {
        (void)selector;
        return true;
    }
};

}  // namespace orv
