#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace orv {

// Per-object loading queues, for a class that inherits this mixin: a serial dispatch queue for
// follow-up work and an operation queue that runs one load at a time. Each is made on first
// request and lives as long as the object. A copy of an object gets queues of its own.
class OVLoadQueues {
public:
    // The label of every object's serial load queue.
    static constexpr const char* kLoadDataQueueLabel = "com.kestrix.orvane";

    OVLoadQueues() = default;
    OVLoadQueues(const OVLoadQueues&) {}
    OVLoadQueues& operator=(const OVLoadQueues&) { return *this; }
    virtual ~OVLoadQueues();

    std::shared_ptr<fnd::DispatchQueue> q_loadData();
    // Named after the object's class (fnd::Object::className() when the object is one), at most
    // one operation at a time.
    std::shared_ptr<fnd::OperationQueue> loadDataQueue();

private:
    std::string loadQueueName() const;

    // Two threads asking at once must get the same queue, so first requests are serialised.
    std::mutex mutex_;
    std::shared_ptr<fnd::DispatchQueue> loadData_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
};

}  // namespace orv
