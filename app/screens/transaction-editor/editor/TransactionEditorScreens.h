#pragma once

namespace orv {

// Start-up of the editor: its classes, the controller "TransactionViewController" of the
// interface registry and the segue "TransactionViewControllerEdit" that the register, voice
// entry and the planner perform (the editor pushed onto the opener's navigation controller).
// Called once by the application entry and the editor's test main; again does nothing new.
class TransactionEditorScreens {
public:
    static void registerServices();
};

}  // namespace orv
