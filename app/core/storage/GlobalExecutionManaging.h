#pragma once

#include <memory>
#include <string>

#include "app/core/storage/OVGlobalOperation.h"

namespace orv {

// The process-wide queue of global operations: background work on the open profile as a whole
// (reminders, quick actions, the search index, the clean-up of finished plans) that must not run
// side by side with other such work. The application shell implements it and registers it at
// start-up (setShared); the profile database provider also gets it handed in
// (DatabaseProvider::setGlobalExecutionManager).
//
// The queue runs one operation at a time, first in, first out, and holds at most one waiting
// operation of a class: classes match only when identical, so a subclass queues beside its base.
class GlobalExecutionManaging {
public:
    virtual ~GlobalExecutionManaging() = default;

    // The registered manager; null until the shell registers one.
    static std::shared_ptr<GlobalExecutionManaging> shared();
    static void setShared(std::shared_ptr<GlobalExecutionManaging> manager);

    // Queues `operation`, which must be an OVGlobalOperation (anything else, null included, is
    // refused with a warning). While an operation of the same class waits, the new one is
    // dropped: the waiting one will do the same work. One of the class that is running is
    // cancelled, and the new one queued behind it. Callable from any thread.
    virtual void addOperation(std::shared_ptr<fnd::Operation> operation) = 0;
    // Cancels every queued or running operation whose class name (OVGlobalOperation::className)
    // is `className`. Cancelled operations that have not started finish without running.
    virtual void cancelOperationsWithClass(const std::string& className) = 0;
    template <typename Operation>
    void cancelOperationsWithClass() {
        cancelOperationsWithClass(OVGlobalOperation::classNameOf(typeid(Operation)));
    }
    // A counted hold: while any hold is raised the queue starts nothing new (a running operation
    // goes on to its end). Each lockExecution is matched by exactly one unlockExecution; an
    // unmatched unlock is refused, so it can never release a later hold.
    virtual void lockExecution() = 0;
    virtual void unlockExecution() = 0;
};

}  // namespace orv
