#pragma once

#include <memory>

namespace orv {

class OBConfigurationManager;
class OBTransactionsDelegate;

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

}  // namespace orv
