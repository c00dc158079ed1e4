#pragma once

#include <memory>
#include <mutex>

#include "app/core/foundation/log/LogFormatter.h"
#include "app/core/foundation/log/LogMessage.h"

namespace orv {

// A destination of log messages registered with the LogFramework. The
// framework calls logMessage and flush from its one hand-off thread, one
// message at a time and in the order messages were logged.
class Logger {
public:
    virtual ~Logger();

    virtual void logMessage(const LogMessage& message) = 0;
    // Makes everything written so far durable (on disk for file loggers).
    virtual void flush() {}

    // The formatter that makes the line of each message (none: the bare text).
    std::shared_ptr<LogFormatter> logFormatter() const;
    void setLogFormatter(std::shared_ptr<LogFormatter> formatter);

protected:
    // The line for `message`, or none when the formatter skips it.
    std::optional<std::string> lineForLogMessage(const LogMessage& message) const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<LogFormatter> formatter_;
};

}  // namespace orv
