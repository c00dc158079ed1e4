#pragma once

#include <cstdint>
#include <string>

#include "app/core/foundation/log/LogMessage.h"

namespace orv {

// What a log line is made of: the system information in front and the name of
// the level.
class OVLogFormatterProtocol {
public:
    virtual ~OVLogFormatterProtocol();

    virtual std::string systemInfoForLogMessage(const LogMessage& message) = 0;
    virtual std::string logLevelName(uint64_t flag) = 0;

    // The line of a log file: "<system information> <level name>: <text>".
    // The text is copied as it is.
    std::string lineForLogMessage(const LogMessage& message);
};

}  // namespace orv
