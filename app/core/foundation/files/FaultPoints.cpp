/*
 * Lets a handler decide whether a named step goes on. The atomic flag spares callers the mutex
 * while no handler is installed; otherwise the handler is fetched under it.
 */
#include "app/core/foundation/files/FaultPoints.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& faultHandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<FaultPoints::Handler>& faultHandler() {
    static std::shared_ptr<FaultPoints::Handler> handler;
    return handler;
}

std::atomic<bool>& faultHandlerSet() {
    static std::atomic<bool> set{false};
    return set;
}

}  // namespace

bool FaultPoints::reach(const char* point) {
    if (!faultHandlerSet().load(std::memory_order_acquire)) {
        return true;
    }
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard<std::mutex> guard(faultHandlerMutex());
        handler = faultHandler();
    }
    // Called after the lock is released, so handlers can run on several threads at once, and the
    // shared pointer keeps this one alive if it is replaced meanwhile.
    return !handler || (*handler)(point);
}

void FaultPoints::setHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(faultHandlerMutex());
    faultHandler() = handler ? std::make_shared<Handler>(std::move(handler)) : nullptr;
    faultHandlerSet().store(faultHandler() != nullptr, std::memory_order_release);
}

}  // namespace orv
