/*
 * Keeps the objects in an optional vector, in which "not loaded" and "loaded but empty" are
 * different states. Removal finds its object through indexOfObject, so both follow the same
 * identity rule.
 */
#include "app/core/model/ImageAttachmentList.h"

#include <algorithm>

namespace orv {

fnd::ObjectPtr ImageAttachmentList::objectAtIndex(size_t index) const {
    return index < count() ? (*items_)[index] : nullptr;
}

std::optional<size_t> ImageAttachmentList::indexOfObject(const fnd::ObjectPtr& object) const {
    if (!object || !items_) {
        return std::nullopt;
    }
    auto found = std::find(items_->begin(), items_->end(), object);
    if (found == items_->end()) {
        return std::nullopt;
    }
    return size_t(found - items_->begin());
}

void ImageAttachmentList::addObject(fnd::ObjectPtr object) {
    if (!items_) {
        items_.emplace();
    }
    items_->push_back(std::move(object));
}

std::optional<size_t> ImageAttachmentList::removeObject(const fnd::ObjectPtr& object) {
    std::optional<size_t> index = indexOfObject(object);
    if (index) {
        // An index is only found in a loaded list, so items_ can be dereferenced here. Erasing the
        // last element leaves the list loaded and empty.
        items_->erase(items_->begin() + std::ptrdiff_t(*index));
    }
    return index;
}

}  // namespace orv
