/*
 * Maps each provider to a bank through OBPlaidModels and keeps those that are active and whose
 * mode is not on the caller's exclusion list. It is one pass without shared state. The activity
 * test comes first, so an inactive bank with an excluded mode is logged once, as inactive. An
 * absent provider list and an empty one both give an empty result.
 */
#include "app/domain/banking/plaid/PlaidProvidersConverter.h"

#include <algorithm>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"

namespace orv {

std::vector<std::shared_ptr<banking::OBBank>> PlaidProvidersConverter::convertPlaidsProvidersToOBBank(
    const std::optional<std::vector<std::shared_ptr<OVPlaidProvider>>>& providers, OBBankSource source,
    const std::vector<std::string>& excludeProvidersMode) {
    static constexpr const char* kMethod = "convertPlaidsProvidersToOBBank(_:source:excludeProvidersMode:)";
    std::vector<std::shared_ptr<banking::OBBank>> banks;
    if (!providers) {
        return banks;
    }
    banks.reserve(providers->size());
    for (const auto& provider : *providers) {
        auto bank = OBPlaidModels::bankWithPlaidProvider(provider, source);
        if (!bank->isActive()) {
            OVLogServiceFacade::obLogInfoWithMethodName(
                kMethod, __LINE__, "PlaidProvidersConverter: Ignore non active bank '" + bank->bankCode() + "'");
            continue;
        }
        // A bank without a mode counts as mode "", so it stays unless the exclusion list holds an
        // empty string.
        const std::string mode = bank->mode().value_or("");
        if (std::find(excludeProvidersMode.begin(), excludeProvidersMode.end(), mode) != excludeProvidersMode.end()) {
            OVLogServiceFacade::obLogInfoWithMethodName(
                kMethod, __LINE__,
                "PlaidProvidersConverter: Ignore bank '" + bank->bankCode() + "' mode = '" + mode + "'");
            continue;
        }
        banks.push_back(std::move(bank));
    }
    return banks;
}

}  // namespace orv
