#include "app/core/services/OVGlobalExecutionManager.h"

#include <typeinfo>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"

namespace orv {
namespace {

std::string describeOperation(const std::shared_ptr<fnd::Operation>& operation) {
    return operation ? operation->description() : "(null)";
}

}  // namespace

std::shared_ptr<OVGlobalExecutionManager> OVGlobalExecutionManager::sharedInstance() {
    static const std::shared_ptr<OVGlobalExecutionManager> manager = create();
    return manager;
}

std::shared_ptr<OVGlobalExecutionManager> OVGlobalExecutionManager::create() {
    return std::make_shared<OVGlobalExecutionManager>();
}

void OVGlobalExecutionManager::registerShared() {
    GlobalExecutionManaging::setShared(sharedInstance());
}

OVGlobalExecutionManager::OVGlobalExecutionManager()
    : executionQueue_(fnd::OperationQueue::make()) {
    executionQueue_->setMaxConcurrentOperationCount(1);
}

void OVGlobalExecutionManager::addOperation(std::shared_ptr<fnd::Operation> operation) {
    OV_LOG_INFO("Execution Manager: Add operation: " + describeOperation(operation));
    std::lock_guard lock(mutex_);
    if (!std::dynamic_pointer_cast<OVGlobalOperation>(operation)) {
        OV_LOG_WARN("Execution Manager: Operation is nil or not OVGlobalOperation subclass! Skip.");
        return;
    }
    // The newest operation of the identical class stands for the class: older ones have been
    // replaced or cancelled already. (After a running operation was replaced, the oldest one is
    // that cancelled runner, and a third add must still see the replacement that waits.)
    std::shared_ptr<fnd::Operation> previous;
    for (const auto& queued : executionQueue_->operations()) {
        if (typeid(*queued) == typeid(*operation)) {
            previous = queued;
        }
    }
    if (!previous) {
        OV_LOG_INFO("Execution Manager: Operation added.");
        executionQueue_->addOperation(std::move(operation));
        return;
    }
    if (previous->isExecuting()) {
        OV_LOG_INFO("Execution Manager: Cancel executing operation " + previous->description());
        previous->cancel();
    }
    if (previous->isCancelled() || previous->isFinished()) {
        OV_LOG_INFO("Execution Manager: Operation added by cancelled previous.");
        executionQueue_->addOperation(std::move(operation));
    }
    // Otherwise the waiting one will do the same work: the new one is dropped.
}

void OVGlobalExecutionManager::cancelOperationsWithClass(const std::string& className) {
    OV_LOG_INFO("Execution Manager: Cancel operation for class: " + className);
    std::lock_guard lock(mutex_);
    for (const auto& queued : executionQueue_->operations()) {
        if (queued->className() != className) {
            continue;
        }
        OV_LOG_INFO("Execution Manager: Operation cancelled! " + queued->description());
        queued->cancel();
    }
}

void OVGlobalExecutionManager::lockExecution() {
    OV_LOG_INFO("Execution Manager: Lock execution");
    std::lock_guard lock(mutex_);
    const int64_t count = ++lockCount_;
    OV_LOG_INFO("Execution Manager: lock count " + std::to_string(count));
    if (count >= 1 && !executionQueue_->isSuspended()) {
        OV_LOG_INFO("Execution Manager: Suspend execution queue");
        executionQueue_->setSuspended(true);
    }
}

void OVGlobalExecutionManager::unlockExecution() {
    OV_LOG_INFO("Execution Manager: Unlock execution");
    std::lock_guard lock(mutex_);
    // An unlock without its lock would leave the count below zero, and the next hold would then
    // not suspend the queue: global operations would run against a database under maintenance.
    if (lockCount_.load() <= 0) {
        OV_LOG_ERROR("Execution Manager: Unlock execution without lock! lock count stays 0");
        return;
    }
    const int64_t count = --lockCount_;
    OV_LOG_INFO("Execution Manager: unlock count " + std::to_string(count));
    if (count <= 0 && executionQueue_->isSuspended()) {
        OV_LOG_INFO("Execution Manager: Resume execution queue");
        executionQueue_->setSuspended(false);
    }
}

}  // namespace orv
