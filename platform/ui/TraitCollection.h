#pragma once

#include "platform/ui/Environment.h"

namespace ui {

// The traits a controller lays itself out for: the device family, the size
// classes, the scale, the layout direction and whether the screen senses
// pressure. Made from the current Environment; a container may override
// them for a child (a popover's content is compact in width).
struct TraitCollection {
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Phone;
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Unspecified;
    double displayScale = 0;
    UserInterfaceLayoutDirection layoutDirection = UserInterfaceLayoutDirection::LeftToRight;
    ForceTouchCapability forceTouchCapability = ForceTouchCapability::Unknown;

    // The traits of the environment in force.
    static TraitCollection current();
    static TraitCollection fromEnvironment(const Environment& environment);

    bool isHorizontallyCompact() const {
        return horizontalSizeClass == UserInterfaceSizeClass::Compact;
    }

    friend bool operator==(const TraitCollection&, const TraitCollection&) = default;
};

}  // namespace ui
