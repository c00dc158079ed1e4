#pragma once

#include <cstdint>
#include <memory>

namespace fnd {
class Object;
}
namespace ui {
class StoryboardSegue;
class ViewController;
}  // namespace ui

namespace orv {

class Balance;

// The online-banking connect screens in the program: the error alerts the accounts screens and
// the account list show are the connect screens' factory, its flows run by the one connections
// coordinator; the connect screen, the bank list and the account selection with their segues.
// Once, at start-up, on the main thread, after registerOnlineBankingFlowShellHooks.
void registerOnlineBankingConnectShellHooks();

// The accounts screens' online-banking destinations, set up over the program's configuration:
// the connect screen ("OBConnectSegue": mode 4 without an account and 0 with one, a connection
// list over Salt Edge, Salt Edge Partners and Plaid, the router, the account session) and the
// bank list ("BankListSegue": mode 4 without an account and 0 with one). `analytics` is the
// connect funnel's source, when there is one. Nothing for another destination.
void prepareOnlineBankingConnect(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                                 const std::shared_ptr<fnd::Object>& analytics);
void prepareOnlineBankingBankList(ui::StoryboardSegue& segue,
                                  const std::shared_ptr<Balance>& account,
                                  const std::shared_ptr<fnd::Object>& analytics);
// The accounts tab's segues, each with a funnel of its own started by the tab's button.
void prepareAccountsTabOnlineBanking(ui::StoryboardSegue& segue);
// A tablet's accounts tab shows the connect screen itself: set up as the phone's segue sets it
// up, not yet in a navigation controller.
std::shared_ptr<ui::ViewController> makeOnlineBankingConnectScreen();

// The connect funnel (the analytics source of type 5): started by a connect button (source 0
// the accounts tab's, 1 the account editor's), registered with the analytics manager; its end
// with an action type; its hand-over to the loads' status, which ends it after the first loads.
std::shared_ptr<fnd::Object> startConnectBankingFunnel(uint64_t source);
void completeConnectBankingFunnel(const std::shared_ptr<fnd::Object>& source, int64_t actionType);
void handConnectBankingFunnelToLoader(const std::shared_ptr<fnd::Object>& source);

}  // namespace orv
