#pragma once

namespace orv {

class AccountsTab {
public:
    // Registers the header's layout ("BalanceHorizontalWidget") and the phone's root screen of
    // the accounts tab ("MainBalanceViewController", inside its navigation controller, so the
    // tab shows it instead of a placeholder).
    static void registerServices();
};

}  // namespace orv
