#include "app/core/foundation/log/LogMessage.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace orv {

LogMessage::LogMessage(std::string message, uint64_t flag, uint64_t context, uint64_t level)
    : LogMessage(std::move(message), flag, context, level, fnd::Date::now(), currentThreadID()) {}

LogMessage::LogMessage(std::string message, uint64_t flag, uint64_t context, uint64_t level,
                       fnd::Date timestamp, std::string threadID)
    : message_(std::move(message)),
      flag_(flag),
      context_(context),
      level_(level),
      timestamp_(timestamp),
      threadID_(std::move(threadID)) {}

std::string LogMessage::currentThreadID() {
    // The kernel's thread id is what system tools show next to a thread, so a
    // log line can be matched with them.
    thread_local const std::string text = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    return text;
}

}  // namespace orv
