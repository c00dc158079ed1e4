#include "app/Common/Logger/OVDefaultLoggerConfigurator.h"

#include <memory>

#include "app/Common/Logger/FileLogger.h"
#include "app/Common/Logger/LogFileManager.h"
#include "app/Common/Logger/LogFramework.h"
#include "app/Common/Logger/OVDefaultLogFormatter.h"
#include "app/Common/Logger/OVSystemLogFormatter.h"

namespace orv {

void OVDefaultLoggerConfigurator::configureLogger() {
    auto fileManager = std::make_shared<LogFileManager>();
    fileManager->setMaximumNumberOfLogFiles(kOVLogMaximumNumberOfLogFiles);
    auto logger = std::make_shared<FileLogger>(fileManager, kOVLogMaximumFileSize);
    logger->setLogFormatter(
        std::make_shared<OVDefaultLogFormatter>(std::make_shared<OVSystemLogFormatter>()));
    LogFramework::sharedInstance().addLogger(logger);
}

}  // namespace orv
