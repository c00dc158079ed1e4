#pragma once

#include <optional>
#include <typeindex>

#include "platform/graphics/Color.h"

namespace ui {
class Object;
}

namespace orv {

// The text colour of labels inside views of one exact class, kept in the
// platform's appearance registry (the label appearance "when contained in"
// that class).
class CellClassAppearance {
public:
    static std::optional<cg::Color> labelTextColor(std::type_index containerClass);
    static void setLabelTextColor(std::type_index containerClass, const cg::Color& color);
    static std::type_index classOf(const ui::Object& object);
};

}  // namespace orv
