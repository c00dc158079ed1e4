#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunningQueueScope.h"
#include "platform/foundation/WorkerPool.h"

namespace fnd {

// ---- Operation ----

namespace detail {

// What queues need of an operation beyond its public interface.
struct OperationAccess {
    // Marks the operation as taken by a queue; false when it already belongs
    // to one, has started or has finished.
    static bool claimForQueue(Operation& operation, bool mainQueue);
    static uint64_t addFinishListener(Operation& operation, std::function<void()> listener) {
        return operation.addFinishListener(std::move(listener));
    }
};

}  // namespace detail

namespace {

constexpr const char* kOperationReadyKey = "isReady";
constexpr const char* kOperationExecutingKey = "isExecuting";
constexpr const char* kOperationFinishedKey = "isFinished";
constexpr const char* kOperationCancelledKey = "isCancelled";
constexpr const char* kOperationPriorityKey = "queuePriority";

int64_t roundedQueuePriority(int64_t priority) {
    const int64_t clamped =
        std::clamp(priority, kOperationQueuePriorityVeryLow, kOperationQueuePriorityVeryHigh);
    // Integer division truncates toward zero, that is toward normal.
    const int64_t step = kOperationQueuePriorityHigh - kOperationQueuePriorityNormal;
    return clamped / step * step;
}

}  // namespace

struct Operation::State {
    struct Dependency {
        std::shared_ptr<Operation> operation;
        uint64_t listener = 0;  // our finish listener on it; 0 when it had finished
    };

    mutable std::mutex mutex;
    std::condition_variable settledChanged;
    bool started = false;
    bool executing = false;
    bool finishing = false;
    bool finished = false;
    // Finished and the completion block has returned: waiters, dependants and
    // queues learn of the end then. Read without the mutex by dependants.
    std::atomic<bool> settled{false};
    bool queued = false;
    bool onMainQueue = false;
    // The last readiness announced to observers.
    bool announcedReady = true;
    std::vector<Dependency> dependencies;
    uint64_t nextListenerId = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> finishListeners;
    std::function<void()> completion;
};

bool detail::OperationAccess::claimForQueue(Operation& operation, bool mainQueue) {
    std::lock_guard lock(operation.state_->mutex);
    auto& state = *operation.state_;
    if (state.queued || state.started) {
        return false;
    }
    state.queued = true;
    state.onMainQueue = mainQueue;
    return true;
}

Operation::Operation() : state_(std::make_unique<State>()) {}

Operation::~Operation() {
    // Dependencies outlive us (we hold them); only our listeners must go.
    for (const auto& dependency : state_->dependencies) {
        dependency.operation->removeFinishListener(dependency.listener);
    }
}

void Operation::cancel() {
    if (cancelled_.load()) {
        return;
    }
    willChangeValueForKey(kOperationCancelledKey, Value(false));
    if (cancelled_.exchange(true)) {
        return;
    }
    didChangeValueForKey(kOperationCancelledKey, Value(false), Value(true));
    refreshReadiness();
}

bool Operation::isExecuting() const {
    std::lock_guard lock(state_->mutex);
    return state_->executing;
}

bool Operation::isFinished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

bool Operation::dependenciesDone() const {
    return std::all_of(state_->dependencies.begin(), state_->dependencies.end(),
                       [](const State::Dependency& dependency) {
                           return dependency.operation->state_->settled.load();
                       });
}

bool Operation::isReady() const {
    std::lock_guard lock(state_->mutex);
    return isCancelled() || dependenciesDone();
}

void Operation::refreshReadiness() {
    bool ready = false;
    {
        std::lock_guard lock(state_->mutex);
        ready = isCancelled() || dependenciesDone();
        if (ready == state_->announcedReady) {
            return;
        }
        state_->announcedReady = ready;
    }
    willChangeValueForKey(kOperationReadyKey, Value(!ready));
    didChangeValueForKey(kOperationReadyKey, Value(!ready), Value(ready));
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation.get() == this) {
        return;
    }
    auto hasDependency = [&] {
        return std::any_of(
            state_->dependencies.begin(), state_->dependencies.end(),
            [&](const State::Dependency& dependency) { return dependency.operation == operation; });
    };
    {
        std::lock_guard lock(state_->mutex);
        if (hasDependency()) {
            return;
        }
    }
    // Registered outside our lock: the dependency takes its own, and two
    // operations must never wait for each other's.
    std::weak_ptr<Object> weakSelf = weak_from_this();
    const uint64_t listener = operation->addFinishListener([weakSelf] {
        if (auto self = weakSelf.lock()) {
            static_cast<Operation&>(*self).refreshReadiness();
        }
    });
    bool added = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!hasDependency()) {
            state_->dependencies.push_back({operation, listener});
            added = true;
        }
    }
    if (!added) {
        operation->removeFinishListener(listener);
        return;
    }
    refreshReadiness();
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
    State::Dependency removed;
    {
        std::lock_guard lock(state_->mutex);
        auto& list = state_->dependencies;
        auto it = std::find_if(list.begin(), list.end(), [&](const State::Dependency& dependency) {
            return dependency.operation == operation;
        });
        if (it == list.end()) {
            return;
        }
        removed = std::move(*it);
        list.erase(it);
    }
    removed.operation->removeFinishListener(removed.listener);
    refreshReadiness();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::shared_ptr<Operation>> list;
    list.reserve(state_->dependencies.size());
    for (const auto& dependency : state_->dependencies) {
        list.push_back(dependency.operation);
    }
    return list;
}

