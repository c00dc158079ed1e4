#pragma once

#include <memory>

namespace orv {

class OBConnectionsCoordinator;

// The online-banking connect flow in the program: its screens and the requirement checkers'
// factory; the embedded sign-in (the newer sign-in flow inside the connect flow); the one
// connections coordinator, made at the launch over the key window and the program's
// configuration, which shows the refresh pages the loads ask for; and the accounts screens'
// requirement check (a checker presenting from the key window's top controller, kept until it
// answers), reconnect (the coordinator) and fresh Plaid connection (the router's Plaid provider
// with the coordinator as connection delegate). Once, at start-up, on the main thread, after
// registerOnlineBankingShellHooks.
void registerOnlineBankingFlowShellHooks();

// The coordinator made at the launch; none before it.
std::shared_ptr<OBConnectionsCoordinator> programConnectionsCoordinator();

}  // namespace orv
