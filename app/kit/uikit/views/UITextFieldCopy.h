#pragma once

namespace ui {
class TextField;
class View;
}  // namespace ui

namespace orv {

// Copying text fields from placeholder views.
class UITextFieldCopy {
public:
    // The view properties, then from a text field or a label its text, text
    // colour and alignment (not its font).
    static void copyMainPropertyFrom(ui::TextField& field, const ui::View& source);
};

}  // namespace orv
