#pragma once

#include <optional>
#include <string>

#include "app/core/foundation/log/LogMessage.h"

namespace orv {

// Turns a message into the line a logger writes. Answering none tells the
// logger to skip the message.
class LogFormatter {
public:
    virtual ~LogFormatter();
    virtual std::optional<std::string> formatLogMessage(const LogMessage& message) = 0;
};

}  // namespace orv
