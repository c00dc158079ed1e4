/*
 * Checks what LogFramework promises about order, flushing and lifetime by attaching loggers that
 * record what reaches them. Messages enter on the test's threads, pass through the framework's
 * queue and are recorded on its worker thread, so the records are guarded by a mutex. Before
 * reading them, a test makes the worker catch up with a flush, a synchronous message, the removal
 * of the loggers or the end of the framework; one loop polls instead. Flushes are recorded as
 * events too, so comparing whole lists also shows where they happened and that there were no extra
 * ones.
 */
#include "app/core/foundation/log/LogFramework.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Records what the framework hands it; "F" marks each flush.
class RecordingLogger : public Logger {
public:
    explicit RecordingLogger(std::chrono::milliseconds delay = {}) : delay_(delay) {}

    void logMessage(const LogMessage& message) override {
        // Sleeps before taking the lock, so events() does not block while a slow write is under
        // way.
        std::this_thread::sleep_for(delay_);
        std::lock_guard lock(mutex_);
        events_.push_back(message.message());
    }
    void flush() override {
        std::lock_guard lock(mutex_);
        events_.push_back("F");
    }
    // Answers a copy made under the lock, which the test can compare while the worker goes on
    // appending.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    const std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST(LogFrameworkTest, SynchronousMessageIsWrittenAndFlushedBehindEarlierOnesBeforeReturning) {
    LogFramework framework;
    // Slow loggers make an early return visible.
    auto first = std::make_shared<RecordingLogger>(std::chrono::milliseconds(2));
    auto second = std::make_shared<RecordingLogger>(std::chrono::milliseconds(1));
    framework.addLogger(first);
    framework.addLogger(second);
    EXPECT_EQ(framework.allLoggers(), (std::vector<std::shared_ptr<Logger>>{first, second}));

    for (const char* text : {"a1", "a2", "a3", "a4"}) {
        framework.log(LogMessage(text, 2, 1), false);
    }
    // Each message takes the two loggers at least 2 + 1 = 3 ms, so a backlog is likely at this
    // point. The call must wait for that backlog and for its own flush; no flush() follows, so an
    // early return would leave the lists short.
    framework.log(LogMessage("s", 1, 1), true);

    const std::vector<std::string> expected{"a1", "a2", "a3", "a4", "s", "F"};
    EXPECT_EQ(first->events(), expected);
    EXPECT_EQ(second->events(), expected);
}

TEST(LogFrameworkTest, AsynchronousMessagesArriveInOrderByFlush) {
    LogFramework framework;
    auto logger = std::make_shared<RecordingLogger>();
    framework.addLogger(logger);
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        expected.push_back(std::to_string(i));
        // Synchronous at i = 49, 99, 149 and 199. Each of these is flushed right after its own
        // message, hence the "F" added behind it.
        framework.log(LogMessage(expected.back(), 4, 1), i % 50 == 49);
        if (i % 50 == 49) {
            expected.push_back("F");
        }
    }
    // Message 199 already brought its own "F", so the list ends with two of them.
    framework.flush();
    expected.push_back("F");
    EXPECT_EQ(logger->events(), expected);
}

