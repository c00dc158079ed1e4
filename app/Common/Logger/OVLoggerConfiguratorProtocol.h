#pragma once

#include <cstdint>

namespace orv {

// Every log keeps at most this many files of at most this size; there is no
// quota over all files and no rolling by time.
inline constexpr uint64_t kOVLogMaximumFileSize = 5'242'880;  // 5 MiB
inline constexpr uint64_t kOVLogMaximumNumberOfLogFiles = 20;

// Builds one file logger and registers it with the logging framework.
class OVLoggerConfiguratorProtocol {
public:
    virtual ~OVLoggerConfiguratorProtocol();
    virtual void configureLogger() = 0;
};

}  // namespace orv
