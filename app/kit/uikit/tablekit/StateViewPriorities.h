#pragma once

#include "platform/ui/View.h"

namespace orv {

// Gives `view` one content-hugging and one compression-resistance priority
// on both axes, as the state views set up their parts.
inline void setStateViewPriorities(ui::View& view, ui::LayoutPriority hugging,
                                   ui::LayoutPriority compression) {
    for (auto axis : {ui::LayoutConstraintAxis::Horizontal, ui::LayoutConstraintAxis::Vertical}) {
        view.setContentHuggingPriority(hugging, axis);
        view.setContentCompressionResistancePriority(compression, axis);
    }
}

}  // namespace orv
