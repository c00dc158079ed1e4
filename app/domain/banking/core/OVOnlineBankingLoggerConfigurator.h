#pragma once

#include <filesystem>

#include "app/core/foundation/log/OVLoggerConfiguratorProtocol.h"

namespace orv {

// The online-banking log: context 2 only, in <caches>/Logs/OB, files named
// "onlinebanking_orvane.log" and older ones.
class OVOnlineBankingLoggerConfigurator : public OVLoggerConfiguratorProtocol {
public:
    static std::filesystem::path logsDirectory();

    void configureLogger() override;
};

}  // namespace orv
