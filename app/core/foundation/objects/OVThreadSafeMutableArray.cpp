/*
 * Keeps object pointers in a vector behind one mutex, held for the whole of each operation. Both
 * ways of removing selected objects end in removeObjectsInArray, which matches by isEqual and not
 * by pointer.
 */
#include "app/core/foundation/objects/OVThreadSafeMutableArray.h"

#include <algorithm>

namespace orv {

namespace {

// A null on either side matches nothing, so a null among the objects to remove has no effect.
bool containsEqual(const std::vector<fnd::ObjectPtr>& objects, const fnd::ObjectPtr& element) {
    return std::any_of(objects.begin(), objects.end(), [&](const fnd::ObjectPtr& object) {
        return object && element && object->isEqual(*element);
    });
}

}  // namespace

std::vector<fnd::ObjectPtr> OVThreadSafeMutableArray::array() const {
    std::lock_guard<std::mutex> guard(lock_);
    return storage_;
}

uint64_t OVThreadSafeMutableArray::count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return storage_.size();
}

void OVThreadSafeMutableArray::addObject(const fnd::ObjectPtr& object) {
    if (!object) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    storage_.push_back(object);
}

void OVThreadSafeMutableArray::removeObject(const fnd::ObjectPtr& object) {
    if (!object) {
        return;
    }
    // Called without the lock, since removeObjectsInArray takes it and a std::mutex must not be
    // locked twice by one thread.
    removeObjectsInArray({object});
}

void OVThreadSafeMutableArray::removeObjectsInArray(const std::vector<fnd::ObjectPtr>& objects) {
    std::lock_guard<std::mutex> guard(lock_);
    // isEqual runs under the lock here, so an override must not call back into this list.
    std::erase_if(storage_,
                  [&](const fnd::ObjectPtr& element) { return containsEqual(objects, element); });
}

void OVThreadSafeMutableArray::removeAllObjects() {
    std::lock_guard<std::mutex> guard(lock_);
    storage_.clear();
}

}  // namespace orv
