#pragma once

#include "app/core/foundation/log/OVLoggerConfiguratorProtocol.h"

namespace orv {

// The general log: every context, in the framework's default log folder
// (<caches>/Logs), "orvane.log" and its older files.
class OVDefaultLoggerConfigurator : public OVLoggerConfiguratorProtocol {
public:
    void configureLogger() override;
};

}  // namespace orv
