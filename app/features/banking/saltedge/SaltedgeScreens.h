#pragma once

namespace orv {

// Registers the Salt Edge screens with the interface resources: the scenes
// "OnlineBanking/SaltedgeBankListViewControllerId" and "OnlineBanking/OBSaltedgeLoginViewController",
// the bank row's layout, and the segues "PartnersSaltedgeLoginSegue" (the Connect page pushed
// from the bank list) and "saltedgeAccountListControllerSegue" (the account list pushed from the
// Connect page). Once, at start-up, on the main thread.
class SaltedgeScreens {
public:
    static void registerServices();
};

}  // namespace orv
