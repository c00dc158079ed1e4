#pragma once

#include <string>
#include <typeinfo>

#include "platform/foundation/OperationQueue.h"

namespace orv {

// The base of every operation of the global operation queue (GlobalExecutionManaging): the
// queue refuses any other operation. It adds nothing but its class name, which is always the
// operation's own dynamic class, so that a name names exactly one class and a subclass never
// passes for its base when the queue matches operations by class.
//
// Every global operation reports the low queue priority (fnd::kOperationQueuePriorityLow) by
// overriding queuePriority(), so that none overtakes another: the queue runs them first in,
// first out.
class OVGlobalOperation : public fnd::Operation {
public:
    std::string className() const final;

    // The class name of `type` in the form className() gives.
    static std::string classNameOf(const std::type_info& type);
};

}  // namespace orv
