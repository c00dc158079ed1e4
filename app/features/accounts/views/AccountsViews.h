#pragma once

namespace orv {

// Start-up of the accounts screens' views: registers their classes by name and the layouts
// their interface files stand for ("BalanceCell", "BalanceViewCell", "BalanceSectionHeader",
// "AccountItemCell", "BalanceHelpView", "BalanceStatusView"). Safe to call more than once.
class AccountsViews {
public:
    static void registerServices();
};

}  // namespace orv
