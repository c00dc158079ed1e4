#include "platform/foundation/NotificationCenter.h"

#include <atomic>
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
        center.removeObserver(first);   // itself
        center.removeObserver(second);  // a later one of this very post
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
    center.post("m");
    EXPECT_EQ(keeperCalls, 3);
    center.removeObserver(keeper.get());
    center.post("m");
    EXPECT_EQ(keeperCalls, 3);
}

TEST(NotificationCenterTest, DeliversOnTheObserversQueue) {
    NotificationCenter center;
    auto queue = OperationQueue::make("test.notifications");
    std::atomic<bool> onOtherThread{false};
    std::atomic<int> calls{0};
    const auto poster = std::this_thread::get_id();
    center.addObserver("n", nullptr, queue.get(), [&](const Notification& n) {
        onOtherThread = std::this_thread::get_id() != poster;
        EXPECT_EQ(n.userInfo["v"], Value("x"));
        ++calls;
    });
    center.post("n", nullptr, Value::dictionary({{"v", Value("x")}}));
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onOtherThread);
}

TEST(NotificationCenterTest, MainQueueObserverRunsOnTheMainThread) {
    NotificationCenter center;
    std::vector<bool> onMain;
    center.addObserver("n", nullptr, &OperationQueue::mainQueue(),
                       [&](const Notification&) { onMain.push_back(isMainThread()); });
    // Posted on the main thread: delivered at once.
    center.post("n");
    EXPECT_EQ(onMain, (std::vector<bool>{true}));
    // Posted elsewhere: delivered when the main loop runs.
    std::thread([&] { center.post("n"); }).join();
    EXPECT_EQ(onMain.size(), 1u);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return onMain.size() == 2; }, 5.0));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

TEST(NotificationCenterTest, TokenOfAnotherCenterIsIgnored) {
    NotificationCenter one;
    NotificationCenter two;
    int calls = 0;
    auto token = one.addObserver("n", [&](const Notification&) { ++calls; });
    two.removeObserver(token);
    one.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace fnd
