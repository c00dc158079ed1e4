#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics/Color.h"

namespace ui {
class View;
}

namespace orv {

// Layer and theme properties of views.
class UIViewLayer {
public:
    // The layer's border colour; setting one also gives the layer a border
    // 1 point wide.
    static std::optional<cg::Color> layerBorderColor(const ui::View& view);
    static void setLayerBorderColor(ui::View& view, std::optional<cg::Color> color);

    // True when the layout direction for the view's semantic content
    // attribute is right to left.
    static bool isRightToLeftLayoutDirection(const ui::View& view);

    // A theme variant number the view carries (0 until set).
    static int64_t theme(const ui::View& view);
    static void setTheme(ui::View& view, int64_t theme);
};

}  // namespace orv
