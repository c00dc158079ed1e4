#pragma once

#include <functional>
#include <memory>

namespace fnd {
class BlockOperation;
class OperationQueue;
}  // namespace fnd

namespace orv {

// Block operations that can be cancelled before their block runs, and ones that wait first.
// The block receives its operation so that it can test isCancelled() while it works. Each
// operation's own execution block holds it weakly (an operation must not keep itself alive).
// Waits go through fnd::Clock and block a worker thread of the queue.
using OVOperationBlock = std::function<void(const std::shared_ptr<fnd::BlockOperation>&)>;

// Adds an operation that calls `block` only if it has not been cancelled when it starts.
std::shared_ptr<fnd::BlockOperation> addCancellableOperationWithBlock(fnd::OperationQueue& queue,
                                                                      OVOperationBlock block);

// As above, but once started the operation waits `delay` seconds (fractions kept) and tests
// cancellation again before calling `block`.
std::shared_ptr<fnd::BlockOperation> addCancellableOperationWithBlock(fnd::OperationQueue& queue,
                                                                      OVOperationBlock block,
                                                                      double delay);

// A new operation, not yet added to a queue, that calls `block` no sooner than `delay` seconds
// after its creation. When it starts, it waits for the whole seconds of the delay still left,
// the fraction dropped (so less than a second left means no wait), and then calls `block`
// unless it has been cancelled.
std::shared_ptr<fnd::BlockOperation> blockOperationWithDelay(double delay, OVOperationBlock block);

// blockOperationWithDelay(), added to `queue`.
std::shared_ptr<fnd::BlockOperation> addOperationWithDelay(fnd::OperationQueue& queue, double delay,
                                                           OVOperationBlock block);

}  // namespace orv
