#pragma once

#include <cstdint>
#include <memory>

namespace orv {

class AnalyticSystemProtocol;

// Builds the analytic system of a type: 0 the Pinpoint system over the cloud service's
// configuration and credentials; any other none.
class OVAnalyticsSystemsFactory {
public:
    OVAnalyticsSystemsFactory() = delete;
    static std::shared_ptr<AnalyticSystemProtocol> analyticsSystemWithType(int64_t type);
};

}  // namespace orv
