/*
 * Creates an object's two load queues on demand and returns the same ones from then on. Both
 * getters check and fill their field under one mutex, and the operation queue takes its name from
 * the object's run-time class.
 */
#include "app/core/foundation/objects/OVLoadQueues.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

OVLoadQueues::~OVLoadQueues() = default;

std::shared_ptr<fnd::DispatchQueue> OVLoadQueues::q_loadData() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!loadData_) {
        loadData_ = fnd::DispatchQueue::makeSerial(kLoadDataQueueLabel);
    }
    return loadData_;
}

std::shared_ptr<fnd::OperationQueue> OVLoadQueues::loadDataQueue() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!loadDataQueue_) {
        auto queue = fnd::OperationQueue::make(loadQueueName());
        queue->setMaxConcurrentOperationCount(1);
        loadDataQueue_ = std::move(queue);
    }
    return loadDataQueue_;
}

std::string OVLoadQueues::loadQueueName() const {
    // A cast sideways from the mixin to another base of the same object; it gives null when the
    // class has no such base.
    if (const auto* object = dynamic_cast<const fnd::Object*>(this)) {
        return object->className();
    }
    // Not an fnd::Object: the demangled dynamic type without namespaces.
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // The demangler allocates its result with malloc, so it is freed here once copied; freeing
    // null does nothing.
    std::free(demangled);
    // For example, orv::Loader becomes Loader.
    auto pos = name.rfind("::");
    return pos == std::string::npos ? name : name.substr(pos + 2);
}

}  // namespace orv
