/*
 * Pairs a weakly held target with a selector and a block; the flag set at construction tells an
 * item made without a target from one whose target has died, since both lock to null.
 */
#include "app/core/storage/LogicItem.h"

#include <utility>

namespace orv {

LogicItem::LogicItem(const fnd::ObjectPtr& target, std::optional<LogicSelector> selector,
                     std::function<void()> handler)
    : target_(target),
      hadTarget_(target != nullptr),
      selector_(std::move(selector)),
      handler_(std::move(handler)) {}

bool LogicItem::hasTarget(const fnd::Object& object) const {
    auto target = target_.lock();
    return target && (target.get() == &object || target->isEqual(object));
}

void LogicItem::perform() const {
    // The locked pointer keeps the target alive until both calls have returned.
    auto target = target_.lock();
    if (hadTarget_ && !target) {
        return;
    }
    if (target && selector_ && selector_->isImplementedBy(*target)) {
        selector_->invoke(*target);
    }
    if (handler_) {
        handler_();
    }
}

std::string LogicItem::description() const {
    auto target = target_.lock();
    return fnd::Object::description() + " " + (target ? target->description() : "(null)");
}

}  // namespace orv
