#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/Logger.h"

namespace orv {

// The registry of loggers and the hand-off of messages to them.
//
// One serial thread delivers every message to every logger, in the order the
// messages were logged, synchronous or not. A synchronous message returns to
// its caller only after every logger has written and flushed it; an
// asynchronous one returns at once. Changes to the list of loggers travel
// through the same queue, so a message goes to the loggers registered when it
// was logged.
class LogFramework {
public:
    // The process-wide framework; it lives to the end of the process and
    // flushes what is queued when the process exits normally.
    static LogFramework& sharedInstance();

    LogFramework();
    // Delivers what is queued, then stops the hand-off thread.
    ~LogFramework();
    LogFramework(const LogFramework&) = delete;
    LogFramework& operator=(const LogFramework&) = delete;

    void addLogger(std::shared_ptr<Logger> logger);
    // Flushes and forgets every logger.
    void removeAllLoggers();
    // The loggers in the order they were added.
    std::vector<std::shared_ptr<Logger>> allLoggers() const;

    void log(LogMessage message, bool synchronous);
    // Waits until every message logged before has been written and flushed.
    void flush();

    // While one lives on a thread, the thread's asynchronous messages are held and handed to
    // the writer together (when it ends, every kHeldAtMost messages, and before any
    // synchronous message or flush of the thread), with one wake-up instead of one each. The
    // messages keep their time stamps and the thread's order. Scopes nest; the outermost hands
    // over.
    class HeldMessages {
    public:
        explicit HeldMessages(LogFramework& framework = sharedInstance());
        ~HeldMessages();
        HeldMessages(const HeldMessages&) = delete;
        HeldMessages& operator=(const HeldMessages&) = delete;

        static constexpr size_t kHeldAtMost = 256;

    private:
        LogFramework& framework_;
        bool outermost_;
    };

private:
    struct Entry {
        std::shared_ptr<const LogMessage> message;
        // Flush every logger after the message (or on its own without one).
        bool flushAfter = false;
        std::function<void()> action;
        uint64_t sequence = 0;
    };

    // Queues an entry; answers its sequence number.
    uint64_t enqueue(Entry entry);
    // Queues what this thread holds for this framework, with one wake-up.
    void handOverHeld();
    void waitFor(uint64_t sequence);
    // Runs `action` on the hand-off thread, after everything queued before,
    // and waits for it.
    void performAndWait(std::function<void()> action);
    void deliver(const Entry& entry);
    void flushLoggers(const std::vector<std::shared_ptr<Logger>>& loggers);
    void run();

    mutable std::mutex loggersMutex_;
    std::vector<std::shared_ptr<Logger>> loggers_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::condition_variable progressChanged_;
    std::deque<Entry> queue_;
    uint64_t enqueued_ = 0;
    uint64_t completed_ = 0;
    bool stopping_ = false;

    std::thread worker_;
};

}  // namespace orv
