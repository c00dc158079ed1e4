#pragma once

namespace orv {

// The More menu's support services at start-up.
class MoreSupport {
public:
    // The diagnostic text at launch (DiagnosticsHook), the start-up prompts' version
    // check (PromotionHooks::checkForUpdatesIfNeeded) and the desktop-edition notice's
    // observer. Called once by the program before the launch, on the main thread.
    static void registerServices();
};

}  // namespace orv
