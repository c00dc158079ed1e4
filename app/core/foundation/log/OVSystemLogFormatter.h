#pragma once

#include <cstdint>
#include <string>

#include "app/core/foundation/log/LogDateFormatter.h"
#include "app/core/foundation/log/OVLogFormatterProtocol.h"

namespace orv {

// System information "<date> [<pid>:<thread id>]" and the level names of the
// log lines. Each file logger has its own instance.
class OVSystemLogFormatter : public OVLogFormatterProtocol {
public:
    OVSystemLogFormatter();

    std::string systemInfoForLogMessage(const LogMessage& message) override;
    // "ERROR", "WARN", "INFO", "DEBUG" for the single flags 1, 2, 4, 8;
    // "VERBOSE" for every other value (16, 0, or several bits).
    std::string logLevelName(uint64_t flag) override;

    const LogDateFormatter& dateFormatter() const { return dateFormatter_; }
    // The process identifier, read when the formatter was made.
    int32_t pid() const { return pid_; }

private:
    const LogDateFormatter dateFormatter_{};
    const int32_t pid_;
};

}  // namespace orv
