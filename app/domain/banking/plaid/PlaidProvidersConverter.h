#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/plaid/loading/OVPlaidProvider.h"

namespace orv {

// Turns institutions into banks of a source, in input order: inactive banks and banks whose
// mode is excluded are left out, each with an INFO line.
class PlaidProvidersConverter {
public:
    static std::vector<std::shared_ptr<banking::OBBank>> convertPlaidsProvidersToOBBank(
        const std::optional<std::vector<std::shared_ptr<OVPlaidProvider>>>& providers, OBBankSource source,
        const std::vector<std::string>& excludeProvidersMode);
};

}  // namespace orv
