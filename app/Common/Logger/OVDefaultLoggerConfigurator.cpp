/*
 * Sets up logging with a single file logger, passing addFileLogger a fresh file manager and a
 * formatter that wraps a second one.
 */
#include "app/Common/Logger/OVDefaultLoggerConfigurator.h"

#include <memory>

#include "app/Common/Logger/LogFileManager.h"
#include "app/Common/Logger/OVDefaultLogFormatter.h"
#include "app/Common/Logger/OVSystemLogFormatter.h"

namespace orv {

void OVDefaultLoggerConfigurator::configureLogger() {
    addFileLogger(
        std::make_shared<LogFileManager>(),
        std::make_shared<OVDefaultLogFormatter>(std::make_shared<OVSystemLogFormatter>()));
}

}  // namespace orv