void Operation::setQueuePriority(int64_t priority) {
    const int64_t rounded = roundedQueuePriority(priority);
    const int64_t old = priority_.load();
    if (rounded == old) {
        return;
    }
    willChangeValueForKey(kOperationPriorityKey, Value(old));
    priority_.store(rounded);
    didChangeValueForKey(kOperationPriorityKey, Value(old), Value(rounded));
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(state_->mutex);
    state_->completion = std::move(block);
}

PropertyValue Operation::valueForKeyForObservation(const std::string& key) const {
    if (key == kOperationReadyKey) {
        return Value(isReady());
    }
    if (key == kOperationExecutingKey) {
        return Value(isExecuting());
    }
    if (key == kOperationFinishedKey) {
        return Value(isFinished());
    }
    if (key == kOperationCancelledKey) {
        return Value(isCancelled());
    }
    if (key == kOperationPriorityKey) {
        return Value(queuePriority());
    }
    return KeyValueObservable::valueForKeyForObservation(key);
}

void Operation::start() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) {
            return;
        }
        state_->started = true;
    }
    // Observers and listeners may drop the last other reference meanwhile.
    auto keepAlive = weak_from_this().lock();
    willChangeValueForKey(kOperationExecutingKey, Value(false));
    {
        std::lock_guard lock(state_->mutex);
        state_->executing = true;
    }
    didChangeValueForKey(kOperationExecutingKey, Value(false), Value(true));
    if (isCancelled()) {
        detail::runGuarded([this] { skipped(); }, className().c_str());
        complete();
        return;
    }
    if (!isAsynchronous()) {
        detail::runGuarded([this] { main(); }, className().c_str());
        complete();
        return;
    }
    bool threw = true;
    detail::runGuarded(
        [this, &threw] {
            main();
            threw = false;
        },
        className().c_str());
    // An asynchronous operation whose main() threw can no longer say it has
    // finished: end it here rather than leave its dependants waiting forever.
    if (threw) {
        complete();
    }
}

void Operation::finish() {
    if (isAsynchronous()) {
        complete();
    }
}

void Operation::complete() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->started || state_->finishing) {
            return;
        }
        state_->finishing = true;
    }
    auto keepAlive = weak_from_this().lock();
    willChangeValueForKey(kOperationExecutingKey, Value(true));
    willChangeValueForKey(kOperationFinishedKey, Value(false));
    std::function<void()> completion;
    {
        std::lock_guard lock(state_->mutex);
        state_->executing = false;
        state_->finished = true;
        completion = std::move(state_->completion);
        state_->completion = nullptr;
    }
    didChangeValueForKey(kOperationExecutingKey, Value(true), Value(false));
    didChangeValueForKey(kOperationFinishedKey, Value(false), Value(true));
    if (completion) {
        detail::runGuarded(completion, "a completion block");
    }
    std::vector<std::pair<uint64_t, std::function<void()>>> listeners;
    {
        // Notified under the lock: a woken waiter may release the operation
        // (unless keepAlive holds it, which only a shared owner allows).
        std::lock_guard lock(state_->mutex);
        listeners = std::move(state_->finishListeners);
        state_->finishListeners.clear();
        state_->settled.store(true);
        state_->settledChanged.notify_all();
        if (!keepAlive) {
            // Not shared-owned: nothing can have registered a listener.
            return;
        }
    }
    for (auto& listener : listeners) {
        listener.second();
    }
}

