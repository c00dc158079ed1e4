#pragma once

namespace ui {
class View;
}

namespace orv {

// A view class of the application that copies more than the main view
// properties from a placeholder view (calling UIViewCopy::copyViewProperties
// first).
class MainPropertyCopying {
public:
    virtual ~MainPropertyCopying() = default;
    virtual void copyMainPropertyFrom(const ui::View& source) = 0;
};

// Copying the look of a placeholder view (one laid out in a layout file) to
// the view that replaces it.
class UIViewCopy {
public:
    // Takes the placeholder's main properties as the receiver's kind
    // copies them: labels, text fields and image views add their own (see
    // UILabelActualFontSize, UITextFieldCopy, UIImageViewCopy), application
    // views theirs (MainPropertyCopying); any other view copies the view
    // properties alone.
    static void copyMainPropertyFrom(ui::View& view, const ui::View& source);

    // The view properties every kind copies: frame, background colour, tint
    // colour (as the source shows it) and content mode.
    static void copyViewProperties(ui::View& view, const ui::View& source);
};

}  // namespace orv
