#pragma once

#include <memory>

namespace ui {
class StoryboardSegue;
class ViewController;
}  // namespace ui

namespace orv {

class Balance;

// The Salt Edge screens in the program: their scenes and segues, the account list's requester
// of loads, and the destination of the online-banking segues ("OBConnectSegue",
// "BankListSegue"): a presented navigation controller that the Salt Edge coordinator fills with
// the Salt Edge bank list. Once, at start-up, on the main thread.
void registerSaltedgeScreensShellHooks();

// Sets up such a segue's destination: the coordinator with the program's configuration, mode 4
// without an account and 0 with one, started at once. Nothing for another destination.
void prepareSaltedgeBanking(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account);

// A tablet's accounts tab shows the bank list itself (it wraps it in its navigation
// controller): the Salt Edge bank list set up as the coordinator sets it up, mode 4.
std::shared_ptr<ui::ViewController> makeSaltedgeBankList();

}  // namespace orv
