#include "platform/ui/Object.h"

#include <cassert>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/UIClasses.h"

namespace ui {

Object::~Object() {
    // Destroy attached state one entry at a time so that a destructor of one
    // entry may still read another.
    while (!attached_.empty()) {
        auto it = std::prev(attached_.end());
        std::shared_ptr<void> keep = std::move(it->second);
        attached_.erase(it);
    }
}

namespace detail {

void finishCreation(Object& object, bool fromLayout) {
    // Every UI object is made here, so the class names are known before any is asked for.
    registerClasses();
    object.fromLayout_ = fromLayout;
    object.buildParts();
    object.didInit();
}

}  // namespace detail

void assertMainThread() {
#ifndef NDEBUG
    assert(fnd::isMainThread() && "UI objects are changed on the main thread only");
#endif
}

}  // namespace ui