TEST(LogFrameworkTest, EachThreadKeepsItsOwnOrder) {
    LogFramework framework;
    auto logger = std::make_shared<RecordingLogger>();
    framework.addLogger(logger);
    constexpr int kThreads = 4;
    constexpr int kMessages = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&framework, t] {
            for (int i = 0; i < kMessages; ++i) {
                // Messages 0, 10, 20 and so on up to 90 wait for delivery while the others return
                // at once, which mixes both kinds across the threads.
                framework.log(LogMessage(std::to_string(t) + ":" + std::to_string(i), 2, 1),
                              i % 10 == 0);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    framework.flush();

    // Holds the number expected next from each thread. The threads interleave freely, so only the
    // order within one thread is checked: "2:7" must come after "2:6", whatever lies between them.
    std::vector<int> next(kThreads, 0);
    for (const auto& event : logger->events()) {
        if (event == "F") {
            continue;
        }
        const int t = std::stoi(event.substr(0, event.find(':')));
        const int i = std::stoi(event.substr(event.find(':') + 1));
        EXPECT_EQ(i, next[t]) << event;
        next[t] = i + 1;
    }
    // Catches losses at the end: a thread whose last messages were missing would pass the loop
    // above but stop below 100.
    EXPECT_EQ(next, std::vector<int>(kThreads, kMessages));
}

TEST(LogFrameworkTest, MessagesGoToTheLoggersRegisteredWhenTheyWereLogged) {
    LogFramework framework;
    auto old = std::make_shared<RecordingLogger>(std::chrono::milliseconds(2));
    framework.addLogger(old);
    framework.log(LogMessage("queued", 2, 1), false);
    // The removal goes through the same queue, so "queued" is written first and the old logger is
    // flushed before the framework lets go of it. The test's own pointer keeps it readable
    // afterwards.
    framework.removeAllLoggers();
    EXPECT_TRUE(framework.allLoggers().empty());
    EXPECT_EQ(old->events(), (std::vector<std::string>{"queued", "F"}));

    auto fresh = std::make_shared<RecordingLogger>();
    framework.addLogger(fresh);
    framework.log(LogMessage("later", 1, 1), true);
    EXPECT_EQ(fresh->events(), (std::vector<std::string>{"later", "F"}));
    // Still just "queued" and "F": the later message did not reach the removed logger.
    EXPECT_EQ(old->events().size(), 2u);
}

// A logger that logs again while it writes (as code it calls might).
class ReentrantLogger : public RecordingLogger {
public:
    explicit ReentrantLogger(LogFramework& framework) : framework_(framework) {}
    void logMessage(const LogMessage& message) override {
        RecordingLogger::logMessage(message);
        // Without this check "inner" would log itself again without end.
        if (message.message() == "outer") {
            // This runs on the worker thread, where log and flush deliver directly; waiting for
            // the queue would mean waiting for this very call to finish.
            framework_.log(LogMessage("inner", 1, 1), true);
            framework_.flush();
        }
    }

private:
    LogFramework& framework_;
};

TEST(LogFrameworkTest, LoggingFromALoggerDoesNotDeadlock) {
    LogFramework framework;
    auto logger = std::make_shared<ReentrantLogger>(framework);
    framework.addLogger(logger);
    framework.log(LogMessage("outer", 1, 1), true);
    // The first "F" belongs to the synchronous "inner", the second to the nested flush(), and the
    // third to "outer", which is flushed only once its logMessage has returned.
    EXPECT_EQ(logger->events(), (std::vector<std::string>{"outer", "inner", "F", "F", "F"}));
}

TEST(LogFrameworkTest, DestroyingTheFrameworkDeliversWhatIsQueued) {
    // Lives outside the framework's scope, so its events can be read after the worker has been
    // joined.
    auto logger = std::make_shared<RecordingLogger>(std::chrono::milliseconds(1));
    {
        LogFramework framework;
        framework.addLogger(logger);
        for (int i = 0; i < 5; ++i) {
            framework.log(LogMessage(std::to_string(i), 2, 1), false);
        }
    }
    // The worker stops only when the queue is empty, and the destructor joins it. There is no "F"
    // because neither the asynchronous messages nor the destructor flush the loggers.
    EXPECT_EQ(logger->events(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

// Messages a thread holds reach the loggers in the thread's order, behind nothing they were
// logged after: at a synchronous message, at a flush, every kHeldAtMost, and when the outermost
// scope ends; another framework's messages are never held.
TEST(LogFrameworkTest, HeldMessagesKeepTheThreadsOrderAndLeaveAtEachHandOver) {
    LogFramework framework;
    LogFramework other;
    auto logger = std::make_shared<RecordingLogger>();
    auto otherLogger = std::make_shared<RecordingLogger>();
    framework.addLogger(logger);
    other.addLogger(otherLogger);
    std::vector<std::string> expected;
    {
        LogFramework::HeldMessages holding(framework);
        framework.log(LogMessage("h1", 2, 1), false);
        {
            // Raises the thread's depth to 2. Only the scope that found the depth at 0 hands over,
            // so h1 and h2 both stay held when this one ends.
            LogFramework::HeldMessages inner(framework);
            framework.log(LogMessage("h2", 2, 1), false);
        }
        // The inner scope handed nothing over; another framework writes at once.
        other.log(LogMessage("o1", 2, 1), false);
        other.flush();
        EXPECT_EQ(otherLogger->events(), (std::vector<std::string>{"o1", "F"}));
        // Hands over h1 and h2 before it queues itself, so they come first although nothing had
        // sent them off until now.
        framework.log(LogMessage("s", 1, 1), true);
        expected = {"h1", "h2", "s", "F"};
        EXPECT_EQ(logger->events(), expected);

        // Logs 259 messages into an empty hold: m255 is the 256th and sends the batch off, while
        // m256, m257 and m258 stay held.
        for (size_t i = 0; i < LogFramework::HeldMessages::kHeldAtMost + 3; ++i) {
            framework.log(LogMessage("m" + std::to_string(i), 2, 1), false);
            expected.push_back("m" + std::to_string(i));
        }
        // Once kHeldAtMost are held they are queued without a flush or the scope's end.
        std::vector<std::string> events;
        // Polls because a flush or a synchronous message would also hand over the remaining three.
        // A failing run gives up after 20000 rounds of at least 1 ms each.
        for (int wait = 0; wait < 20000; ++wait) {
            events = logger->events();
            if (events.size() >= 4 + LogFramework::HeldMessages::kHeldAtMost) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The four earlier events plus 256 make 260; one more would mean that a message still held
        // had got out.
        EXPECT_EQ(events.size(), 4 + LogFramework::HeldMessages::kHeldAtMost);
        framework.log(LogMessage("last", 2, 1), false);
        expected.push_back("last");
    }
    // The end of the scope has queued m256, m257, m258 and "last"; this waits until they are
    // written and adds the final "F".
    framework.flush();
    expected.push_back("F");
    EXPECT_EQ(logger->events(), expected);
}

// A held message keeps the time it was logged at, not the time it was handed over.
TEST(LogFrameworkTest, AHeldMessageKeepsItsTimeStamp) {
    LogFramework framework;
    class StampLogger : public Logger {
    public:
        void logMessage(const LogMessage& message) override {
            std::lock_guard lock(mutex);
            stamps.push_back(message.timestamp().timeIntervalSince1970());
        }
        void flush() override {}
        std::mutex mutex;
        std::vector<double> stamps;
    };
    auto logger = std::make_shared<StampLogger>();
    framework.addLogger(logger);
    // A fixed time of 1000 seconds after 1970 cannot be confused with the current time, which a
    // stamp taken at the hand-over would show.
    const LogMessage message("early", 2, 1, 0, fnd::Date(1000), "t");
    {
        LogFramework::HeldMessages holding(framework);
        framework.log(message, false);
    }
    framework.flush();
    std::lock_guard lock(logger->mutex);
    EXPECT_EQ(logger->stamps, (std::vector<double>{1000}));
}

}  // namespace
}  // namespace orv
