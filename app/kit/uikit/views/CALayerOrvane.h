#pragma once

namespace ui {
class Layer;
}

namespace orv {

class CALayerOrvane {
public:
    // Removes every sublayer of the layer.
    static void removeAllSublayers(ui::Layer& layer);
};

}  // namespace orv
