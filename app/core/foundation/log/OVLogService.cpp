/*
 * Routes messages and file queries to the shared logging framework, which holds the loggers; the
 * service keeps no state of its own. A logged text passes the level check, becomes a LogMessage
 * and goes to the framework. A path query walks the loggers registered so far.
 */
#include "app/core/foundation/log/OVLogService.h"

#include "app/core/foundation/log/ContextFilterLogFormatter.h"
#include "app/core/foundation/log/FileLogger.h"
#include "app/core/foundation/log/LogFramework.h"

namespace orv {

OVLogService& OVLogService::sharedInstance() {
    // Never deleted, so code that logs during static destruction still finds a live service.
    static OVLogService* const shared = new OVLogService();
    return *shared;
}

void OVLogService::configureLoggers(
    const std::vector<std::shared_ptr<OVLoggerConfiguratorProtocol>>& configurators) {
    for (const auto& configurator : configurators) {
        if (configurator) {
            configurator->configureLogger();
        }
    }
}

std::vector<std::filesystem::path> OVLogService::logPathesByContext(uint64_t context) {
    auto& framework = LogFramework::sharedInstance();
    // Whoever asks for the files (to attach them, say) wants what was logged
    // so far in them.
    framework.flush();

    std::vector<std::filesystem::path> paths;
    for (const auto& logger : framework.allLoggers()) {
        const auto fileLogger = std::dynamic_pointer_cast<FileLogger>(logger);
        if (!fileLogger) {
            continue;
        }
        // A formatter that is no context filter leaves the filter null, and the logger's files are
        // then listed for every context.
        const auto filter =
            std::dynamic_pointer_cast<ContextFilterLogFormatter>(fileLogger->logFormatter());
        if (filter && !filter->admitsContext(context)) {
            continue;
        }
        const auto files = fileLogger->logFileManager()->sortedLogFilePaths();
        paths.insert(paths.end(), files.begin(), files.end());
    }
    return paths;
}

void OVLogService::log(const std::string& text, const std::string& /*methodString*/, uint64_t level,
                       uint64_t context) {
    logToFramework(text, level, context);
}

void OVLogService::logToFramework(const std::string& text, uint64_t level, uint64_t context) {
    if (!writesLevel(level)) {
        return;
    }
    // Only the exact value 1 asks for a synchronous write: level 3 contains the error bit but is
    // queued.
    LogFramework::sharedInstance().log(LogMessage(text, level, context, kLogLevelMaskWritten),
                                       level == kLogFlagError);
}

std::string OVLogService::methodString(std::string_view methodName, int32_t line) {
    std::string result(methodName);
    result += " [Line ";
    result += std::to_string(line);
    result += "] ";
    return result;
}

}  // namespace orv
