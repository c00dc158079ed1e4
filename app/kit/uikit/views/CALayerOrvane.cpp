#include "app/kit/uikit/views/CALayerOrvane.h"

#include <memory>
#include <vector>

#include "platform/ui/Layer.h"

namespace orv {

void CALayerOrvane::removeAllSublayers(ui::Layer& layer) {
    // Removing changes the list: work on a copy.
    const std::vector<std::shared_ptr<ui::Layer>> sublayers = layer.sublayers();
    for (const auto& sublayer : sublayers) {
        sublayer->removeFromSuperlayer();
    }
}

}  // namespace orv
