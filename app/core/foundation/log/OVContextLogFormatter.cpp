/*
 * Decides by a message's context whether it is written at all, and only then asks the system log
 * formatter for the line. That formatter sits behind a mutex, so it can be replaced while messages
 * are being formatted.
 */
#include "app/core/foundation/log/OVContextLogFormatter.h"

namespace orv {

OVContextLogFormatter::OVContextLogFormatter(
    Mode mode, std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter)
    : ContextFilterLogFormatter(mode), systemLogFormatter_(std::move(systemLogFormatter)) {}

std::optional<std::string> OVContextLogFormatter::formatLogMessage(const LogMessage& message) {
    if (!admitsContext(message.context())) {
        return std::nullopt;
    }
    // The local pointer keeps the formatter alive for this call, with the lock already released.
    auto formatter = systemLogFormatter();
    if (!formatter) {
        return message.message();
    }
    return formatter->lineForLogMessage(message);
}

std::shared_ptr<OVLogFormatterProtocol> OVContextLogFormatter::systemLogFormatter() const {
    std::lock_guard lock(mutex_);
    return systemLogFormatter_;
}

void OVContextLogFormatter::setSystemLogFormatter(
    std::shared_ptr<OVLogFormatterProtocol> formatter) {
    std::lock_guard lock(mutex_);
    systemLogFormatter_ = std::move(formatter);
}

}  // namespace orv
