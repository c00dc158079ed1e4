#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Object.h"

namespace orv {

// The pictures of one record as a single list object. The record owns it; the rows and the
// viewer that show the pictures while the record is edited hold it weakly, so a picture removed
// anywhere is gone for all of them. Until the record's folder is read (or an archive brought
// pictures) the list is not loaded: `items()` is empty.
class ImageAttachmentList {
public:
    std::optional<std::vector<fnd::ObjectPtr>>& items() { return items_; }
    const std::optional<std::vector<fnd::ObjectPtr>>& items() const { return items_; }

    size_t count() const { return items_ ? items_->size() : 0; }
    // The element at `index`; none past the end.
    fnd::ObjectPtr objectAtIndex(size_t index) const;
    // The position of this very object (not an equal one); none when it is not listed.
    std::optional<size_t> indexOfObject(const fnd::ObjectPtr& object) const;
    // Appends, loading an empty list first when none was loaded.
    void addObject(fnd::ObjectPtr object);
    // Removes this very object; the position it had, or none when it was not listed (a second
    // removal of the same object changes nothing).
    std::optional<size_t> removeObject(const fnd::ObjectPtr& object);

private:
    std::optional<std::vector<fnd::ObjectPtr>> items_;
};

// Holds a record's list. Copying the holder copies the list into a new one, so a copied record
// never shares its pictures' list with the original.
class OwnedImageAttachmentList {
public:
    OwnedImageAttachmentList() : list_(std::make_shared<ImageAttachmentList>()) {}
    OwnedImageAttachmentList(const OwnedImageAttachmentList& other)
        : list_(std::make_shared<ImageAttachmentList>(*other.list_)) {}
    OwnedImageAttachmentList& operator=(const OwnedImageAttachmentList& other) {
        if (this != &other) {
            *list_ = *other.list_;
        }
        return *this;
    }

    const std::shared_ptr<ImageAttachmentList>& list() const { return list_; }
    ImageAttachmentList* operator->() const { return list_.get(); }

private:
    std::shared_ptr<ImageAttachmentList> list_;
};

}  // namespace orv
