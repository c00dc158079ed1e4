#include "app/Common/Logger/OVLoggerConfiguratorProtocol.h"

namespace orv {

OVLoggerConfiguratorProtocol::~OVLoggerConfiguratorProtocol() = default;

}  // namespace orv
