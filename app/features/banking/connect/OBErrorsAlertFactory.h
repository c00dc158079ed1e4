#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

class Balance;
class OBConfigurationManager;
class OBConnectionsCoordinator;
class OVAlertModel;

// Builds the alert that explains an account's online-banking error and offers the repair that
// fits it. The first row that holds decides:
//
//   customerNotFound                       disconnect the provider, Cancel
//   connectionNotFound, connectionInactive reconnect (rebind the accounts), Cancel
//   accountNotFound                        disconnect the account, Cancel
//   aispConsentExpired, aispConsentRevoked reconnect (Salt Edge only), disconnect the account,
//                                          Cancel
//   bankDisabled                           renew the connection, Cancel
//   partialFetchConnection, cantLoadBalanceForAccount, interactiveStageRequired
//                                          OK (the description filled with the bank's name,
//                                          then the support hint)
//   needsMigrateToBank                     move the bank to its new provider, Cancel
//   anything else                          OK
//
// OK clears the bank's stored errors equal to this one and redraws the accounts lightly. The
// disconnecting actions show the wait view, work on a user-initiated global queue and always
// hide it on the main queue (the renewal then opens the bank list for the account). A missing
// router, open profile or provider skips the ledger step; a missing error store skips the
// clearing. The alert is made and its actions start on the main thread.
class OBErrorsAlertFactory {
public:
    // `coordinator` runs the reconnect, rebind, move and renewal flows and names the open
    // profile and its ledger; without one those flows do nothing and the profile-list
    // provider's open profile serves. `migrationItem` is the move's bank migration item when
    // the caller holds it; else it is looked up at the Salt Edge provider of the bank.
    static std::shared_ptr<OVAlertModel> alertModelForError(
        const fnd::Error& error, const std::shared_ptr<Balance>& balance,
        const std::shared_ptr<OBConfigurationManager>& obConfigurationManager,
        const std::shared_ptr<OBConnectionsCoordinator>& coordinator,
        const fnd::ObjectPtr& migrationItem = nullptr);

    // Answers the screens' alert seam with this factory and the coordinator the source names.
    static void registerMaker(std::function<std::shared_ptr<OBConnectionsCoordinator>()> source);
};

}  // namespace orv
