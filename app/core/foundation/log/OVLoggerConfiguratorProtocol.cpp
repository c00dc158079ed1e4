/*
 * Assembles a file logger from a file manager and a formatter and registers it with the shared
 * framework, giving every log added this way the same limits.
 */
#include "app/core/foundation/log/OVLoggerConfiguratorProtocol.h"

#include "app/core/foundation/log/FileLogger.h"
#include "app/core/foundation/log/LogFileManager.h"
#include "app/core/foundation/log/LogFramework.h"

namespace orv {

OVLoggerConfiguratorProtocol::~OVLoggerConfiguratorProtocol() = default;

void OVLoggerConfiguratorProtocol::addFileLogger(std::shared_ptr<LogFileManager> fileManager,
                                                 std::shared_ptr<LogFormatter> formatter) {
    // This must come before the move below, which leaves fileManager null.
    fileManager->setMaximumNumberOfLogFiles(kOVLogMaximumNumberOfLogFiles);
    auto logger = std::make_shared<FileLogger>(std::move(fileManager), kOVLogMaximumFileSize);
    logger->setLogFormatter(std::move(formatter));
    LogFramework::sharedInstance().addLogger(std::move(logger));
}

}  // namespace orv
