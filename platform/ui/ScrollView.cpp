#include "platform/ui/ScrollView.h"

#include "platform/graphics/Geometry.h"

namespace ui {

void ScrollView::buildParts() {
    View::buildParts();
    setClipsToBounds(true);
}

void ScrollView::setContentSize(const fnd::Size& size) {
    contentSize_ = size;
}

void ScrollView::setContentOffset(const fnd::Point& offset) {
    const fnd::Rect current = bounds();
    setBounds(fnd::Rect(offset.x, offset.y, current.width(), current.height()));
}

void ScrollView::setContentOffset(const fnd::Point& offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    auto self = this->self<ScrollView>();
    animateWithDuration(0.3, [self, offset] { self->setContentOffset(offset); });
}

void ScrollView::setContentInset(const cg::EdgeInsets& insets) {
    contentInset_ = insets;
}

cg::EdgeInsets ScrollView::adjustedContentInset() const {
    const cg::EdgeInsets safe = safeAreaInsets();
    return {contentInset_.top + safe.top, contentInset_.left + safe.left,
            contentInset_.bottom + safe.bottom, contentInset_.right + safe.right};
}

void ScrollView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    const fnd::Point offset = contentOffset();
    if (offset.x != 0 || offset.y != 0) {
        attributes.emplace_back("contentOffset", cg::stringFromPoint(offset));
    }
    if (contentSize_.width != 0 || contentSize_.height != 0) {
        attributes.emplace_back("contentSize", cg::stringFromSize(contentSize_));
    }
}

}  // namespace ui
