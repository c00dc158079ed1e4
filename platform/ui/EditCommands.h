#pragma once

#include <memory>

namespace ui {

class Responder;
class Window;

// The commands a desktop's Edit menu, its keys (Ctrl+X, Ctrl+C, Ctrl+V) and a text field's
// context menu send to the key window's first responder.
enum class EditCommand { Cut, Copy, Paste };

// Carries the edit commands and the Print command to the responders of a window. Copy and Cut
// take all of a field's text (fields have no selection: the caret stays at the end) through
// the general pasteboard; Paste types the pasteboard's text into the field, so its delegate
// and its filters see it as typed. Main thread only.
class EditCommands {
public:
    // Whether the first responder of `window` takes `command` now.
    static bool canPerform(EditCommand command, const Window& window);
    // Performs it; false when the first responder does not take it (or its delegate refused).
    static bool perform(EditCommand command, Window& window);

    // Who prints for the Print command: the first responder's chain first, else the screens
    // the user sees (the front-most presented screen, the top of its navigation stack, the
    // selected tab), deepest first. Null when nothing shown can print.
    static std::shared_ptr<Responder> printTarget(const Window& window);
};

}  // namespace ui
