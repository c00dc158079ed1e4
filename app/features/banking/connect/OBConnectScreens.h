#pragma once

namespace orv {

// Registers the connect screens with the interface resources: the scene
// "OnlineBanking/OBConnectViewControllerId", the connect panel's layout "OBConnectView", and the
// segues "OBConnectSegue" (the connect screen) and "BankListSegue" (the bank list), both pushed
// onto the source's stack (presented without one), and "AccountListSegue" (the account
// selection, pushed from the connect screen and the bank list). Once, at start-up, on the main
// thread.
class OBConnectScreens {
public:
    static constexpr const char* kConnectSegue = "OBConnectSegue";
    static constexpr const char* kBankListSegue = "BankListSegue";

    static void registerServices();
};

}  // namespace orv
