/*
 * Works out a guide's frame and insets: margin and safe-area guides derive the frame from the
 * owner's insets, a custom guide the insets from its stored frame.
 */
#include "platform/ui/LayoutGuide.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

namespace ui {

cg::EdgeInsets LayoutGuide::insetsInOwningView() const {
    auto owner = owningView();
    if (!owner) {
        return {};
    }
    switch (kind_) {
        case Kind::LayoutMargins:
            return owner->effectiveLayoutMargins();
        case Kind::SafeArea:
            return owner->safeAreaInsets();
        case Kind::Custom:
            break;
    }
    // Bounds of 100 by 100 at the origin and a 30 by 40 frame at x 10, y 20 give 20, 10, 40, 60.
    const fnd::Rect b = owner->bounds();
    return {cg::minY(customFrame_) - cg::minY(b), cg::minX(customFrame_) - cg::minX(b),
            cg::maxY(b) - cg::maxY(customFrame_), cg::maxX(b) - cg::maxX(customFrame_)};
}

fnd::Rect LayoutGuide::layoutFrame() const {
    if (kind_ == Kind::Custom) {
        return customFrame_;
    }
    auto owner = owningView();
    return owner ? insetsInOwningView().inset(owner->bounds()) : fnd::Rect();
}

}  // namespace ui
