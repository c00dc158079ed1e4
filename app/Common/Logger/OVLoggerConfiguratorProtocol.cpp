/*
 * Turns a file manager and a formatter into a file logger and hands it to the shared LogFramework.
 */
#include "app/Common/Logger/OVLoggerConfiguratorProtocol.h"

#include "app/Common/Logger/FileLogger.h"
#include "app/Common/Logger/LogFileManager.h"
#include "app/Common/Logger/LogFramework.h"

namespace orv {

OVLoggerConfiguratorProtocol::~OVLoggerConfiguratorProtocol() = default;

void OVLoggerConfiguratorProtocol::addFileLogger(std::shared_ptr<LogFileManager> fileManager,
                                                 std::shared_ptr<LogFormatter> formatter) {
    // Must come before the move below, which empties fileManager. With 20 files of 5 MiB, one log
    // takes about 100 MiB.
    fileManager->setMaximumNumberOfLogFiles(kOVLogMaximumNumberOfLogFiles);
    auto logger = std::make_shared<FileLogger>(std::move(fileManager), kOVLogMaximumFileSize);
    logger->setLogFormatter(std::move(formatter));
    LogFramework::sharedInstance().addLogger(std::move(logger));
}

}  // namespace orv
