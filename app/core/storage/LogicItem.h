#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/storage/LogicSelector.h"
#include "platform/foundation/Object.h"

namespace orv {

// One observer registered with a logic: the target (held weakly), the operation to call on it
// and a block called after the operation. An item made without a target calls its block on
// every notification; an item whose target has gone calls nothing.
class LogicItem : public fnd::Object {
public:
    LogicItem(const fnd::ObjectPtr& target, std::optional<LogicSelector> selector,
              std::function<void()> handler);

    fnd::ObjectPtr target() const { return target_.lock(); }
    // Whether the item was made for a target that no longer exists.
    bool isTargetGone() const { return hadTarget_ && target_.expired(); }
    bool hasTarget(const fnd::Object& object) const;
    const std::optional<LogicSelector>& selector() const { return selector_; }
    const std::function<void()>& handler() const { return handler_; }

    // The selector on the target when both are there, then the block when there is one.
    void perform() const;

    // The plain description followed by a blank and the target's description.
    std::string description() const override;
    std::string className() const override { return "LogicItem"; }

private:
    std::weak_ptr<fnd::Object> target_;
    bool hadTarget_;
    std::optional<LogicSelector> selector_;
    std::function<void()> handler_;
};

}  // namespace orv
