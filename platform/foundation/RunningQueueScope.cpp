#include "platform/foundation/RunningQueueScope.h"

#include <algorithm>
#include <vector>

namespace fnd::detail {
namespace {

thread_local std::vector<const void*> tRunningQueues;

}  // namespace

RunningQueueScope::RunningQueueScope(const void* queue) {
    tRunningQueues.push_back(queue);
}

RunningQueueScope::~RunningQueueScope() {
    tRunningQueues.pop_back();
}

bool RunningQueueScope::isRunning(const void* queue) {
    return std::find(tRunningQueues.begin(), tRunningQueues.end(), queue) != tRunningQueues.end();
}

}  // namespace fnd::detail
