#pragma once

namespace orv {

// The online-banking connect screens in the program: the error alerts the accounts screens and
// the account list show are the connect screens' factory, its flows run by the one connections
// coordinator. Once, at start-up, on the main thread, after registerOnlineBankingFlowShellHooks.
void registerOnlineBankingConnectShellHooks();

}  // namespace orv
