#pragma once

namespace orv {

// Registers the connect flow's screens with the interface resources: the layout
// "OnlineBankingRequirementsViewController", and OBAvailabilityChecker as the factory of the
// screens' requirement checkers. Once, at start-up, on the main thread.
class OnlineBankingFlowScreens {
public:
    static void registerServices();
};

}  // namespace orv
