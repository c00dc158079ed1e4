#pragma once

namespace orv {

// Start-up of the account picker and the account editor.
class AccountsEditor {
public:
    AccountsEditor() = delete;
    // Registers the screens' classes, the controller identifiers "BalanceListViewController"
    // and "BalanceEditViewController" (the editor in its navigation controller), and the segues
    // "BalanceAddSegueId" (picker to editor), "BalanceViewControllerAdd" and
    // "BalanceViewControllerEdit" (pushed on a phone, the editor's navigation controller
    // presented on a tablet). Also registers the layouts the screens use. Safe to call again.
    static void registerServices();
};

}  // namespace orv
