#pragma once

#include <cstdint>

#include "platform/ui/View.h"

namespace ui {

// The states of a control (bits, with the platform's values).
using ControlState = uint64_t;
namespace ControlStates {
inline constexpr ControlState Normal = 0;
inline constexpr ControlState Highlighted = 1 << 0;
inline constexpr ControlState Disabled = 1 << 1;
inline constexpr ControlState Selected = 1 << 2;
inline constexpr ControlState Focused = 1 << 3;
}  // namespace ControlStates

enum class ContentHorizontalAlignment : int64_t {
    Center = 0,
    Left = 1,
    Right = 2,
    Fill = 3,
    Leading = 4,
    Trailing = 5,
};
enum class ContentVerticalAlignment : int64_t { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

// The base of buttons, fields, switches and the like: enabled, selected and
// highlighted state (each setter overridable; overrides call the base) and
// the alignment of the content.
class Control : public View {
public:
    using View::View;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // The three flags as state bits.
    ControlState state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);
    // Leading and trailing resolved for the layout direction.
    ContentHorizontalAlignment effectiveContentHorizontalAlignment() const;

    void describeForDump(DumpAttributes& attributes) const override;

protected:
    // Called after the state changed (the control shows its new look).
    virtual void stateDidChange();

private:
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
