#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/Object.h"

namespace ui {

class View;

// A rectangle in a view's coordinates that constraints can refer to like a
// view, without being drawn: the view's layout-margins and safe-area guides,
// or a custom guide placed by constraints.
class LayoutGuide : public Object, public LayoutItem {
public:
    enum class Kind { Custom, LayoutMargins, SafeArea };

    explicit LayoutGuide(Kind kind = Kind::Custom) : kind_(kind) {}

    Kind kind() const { return kind_; }
    std::shared_ptr<View> owningView() const { return owningView_.lock(); }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // The guide's rectangle in the owning view's coordinates: the view's
    // bounds inset by its margins or safe area, or for a custom guide where
    // the last layout put it.
    fnd::Rect layoutFrame() const;
    // How far the guide lies inside the owning view's bounds on each side
    // (for a custom guide, as the last layout left it).
    cg::EdgeInsets insetsInOwningView() const;
    // Places a custom guide (the constraint layout does this).
    void setCustomFrame(const fnd::Rect& frame) { customFrame_ = frame; }

protected:
    std::weak_ptr<Object> layoutItem() const override { return self(); }

private:
    friend class View;

    Kind kind_;
    std::weak_ptr<View> owningView_;
    std::string identifier_;
    fnd::Rect customFrame_;
};

}  // namespace ui
