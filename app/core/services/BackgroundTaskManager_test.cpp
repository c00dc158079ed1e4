#include "app/core/services/BackgroundTaskManager.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using ui::BackgroundTaskIdentifier;
using ui::kBackgroundTaskInvalid;

enum class State { Absent, Valid, Invalid };

const char* stateName(State state) {
    switch (state) {
        case State::Absent:
            return "absent";
        case State::Valid:
            return "valid";
        case State::Invalid:
            return "invalid";
    }
    return "?";
}

// The fixture's members are public: the table's steps drive them from lambdas.
class BackgroundTaskManagerTest : public ::testing::Test {
public:
    // A named task that notes when its work runs and when it is told to stop.
    BackgroundTaskPtr task(const std::string& name) {
        return BackgroundTask::create(name, [this, name] { note(name + " expired"); });
    }
    void start(const BackgroundTaskPtr& task) {
        manager_->performWith(task,
                              [this](const BackgroundTaskPtr& t) { note(t->name() + " work"); });
    }
    void note(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> takeEvents() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    State state() {
        std::optional<BackgroundTaskIdentifier> held = manager_->managedTask();
        if (!held) {
            return State::Absent;
        }
        return *held == kBackgroundTaskInvalid ? State::Invalid : State::Valid;
    }

    // Brings the manager into `state`: valid with the tasks "a" and "b" running, invalid after
    // the allowance of "a" ran out.
    void enter(State state) {
        if (state == State::Valid) {
            start(a_);
            start(b_);
        } else if (state == State::Invalid) {
            start(a_);
            system_.expireRunningTasks();
        }
        takeEvents();
    }

    ui::BackgroundTasks system_;
    std::shared_ptr<BackgroundTaskManager> manager_ = BackgroundTaskManager::create(system_);
    BackgroundTaskPtr a_ = task("a");
    BackgroundTaskPtr b_ = task("b");
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Every state against every event: what runs, which handlers are called, what the system sees.
TEST_F(BackgroundTaskManagerTest, StatesAndEvents) {
    struct Case {
        State from;
        const char* event;
        std::function<void(BackgroundTaskManagerTest&)> act;
        State to;
        std::vector<std::string> events;
        size_t systemTasksRunning;
        size_t systemEnds;  // end calls made by the event
    };
    const auto startNew = [](BackgroundTaskManagerTest& t) { t.start(t.task("n")); };
    const auto startRefused = [](BackgroundTaskManagerTest& t) {
        t.system_.setRefusesNewTasks(true);
        t.start(t.task("n"));
        t.system_.setRefusesNewTasks(false);
    };
    const auto endAll = [](BackgroundTaskManagerTest& t) {
        t.manager_->endBackgroundTask(t.a_);
        t.manager_->endBackgroundTask(t.b_);
    };
    const auto endOne = [](BackgroundTaskManagerTest& t) { t.manager_->endBackgroundTask(t.a_); };
    const auto expire = [](BackgroundTaskManagerTest& t) { t.system_.expireRunningTasks(); };
    const auto resume = [](BackgroundTaskManagerTest& t) { t.manager_->resume(); };

    const std::vector<Case> cases = {
        {State::Absent, "start", startNew, State::Valid, {"n work"}, 1, 0},
        {State::Absent, "start refused", startRefused, State::Invalid, {"n expired"}, 0, 0},
        {State::Absent, "end of a task never started", endAll, State::Absent, {}, 0, 0},
        {State::Absent, "resume", resume, State::Absent, {}, 0, 0},
        {State::Valid, "start", startNew, State::Valid, {"n work"}, 1, 0},
        {State::Valid, "end one of two", endOne, State::Valid, {}, 1, 0},
        {State::Valid, "end the last", endAll, State::Absent, {}, 0, 1},
        {State::Valid, "expiry", expire, State::Invalid, {"a expired", "b expired"}, 0, 1},
        {State::Valid, "resume", resume, State::Valid, {}, 1, 0},
        {State::Invalid, "start", startNew, State::Invalid, {"n expired"}, 0, 0},
        // An end after the expiry passes the invalid identifier on and clears the refusal.
        {State::Invalid, "end", endOne, State::Absent, {}, 0, 1},
        {State::Invalid, "expiry", expire, State::Invalid, {}, 0, 0},
        {State::Invalid, "resume", resume, State::Absent, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(stateName(c.from)) + " + " + c.event);
        system_.reset();
        manager_ = BackgroundTaskManager::create(system_);
        enter(c.from);
        ASSERT_EQ(state(), c.from);
        const size_t endsBefore = system_.endedIdentifiers().size();

        c.act(*this);

        EXPECT_EQ(state(), c.to) << stateName(state());
        EXPECT_EQ(takeEvents(), c.events);
        EXPECT_EQ(system_.runningTasks().size(), c.systemTasksRunning);
        EXPECT_EQ(system_.endedIdentifiers().size() - endsBefore, c.systemEnds);
        EXPECT_EQ(manager_->isActive(), c.to == State::Valid);
    }
}

TEST_F(BackgroundTaskManagerTest, TasksShareOneSystemTaskNamedForTheManager) {
    start(a_);
    start(b_);
    ASSERT_EQ(system_.runningTasks().size(), 1u);
    const auto held = system_.runningTasks().front();
    EXPECT_EQ(held.name, "BackgroundTaskManagerTask");
    manager_->endBackgroundTask(a_);
    EXPECT_EQ(system_.runningTasks().size(), 1u);
    manager_->endBackgroundTask(b_);
    EXPECT_TRUE(system_.runningTasks().empty());
    EXPECT_EQ(system_.endedIdentifiers(), std::vector<BackgroundTaskIdentifier>{held.identifier});
    // The same task started twice is one member: one end releases it.
    start(a_);
    start(a_);
    manager_->endBackgroundTask(a_);
    EXPECT_EQ(state(), State::Absent);
}

// After an expiry every new task is stopped at once, its work never running, until resume.
TEST_F(BackgroundTaskManagerTest, AfterExpiryNewTasksAreRefusedUntilResume) {
    start(a_);
    start(b_);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"a work", "b work"}));
    system_.expireRunningTasks();
    system_.expireRunningTasks();  // handlers are called once
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"a expired", "b expired"}));
    for (int i = 0; i < 2; ++i) {
        start(task("late"));
    }
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"late expired", "late expired"}));
    EXPECT_TRUE(system_.runningTasks().empty());
    manager_->resume();
    start(task("again"));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"again work"}));
    EXPECT_TRUE(manager_->isActive());
}

// The system calls expiration handlers on the main thread; handlers of tasks still run there
// through the isolation queue, so an expiry raised from another thread lands on the main queue.
TEST_F(BackgroundTaskManagerTest, ExpiryFromAnotherThreadRunsOnTheMainQueue) {
    start(a_);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"a work"});
    std::thread([this] { system_.expireRunningTasks(); }).join();
    EXPECT_TRUE(takeEvents().empty());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"a expired"}));
    EXPECT_EQ(state(), State::Invalid);
}

// Starts and ends from several threads at once keep one system task and end it with the last.
TEST_F(BackgroundTaskManagerTest, ConcurrentStartsAndEnds) {
    std::atomic<int> worked{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([this, &worked, i] {
            for (int n = 0; n < 100; ++n) {
                auto t = BackgroundTask::create("t" + std::to_string(i), [] {});
                manager_->performWith(t, [&worked](const BackgroundTaskPtr&) { ++worked; });
                manager_->endBackgroundTask(t);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(worked.load(), 600);
    EXPECT_EQ(state(), State::Absent);
    EXPECT_TRUE(system_.runningTasks().empty());
}

}  // namespace
}  // namespace orv
