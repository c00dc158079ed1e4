#pragma once

#include <string_view>

#include "app/core/foundation/objects/OVDelegateProtocol.h"

namespace orv {

// Optional operations of an object registered with a logic. A target that derives from this
// and answers respondsTo() for an operation is called with it:
// - "liteSelectorPerformLogic" on light notifications, instead of its selector or block;
// - "clearLogic" when the logic drops all its observers (its provider is going away).
class LogicObserver : public OVDelegateProtocol {
public:
    static constexpr std::string_view kLiteSelectorPerformLogic = "liteSelectorPerformLogic";
    static constexpr std::string_view kClearLogic = "clearLogic";

    virtual void liteSelectorPerformLogic() {}
    virtual void clearLogic() {}
};

}  // namespace orv
