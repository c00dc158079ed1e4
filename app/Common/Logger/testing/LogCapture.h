#pragma once

// Test support: what the log service wrote while a capture lived.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Common/Logger/LogFramework.h"
#include "app/Common/Logger/LogMessage.h"
#include "app/Common/Logger/Logger.h"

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
        }
        std::mutex mutex;
        std::vector<std::string> texts;
    };
    std::shared_ptr<Recorder> logger_;
};

}  // namespace orv::testing
