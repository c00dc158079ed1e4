/*
 * Sends log output to files in a folder under the caches directory by assembling a file manager, a
 * size-limited file logger and a nested formatter, then adding the logger to the shared framework.
 */
#include "app/banking/core/OVOnlineBankingLoggerConfigurator.h"

#include <memory>

#include "app/Common/Logger/FileLogger.h"
#include "app/Common/Logger/LogFramework.h"
#include "app/Common/Logger/OVSystemLogFormatter.h"
#include "app/banking/core/OVOnlineBankingLogFileManager.h"
#include "app/banking/core/OVOnlineBankingLogFormatter.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

std::filesystem::path OVOnlineBankingLoggerConfigurator::logsDirectory() {
    return fnd::Sandbox::caches() / "Logs" / "OB";
}

// Each call builds and adds another logger. The file limit is set before the logger receives the
// manager.
void OVOnlineBankingLoggerConfigurator::configureLogger() {
    auto fileManager = std::make_shared<OVOnlineBankingLogFileManager>(logsDirectory());
    fileManager->setMaximumNumberOfLogFiles(kOVLogMaximumNumberOfLogFiles);
    auto logger = std::make_shared<FileLogger>(fileManager, kOVLogMaximumFileSize);
    logger->setLogFormatter(
        std::make_shared<OVOnlineBankingLogFormatter>(std::make_shared<OVSystemLogFormatter>()));
    LogFramework::sharedInstance().addLogger(logger);
}

}  // namespace orv
