/*
 * Links a constraint to a parent by observing the parent's "constant" key and copying each later
 * value through setConstant. Linking again replaces the observation, and linking to null ends it.
 */
#include "app/kit/uikit/views/LayoutConstraint.h"

#include "app/core/foundation/objects/KeyValueObserver.h"

namespace orv {

LayoutConstraint::~LayoutConstraint() {
    // End the observation before the parent can be released.
    observer_.reset();
    parent_.reset();
}

void LayoutConstraint::setParentConstraint(std::shared_ptr<ui::LayoutConstraint> parent) {
    parent_ = std::move(parent);
    if (!parent_) {
        observer_.reset();
        return;
    }
    // This constraint owns the observer, so a strong capture of itself would form a cycle and the
    // destructor would not run.
    std::weak_ptr<LayoutConstraint> weakSelf = self<LayoutConstraint>();
    std::weak_ptr<ui::LayoutConstraint> weakParent = parent_;
    observer_ = KeyValueObserver::observeObject(
        parent_, "constant", [weakSelf, weakParent](const KeyValueObserver::Change&) {
            auto follower = weakSelf.lock();
            auto parent = weakParent.lock();
            if (follower && parent) {
                follower->setConstant(parent->constant());
            }
        });
}

}  // namespace orv
