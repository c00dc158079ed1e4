/*
 * Passes each provider record through OBSaltedgeModels and filters the resulting banks, not the
 * records, so the tests rely on what that builder makes of status and mode. Kept banks hold their
 * provider record.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeProvidersConverter.h"

#include <algorithm>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"

namespace orv {

std::vector<std::shared_ptr<banking::OBBank>>
OBSaltedgeProvidersConverter::convertSaltedgeProvidersToOBBank(
    const std::optional<std::vector<std::shared_ptr<OVSaltedgeProvider>>>& providers,
    OBBankSource providerSource, const std::vector<std::string>& excludeProvidersMode) {
    std::vector<std::shared_ptr<banking::OBBank>> banks;
    // A missing list and an empty one give the same empty result.
    if (!providers) {
        return banks;
    }
    banks.reserve(providers->size());
    for (const auto& provider : *providers) {
        // Skipped here because the builder would answer a null record with a nameless bank.
        if (!provider) {
            continue;
        }
        auto bank = OBSaltedgeModels::bankWithSaltedgeProvider(provider, providerSource);
        // Tested before the mode, so an inactive bank of an excluded mode is logged once, as
        // inactive.
        if (!bank->isActive()) {
            OVLogServiceFacade::obLogInfoWithMethodName(
                kMethodName, __LINE__,
                "SaltedgeProvidersConverter: Ignore non active bank '" + bank->bankCode() + "'");
            continue;
        }
        // The mode must match an excluded one exactly, including capitals.
        const auto& mode = bank->mode();
        if (mode && std::find(excludeProvidersMode.begin(), excludeProvidersMode.end(), *mode) !=
                        excludeProvidersMode.end()) {
            OVLogServiceFacade::obLogInfoWithMethodName(
                kMethodName, __LINE__,
                "SaltedgeProvidersConverter: Ignore bank '" + bank->bankCode() + "' mode = '" +
                    *mode + "'");
            continue;
        }
        banks.push_back(std::move(bank));
    }
    return banks;
}

}  // namespace orv
