/*
 * Exercises operations and their queues on real worker threads and on the main run loop. Helper
 * operations and recorders turn what happened into comparable values: a probe exposes flags, a
 * locked log keeps start and end events in order, and an observer keeps the values announced for
 * one key. Where order matters, a test suspends the queue or holds an operation at a gate or
 * latch, sets up the state it wants, then lets go and waits before reading results. That wait
 * matters, because many blocks capture locals of the test by reference and some write to them
 * without a lock.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/Gate.h"

namespace fnd {
namespace {

// Records what happened to it; main() may block until released.
class ProbeOperation : public Operation {
public:
    std::atomic<int> mainRuns{0};
    std::atomic<bool> sawCancelled{false};
    std::atomic<bool> started{false};
    // Starts out true, so main() falls straight through; a test that wants the operation held sets
    // it to false before queueing it.
    std::atomic<bool> release{true};

protected:
    void main() override {
        // Set before the polling loop, so that a test can wait until the operation is known to be
        // inside main().
        started = true;
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Read after the loop, not before it: a cancel() made while main() was held comes before
        // the release and is therefore seen here.
        sawCancelled = isCancelled();
        ++mainRuns;
    }
};

// Events in the order they happened, from any thread.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Hands out a copy, so that the caller can go through it without the lock while other threads
    // still add events.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Position of `event`, or -1.
    int indexOf(const std::string& event) const {
        std::lock_guard lock(mutex_);
        auto it = std::find(events_.begin(), events_.end(), event);
        // -1 sorts before every real position, so comparing two positions tells an order only when
        // both events were logged. The diamond test counts the events first for this reason.
        return it == events_.end() ? -1 : static_cast<int>(it - events_.begin());
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Logs "<name> start" when its work begins and "<name> end" from its
// completion block.
std::shared_ptr<BlockOperation> loggedOperation(EventLog& log, const std::string& name,
                                                std::function<void()> work = {}) {
    // The log is captured by reference and must outlive the operation; the name and the work are
    // kept in the block itself.
    auto operation = BlockOperation::make([&log, name, work = std::move(work)] {
        log.add(name + " start");
        // Calling an empty std::function throws std::bad_function_call, so the default of no work
        // has to be skipped.
        if (work) {
            work();
        }
    });
    // Runs for a skipped operation too, so a cancelled one leaves an "end" without a "start".
    // Dependants are let go only after this block has returned, which puts "a end" before the
    // "start" of whatever depends on a.
    operation->setCompletionBlock([&log, name] { log.add(name + " end"); });
    return operation;
}

// Observes one key of an operation and keeps the "new" values announced.
class ChangeRecorder {
public:
    // Registers in the body rather than in the initializer list: the callback uses mutex_ and
    // values_, which are declared last and have to exist first. Without the Initial option, only
    // changes made after construction are recorded.
    ChangeRecorder(Operation& operation, const std::string& key) : operation_(operation) {
        id_ =
            operation.addObserver(key, kKeyValueObservingOptionNew, nullptr,
                                  [this](const std::string&, const KeyValueChange& change, void*) {
                                      // Observers run on whichever thread made the change, while
                                      // the test thread may be calling values().
                                      std::lock_guard lock(mutex_);
                                      values_.push_back(change.at(kKeyValueChangeNewKey).value());
                                  });
    }
    // The callback holds this, so it is unregistered before the members it writes to are
    // destroyed. The operation is held by reference and must outlive the recorder.
    ~ChangeRecorder() { operation_.removeObserver(id_); }
    std::vector<Value> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    Operation& operation_;
    uint64_t id_ = 0;
    mutable std::mutex mutex_;
    std::vector<Value> values_;
};

// Tries to end itself from inside main().
class EarlyFinisher : public Operation {
public:
    // Starts out true, so that reading false afterwards also shows that main() ran and stored its
    // answer.
    bool finishedInMain = true;

protected:
    void main() override {
        finish();
        finishedInMain = isFinished();
    }
};

// Waits (bounded, so that a fault fails instead of hanging) until the
// operation has finished and its completion block has returned.
bool settlesSoon(Operation& operation) {
    // Runs the main loop while it waits, so operations that need the main thread can progress too;
    // gives up after 20 seconds.
    if (!RunLoop::main().runUntil([&] { return operation.isFinished(); }, 20.0)) {
        return false;
    }
    // isFinished() is already true while the completion block runs, so this second wait covers the
    // time until that block has returned.
    operation.waitUntilFinished();
    return true;
}

// Finishes when told to, from the thread that tells it.
class AsyncOperation : public Operation {
public:
    // Has a count of one and may be counted down only once, which holds because an operation runs
    // its main() at most once.
    std::latch mainReturned{1};
    std::atomic<int> mainRuns{0};
    bool throwInMain = false;

    bool isAsynchronous() const override { return true; }
    // finish() is protected; this lets a test call it from a thread of its choice.
    void finishNow() { finish(); }

protected:
    void main() override {
        ++mainRuns;
        // Comes before the throw, so that a thread waiting on the latch is let go in that case as
        // well.
        mainReturned.count_down();
        if (throwInMain) {
            throw std::runtime_error("could not begin");
        }
    }
};

TEST(OperationQueueTest, SerialQueueRunsOperationsInOrderAddedOneAtATime) {
    auto queue = OperationQueue::make("test.ops");
    queue->setMaxConcurrentOperationCount(1);
    EXPECT_EQ(queue->name(), "test.ops");
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 60; ++i) {
        queue->addOperationWithBlock([&, i] {
            // fetch_add returns the count before the addition: 0 when this block is alone,
            // anything else when another one is still between its add and its subtract.
            overlapped = overlapped || active.fetch_add(1) != 0;
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            active.fetch_sub(1);
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    // An assertion that ends the test, because the loop below indexes order up to 59.
    ASSERT_EQ(order.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(queue->operationCount(), 0u);
}

// A serial queue's operations keep to one thread, whether added while the last one runs or
// once it finished, with other threads idle meanwhile: the memory an operation's results give
// back serves the next one there.
TEST(OperationQueueTest, SerialQueueKeepsItsOperationsOnOneThread) {
    // Other threads idle: four operations of a wide queue that wait for one another.
    auto wide = OperationQueue::make("test.wide");
    // Each of the four blocks waits until all four have arrived, so they must occupy four threads
    // at the same time. With fewer than four slots the latch would never open.
    std::latch together(4);
    for (int i = 0; i < 4; ++i) {
        wide->addOperationWithBlock([&] { together.arrive_and_wait(); });
    }
    wide->waitUntilAllOperationsAreFinished();

    auto queue = OperationQueue::make("test.serial");
    queue->setMaxConcurrentOperationCount(1);
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    const auto record = [&] {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
    };
    // Covers both situations: within a round, operations are added while earlier ones may be
    // running; between rounds the queue has run empty, so its next operation starts from idle.
    // Four rounds of five give the 20 thread ids checked below.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 5; ++i) {
            queue->addOperationWithBlock(record);
        }
        queue->waitUntilAllOperationsAreFinished();
    }
    ASSERT_EQ(threads.size(), 20u);
    for (size_t i = 0; i < threads.size(); ++i) {
        EXPECT_EQ(threads[i], threads[0]) << "operation " << i;
    }
}

TEST(OperationQueueTest, MaxConcurrentCountBoundsRunningOperations) {
    struct Case {
        int64_t max;
        int expectedPeakAtMost;
    };
    // With -1 there is no limit, so the only bound left is the number of operations added, 12.
    for (const Case c : {Case{2, 2}, Case{3, 3}, Case{-1, 12}}) {
        SCOPED_TRACE(c.max);
        auto queue = OperationQueue::make();
        queue->setMaxConcurrentOperationCount(c.max);
        std::atomic<int> active{0};
        std::atomic<int> peak{0};
        for (int i = 0; i < 12; ++i) {
            queue->addOperationWithBlock([&] {
                // The count including this block, since fetch_add returns the value from before.
                const int now = active.fetch_add(1) + 1;
                int seen = peak.load();
                // Raises peak to now unless it is already as high. A failed exchange reloads seen:
                // with now 3 and seen 1, if another thread has just stored 2, the exchange fails,
                // seen becomes 2, and the next try stores 3.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                // Keeps the slot for a moment, so that blocks get a chance to overlap and a broken
                // limit would show.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                active.fetch_sub(1);
            });
        }
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_LE(peak.load(), c.expectedPeakAtMost);
        // How many really run together depends on the scheduler, so reaching the limit is not
        // demanded; only that something ran.
        EXPECT_GE(peak.load(), 1);
    }
}

TEST(OperationQueueTest, SuspendedQueueHoldsOperationsUntilResumed) {
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    EXPECT_TRUE(queue->isSuspended());
    std::vector<std::shared_ptr<Operation>> added;
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) {
        added.push_back(queue->addOperationWithBlock([&] { ++ran; }));
    }
    // Gives a queue that wrongly ignored its suspension time to start something before the counter
    // is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(queue->operationCount(), 3u);
    // Compares the pointers themselves, so it checks identity as well as the order of adding.
    EXPECT_EQ(queue->operations(), added);
    for (const auto& operation : added) {
        EXPECT_FALSE(operation->isExecuting());
        EXPECT_FALSE(operation->isFinished());
    }
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 3);
    for (const auto& operation : added) {
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST(OperationQueueTest, CancelledBeforeStartSkipsMainButRunsCompletion) {
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    auto operation = std::make_shared<ProbeOperation>();
    std::atomic<int> completions{0};
    std::atomic<bool> finishedInCompletion{false};
    // Captures the shared_ptr variable by reference; a captured copy would make the operation hold
    // itself through its own completion block.
    operation->setCompletionBlock([&] {
        ++completions;
        finishedInCompletion = operation->isFinished();
    });
    queue->addOperation(operation);
    // The queue is still suspended, so the operation cannot have started before it is cancelled.
    operation->cancel();
    queue->setSuspended(false);
    operation->waitUntilFinished();
    EXPECT_EQ(operation->mainRuns.load(), 0);
    // The completion block has returned by the time waitUntilFinished() does, so the counter is
    // final here.
    EXPECT_EQ(completions.load(), 1);
    EXPECT_TRUE(finishedInCompletion);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isFinished());
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, CancelAllMarksRunningAndSkipsWaitingOperations) {
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    std::vector<std::shared_ptr<ProbeOperation>> operations;
    std::atomic<int> completions{0};
    for (int i = 0; i < 4; ++i) {
        auto operation = std::make_shared<ProbeOperation>();
        operation->setCompletionBlock([&] { ++completions; });
        operations.push_back(operation);
    }
    // Holds the first operation in main(). With one slot, the other three cannot start until it
    // ends.
    operations[0]->release = false;
    for (const auto& operation : operations) {
        queue->addOperation(operation);
    }
    // Cancelling before the first operation is in main() would have it skipped like the others,
    // and mainRuns would stay 0.
    while (!operations[0]->started.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(operations[0]->isExecuting());
    queue->cancelAllOperations();
    // Let go only after the cancellation, so that the running operation finds isCancelled() true
    // when it looks.
    operations[0]->release = true;
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_EQ(operations[0]->mainRuns.load(), 1);
    EXPECT_TRUE(operations[0]->sawCancelled);
    for (size_t i = 1; i < operations.size(); ++i) {
        EXPECT_EQ(operations[i]->mainRuns.load(), 0) << i;
        EXPECT_TRUE(operations[i]->isFinished()) << i;
    }
    // One operation that ran and three that were skipped: each had its completion block called.
    EXPECT_EQ(completions.load(), 4);
    EXPECT_TRUE(queue->operations().empty());
}

TEST(OperationQueueTest, OperationRunsOnceAndContainsExceptions) {
    auto operation = std::make_shared<ProbeOperation>();
    std::atomic<int> completions{0};
    operation->setCompletionBlock([&] { ++completions; });
    // Called directly, without a queue: the operation runs on this thread and has finished when
    // start() returns, so the second call finds nothing to do.
    operation->start();
    operation->start();
    EXPECT_EQ(operation->mainRuns.load(), 1);
    EXPECT_EQ(completions.load(), 1);

    auto queue = OperationQueue::make();
    // A plain bool is enough although a worker writes it: waitUntilFinished() returns only after
    // the completion block has returned.
    bool completed = false;
    // The exception must neither reach the worker thread's top level, which would end the process,
    // nor keep the operation from finishing.
    auto failing = BlockOperation::make([] { throw std::runtime_error("operation failed"); });
    failing->setCompletionBlock([&] { completed = true; });
    queue->addOperation(failing);
    failing->waitUntilFinished();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(failing->isFinished());
}

TEST(OperationQueueTest, BlockOperationRunsEveryExecutionBlock) {
    std::vector<int> ran;
    // ran has no lock: the blocks of one operation are expected to run one after another, the one
    // given to make() first.
    auto operation = BlockOperation::make([&] { ran.push_back(1); });
    operation->addExecutionBlock([&] { ran.push_back(2); });
    auto queue = OperationQueue::make();
    queue->addOperation(operation);
    operation->waitUntilFinished();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Counts its copies; moves are free.
struct CopyCounted {
    explicit CopyCounted(std::shared_ptr<std::atomic<int>> counter) : copies(std::move(counter)) {}
    // A copy shares the counter with its source, so copies of copies all add to the same total.
    CopyCounted(const CopyCounted& other) : copies(other.copies) { ++*copies; }
    // Has to be declared, because a class with its own copy constructor gets no implicit move
    // constructor, and each move would then fall back to a counted copy.
    CopyCounted(CopyCounted&&) noexcept = default;
    CopyCounted& operator=(const CopyCounted&) = delete;
    CopyCounted& operator=(CopyCounted&&) = delete;
    std::shared_ptr<std::atomic<int>> copies;
};

TEST(OperationQueueTest, BlockOperationHandsOnWhatItsBlockHoldsWithoutCopyingIt) {
    // A block that hands a large result on (as a search hands its list to the main queue) must
    // neither be copied to run nor keep what it held once it has run.
    auto copies = std::make_shared<std::atomic<int>>(0);
    auto payload = std::make_shared<std::vector<int>>(1000, 7);
    std::weak_ptr<std::vector<int>> weakPayload = payload;
    std::shared_ptr<std::vector<int>> received;
    // The lambda is mutable because it moves payload out of its own capture. std::function
    // requires a copyable callable, so the payload travels in a shared_ptr and an extra copy would
    // compile without complaint; counted is there to reveal it.
    auto operation = BlockOperation::make(
        [&received, counted = CopyCounted(copies), payload = std::move(payload)]() mutable {
            received = std::move(payload);
        });
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> weakToken = token;
    // The block becomes the only owner of the token, so the weak pointer expires exactly when the
    // block's captures are destroyed.
    operation->addExecutionBlock([token = std::move(token)] { EXPECT_EQ(*token, 1); });
    // Taken after the blocks are stored, so that copies made while building the operation do not
    // count against running it.
    const int copiesBeforeRun = copies->load();

    auto queue = OperationQueue::make();
    queue->addOperation(operation);
    operation->waitUntilFinished();
    ASSERT_TRUE(operation->isFinished());
    EXPECT_EQ(copies->load(), copiesBeforeRun);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->size(), 1000u);
    // The received list is the only holder left, and the second block's capture is gone,
    // while the operation itself is still referenced here.
    EXPECT_EQ(received.use_count(), 1);
    EXPECT_TRUE(weakToken.expired());
    received.reset();
    EXPECT_TRUE(weakPayload.expired());
}

TEST(OperationQueueTest, CancelledBlockOperationLetsGoOfWhatItsBlocksHold) {
    // A chain whose step captures the next operation, which depends on the step: cancelled
    // before it ran, the step must not keep that operation (and itself through it) alive.
    auto queue = OperationQueue::make();
    // Keeps both operations from starting until the local references are dropped and the
    // cancellation is made.
    queue->setSuspended(true);
    auto next = BlockOperation::make([] {});
    auto step = BlockOperation::make([next] { ADD_FAILURE() << "a cancelled step ran"; });
    // Closes a ring of strong references: step holds its block, the block holds next, and next
    // holds step as a dependency. Letting go of the block when step is skipped is what breaks it.
    next->addDependency(step);
    std::weak_ptr<BlockOperation> weakStep = step;
    std::weak_ptr<BlockOperation> weakNext = next;
    queue->addOperation(step);
    queue->addOperation(next);
    // From here on only the queue and the ring itself keep the two operations alive.
    step.reset();
    next.reset();
    queue->cancelAllOperations();
    // A suspended queue keeps even its cancelled operations, so without resuming it the wait below
    // would not end.
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(weakNext.expired());
    EXPECT_TRUE(weakStep.expired());
}

TEST(OperationQueueTest, MainQueueRunsOperationsOnTheMainThread) {
    auto& mainQueue = OperationQueue::mainQueue();
    EXPECT_EQ(mainQueue.maxConcurrentOperationCount(), 1);
    // order and allOnMain need no lock, because the blocks are expected on the thread that runs
    // this test.
    std::vector<int> order;
    bool allOnMain = true;
    for (int i = 0; i < 3; ++i) {
        mainQueue.addOperationWithBlock([&, i] {
            allOnMain = allOnMain && isMainThread();
            order.push_back(i);
        });
    }
    // The blocks need the main loop, and this thread has not run it since adding them.
    EXPECT_TRUE(order.empty());
    // Waiting from the main thread runs the loop instead of blocking it.
    mainQueue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnMain);

    // Operations added from a worker also end up on the main thread.
    std::atomic<bool> ranOnMain{false};
    // The join only shows that the operation was added. Its block still waits until the loop is
    // run here, which the next statement does for up to five seconds.
    std::thread([&] {
        mainQueue.addOperationWithBlock([&] { ranOnMain = isMainThread(); });
    }).join();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ranOnMain.load(); }, 5.0));
}

TEST(OperationQueueTest, DiamondOfDependenciesRunsInAValidOrder) {
    // a → b, a → c, b and c → d, added dependants first, many times over.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto queue = OperationQueue::make();
        EventLog log;
        auto a = loggedOperation(log, "a");
        auto b = loggedOperation(log, "b");
        auto c = loggedOperation(log, "c");
        auto d = loggedOperation(log, "d");
        b->addDependency(a);
        c->addDependency(a);
        d->addDependency(b);
        d->addDependency(c);
        d->addDependency(c);  // a second time does nothing
        // Lists dependencies in the order added, with c only once.
        EXPECT_EQ(d->dependencies(), (std::vector<std::shared_ptr<Operation>>{b, c}));
        EXPECT_FALSE(d->isReady());
        EXPECT_TRUE(a->isReady());
        // The reverse of the order they can run in, so the queue has to pass over operations that
        // are not ready yet.
        for (const auto& operation : {d, c, b, a}) {
            queue->addOperation(operation);
        }
        queue->waitUntilAllOperationsAreFinished();

        // Four operations with a start and an end each. With all eight present, no position below
        // is -1.
        ASSERT_EQ(log.events().size(), 8u);
        // A dependant starts after its dependency's completion block returned.
        for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
                 {"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}}) {
            EXPECT_LT(log.indexOf(before + " end"), log.indexOf(after + " start"))
                << before << " before " << after;
        }
        EXPECT_TRUE(d->isFinished());
        EXPECT_TRUE(d->isReady());
    }
}

TEST(OperationQueueTest, ReadinessFollowsDependenciesAndIsObservable) {
    auto dependant = std::make_shared<BlockOperation>();
    auto first = std::make_shared<BlockOperation>();
    auto second = std::make_shared<BlockOperation>();
    // Attached before any dependency is added, so that it sees the first change from ready to not
    // ready.
    ChangeRecorder ready(*dependant, "isReady");

    dependant->addDependency(first);
    dependant->addDependency(second);
    EXPECT_FALSE(dependant->isReady());
    // Starting it by hand finishes it on this thread, so the checks that follow need no waiting.
    first->start();
    EXPECT_FALSE(dependant->isReady());
    // Removing the last unfinished dependency makes it ready; adding it back
    // takes that away again.
    dependant->removeDependency(second);
    EXPECT_TRUE(dependant->isReady());
    dependant->addDependency(second);
    EXPECT_FALSE(dependant->isReady());
    second->start();
    EXPECT_TRUE(dependant->isReady());
    // An operation that has finished never holds a dependant back.
    auto later = std::make_shared<BlockOperation>();
    later->addDependency(first);
    EXPECT_TRUE(later->isReady());

    // In order: false when first is added, true when second is removed, false when it is added
    // back, true when it finishes. Adding second the first time and finishing first leave
    // readiness as it was, so neither is announced.
    EXPECT_EQ(ready.values(),
              (std::vector<Value>{Value(false), Value(true), Value(false), Value(true)}));

    // Cancelling makes an operation ready at once, whatever it waits for.
    auto waiting = std::make_shared<BlockOperation>();
    ChangeRecorder waitingReady(*waiting, "isReady");
    // Nothing else refers to this dependency and nothing will ever start it, so only cancelling
    // can make waiting ready.
    waiting->addDependency(std::make_shared<BlockOperation>());
    waiting->cancel();
    EXPECT_TRUE(waiting->isReady());
    EXPECT_EQ(waitingReady.values(), (std::vector<Value>{Value(false), Value(true)}));

    // The Initial option reports the current value.
    Value initial;
    // With the Initial option the callback is called during registration, so initial is already
    // set when the observer is removed again.
    const uint64_t id = waiting->addObserver(
        "isCancelled", kKeyValueObservingOptionInitial | kKeyValueObservingOptionNew, nullptr,
        [&](const std::string&, const KeyValueChange& change, void*) {
            initial = change.at(kKeyValueChangeNewKey).value();
        });
    waiting->removeObserver(id);
    EXPECT_EQ(initial, Value(true));
}

// Runs at a fixed priority, as a subclass may.
class LowPriorityOperation : public BlockOperation {
public:
    int64_t queuePriority() const override { return kOperationQueuePriorityLow; }
};

TEST(OperationQueueTest, OneAtATimeQueueStartsTheReadyOperationOfHighestPriority) {
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    // All operations must be in the queue before it makes its first choice; otherwise the first
    // one added would simply start.
    queue->setSuspended(true);
    EventLog log;
    auto add = [&](const std::string& name, int64_t priority) {
        auto operation = loggedOperation(log, name);
        operation->setQueuePriority(priority);
        queue->addOperation(operation);
        return operation;
    };
    add("normal1", kOperationQueuePriorityNormal);
    add("veryLow", kOperationQueuePriorityVeryLow);
    add("high1", kOperationQueuePriorityHigh);
    auto raised = add("raised", kOperationQueuePriorityLow);
    add("normal2", kOperationQueuePriorityNormal);
    add("veryHigh", kOperationQueuePriorityVeryHigh);
    add("high2", kOperationQueuePriorityHigh);
    // Not ready until the very-low one ends: it must not hold the others back.
    auto blocked = loggedOperation(log, "blocked");
    blocked->setQueuePriority(kOperationQueuePriorityVeryHigh);
    // Index 1 is "veryLow", the second one added. The list cannot shrink here, as the suspended
    // queue starts nothing.
    blocked->addDependency(queue->operations()[1]);
    queue->addOperation(blocked);
    auto fixed = std::make_shared<LowPriorityOperation>();
    // Made without loggedOperation, so it has to log its own start.
    fixed->addExecutionBlock([&] { log.add("fixedLow start"); });
    fixed->setQueuePriority(kOperationQueuePriorityVeryHigh);  // the override wins
    queue->addOperation(fixed);
    // A change made while waiting counts.
    raised->setQueuePriority(kOperationQueuePriorityVeryHigh);

    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    std::vector<std::string> starts;
    for (const auto& event : log.events()) {
        if (event.ends_with(" start")) {
            // Cuts off the six characters of " start": "raised start" has 12, which leaves
            // "raised".
            starts.push_back(event.substr(0, event.size() - 6));
        }
    }
    // "raised" and "veryHigh" both stand at 8, and the one added earlier goes first. "fixedLow"
    // runs at -4 in spite of the 8 it was given, hence before "veryLow" at -8. "blocked" comes
    // last despite its 8, because it becomes ready only when "veryLow" has finished.
    EXPECT_EQ(starts, (std::vector<std::string>{"raised", "veryHigh", "high1", "high2", "normal1",
                                                "normal2", "fixedLow", "veryLow", "blocked"}));
}

TEST(OperationQueueTest, QueuePriorityRoundsTowardNormal) {
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {-100, -8}, {-8, -8}, {-7, -4}, {-5, -4}, {-4, -4}, {-3, 0}, {-1, 0},  {0, 0},
        {3, 0},     {4, 4},   {5, 4},   {7, 4},   {8, 8},   {9, 8},  {1000, 8}};
    // Values between two steps go to the one nearer zero, so -7 becomes -4 and 7 becomes 4, while
    // values outside the range are clamped, so 1000 becomes 8.
    for (const auto& [given, expected] : cases) {
        auto operation = std::make_shared<Operation>();
        operation->setQueuePriority(given);
        EXPECT_EQ(operation->queuePriority(), expected) << given;
    }
    auto operation = std::make_shared<Operation>();
    ChangeRecorder priority(*operation, "queuePriority");
    operation->setQueuePriority(1);  // rounds to the current value: no change
    // 6 lies between 4 and 8 and rounds down to 4, the only change announced.
    operation->setQueuePriority(6);
    EXPECT_EQ(priority.values(), (std::vector<Value>{Value(int64_t{4})}));
}

TEST(OperationQueueTest, CancelledHeadOfAChainStillReleasesItsDependants) {
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    EventLog log;
    // Each link gives up when the link before it was cancelled, and says so
    // by cancelling itself.
    std::vector<std::shared_ptr<BlockOperation>> chain;
    for (const std::string name : {"a", "b", "c"}) {
        auto link = std::make_shared<BlockOperation>();
        // The block is owned by the link, so a strong reference to the link in it would keep both
        // alive.
        std::weak_ptr<BlockOperation> weakLink = link;
        link->addExecutionBlock([&log, name, weakLink] {
            auto self = weakLink.lock();
            log.add(name + " start");
            for (const auto& dependency : self->dependencies()) {
                if (dependency->isCancelled()) {
                    // Cancelling a running operation only sets its flag; the block goes on to its
                    // end, and the next link then finds the flag set.
                    self->cancel();
                }
            }
        });
        link->setCompletionBlock([&log, name] { log.add(name + " end"); });
        if (!chain.empty()) {
            link->addDependency(chain.back());
        }
        chain.push_back(link);
        queue->addOperation(link);
    }
    // Only the first link is cancelled from outside. It is skipped and logs no start; b runs, sees
    // a cancelled and cancels itself, and c does the same on seeing b.
    chain[0]->cancel();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.events(),
              (std::vector<std::string>{"a end", "b start", "b end", "c start", "c end"}));
    for (const auto& link : chain) {
        EXPECT_TRUE(link->isCancelled());
        EXPECT_TRUE(link->isFinished());
    }
}

TEST(OperationQueueTest, CancelAllClearsWaitingDependantsWithoutWaitingForTheRunningHead) {
    auto queue = OperationQueue::make();
    EventLog log;
    testing::Gate release;
    std::latch headStarted(1);
    std::atomic<bool> headSawCancel{false};
    std::shared_ptr<BlockOperation> head;
    // The work captures the variable head by reference, which is why it is declared beforehand. It
    // is assigned before the operation is queued, and the operation does not come to own itself.
    head = loggedOperation(log, "head", [&] {
        headStarted.count_down();
        release.wait();
        headSawCancel = head->isCancelled();
    });
    auto middle = loggedOperation(log, "middle");
    auto tail = loggedOperation(log, "tail");
    middle->addDependency(head);
    tail->addDependency(middle);
    for (const auto& operation : {head, middle, tail}) {
        queue->addOperation(operation);
    }
    // The head must be inside its work before the cancellation; otherwise it would be skipped and
    // could not show that the others finish ahead of it.
    headStarted.wait();
    queue->cancelAllOperations();
    // The cancelled dependants finish while the head is still running.
    const bool clearedEarly = settlesSoon(*middle) && settlesSoon(*tail);
    // Checked before the gate opens: the dependants have been cleared while the head is still held
    // in its work.
    EXPECT_TRUE(head->isExecuting());
    release.open();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(clearedEarly);

    EXPECT_TRUE(headSawCancel);
    EXPECT_EQ(log.indexOf("middle start"), -1);
    EXPECT_EQ(log.indexOf("tail start"), -1);
    // Both ends come from completion blocks, which run for the skipped tail as well as for the
    // head.
    EXPECT_LT(log.indexOf("tail end"), log.indexOf("head end"));
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, AsynchronousOperationFinishesWhenItSaysSoFromAnotherThread) {
    auto queue = OperationQueue::make();
    // With a single slot, the asynchronous operation also holds back "independent", which depends
    // on nothing. That is why the count is still 3 and the log still empty after the latch opens.
    queue->setMaxConcurrentOperationCount(1);
    auto operation = std::make_shared<AsyncOperation>();
    EventLog log;
    operation->setCompletionBlock([&] { log.add("async end"); });
    ChangeRecorder executing(*operation, "isExecuting");
    ChangeRecorder finished(*operation, "isFinished");
    auto dependant = loggedOperation(log, "dependant");
    dependant->addDependency(operation);
    auto independent = loggedOperation(log, "independent");
    queue->addOperation(operation);
    queue->addOperation(dependant);
    queue->addOperation(independent);

    operation->mainReturned.wait();
    // main() has returned, yet the operation runs on and keeps its slot.
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    EXPECT_EQ(queue->operationCount(), 3u);
    EXPECT_TRUE(log.events().empty());

    std::thread([&] {
        operation->finishNow();
        operation->finishNow();  // a second call changes nothing
    }).join();
    operation->waitUntilFinished();
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_EQ(operation->mainRuns.load(), 1);
    EXPECT_EQ(log.indexOf("async end"), 0);
    EXPECT_LT(log.indexOf("async end"), log.indexOf("dependant start"));
    // Only a completion event for the asynchronous operation, plus a start and an end for each of
    // the two others.
    EXPECT_EQ(log.events().size(), 5u);
    EXPECT_EQ(executing.values(), (std::vector<Value>{Value(true), Value(false)}));
    // Announced once although finishNow() was called twice.
    EXPECT_EQ(finished.values(), (std::vector<Value>{Value(true)}));
}

TEST(OperationQueueTest, AsynchronousOperationsThatCannotRunStillFinish) {
    struct Case {
        const char* name;
        bool cancel;
        bool throwInMain;
        int expectedMainRuns;
    };
    for (const Case c :
         {Case{"cancelled before start", true, false, 0}, Case{"main threw", false, true, 1}}) {
        SCOPED_TRACE(c.name);
        auto queue = OperationQueue::make();
        auto operation = std::make_shared<AsyncOperation>();
        operation->throwInMain = c.throwInMain;
        // The dependant must run in both cases: a dependency that was cancelled or threw still
        // counts as finished.
        std::atomic<bool> dependantRan{false};
        auto dependant = BlockOperation::make([&] { dependantRan = true; });
        dependant->addDependency(operation);
        if (c.cancel) {
            operation->cancel();
        }
        queue->addOperation(operation);
        queue->addOperation(dependant);
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(operation->mainRuns.load(), c.expectedMainRuns);
        EXPECT_TRUE(operation->isFinished());
        EXPECT_TRUE(dependantRan);
    }

    // finish() before start() is ignored: the operation still runs.
    auto early = std::make_shared<AsyncOperation>();
    // Had this call counted, the operation would be over and start() would never reach main().
    early->finishNow();
    EXPECT_FALSE(early->isFinished());
    early->start();
    EXPECT_EQ(early->mainRuns.load(), 1);
    // Nothing but finish() ends an asynchronous operation whose main() returned normally, so it is
    // still executing after start() has come back.
    EXPECT_TRUE(early->isExecuting());
    early->finishNow();
    EXPECT_TRUE(early->isFinished());

    // To a synchronous operation finish() means nothing: it ends when main() returns.
    auto synchronous = std::make_shared<EarlyFinisher>();
    synchronous->start();
    EXPECT_FALSE(synchronous->finishedInMain);
    EXPECT_TRUE(synchronous->isFinished());
}

TEST(OperationQueueTest, WaitUntilFinishedReleasesEveryWaiterAfterTheCompletionBlock) {
    auto queue = OperationQueue::make();
    testing::Gate release;
    // Holds the operation open, so that the waiting threads can get to their wait before it
    // finishes.
    auto operation = BlockOperation::make([&] { release.wait(); });
    std::atomic<bool> completed{false};
    operation->setCompletionBlock([&] { completed = true; });
    queue->addOperation(operation);

    constexpr int kWaiters = 6;
    // Tells that each thread is about to wait, not that it is already blocked. A thread that
    // arrives late must see the same result, so the check holds either way.
    std::latch waiting(kWaiters);
    std::atomic<int> sawCompleted{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            waiting.count_down();
            operation->waitUntilFinished();
            // Each thread looks right after its wait returns: the completion block's write has to
            // be visible by then.
            if (completed.load() && operation->isFinished()) {
                ++sawCompleted;
            }
        });
    }
    waiting.wait();
    release.open();
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(sawCompleted.load(), kWaiters);
    // A late waiter returns at once.
    operation->waitUntilFinished();
}

TEST(OperationQueueTest, DependencyAcrossQueuesHoldsTheDependantUntilTheOtherQueueRunsIt) {
    auto first = OperationQueue::make("first");
    // Keeps the producer from starting, so the consumer stays unready for as long as the test
    // needs.
    first->setSuspended(true);
    auto second = OperationQueue::make("second");
    EventLog log;
    auto producer = loggedOperation(log, "producer");
    std::atomic<bool> producerWasFinished{false};
    auto consumer =
        loggedOperation(log, "consumer", [&] { producerWasFinished = producer->isFinished(); });
    consumer->addDependency(producer);
    first->addOperation(producer);
    second->addOperation(consumer);
    EXPECT_FALSE(consumer->isReady());
    EXPECT_FALSE(consumer->isExecuting());
    EXPECT_EQ(second->operationCount(), 1u);

    // The queue holding the dependant may be released meanwhile: it lives on
    // until its operations have finished.
    second.reset();
    first->setSuspended(false);
    // The test no longer has a handle to the second queue, so it waits on the operation instead,
    // with a time limit in case the queue did not live on.
    ASSERT_TRUE(settlesSoon(*consumer));
    EXPECT_TRUE(producerWasFinished);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"producer start", "producer end",
                                                      "consumer start", "consumer end"}));
}

TEST(OperationQueueTest, OperationBelongsToOneQueueAndRunsOnce) {
    auto first = OperationQueue::make();
    auto second = OperationQueue::make();
    first->setSuspended(true);
    std::atomic<int> runs{0};
    auto operation = BlockOperation::make([&] { ++runs; });
    first->addOperation(operation);
    first->addOperation(operation);
    second->addOperation(operation);
    EXPECT_EQ(first->operationCount(), 1u);
    EXPECT_EQ(second->operationCount(), 0u);

    // Started by hand while it waits: the queue lets it go.
    operation->start();
    // The operation finished on this thread inside start(), and by the time that returns the queue
    // has already dropped it, even though it is suspended.
    EXPECT_EQ(first->operationCount(), 0u);
    first->setSuspended(false);
    first->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs.load(), 1);

    // A finished operation is not taken again.
    second->addOperation(operation);
    EXPECT_EQ(second->operationCount(), 0u);
    EXPECT_EQ(runs.load(), 1);

    // The queue's slot was given back: a one-at-a-time queue still runs work.
    first->setMaxConcurrentOperationCount(1);
    auto next = first->addOperationWithBlock([&] { ++runs; });
    // If the operation started by hand had left the only slot taken, this one would never start
    // and the bounded wait would report it.
    ASSERT_TRUE(settlesSoon(*next));
    EXPECT_EQ(runs.load(), 2);
}

TEST(OperationQueueTest, ManyOperationsWithRandomDependenciesOnTwoQueuesFromManyThreads) {
    // Every operation checks, as it starts, that all of its dependencies have
    // finished; they are added from several threads to two queues at once.
    constexpr int kOperations = 240;
    // A fixed seed gives the same dependencies and priorities in each run; only the timing of the
    // threads varies.
    std::mt19937 rng(20240917);
    std::vector<std::shared_ptr<BlockOperation>> operations(kOperations);
    std::atomic<int> violations{0};
    std::atomic<int> ran{0};
    for (int i = 0; i < kOperations; ++i) {
        operations[i] = std::make_shared<BlockOperation>();
    }
    for (int i = 0; i < kOperations; ++i) {
        std::weak_ptr<BlockOperation> weak = operations[i];
        operations[i]->addExecutionBlock([weak, &violations, &ran] {
            for (const auto& dependency : weak.lock()->dependencies()) {
                if (!dependency->isFinished()) {
                    ++violations;
                }
            }
            ++ran;
        });
        // Dependencies are picked among lower indexes only, so no cycle can arise. Operation 0 has
        // none to pick, and i > 0 also avoids a remainder by zero. The same one may be drawn
        // twice, which leaves fewer than three.
        for (int k = 0; k < 3 && i > 0; ++k) {
            operations[i]->addDependency(operations[rng() % i]);
        }
        // The remainder is 0 to 16, so the result runs from -8 to 8. The cast comes before the
        // subtraction because the generator's values are unsigned: a remainder of 3 has to give
        // -5, which is then rounded to -4, rather than wrap around.
        operations[i]->setQueuePriority(static_cast<int64_t>(rng() % 17) - 8);
    }
    auto serial = OperationQueue::make("serial");
    serial->setMaxConcurrentOperationCount(1);
    auto wide = OperationQueue::make("wide");
    wide->setMaxConcurrentOperationCount(4);
    constexpr int kThreads = 4;
    std::latch go(kThreads);
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied, as the loop goes on changing it while the thread runs. Each thread takes
        // every fourth index, thread 0 from 239 and thread 3 from 236, so each operation is added
        // exactly once.
        adders.emplace_back([&, t] {
            go.arrive_and_wait();
            // Latest first, so that dependants usually arrive before what they wait for.
            for (int i = kOperations - 1 - t; i >= 0; i -= kThreads) {
                (i % 3 == 0 ? serial : wide)->addOperation(operations[i]);
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    // The adders are joined first, so nothing more can arrive. Either queue may be waiting for
    // work in the other, and both go on running whichever is waited for first.
    serial->waitUntilAllOperationsAreFinished();
    wide->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), kOperations);
    EXPECT_EQ(violations.load(), 0);
}

TEST(OperationQueueTest, WaitingOnTheMainThreadForAMainQueueOperationRunsTheLoop) {
    auto operation = OperationQueue::mainQueue().addOperationWithBlock([] {});
    // Blocking here would hang, as the operation needs this very thread; the wait has to run the
    // loop for it to finish.
    operation->waitUntilFinished();
    EXPECT_TRUE(operation->isFinished());
}

}  // namespace
}  // namespace fnd
