/*
 * Registers the grid kit's classes under their class names, skipping names already taken, which
 * makes repeated calls harmless.
 */
#include "app/kit/uikit/collections/UIKitCollections.h"

#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/kit/uikit/collections/CollectionViewHorisontalFlowDraggableLayout.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// The lookup goes by name alone, so a class already registered under T's name is kept and T is not
// registered over it.
template <typename T, typename Super>
void registerOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void UIKitCollections::registerServices() {
    registerOnce<CollectionViewDraggableCell, ui::CollectionViewCell>();
    registerOnce<CollectionViewFlowDraggableLayout, ui::CollectionViewFlowLayout>();
    // Names the flow layout as its superclass, which the line above has registered by then.
    registerOnce<CollectionViewHorisontalFlowDraggableLayout, CollectionViewFlowDraggableLayout>();
}

}  // namespace orv
