#pragma once

#include <string>
#include <vector>

#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/saltedge/api/OVOnlineBankingAPIProviderType.h"

namespace orv {

// Which of the two Salt Edge providers a component serves, copied into each component that
// needs it; fixed when its owner is made.
struct OBSaltedgeHelper {
    // The languages the Connect page may be opened in.
    std::vector<std::string> supportedLocales;
    OBBankSource bankSource = OBBankHelper::kNone;

    // The twelve codes the configuration gives both providers, in its order.
    static std::vector<std::string> defaultSupportedLocales();

    // "SaltedgePartners" for source 2, else "Saltedge".
    OVOnlineBankingAPIProviderType providerType() const {
        return saltedgeProviderTypeForBankSource(bankSource);
    }
    // "SaltedgeProvider", "SaltedgePartnersProvider", else "Provider type does not set".
    std::string logName() const;
    // The log name, ": " and the message.
    std::string logText(const std::string& message) const { return logName() + ": " + message; }
};

}  // namespace orv
