#pragma once

// What must hold before online banking goes on for a bank, as a set of single bits, and the
// protocol through which the connect flow reports to its owner.

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

class OnlineBankingCoordinator;

// A set of requirements over an unsigned 64-bit integer. The empty set (0) stands for all three;
// steps are always taken lowest bit first: account, service provider, bank connection.
using OnlineBankingRequirements = uint64_t;

// A signed-in cloud account whose e-mail address is verified.
inline constexpr OnlineBankingRequirements OnlineBankingRequirementAccount = 1;
// The user accepted the data provider that serves the bank.
inline constexpr OnlineBankingRequirements OnlineBankingRequirementServiceProvider = 4;
// A working connection to the bank.
inline constexpr OnlineBankingRequirements OnlineBankingRequirementBankConnection = 8;
inline constexpr OnlineBankingRequirements OnlineBankingRequirementsAll =
    OnlineBankingRequirementAccount | OnlineBankingRequirementServiceProvider |
    OnlineBankingRequirementBankConnection;

namespace online_banking_requirements {

// The three requirements of the set, the empty set counting as all of them; bits that name no
// requirement are dropped.
constexpr OnlineBankingRequirements normalized(OnlineBankingRequirements requirements) {
    return requirements == 0 ? OnlineBankingRequirementsAll
                             : requirements & OnlineBankingRequirementsAll;
}

// The step a set takes first (its lowest requirement), or 0 when it holds none of the three.
// Unlike `normalized`, the empty set here means nothing is left.
constexpr OnlineBankingRequirements nextStep(OnlineBankingRequirements requirements) {
    const OnlineBankingRequirements known = requirements & OnlineBankingRequirementsAll;
    return known & (~known + 1);
}

}  // namespace online_banking_requirements

// How the connect flow reports to its owner. The flow ends with exactly one of the finish or the
// cancel; the optional questions have the answers given in their comments when not overridden.
class OnlineBankingCoordinatorDelegate {
public:
    virtual ~OnlineBankingCoordinatorDelegate() = default;

    // Every requirement is met and the flow's screens are gone. `needsReselectAccounts`: the
    // online accounts of a renewed connection must be chosen again; `selectedBankCode`: the bank
    // code of a connection a provider reported to the flow.
    virtual void onlineBankingCoordinatorDidFinish(
        OnlineBankingCoordinator& coordinator, bool needsReselectAccounts,
        const std::optional<std::string>& selectedBankCode) = 0;
    // The user cancelled a step, the sign-in or a provider page, or closed an error alert.
    virtual void onlineBankingCoordinatorDidCancel(OnlineBankingCoordinator& coordinator) = 0;
    // Declared for owners; the flow itself never sends it.
    virtual void onlineBankingCoordinatorDidFinishAndNeedsShowAccountList(
        OnlineBankingCoordinator& coordinator) = 0;
    // A requirement became met (the flow sends it for the account requirement).
    virtual void onlineBankingCoordinator(OnlineBankingCoordinator& /*coordinator*/,
                                          OnlineBankingRequirements /*requirement*/) {}
    // Whether a connected (or any Plaid) bank's stored connection is re-checked with the
    // provider before the bank-connection step counts as met. Not overridden: no.
    virtual bool onlineBankingCoordinatorNeedsRenewConnection(
        OnlineBankingCoordinator& /*coordinator*/) {
        return false;
    }
    // Whether Continue on the service-provider screen goes on to connect the bank; no ends the
    // flow as finished. Not overridden: yes.
    virtual bool onlineBankingCoordinatorNeedsCreateConnection(
        OnlineBankingCoordinator& /*coordinator*/) {
        return true;
    }
};

}  // namespace orv
