#pragma once

#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/View.h"

namespace ui {

enum class ScrollViewKeyboardDismissMode : int64_t { None = 0, OnDrag = 1, Interactive = 2 };

// A view whose content is larger than itself: the content offset is the
// origin of its bounds. Scrolling by touch is left to the input layer.
class ScrollView : public View {
public:
    using View::View;

    const fnd::Size& contentSize() const { return contentSize_; }
    void setContentSize(const fnd::Size& size);
    fnd::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(const fnd::Point& offset);
    void setContentOffset(const fnd::Point& offset, bool animated);
    const cg::EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const cg::EdgeInsets& insets);
    // The content inset plus the safe area the scroll view overlaps.
    cg::EdgeInsets adjustedContentInset() const;
    const cg::EdgeInsets& scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
    void setScrollIndicatorInsets(const cg::EdgeInsets& insets) { scrollIndicatorInsets_ = insets; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
    void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }

    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    fnd::Size contentSize_;
    cg::EdgeInsets contentInset_;
    cg::EdgeInsets scrollIndicatorInsets_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
};

}  // namespace ui
