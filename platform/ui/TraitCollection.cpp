/*
 * Copies the environment's device and layout settings into a value of its own, so traits already
 * taken do not follow later changes to the environment.
 */
#include "platform/ui/TraitCollection.h"

namespace ui {

TraitCollection TraitCollection::current() {
    return fromEnvironment(Environment::current());
}

TraitCollection TraitCollection::fromEnvironment(const Environment& environment) {
    TraitCollection traits;
    traits.userInterfaceIdiom = environment.idiom;
    traits.horizontalSizeClass = environment.horizontalSizeClass;
    traits.verticalSizeClass = environment.verticalSizeClass;
    traits.displayScale = environment.screenScale;
    traits.layoutDirection = environment.layoutDirection;
    traits.forceTouchCapability = environment.forceTouchCapability;
    return traits;
}

}  // namespace ui
