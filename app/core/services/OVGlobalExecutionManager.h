#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

// The global operation queue: one serial operation queue for the work on the open profile as a
// whole (reminders, quick actions, the search index, the clean-up of finished plans), with the
// one-per-class rule and the counted hold of GlobalExecutionManaging.
//
// Every public operation takes the manager's recursive lock for its whole work, so that the
// look-up and the add of addOperation are one step and serialised with cancelling and with the
// hold. The queue is suspended exactly while the hold count is above zero.
class OVGlobalExecutionManager : public fnd::Object, public GlobalExecutionManaging {
public:
    // The manager of the process, made on first use.
    static std::shared_ptr<OVGlobalExecutionManager> sharedInstance();
    // A manager of its own (tests, and sharedInstance).
    static std::shared_ptr<OVGlobalExecutionManager> create();
    // Makes the process's manager the global operation queue the storage layer reaches
    // (GlobalExecutionManaging::shared).
    static void registerShared();

    OVGlobalExecutionManager();

    void addOperation(std::shared_ptr<fnd::Operation> operation) override;
    using GlobalExecutionManaging::cancelOperationsWithClass;
    void cancelOperationsWithClass(const std::string& className) override;
    void lockExecution() override;
    void unlockExecution() override;

    std::shared_ptr<fnd::OperationQueue> executionQueue() const { return executionQueue_; }
    int64_t lockCount() const { return lockCount_.load(); }

    std::string className() const override { return "OVGlobalExecutionManager"; }

private:
    std::recursive_mutex mutex_;
    const std::shared_ptr<fnd::OperationQueue> executionQueue_;
    std::atomic<int64_t> lockCount_{0};
};

}  // namespace orv
