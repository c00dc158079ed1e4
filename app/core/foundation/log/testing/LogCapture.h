#pragma once

// Test support: what the log service wrote while a capture lived.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/Logger.h"

namespace orv::testing {

// Collects the texts logged while it lives (queued messages arrive once
// `messages` has flushed the framework).
class LogCapture {
public:
    LogCapture() : logger_(std::make_shared<Recorder>()) {
        LogFramework::sharedInstance().addLogger(logger_);
    }
    ~LogCapture() { LogFramework::sharedInstance().removeAllLoggers(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages() const {
        LogFramework::sharedInstance().flush();
        std::lock_guard lock(logger_->mutex);
        return logger_->texts;
    }
    // The level flag (kLogFlagError, ...) of the first message containing `text`, or 0.
    uint64_t flagOf(const std::string& text) const {
        LogFramework::sharedInstance().flush();
        std::lock_guard lock(logger_->mutex);
        for (size_t i = 0; i < logger_->texts.size(); ++i) {
            if (logger_->texts[i].find(text) != std::string::npos) {
                return logger_->flags[i];
            }
        }
        return 0;
    }
    bool contains(const std::string& text) const {
        for (const auto& message : messages()) {
            if (message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    struct Recorder : Logger {
        void logMessage(const LogMessage& message) override {
            std::lock_guard lock(mutex);
            texts.push_back(message.message());
            flags.push_back(message.flag());
        }
        std::mutex mutex;
        std::vector<std::string> texts;
        std::vector<uint64_t> flags;
    };
    std::shared_ptr<Recorder> logger_;
};

}  // namespace orv::testing
