/*
 * Declares the interface of the log service and the context numbers its messages carry, so callers
 * can configure, log and ask for files without including the concrete service.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLoggerConfiguratorProtocol.h"

namespace orv {

// Contexts of log messages.
inline constexpr uint64_t kOVLogContextGeneral = 1;
inline constexpr uint64_t kOVLogContextOnlineBanking = 2;

class OVLogServiceProtocol {
public:
    virtual ~OVLogServiceProtocol();

    virtual void configureLoggers(
        const std::vector<std::shared_ptr<OVLoggerConfiguratorProtocol>>& configurators) = 0;
    // The list is empty when no configured file log takes the context.
    virtual std::vector<std::filesystem::path> logPathesByContext(uint64_t context) = 0;
    virtual void log(const std::string& text, const std::string& methodString, uint64_t level,
                     uint64_t context) = 0;
};

}  // namespace orv
