#pragma once

#include <cstdint>
#include <memory>

namespace orv {

class LogFileManager;
class LogFormatter;

// Every log keeps at most this many files of at most this size; there is no
// quota over all files and no rolling by time.
inline constexpr uint64_t kOVLogMaximumFileSize = 5'242'880;  // 5 MiB
inline constexpr uint64_t kOVLogMaximumNumberOfLogFiles = 20;

// Builds one file logger and registers it with the logging framework.
class OVLoggerConfiguratorProtocol {
public:
    virtual ~OVLoggerConfiguratorProtocol();
    virtual void configureLogger() = 0;

protected:
    // Registers a file logger over `fileManager`, kept to the limits above,
    // whose lines `formatter` makes.
    static void addFileLogger(std::shared_ptr<LogFileManager> fileManager,
                              std::shared_ptr<LogFormatter> formatter);
};

}  // namespace orv
