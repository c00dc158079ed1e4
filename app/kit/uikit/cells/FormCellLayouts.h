#pragma once

namespace orv {

// The layouts of the form rows: text field and text view rows, the title,
// detail and picture rows, switch and button rows. Every constant a layout
// picks is listed in this folder's README.
class FormCellLayouts {
public:
    static void registerLayouts();
};

}  // namespace orv
