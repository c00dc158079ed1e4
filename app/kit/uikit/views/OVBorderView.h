#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace orv {

// A view with a framed border (the layer's border, with a corner radius) or
// an underline along its bottom edge. Every setter shows the new look at
// once.
class OVBorderView : public ui::View {
public:
    static constexpr int64_t kBorderStyleNone = 0;
    static constexpr int64_t kBorderStyleBottomLine = 1;
    static constexpr int64_t kBorderStyleFrame = 2;

    using ui::View::View;

    int64_t borderStyle() const { return borderStyle_; }
    void setBorderStyle(int64_t style);
    const std::optional<cg::Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<cg::Color> color);
    // Width and radius of the frame; the underline is always drawn with the
    // drawing's default width.
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    void draw(cg::Context& context, const fnd::Rect& rect) override;

private:
    void applyLook();

    int64_t borderStyle_ = kBorderStyleNone;
    std::optional<cg::Color> borderColor_;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
};

}  // namespace orv
