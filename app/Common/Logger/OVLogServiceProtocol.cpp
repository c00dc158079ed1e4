/*
 * Defines the log service interface's destructor, defaulted out of line.
 */
#include "app/Common/Logger/OVLogServiceProtocol.h"

namespace orv {

OVLogServiceProtocol::~OVLogServiceProtocol() = default;

}  // namespace orv
