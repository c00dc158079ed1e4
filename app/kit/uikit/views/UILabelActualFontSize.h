#pragma once

namespace ui {
class Label;
class View;
}  // namespace ui

namespace orv {

// Measurements and copying of labels.
class UILabelActualFontSize {
public:
    // The point size the label draws its text at once shrunk to fit its
    // frame (down to its minimum scale factor).
    static double actualFontSize(const ui::Label& label);

    // The view properties except the label's own background colour and
    // content mode, then from a label its font, text, text colour, number of
    // lines and alignment, or from a text field its font, text, text colour
    // and alignment.
    static void copyMainPropertyFrom(ui::Label& label, const ui::View& source);
};

}  // namespace orv
