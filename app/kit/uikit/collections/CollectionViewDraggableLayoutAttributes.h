#pragma once

#include <memory>

#include "platform/ui/CollectionViewLayout.h"

namespace orv {

// What the draggable layouts add to every element's attributes: the grid is
// in edit mode, and this element is the current drop target. Two sets of
// added fields are equal only when both flags are.
class CollectionViewDraggableLayoutAttributes : public ui::LayoutAttributesFields {
public:
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { editing_ = editing; }
    bool isDropTarget() const { return dropTarget_; }
    void setDropTarget(bool dropTarget) { dropTarget_ = dropTarget; }

    std::unique_ptr<ui::LayoutAttributesFields> clone() const override;
    bool equals(const ui::LayoutAttributesFields& other) const override;
    bool isEqualToCollectionViewDraggableLayoutAttributes(
        const CollectionViewDraggableLayoutAttributes& other) const;

    // The draggable fields of `attributes`, or null when it has none.
    static CollectionViewDraggableLayoutAttributes* of(
        const ui::CollectionViewLayoutAttributes& attributes);
    // The draggable fields of `attributes`, added (both flags off) when it
    // had none.
    static CollectionViewDraggableLayoutAttributes& ensure(
        ui::CollectionViewLayoutAttributes& attributes);

private:
    bool editing_ = false;
    bool dropTarget_ = false;
};

}  // namespace orv
