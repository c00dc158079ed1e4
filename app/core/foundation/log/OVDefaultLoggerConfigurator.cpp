/*
 * Assembles the general log from a file manager with its default settings and a deny-list
 * formatter wrapped around the system log formatter, and registers both through addFileLogger.
 */
#include "app/core/foundation/log/OVDefaultLoggerConfigurator.h"

#include <memory>

#include "app/core/foundation/log/LogFileManager.h"
#include "app/core/foundation/log/OVDefaultLogFormatter.h"
#include "app/core/foundation/log/OVSystemLogFormatter.h"

namespace orv {

void OVDefaultLoggerConfigurator::configureLogger() {
    addFileLogger(
        std::make_shared<LogFileManager>(),
        std::make_shared<OVDefaultLogFormatter>(std::make_shared<OVSystemLogFormatter>()));
}

}  // namespace orv
