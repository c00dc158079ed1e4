/*
 * Adds the online-banking log to the logging setup by pairing a file manager for the "OB" folder
 * with the context filter. Each call to configureLogger builds new objects, so nothing is shared
 * with the general log.
 */
#include "app/domain/banking/core/OVOnlineBankingLoggerConfigurator.h"

#include <memory>

#include "app/core/foundation/log/OVSystemLogFormatter.h"
#include "app/domain/banking/core/OVOnlineBankingLogFileManager.h"
#include "app/domain/banking/core/OVOnlineBankingLogFormatter.h"

namespace orv {

std::filesystem::path OVOnlineBankingLoggerConfigurator::logsDirectory() {
    return LogFileManager::defaultLogsDirectory() / "OB";
}

void OVOnlineBankingLoggerConfigurator::configureLogger() {
    addFileLogger(
        std::make_shared<OVOnlineBankingLogFileManager>(logsDirectory()),
        std::make_shared<OVOnlineBankingLogFormatter>(std::make_shared<OVSystemLogFormatter>()));
}

}  // namespace orv
