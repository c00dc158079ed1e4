#pragma once

namespace orv {

// The host commands that stand in for the online-banking screens of a Plaid bank until they
// exist (see docs/headless.md): "ob connect plaid BANK" runs the router's connect for the bank
// with a connection delegate of the program's own, which shows the Link page over the key
// window, hands Link's answer to the provider, and once the item is connected makes one
// ledger account for each of its accounts, bound to it, and starts their first load;
// "ob plaid load BANK" loads the accounts bound to the bank through the router as the
// accounts screen does; "ob plaid status" tells where the last of them is. With
// ORVANE_KILL_AT_FAULT_POINT naming a point of the bank loads ("POINT" or "POINT#N") the
// process kills itself there, as a crash would (the crash tests). Registered once, at
// start-up, on the main thread.
void registerPlaidCommands();

}  // namespace orv
