/*
 * Joins the pieces a subclass supplies with the raw message text into one log line, without a line
 * break.
 */
#include "app/core/foundation/log/OVLogFormatterProtocol.h"

namespace orv {

OVLogFormatterProtocol::~OVLogFormatterProtocol() = default;

std::string OVLogFormatterProtocol::lineForLogMessage(const LogMessage& message) {
    std::string line = systemInfoForLogMessage(message);
    line += ' ';
    line += logLevelName(message.flag());
    line += ": ";
    line += message.message();
    return line;
}

}  // namespace orv
