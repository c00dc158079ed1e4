#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Date.h"

namespace orv {

// Level flags of a log message: one bit each.
inline constexpr uint64_t kLogFlagError = 1;
inline constexpr uint64_t kLogFlagWarning = 2;
inline constexpr uint64_t kLogFlagInfo = 4;
inline constexpr uint64_t kLogFlagDebug = 8;
inline constexpr uint64_t kLogFlagVerbose = 16;
// The flags that reach the log files.
inline constexpr uint64_t kLogLevelMaskWritten = kLogFlagError | kLogFlagWarning | kLogFlagInfo;

// One message handed to the logging framework. The timestamp and the thread
// identifier are taken when the message is made, on the logging thread, so a
// message written later from the framework's own thread still names its origin.
class LogMessage {
public:
    LogMessage(std::string message, uint64_t flag, uint64_t context,
               uint64_t level = kLogLevelMaskWritten);
    // For tests and replays: every field given.
    LogMessage(std::string message, uint64_t flag, uint64_t context, uint64_t level,
               fnd::Date timestamp, std::string threadID);

    // The whole text of the message; never used as a format.
    const std::string& message() const { return message_; }
    uint64_t flag() const { return flag_; }
    uint64_t context() const { return context_; }
    // The level mask the message was logged under.
    uint64_t level() const { return level_; }
    fnd::Date timestamp() const { return timestamp_; }
    // The kernel identifier of the logging thread, in decimal.
    const std::string& threadID() const { return threadID_; }

    // The identifier text of the calling thread, as messages record it.
    static std::string currentThreadID();

private:
    std::string message_;
    uint64_t flag_;
    uint64_t context_;
    uint64_t level_;
    fnd::Date timestamp_;
    std::string threadID_;
};

}  // namespace orv
