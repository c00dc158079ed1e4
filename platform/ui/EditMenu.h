#pragma once

#include <memory>

#include "platform/foundation/Geometry.h"

namespace ui {

class View;
class Window;

// The edit menu of a text field: a bar of the commands the field takes now (Cut, Copy,
// Paste: "edit.cut", "edit.copy", "edit.paste") just above it, or below it where there is no
// room, in front of everything in the field's window. A button performs its command on the
// field (which becomes first responder when the menu shows) and the menu goes. One menu at a
// time. A desktop's right click on a field opens it, as a long press does on the phone. Main
// thread only.
class EditMenu {
public:
    // Shows the menu for `field` (a view taking key input in a window); false, showing
    // nothing, when the field cannot become first responder or no command applies.
    static bool showForField(const std::shared_ptr<View>& field);
    static bool isShown();
    // The menu's frame in its window's points (empty when not shown).
    static fnd::Rect frameInWindow();
    // Takes the menu away (nothing when none shows).
    static void hide();
};

}  // namespace ui
