#pragma once

#include <memory>

#include "platform/ui/LayoutConstraint.h"

namespace orv {

class KeyValueObserver;

// A constraint whose constant follows the constant of a parent constraint,
// for a mirrored or derived constraint that must move with its parent. Only
// changes made after linking are copied, not the parent's constant at the
// time. The observation holds this constraint weakly and ends when the
// parent is replaced or cleared, or when this constraint goes away.
class LayoutConstraint : public ui::LayoutConstraint {
public:
    using ui::LayoutConstraint::LayoutConstraint;
    ~LayoutConstraint() override;

    const std::shared_ptr<ui::LayoutConstraint>& parentConstraint() const { return parent_; }
    // Follows `parent` from now on (none: follows nothing).
    void setParentConstraint(std::shared_ptr<ui::LayoutConstraint> parent);

    // The observation of the parent's constant, while there is a parent.
    const std::shared_ptr<KeyValueObserver>& observer() const { return observer_; }
    void setObserver(std::shared_ptr<KeyValueObserver> observer) {
        observer_ = std::move(observer);
    }

private:
    std::shared_ptr<ui::LayoutConstraint> parent_;
    std::shared_ptr<KeyValueObserver> observer_;
};

}  // namespace orv