uint64_t Operation::addFinishListener(std::function<void()> listener) {
    std::lock_guard lock(state_->mutex);
    if (state_->settled.load()) {
        return 0;
    }
    const uint64_t id = state_->nextListenerId++;
    state_->finishListeners.emplace_back(id, std::move(listener));
    return id;
}

void Operation::removeFinishListener(uint64_t id) {
    if (id == 0) {
        return;
    }
    std::function<void()> removed;
    std::lock_guard lock(state_->mutex);
    auto& list = state_->finishListeners;
    auto it = std::find_if(list.begin(), list.end(),
                           [id](const auto& listener) { return listener.first == id; });
    if (it != list.end()) {
        removed = std::move(it->second);
        list.erase(it);
    }
}

void Operation::waitUntilFinished() {
    bool onMainQueue = false;
    {
        std::lock_guard lock(state_->mutex);
        onMainQueue = state_->onMainQueue;
    }
    if (onMainQueue && isMainThread()) {
        // Blocking here would stop the very loop that runs the operation.
        while (!RunLoop::main().runUntil([this] { return state_->settled.load(); }, 3600.0)) {
        }
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->settledChanged.wait(lock, [this] { return state_->settled.load(); });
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
    // An operation runs once: its blocks are taken out rather than copied (a copy would copy
    // everything they hold, such as a list of results handed on), and what they hold is let go
    // of here, on the thread that ran them, once they have run.
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(mutex_);
        blocks.swap(blocks_);
    }
    for (auto& block : blocks) {
        if (block) {
            block();
        }
    }
}

void BlockOperation::skipped() {
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(mutex_);
        blocks.swap(blocks_);
    }
}

// ---- OperationQueue ----

