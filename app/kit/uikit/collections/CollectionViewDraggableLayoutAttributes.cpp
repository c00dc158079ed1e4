/*
 * Lets the edit and drop-target flags travel inside the platform's layout attributes, supplying
 * the copy and comparison that the attributes need for added fields.
 */
#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"

namespace orv {

std::unique_ptr<ui::LayoutAttributesFields> CollectionViewDraggableLayoutAttributes::clone() const {
    return std::make_unique<CollectionViewDraggableLayoutAttributes>(*this);
}

bool CollectionViewDraggableLayoutAttributes::equals(const ui::LayoutAttributesFields& other) const {
    // Fields of an unrelated type fail the cast and count as different, so the flags are compared
    // only between draggable fields.
    const auto* draggable = dynamic_cast<const CollectionViewDraggableLayoutAttributes*>(&other);
    return draggable != nullptr && isEqualToCollectionViewDraggableLayoutAttributes(*draggable);
}

bool CollectionViewDraggableLayoutAttributes::isEqualToCollectionViewDraggableLayoutAttributes(
    const CollectionViewDraggableLayoutAttributes& other) const {
    return editing_ == other.editing_ && dropTarget_ == other.dropTarget_;
}

CollectionViewDraggableLayoutAttributes* CollectionViewDraggableLayoutAttributes::of(
    const ui::CollectionViewLayoutAttributes& attributes) {
    return attributes.fieldsAs<CollectionViewDraggableLayoutAttributes>();
}

CollectionViewDraggableLayoutAttributes& CollectionViewDraggableLayoutAttributes::ensure(
    ui::CollectionViewLayoutAttributes& attributes) {
    if (auto* fields = of(attributes)) {
        return *fields;
    }
    // Reached only when there are no draggable fields; whatever else was held in this slot is
    // replaced.
    attributes.fields.reset(std::make_unique<CollectionViewDraggableLayoutAttributes>());
    return *of(attributes);
}

}  // namespace orv
