/*
 * Records which queues the calling thread is running, as a per-thread list of scopes that
 * constructors push and destructors pop, so scopes must end in reverse order.
 */
#include "platform/foundation/RunningQueueScope.h"

namespace fnd::detail {
namespace {

thread_local const RunningQueueScope* tInnermost = nullptr;

}  // namespace

RunningQueueScope::RunningQueueScope(const void* queue) : queue_(queue), outer_(tInnermost) {
    tInnermost = this;
}

RunningQueueScope::~RunningQueueScope() {
    tInnermost = outer_;
}

bool RunningQueueScope::isRunning(const void* queue) {
    for (const RunningQueueScope* scope = tInnermost; scope; scope = scope->outer_) {
        if (scope->queue_ == queue) {
            return true;
        }
    }
    return false;
}

}  // namespace fnd::detail