// Shared with the jobs and observers of its operations. It holds itself while
// it has unfinished operations, so that a queue released meanwhile still
// starts the operations that become ready later.
struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    struct Waiting {
        std::shared_ptr<Operation> operation;
        uint64_t readyObserver = 0;
    };

    mutable std::mutex mutex;
    std::condition_variable allFinished;
    std::string name;
    int64_t maxConcurrent = -1;
    bool suspended = false;
    bool onMainThread = false;
    // While cancelAllOperations works through the operations nothing starts,
    // so that a dependant cannot start between its dependency's cancellation
    // and its own.
    int cancelling = 0;
    // Added and not yet started, in the order added.
    std::vector<Waiting> waiting;
    // Added and not yet finished, in the order added.
    std::vector<std::shared_ptr<Operation>> unfinished;
    int64_t running = 0;
    std::shared_ptr<State> keepAlive;
    // The thread a serial queue's operations run on.
    const std::shared_ptr<detail::WorkerPool::Affinity> affinity =
        std::make_shared<detail::WorkerPool::Affinity>();

    // Moves the operations to start now out of `waiting`: the ready ones, the
    // highest priority first, as many as free slots allow. Requires the mutex
    // held.
    std::vector<Waiting> takeStartable() {
        std::vector<Waiting> startable;
        const int64_t limit =
            maxConcurrent < 0 ? std::numeric_limits<int64_t>::max() : maxConcurrent;
        if (suspended || cancelling > 0 || running >= limit) {
            return startable;
        }
        struct Candidate {
            size_t index;
            int64_t priority;
        };
        std::vector<Candidate> candidates;
        for (size_t i = 0; i < waiting.size(); ++i) {
            const auto& operation = *waiting[i].operation;
            if (operation.isReady()) {
                candidates.push_back({i, operation.queuePriority()});
            }
        }
        std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
        const auto free = static_cast<size_t>(
            std::min<int64_t>(limit - running, static_cast<int64_t>(candidates.size())));
        candidates.resize(free);
        std::vector<bool> taken(waiting.size(), false);
        for (const Candidate& candidate : candidates) {
            startable.push_back(std::move(waiting[candidate.index]));
            taken[candidate.index] = true;
        }
        size_t kept = 0;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (!taken[i]) {
                waiting[kept++] = std::move(waiting[i]);
            }
        }
        waiting.resize(kept);
        running += static_cast<int64_t>(startable.size());
        return startable;
    }

    // Called without the mutex.
    void launch(std::vector<Waiting> startable) {
        bool serial = false;
        {
            std::lock_guard lock(mutex);
            serial = maxConcurrent == 1;
        }
        for (auto& entry : startable) {
            entry.operation->removeObserver(entry.readyObserver);
            auto job = [state = shared_from_this(), operation = std::move(entry.operation)] {
                detail::RunningQueueScope running(state.get());
                operation->start();
            };
            if (onMainThread) {
                DispatchQueue::main().async(std::move(job));
            } else {
                // A serial queue launches an operation only once the last one finished: its
                // operations keep to one thread.
                detail::WorkerPool::shared().submit(
                    std::move(job), static_cast<size_t>(DispatchQueue::Priority::Default),
                    serial ? affinity : nullptr);
            }
        }
    }

    void pump() {
        std::vector<Waiting> startable;
        {
            std::lock_guard lock(mutex);
            startable = takeStartable();
        }
        launch(std::move(startable));
    }

    void add(const std::shared_ptr<Operation>& operation) {
        if (!detail::OperationAccess::claimForQueue(*operation, onMainThread)) {
            return;
        }
        std::weak_ptr<State> weakState = weak_from_this();
        // A change of readiness may let the operation (or, after a
        // cancellation, any other) start.
        const uint64_t readyObserver =
            operation->addObserver(kOperationReadyKey, 0, nullptr, [weakState](auto&&...) {
                if (auto state = weakState.lock()) {
                    state->pump();
                }
            });
        {
            std::lock_guard lock(mutex);
            waiting.push_back({operation, readyObserver});
            unfinished.push_back(operation);
            if (!keepAlive) {
                keepAlive = shared_from_this();
            }
        }
        // Held by raw pointer: the listener lives inside the operation.
        Operation* identity = operation.get();
        const uint64_t listener =
            detail::OperationAccess::addFinishListener(*operation, [weakState, identity] {
                if (auto state = weakState.lock()) {
                    state->ended(identity);
                }
            });
        if (listener == 0) {
            // Started by hand and finished since it was claimed.
            ended(identity);
            return;
        }
        pump();
    }

    void ended(const Operation* operation) {
        std::vector<Waiting> startable;
        std::shared_ptr<State> self;
        Waiting skipped;
        {
            std::lock_guard lock(mutex);
            auto waitingIt = std::find_if(
                waiting.begin(), waiting.end(),
                [&](const Waiting& entry) { return entry.operation.get() == operation; });
            if (waitingIt != waiting.end()) {
                // Started by hand before the queue got to it.
                skipped = std::move(*waitingIt);
                waiting.erase(waitingIt);
            } else {
                --running;
            }
            auto it = std::find_if(unfinished.begin(), unfinished.end(),
                                   [&](const auto& entry) { return entry.get() == operation; });
            if (it != unfinished.end()) {
                unfinished.erase(it);
            }
            startable = takeStartable();
            if (unfinished.empty()) {
                allFinished.notify_all();
                self = std::move(keepAlive);
            }
        }
        if (skipped.operation) {
            skipped.operation->removeObserver(skipped.readyObserver);
        }
        launch(std::move(startable));
        // `self` may be the last reference: nothing touches the state after.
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
    state_->add(operation);
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
    auto operation = BlockOperation::make(std::move(block));
    addOperation(operation);
    return operation;
}

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> operations;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->cancelling;
        operations = state_->unfinished;
    }
    // Cancelled operations still pass through the queue: start() finishes
    // them without running their work and runs their completion blocks.
    for (const auto& operation : operations) {
        operation->cancel();
    }
    {
        std::lock_guard lock(state_->mutex);
        --state_->cancelling;
    }
    state_->pump();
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
