#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/features/accounts/views/AccountsScreenHooks.h"

namespace ui {
class ViewController;
class Window;
}

namespace orv {

class OBConfigurationManager;
class OBTransactionsDelegate;
namespace banking {
class OBBank;
}

// Online banking in the program: at the launch (ShellHooks::onlineBanking) the configuration
// manager is made and configured, its router handed to the cloud sync engine and the manager
// registered for profile changes; callback links go to the router; the bank webhooks
// (ShellHooks::onlineBankingPushes) load and disconnect through the router; the ledger's
// connection lookup (OnlineBankingHooks::connectionWithBank) and a deleted profile's clean-up
// (ProfileStoreHooks::onlineBanking) ask the router too. Once, at start-up, on the main thread.
void registerOnlineBankingShellHooks();

// The manager made at the launch; none before it.
std::shared_ptr<OBConfigurationManager> programOBConfigurationManager();

// The requester the accounts screens and the account selection hand to the load queue.
std::shared_ptr<OBTransactionsDelegate> programLoadRequester();

// At the program's exit: every bank load waiting or running is cancelled (each ends once, as
// cancelled), so that none starts another request while the exit waits for the last replies.
void cancelOnlineBankingLoadsAtExit();

// What the online-banking screens give the hooks above once they are registered
// (registerOnlineBankingFlowShellHooks); until then each member is empty and the hooks keep their
// least forms (the connect requirement: signed in; a load's refresh request: the load goes on).
struct ProgramBankingScreens {
    std::function<void(const std::shared_ptr<ui::Window>& window)> makeConnectionsCoordinator;
    // A load's refresh requests; false when nothing shows the page.
    std::function<bool(const std::shared_ptr<banking::OBBank>& bank, const std::string& redirectUrl)> refreshPage;
    std::function<bool(const std::shared_ptr<banking::OBBank>& bank, const std::string& linkToken)> refreshLink;
    // The accounts screens' requirement check, reconnect and fresh connection.
    std::function<void(const std::shared_ptr<Balance>& account, uint64_t requirements,
                       AccountsScreenHooks::RequirementCompletion completion)>
        checkRequirements;
    std::function<void(const std::shared_ptr<banking::OBBank>& bank)> reconnectWithBank;
    std::function<void(const std::shared_ptr<banking::OBBank>& bank)> connectBankWithBank;
};
void setProgramBankingScreens(ProgramBankingScreens screens);

// The account editor's list of the provider's duplicates (AccountsScreenHooks::openDuplicates),
// given by the matching screens once they are registered; until then the hook does nothing.
using ProgramDuplicatesOpener =
    std::function<void(ui::ViewController& accountEditor, const std::shared_ptr<Balance>& account)>;
void setProgramDuplicatesOpener(ProgramDuplicatesOpener opener);

}  // namespace orv
