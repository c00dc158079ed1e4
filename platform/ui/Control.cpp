#include "platform/ui/Control.h"


namespace ui {

void Control::setEnabled(bool enabled) {
    assertMainThread();
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    assertMainThread();
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    assertMainThread();
    if (highlighted == highlighted_) {
        return;
    }
    highlighted_ = highlighted;
    stateDidChange();
}

ControlState Control::state() const {
    ControlState state = ControlStates::Normal;
    if (highlighted_) {
        state |= ControlStates::Highlighted;
    }
    if (!enabled_) {
        state |= ControlStates::Disabled;
    }
    if (selected_) {
        state |= ControlStates::Selected;
    }
    return state;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    horizontalAlignment_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    verticalAlignment_ = alignment;
    setNeedsLayout();
}

ContentHorizontalAlignment Control::effectiveContentHorizontalAlignment() const {
    const bool rtl =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    switch (horizontalAlignment_) {
        case ContentHorizontalAlignment::Leading:
            return rtl ? ContentHorizontalAlignment::Right : ContentHorizontalAlignment::Left;
        case ContentHorizontalAlignment::Trailing:
            return rtl ? ContentHorizontalAlignment::Left : ContentHorizontalAlignment::Right;
        default:
            return horizontalAlignment_;
    }
}

void Control::stateDidChange() {
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (!enabled_) {
        attributes.emplace_back("enabled", "NO");
    }
    if (selected_) {
        attributes.emplace_back("selected", "YES");
    }
    if (highlighted_) {
        attributes.emplace_back("highlighted", "YES");
    }
}

}  // namespace ui
