/*
 * Guards a logger's formatter with a mutex and uses it to make the line of each message.
 */
#include "app/core/foundation/log/Logger.h"

namespace orv {

Logger::~Logger() = default;

std::shared_ptr<LogFormatter> Logger::logFormatter() const {
    std::lock_guard lock(mutex_);
    return formatter_;
}

void Logger::setLogFormatter(std::shared_ptr<LogFormatter> formatter) {
    std::lock_guard lock(mutex_);
    formatter_ = std::move(formatter);
}

std::optional<std::string> Logger::lineForLogMessage(const LogMessage& message) const {
    // Works on its own shared pointer, so the lock is free during formatting and a formatter
    // replaced meanwhile lives until the line is made.
    auto formatter = logFormatter();
    if (!formatter) {
        return message.message();
    }
    return formatter->formatLogMessage(message);
}

}  // namespace orv
