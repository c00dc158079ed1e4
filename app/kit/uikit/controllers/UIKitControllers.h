#pragma once

namespace orv {

// What the kit's controllers register at start-up.
class UIKitControllers {
public:
    UIKitControllers() = delete;

    // The class-named layouts of storyboard screens (the load-view hook), and
    // the screens' own answers (bar hidden, bar covered while moving) for the
    // navigation slide, and the ledger's wait view over the activity manager. Called once by
    // the program; again does nothing new.
    static void registerServices();
};

}  // namespace orv
