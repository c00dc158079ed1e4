#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/OVLogServiceProtocol.h"

namespace orv {

// The process-wide log service. Every message carries a level (one bit:
// 1 error, 2 warning, 4 info, 8 debug, 16 verbose) and a context (1 general,
// 2 online banking):
// - level exactly 1 is written synchronously: it is in every log file when
//   the call returns;
// - any other level with one of the bits 1, 2 or 4 is queued and written
//   later, in order;
// - everything else (8, 16, 0, ...) is dropped before any formatting.
// Code logs through the macros of OVLog.h or through OVLogServiceFacade.
class OVLogService : public OVLogServiceProtocol {
public:
    static OVLogService& sharedInstance();

    // Calls configureLogger on each configurator, in order. Messages logged
    // before reach no file.
    void configureLoggers(
        const std::vector<std::shared_ptr<OVLoggerConfiguratorProtocol>>& configurators) override;

    // The files of every log that takes messages of `context`, log by log in
    // the order the logs were configured, each log's current file first.
    // Messages logged before the call are written out first.
    std::vector<std::filesystem::path> logPathesByContext(uint64_t context) override;

    // `methodString` ("<method> [Line <n>] ") names the caller for debugging
    // at the call site; it is not written. The text is written as it is.
    void log(const std::string& text, const std::string& methodString, uint64_t level,
             uint64_t context) override;

    // Hands a message straight to the logging framework, for the few callers
    // that log below the service; the level rule is the service's.
    static void logToFramework(const std::string& text, uint64_t level, uint64_t context);

    // Whether messages of `level` are written at all.
    static constexpr bool writesLevel(uint64_t level) {
        return (level & kLogLevelMaskWritten) != 0;
    }
    // "<methodName> [Line <line>] "
    static std::string methodString(std::string_view methodName, int32_t line);

private:
    OVLogService() = default;
};

}  // namespace orv
