#pragma once

#include <functional>

namespace orv {

// Short forms for scheduling blocks on the main and global queues. Delays are in seconds of
// fnd::Clock time, counted from the call.

// Runs the block at once when called on the main thread, else synchronously on the main queue.
void dispatchSyncOnMainQueue(const std::function<void()>& block);
void dispatchAsyncOnMainQueue(std::function<void()> block);
void dispatchAfterOnMainQueue(double delay, std::function<void()> block);
// On the default-priority global queue.
void dispatchAfterOnGlobalQueue(double delay, std::function<void()> block);
void dispatchAfterOnHighPriorityQueue(double delay, std::function<void()> block);
void dispatchAsyncOnBackgroundQueue(std::function<void()> block);
void dispatchAsyncOnUserInitiatedQueue(std::function<void()> block);

}  // namespace orv
