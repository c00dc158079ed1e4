#pragma once

#include <optional>

#include "platform/ui/Control.h"

namespace ui {

// An on/off control of the platform's fixed size (51 x 31 points; a frame
// of another size keeps its origin). A tap toggles it and sends
// ValueChanged (before TouchUpInside); setOn from code sends nothing.
class Switch : public Control {
public:
    static constexpr double kWidth = 51;
    static constexpr double kHeight = 31;

    explicit Switch(const fnd::Rect& frame = {});

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    virtual void setOn(bool on, bool animated);
    const std::optional<cg::Color>& onTintColor() const { return onTintColor_; }
    void setOnTintColor(std::optional<cg::Color> color);
    const std::optional<cg::Color>& thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(std::optional<cg::Color> color);

    void setFrame(const fnd::Rect& frame) override;
    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void endTrackingWithTouch(const Touch& touch) override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    bool on_ = false;
    std::optional<cg::Color> onTintColor_;
    std::optional<cg::Color> thumbTintColor_;
};

}  // namespace ui
