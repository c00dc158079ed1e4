#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunningQueueScope.h"
#include "platform/foundation/WorkerPool.h"

namespace fnd {

// ---- Operation ----

struct Operation::State {
    std::mutex mutex;
    std::condition_variable settledChanged;
    bool executing = false;
    bool finished = false;
    // Finished and the completion block has returned: waiters wake then.
    bool settled = false;
    std::function<void()> completion;
};

Operation::Operation() : state_(std::make_unique<State>()) {}

Operation::~Operation() = default;

void Operation::cancel() {
    cancelled_.store(true);
}

bool Operation::isExecuting() const {
    std::lock_guard lock(state_->mutex);
    return state_->executing;
}

bool Operation::isFinished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(state_->mutex);
    state_->completion = std::move(block);
}

void Operation::start() {
    {
        std::lock_guard lock(state_->mutex);
        // An operation runs once; later starts are ignored.
        if (state_->executing || state_->finished) {
            return;
        }
        state_->executing = true;
    }
    if (!isCancelled()) {
        detail::runGuarded([this] { main(); }, className().c_str());
    }
    std::function<void()> completion;
    {
        std::lock_guard lock(state_->mutex);
        state_->executing = false;
        state_->finished = true;
        completion = std::move(state_->completion);
        state_->completion = nullptr;
    }
    if (completion) {
        detail::runGuarded(completion, "a completion block");
    }
    // Notified under the lock: a woken waiter may release the operation.
    std::lock_guard lock(state_->mutex);
    state_->settled = true;
    state_->settledChanged.notify_all();
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(state_->mutex);
    state_->settledChanged.wait(lock, [this] { return state_->settled; });
}

// ---- BlockOperation ----

std::shared_ptr<BlockOperation> BlockOperation::make(std::function<void()> block) {
    auto operation = std::make_shared<BlockOperation>();
    if (block) {
        operation->addExecutionBlock(std::move(block));
    }
    return operation;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
}

void BlockOperation::main() {
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(mutex_);
        blocks = blocks_;
    }
    for (const auto& block : blocks) {
        if (block) {
            block();
        }
    }
}

// ---- OperationQueue ----

// Shared with the jobs that run the operations, so a queue may be released
// while its operations still run.
struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    mutable std::mutex mutex;
    std::condition_variable allFinished;
    std::string name;
    int64_t maxConcurrent = -1;
    bool suspended = false;
    bool onMainThread = false;
    // Added and not yet started, in order.
    std::deque<std::shared_ptr<Operation>> waiting;
    // Added and not yet finished, in order.
    std::vector<std::shared_ptr<Operation>> unfinished;
    int64_t running = 0;

    // Moves the operations allowed to start now out of `waiting`. Requires
    // the mutex held.
    std::vector<std::shared_ptr<Operation>> takeStartable() {
        std::vector<std::shared_ptr<Operation>> startable;
        const int64_t limit =
            maxConcurrent < 0 ? std::numeric_limits<int64_t>::max() : maxConcurrent;
        while (!suspended && running < limit && !waiting.empty()) {
            startable.push_back(std::move(waiting.front()));
            waiting.pop_front();
            ++running;
        }
        return startable;
    }

    void launch(const std::vector<std::shared_ptr<Operation>>& startable) {
        for (const auto& operation : startable) {
            auto job = [state = shared_from_this(), operation] {
                {
                    detail::RunningQueueScope running(state.get());
                    operation->start();
                }
                state->ended(operation);
            };
            if (onMainThread) {
                DispatchQueue::main().async(std::move(job));
            } else {
                detail::WorkerPool::shared().submit(
                    std::move(job), static_cast<size_t>(DispatchQueue::Priority::Default));
            }
        }
    }

    void ended(const std::shared_ptr<Operation>& operation) {
        std::vector<std::shared_ptr<Operation>> startable;
        {
            std::lock_guard lock(mutex);
            --running;
            auto it = std::find(unfinished.begin(), unfinished.end(), operation);
            if (it != unfinished.end()) {
                unfinished.erase(it);
            }
            startable = takeStartable();
            if (unfinished.empty()) {
                allFinished.notify_all();
            }
        }
        launch(startable);
    }

    void pump() {
        std::vector<std::shared_ptr<Operation>> startable;
        {
            std::lock_guard lock(mutex);
            startable = takeStartable();
        }
        launch(startable);
    }
};

OperationQueue::OperationQueue() : state_(std::make_shared<State>()) {}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::make(std::string name) {
    std::shared_ptr<OperationQueue> queue(new OperationQueue);
    queue->state_->name = std::move(name);
    return queue;
}

OperationQueue& OperationQueue::mainQueue() {
    // Leaked: operations may still finish on it while the process exits.
    static auto* queue = [] {
        auto* made = new std::shared_ptr<OperationQueue>(make("fnd.main-operations"));
        (*made)->state_->onMainThread = true;
        (*made)->state_->maxConcurrent = 1;
        return made;
    }();
    return **queue;
}

const std::string& OperationQueue::name() const {
    std::lock_guard lock(state_->mutex);
    return state_->name;
}

void OperationQueue::setName(std::string name) {
    std::lock_guard lock(state_->mutex);
    state_->name = std::move(name);
}

int64_t OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int64_t count) {
    {
        std::lock_guard lock(state_->mutex);
        state_->maxConcurrent = count < 0 ? -1 : count;
    }
    state_->pump();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(state_->mutex);
    return state_->suspended;
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(state_->mutex);
        state_->suspended = suspended;
    }
    state_->pump();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(operation);
        state_->unfinished.push_back(std::move(operation));
    }
    state_->pump();
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
    auto operation = BlockOperation::make(std::move(block));
    addOperation(operation);
    return operation;
}

void OperationQueue::cancelAllOperations() {
    // Cancelled operations still pass through the queue: start() finishes
    // them without running their work and runs their completion blocks.
    for (const auto& operation : operations()) {
        operation->cancel();
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    auto allDone = [this] {
        std::lock_guard lock(state_->mutex);
        return state_->unfinished.empty();
    };
    if (state_->onMainThread && isMainThread()) {
        // Blocking here would stop the very loop that runs the operations.
        while (!RunLoop::main().runUntil(allDone, 3600.0)) {
        }
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->allFinished.wait(lock, [this] { return state_->unfinished.empty(); });
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(state_->mutex);
    return state_->unfinished;
}

size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->unfinished.size();
}

bool OperationQueue::isCurrent() const {
    if (state_->onMainThread) {
        return isMainThread();
    }
    return detail::RunningQueueScope::isRunning(state_.get());
}

}  // namespace fnd
