#pragma once

#include <memory>
#include <vector>

namespace ui {
class View;
class Window;
}  // namespace ui

namespace ui::gtk {

// What the keys of a physical keyboard do beyond typing, on the interface's own terms.
// Main thread only.
class KeyCommands {
public:
    // The views of `window` that take key input now (they and their ancestors visible, able to
    // become first responder: a disabled field is not), in the order a person reads the tree:
    // depth first, each view before its subviews.
    static std::vector<std::shared_ptr<View>> keyInputViews(const Window& window);
    // Tab: the next field after the first responder (`backwards`: the one before), round the
    // end; the first (last) one when no field has the focus. False when none takes it.
    static bool focusNextField(Window& window, bool backwards = false);
    // Escape: dismisses the front-most presented screen, else pops the visible navigation
    // stack by one. False when there is nothing to close.
    static bool closeFrontScreen(Window& window);
};

}  // namespace ui::gtk
