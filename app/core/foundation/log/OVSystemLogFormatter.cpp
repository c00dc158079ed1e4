/*
 * Makes the front part of a log line from the message's time and thread and the process id, and
 * turns flags into level names.
 */
#include "app/core/foundation/log/OVSystemLogFormatter.h"

#include <unistd.h>

namespace orv {

OVSystemLogFormatter::OVSystemLogFormatter() : pid_(static_cast<int32_t>(::getpid())) {}

std::string OVSystemLogFormatter::systemInfoForLogMessage(const LogMessage& message) {
    std::string info = dateFormatter_.stringFromDate(message.timestamp());
    info += " [";
    info += std::to_string(pid_);
    info += ':';
    // Names the thread that logged the message, whichever thread formats the line.
    info += message.threadID();
    info += ']';
    return info;
}

std::string OVSystemLogFormatter::logLevelName(uint64_t flag) {
    switch (flag) {
        case kLogFlagError:
            return "ERROR";
        case kLogFlagWarning:
            return "WARN";
        case kLogFlagInfo:
            return "INFO";
        case kLogFlagDebug:
            return "DEBUG";
        // Whole values are compared, so 3 (1 + 2) ends here.
        default:
            return "VERBOSE";
    }
}

}  // namespace orv
