/*
 * Defines the virtual destructor of the log service interface.
 */
#include "app/core/foundation/log/OVLogServiceProtocol.h"

namespace orv {

OVLogServiceProtocol::~OVLogServiceProtocol() = default;

}  // namespace orv
