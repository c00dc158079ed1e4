#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"

namespace orv {

// Turns Salt Edge's bank records into the banks the application offers, in the records' order:
// inactive banks are dropped, then active banks of an excluded mode, each with an information
// line in the online-banking log. A bank without a mode is kept: it matches no excluded mode.
class OBSaltedgeProvidersConverter {
public:
    static constexpr const char* kMethodName =
        "convertSaltedgeProvidersToOBBank(providers:providerSource:excludeProvidersMode:)";

    static std::vector<std::shared_ptr<banking::OBBank>> convertSaltedgeProvidersToOBBank(
        const std::optional<std::vector<std::shared_ptr<OVSaltedgeProvider>>>& providers,
        OBBankSource providerSource, const std::vector<std::string>& excludeProvidersMode);
};

}  // namespace orv
