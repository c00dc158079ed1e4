#pragma once

// How a finished task of the cloud client came out, folded into three cases: a task still
// running reads as failed.

#include "platform/aws/Task.h"

namespace orv {

enum OVTaskCompletionState : unsigned {
    OVTaskCompletionStateFailed = 0,
    OVTaskCompletionStateCancelled = 1,
    OVTaskCompletionStateSucceeded = 2,
};

template <typename T>
OVTaskCompletionState ov_completionState(const aws::Task<T>& task) {
    if (!task.isCompleted()) return OVTaskCompletionStateFailed;
    if (task.isCancelled()) return OVTaskCompletionStateCancelled;
    if (task.isFaulted()) return OVTaskCompletionStateFailed;
    return OVTaskCompletionStateSucceeded;
}

}  // namespace orv
