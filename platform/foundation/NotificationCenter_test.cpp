/*
 * Exercises the notification center through its public calls: who is called, in what order, on
 * which thread, and what removal does. Each test builds a center of its own, so no registration
 * leaks into the next one. Observers write into locals they capture by reference, which can be
 * checked right after post() because post() waits for its deliveries. The queue tests use real
 * operation queues and worker threads.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace fnd {
namespace {

TEST(NotificationCenterTest, ObserversAreCalledInRegistrationOrderForTheirName) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto record = [&](std::string who) {
        return [&calls, who](const Notification& n) { calls.push_back(who + ":" + n.name); };
    };
    auto a = center.addObserver("changed", record("a"));
    auto all = center.addObserver("", record("all"));
    auto other = center.addObserver("other", record("other"));
    auto b = center.addObserver("changed", record("b"));

    center.post("changed");
    EXPECT_EQ(calls, (std::vector<std::string>{"a:changed", "all:changed", "b:changed"}));

    calls.clear();
    center.removeObserver(a);
    center.removeObserver(a);  // twice is harmless
    // The observer with the empty name registered before the one for "other", so it comes first
    // here too: order follows registration, not how exact the name is.
    center.post("other");
    center.post("changed");
    EXPECT_EQ(calls,
              (std::vector<std::string>{"all:other", "other:other", "all:changed", "b:changed"}));
}

TEST(NotificationCenterTest, SenderFilterMatchesOnlyThatSender) {
    auto sender = std::make_shared<Object>();
    auto stranger = std::make_shared<Object>();
    struct Case {
        const char* name;
        const Object* observed;
        std::shared_ptr<Object> posted;
        bool delivered;
    };
    // The raw pointers from sender.get() are only filters; the local shared_ptr keeps the object,
    // and so its address, alive for the whole table. A null filter also matches a post without a
    // sender, while a set filter does not.
    const Case cases[] = {
        {"same sender", sender.get(), sender, true},
        {"other sender", sender.get(), stranger, false},
        {"no sender posted", sender.get(), nullptr, false},
        {"any sender, with one", nullptr, stranger, true},
        {"any sender, with none", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        int calls = 0;
        // The returned token is dropped and the registration stays. The checks in the callback run
        // only on delivery, so the count after the post is what catches a wrong filter.
        center.addObserver("n", c.observed, nullptr, [&](const Notification& n) {
            ++calls;
            EXPECT_EQ(n.object, c.posted);
            EXPECT_EQ(n.userInfo["k"], Value(7));
        });
        center.post("n", c.posted, Value::dictionary({{"k", Value(7)}}));
        EXPECT_EQ(calls, c.delivered ? 1 : 0);
    }
}

TEST(NotificationCenterTest, ObserversMayBeAddedAndRemovedInsideACallback) {
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationObserverToken first, second, late;
    first = center.addObserver("n", [&](const Notification&) {
        calls.push_back("first");
        // The callback goes on using its captures after this call, so the center has to keep a
        // running callback alive even when its registration is gone.
        center.removeObserver(first);   // itself
        center.removeObserver(second);  // a later one of this very post
        // Added while the post is under way, so it has no part in it: the first post gives first
        // and third, and late is heard from the second post on.
        late = center.addObserver("n", [&](const Notification&) { calls.push_back("late"); });
    });
    second = center.addObserver("n", [&](const Notification&) { calls.push_back("second"); });
    auto third = center.addObserver("n", [&](const Notification&) { calls.push_back("third"); });

    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "late"}));
}

TEST(NotificationCenterTest, TargetObserversEndWithTheirTarget) {
    NotificationCenter center;
    auto target = std::make_shared<int>(1);
    auto keeper = std::make_shared<int>(2);
    int targetCalls = 0;
    int keeperCalls = 0;
    // The target is taken as a weak_ptr, so registering does not keep it alive; target.reset()
    // below drops the last owner and ends this registration without a removeObserver() call.
    center.addObserver(target, "n", [&](const Notification&) { ++targetCalls; });
    center.addObserver(keeper, "n", [&](const Notification&) { ++keeperCalls; });
    center.addObserver(keeper, "m", [&](const Notification&) { ++keeperCalls; });

    center.post("n");
    target.reset();
    center.post("n");
    EXPECT_EQ(targetCalls, 1);
    EXPECT_EQ(keeperCalls, 2);

    // By target and name, then by target alone.
    center.removeObserver(keeper.get(), "n");
    center.post("n");
    // The registration for "m" outlived the removal by name, which lifts the count from 2 to 3;
    // the post of "n" just before added nothing.
    center.post("m");
    EXPECT_EQ(keeperCalls, 3);
    center.removeObserver(keeper.get());
    center.post("m");
    EXPECT_EQ(keeperCalls, 3);
}

TEST(NotificationCenterTest, PostReturnsAfterTheBlockRanOnTheObserversQueue) {
    NotificationCenter center;
    auto queue = OperationQueue::make("test.notifications");
    std::atomic<int> calls{0};
    std::atomic<bool> onQueue{false};
    const auto poster = std::this_thread::get_id();
    center.addObserver("n", nullptr, queue.get(), [&](const Notification& n) {
        // Both halves count: another thread alone could be any worker, and isCurrent() ties the
        // call to this very queue.
        onQueue = std::this_thread::get_id() != poster && queue->isCurrent();
        EXPECT_EQ(n.userInfo["v"], Value("x"));
        ++calls;
    });
    center.post("n", nullptr, Value::dictionary({{"v", Value("x")}}));
    EXPECT_EQ(calls.load(), 1) << "post returned before the observer ran";
    EXPECT_TRUE(onQueue);
}

TEST(NotificationCenterTest, PostFromTheObserversQueueRunsTheBlockInline) {
    NotificationCenter center;
    auto queue = OperationQueue::make("test.one-at-a-time");
    // With a single slot, a delivery queued as a new operation could not start until the posting
    // operation ended, and that one would be waiting for the delivery.
    queue->setMaxConcurrentOperationCount(1);
    std::thread::id calledOn;
    center.addObserver("n", nullptr, queue.get(),
                       [&](const Notification&) { calledOn = std::this_thread::get_id(); });
    std::thread::id postedOn;
    bool calledBeforePostReturned = false;
    // Waiting for the queue from its only running operation would never end.
    queue->addOperationWithBlock([&] {
        postedOn = std::this_thread::get_id();
        center.post("n");
        // calledOn starts as the id of no thread, so this is true only if the callback has already
        // run, and on the posting thread.
        calledBeforePostReturned = calledOn == postedOn;
    });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(calledBeforePostReturned);
}

TEST(NotificationCenterTest, MainQueueObserverRunsOnTheMainThreadBeforePostReturns) {
    NotificationCenter center;
    std::vector<bool> onMain;
    center.addObserver("n", nullptr, &OperationQueue::mainQueue(),
                       [&](const Notification&) { onMain.push_back(isMainThread()); });
    // Posted on the main thread: called at once.
    center.post("n");
    EXPECT_EQ(onMain, (std::vector<bool>{true}));

    // Posted elsewhere: the poster waits while the main loop runs the block.
    // (The main thread must keep its loop running meanwhile, not join.)
    std::atomic<bool> returned{false};
    size_t callsSeenByPoster = 0;
    std::thread worker([&] {
        center.post("n");
        callsSeenByPoster = onMain.size();
        returned = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return returned.load(); }, 5.0));
    worker.join();
    // One call from the post on the main thread plus one from the worker's own post, already
    // recorded when that post returned.
    EXPECT_EQ(callsSeenByPoster, 2u);
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

TEST(NotificationCenterTest, ReleasedQueueDropsItsDeliveries) {
    NotificationCenter center;
    auto gone = OperationQueue::make("test.released");
    auto kept = OperationQueue::make("test.kept");
    std::atomic<int> goneCalls{0};
    std::atomic<int> keptCalls{0};
    center.addObserver("n", nullptr, gone.get(), [&](const Notification&) { ++goneCalls; });
    center.addObserver("n", nullptr, kept.get(), [&](const Notification&) { ++keptCalls; });
    // Drops the only strong reference held here, so the center's weak one is empty at the post.
    // The released queue's observer comes first in order, which also shows that a skipped observer
    // does not stop the one after it.
    gone.reset();
    center.post("n");
    EXPECT_EQ(goneCalls.load(), 0);
    EXPECT_EQ(keptCalls.load(), 1);
}

TEST(NotificationCenterTest, RemovedObserverIsNotCalled) {
    NotificationCenter center;
    auto queue = OperationQueue::make("test.removal");
    queue->setMaxConcurrentOperationCount(1);
    std::atomic<int> calls{0};
    auto token =
        center.addObserver("n", nullptr, queue.get(), [&](const Notification&) { ++calls; });

    // Removed, then posted.
    center.removeObserver(token);
    center.post("n");
    EXPECT_EQ(calls.load(), 0);

    // Removed while its delivery waits in the queue behind another operation.
    token = center.addObserver("n", nullptr, queue.get(), [&](const Notification&) { ++calls; });
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Holds the queue's only slot until open is set, so the delivery posted below stays pending
    // long enough to be removed.
    queue->addOperationWithBlock([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    });
    std::atomic<bool> returned{false};
    std::thread poster([&] {
        center.post("n");
        returned = true;
    });
    // The two operations are the blocker and the pending delivery. Waiting for that count makes
    // sure the delivery is queued before the removal; otherwise this could just repeat the simple
    // case above.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return queue->operationCount() == 2; }, 5.0));
    center.removeObserver(token);
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    poster.join();
    EXPECT_TRUE(returned);
    // The post came back although nothing was called: the registration is looked at again when the
    // delivery's turn comes, not just when it is queued.
    EXPECT_EQ(calls.load(), 0);
}

TEST(NotificationCenterTest, ObserversAddedFromManyThreadsAtOnceAreAllKept) {
    NotificationCenter center;
    constexpr int kThreads = 8;
    constexpr int kEach = 300;
    std::atomic<int> calls{0};
    // One inner vector per thread, sized before the threads start, so the pushes need no lock and
    // the threads meet only inside the center.
    std::vector<std::vector<NotificationObserverToken>> tokens(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                tokens[t].push_back(center.addObserver("n", [&](const Notification&) { ++calls; }));
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    center.post("n");
    // 8 threads with 300 registrations each give 2400 calls; a lost insertion would show as a
    // smaller number.
    EXPECT_EQ(calls.load(), kThreads * kEach);

    // Each token removes exactly its own observer.
    for (int i = 0; i < kEach; ++i) {
        center.removeObserver(tokens[0][i]);
    }
    calls = 0;
    center.post("n");
    EXPECT_EQ(calls.load(), (kThreads - 1) * kEach);
}

TEST(NotificationCenterTest, UserInfoCarriesObjectsBesideValues) {
    NotificationCenter center;
    auto transaction = std::make_shared<Object>();
    ObjectPtr received;
    Value amount;
    center.addObserver("TransactionChanged", [&](const Notification& n) {
        received = n.userInfo.objectForKey("transaction");
        amount = n.userInfo["amount"];
        EXPECT_TRUE(n.userInfo["transaction"].isNull()) << "an object is not a value";
        EXPECT_EQ(n.userInfo.objectForKey("amount"), nullptr) << "a value is not an object";
        EXPECT_EQ(n.userInfo.objectForKey("missing"), nullptr);
    });
    center.post("TransactionChanged", nullptr,
                {{"transaction", transaction}, {"amount", Value(12.5)}});
    EXPECT_EQ(received, transaction);
    EXPECT_EQ(amount, Value(12.5));

    // Built up entry by entry, read back by class.
    UserInfo info(Value::dictionary({{"reason", Value(1)}}));
    // The object joins the entry taken from the dictionary, and both kinds share one count: 1 + 1
    // = 2.
    info.setObject(transaction, "transaction");
    EXPECT_EQ(info.count(), 2u);
    EXPECT_EQ(info.objectForKey<Object>("transaction"), transaction);
    EXPECT_TRUE(UserInfo(Value("not a dictionary")).empty());
}

TEST(NotificationCenterTest, TokenOfAnotherCenterIsIgnored) {
    NotificationCenter one;
    NotificationCenter two;
    int calls = 0;
    auto token = one.addObserver("n", [&](const Notification&) { ++calls; });
    // The token was issued by the other center, so this call must leave that center's registration
    // in place.
    two.removeObserver(token);
    one.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace fnd
