#pragma once

namespace orv {

// The host command that stands in for the error alert's "move the bank" of an account whose
// load ended with a bank move (see docs/headless.md) until the alert exists: "ob saltedge
// migrate BANK NEWBANK SOURCE" asks the connections coordinator to move the accounts bound to
// BANK to the bank NEWBANK of source SOURCE (1 Salt Edge, 2 Salt Edge Partners), as the alert's
// button does: the availability check, then the Salt Edge page of the move. Registered once, at
// start-up, on the main thread.
void registerSaltedgeCommands();

}  // namespace orv
