#include "app/core/foundation/log/LogFramework.h"

#include <cstdlib>

namespace orv {
namespace {

// What the thread holds while a `HeldMessages` scope lives on it, and for which framework.
struct HeldOnThread {
    LogFramework* framework = nullptr;
    int depth = 0;
    std::vector<std::shared_ptr<const LogMessage>> messages;
};

thread_local HeldOnThread held;

}  // namespace

LogFramework::HeldMessages::HeldMessages(LogFramework& framework)
    : framework_(framework), outermost_(held.depth == 0) {
    if (outermost_) {
        held.framework = &framework;
    }
    ++held.depth;
}

LogFramework::HeldMessages::~HeldMessages() {
    --held.depth;
    if (outermost_) {
        framework_.handOverHeld();
        held.framework = nullptr;
    }
}

LogFramework& LogFramework::sharedInstance() {
    // Never destroyed: objects destroyed at exit may still log.
    static LogFramework* const shared = [] {
        auto* framework = new LogFramework();
        std::atexit([] { LogFramework::sharedInstance().flush(); });
        return framework;
    }();
    return *shared;
}

LogFramework::LogFramework() : worker_([this] { run(); }) {}

LogFramework::~LogFramework() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void LogFramework::addLogger(std::shared_ptr<Logger> logger) {
    if (!logger) {
        return;
    }
    performAndWait([this, &logger] {
        std::lock_guard lock(loggersMutex_);
        loggers_.push_back(std::move(logger));
    });
}

void LogFramework::removeAllLoggers() {
    performAndWait([this] {
        std::vector<std::shared_ptr<Logger>> removed;
        {
            std::lock_guard lock(loggersMutex_);
            removed.swap(loggers_);
        }
        flushLoggers(removed);
    });
}

std::vector<std::shared_ptr<Logger>> LogFramework::allLoggers() const {
    std::lock_guard lock(loggersMutex_);
    return loggers_;
}

void LogFramework::log(LogMessage message, bool synchronous) {
    if (held.framework == this && std::this_thread::get_id() != worker_.get_id()) {
        if (!synchronous) {
            held.messages.push_back(std::make_shared<const LogMessage>(std::move(message)));
            if (held.messages.size() >= HeldMessages::kHeldAtMost) {
                handOverHeld();
            }
            return;
        }
        // What the thread logged before goes before this one.
        handOverHeld();
    }
    Entry entry;
    entry.message = std::make_shared<const LogMessage>(std::move(message));
    entry.flushAfter = synchronous;
    if (std::this_thread::get_id() == worker_.get_id()) {
        // Logged while a logger writes: queueing and waiting would deadlock.
        deliver(entry);
        return;
    }
    const uint64_t sequence = enqueue(std::move(entry));
    if (synchronous) {
        waitFor(sequence);
    }
}

void LogFramework::flush() {
    if (held.framework == this) {
        handOverHeld();
    }
    Entry entry;
    entry.flushAfter = true;
    if (std::this_thread::get_id() == worker_.get_id()) {
        deliver(entry);
        return;
    }
    waitFor(enqueue(std::move(entry)));
}

uint64_t LogFramework::enqueue(Entry entry) {
    uint64_t sequence;
    bool wasEmpty;
    {
        std::lock_guard lock(queueMutex_);
        sequence = ++enqueued_;
        entry.sequence = sequence;
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(entry));
    }
    // The worker waits only on an empty queue (it looks again under the lock after every
    // entry): a queue that already held entries has a worker that is awake or already woken,
    // and a wake-up per message would cost a system call each.
    if (wasEmpty) {
        queueChanged_.notify_one();
    }
    return sequence;
}

void LogFramework::handOverHeld() {
    if (held.framework != this || held.messages.empty()) {
        return;
    }
    bool wasEmpty;
    {
        std::lock_guard lock(queueMutex_);
        wasEmpty = queue_.empty();
        for (auto& message : held.messages) {
            Entry entry;
            entry.message = std::move(message);
            entry.sequence = ++enqueued_;
            queue_.push_back(std::move(entry));
        }
    }
    held.messages.clear();
    if (wasEmpty) {
        queueChanged_.notify_one();
    }
}

void LogFramework::waitFor(uint64_t sequence) {
    std::unique_lock lock(queueMutex_);
    progressChanged_.wait(lock, [&] { return completed_ >= sequence; });
}

void LogFramework::performAndWait(std::function<void()> action) {
    // Held messages go to the loggers of the time they were logged.
    handOverHeld();
    if (std::this_thread::get_id() == worker_.get_id()) {
        action();
        return;
    }
    Entry entry;
    entry.action = std::move(action);
    waitFor(enqueue(std::move(entry)));
}

void LogFramework::deliver(const Entry& entry) {
    if (entry.action) {
        try {
            entry.action();
        } catch (...) {
            // The hand-off thread must outlive any failure.
        }
        return;
    }
    const auto loggers = allLoggers();
    if (entry.message) {
        for (const auto& logger : loggers) {
            try {
                logger->logMessage(*entry.message);
            } catch (...) {
                // A logger that fails loses this message; the others still get it.
            }
        }
    }
    if (entry.flushAfter) {
        flushLoggers(loggers);
    }
}

void LogFramework::flushLoggers(const std::vector<std::shared_ptr<Logger>>& loggers) {
    for (const auto& logger : loggers) {
        try {
            logger->flush();
        } catch (...) {
        }
    }
}

void LogFramework::run() {
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            entry = std::move(queue_.front());
            queue_.pop_front();
        }
        deliver(entry);
        {
            std::lock_guard lock(queueMutex_);
            completed_ = entry.sequence;
        }
        progressChanged_.notify_all();
    }
}

}  // namespace orv
