/*
 * Fixes the filter mode to deny-list and passes the system log formatter on to the base class.
 */
#include "app/core/foundation/log/OVDefaultLogFormatter.h"

namespace orv {

OVDefaultLogFormatter::OVDefaultLogFormatter(
    std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter)
    : OVContextLogFormatter(Mode::DenyList, std::move(systemLogFormatter)) {}

}  // namespace orv
