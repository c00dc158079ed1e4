#pragma once

#include <optional>

#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/ui/View.h"

namespace orv {

// A view that fills and strokes a rounded rectangle, optionally dashed. The
// border path lies inside the bounds by half the border width, so the whole
// stroke shows. Starts clear, with no radius and no border; every setter
// shows the new look at once.
class RoundCornerView : public ui::View, public MainPropertyCopying {
public:
    using ui::View::View;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    const std::optional<cg::Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<cg::Color> color);
    const std::optional<cg::Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<cg::Color> color);
    // Dashes of 6 points with gaps of 3.
    bool borderDashedStyle() const { return borderDashedStyle_; }
    void setBorderDashedStyle(bool dashed);
    // The bounds inset by half the border width: a rectangle without a
    // radius, else a rounded rectangle; its line width is the border width.
    const cg::Path& borderPath() const { return borderPath_; }

    // The view properties, then from another round-corner view its radius,
    // border width and colour, fill colour and dashed style.
    void copyMainPropertyFrom(const ui::View& source) override;

    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;

protected:
    void didInit() override;
    // Builds the paths from the bounds, radius and width.
    virtual void updatePaths();
    // Shows the border colour.
    virtual void updateStroke();
    // The rectangle the border path was built for.
    fnd::Rect borderRect() const;

private:
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    std::optional<cg::Color> borderColor_ = cg::Color::clear();
    std::optional<cg::Color> fillColor_ = cg::Color::clear();
    bool borderDashedStyle_ = false;
    cg::Path borderPath_;
    fnd::Rect pathRect_;
};

}  // namespace orv
