#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/kit/uikit/views/UIViewCopy.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace ui {
class ShapeLayer;
}

namespace orv {

class BudgetArcViewModel;

// The round progress mark of budget and goal rows: an optional filled disc and around it a ring
// whose coloured arc starts at the top and covers `procent` of the circle (1.0 is all of it),
// the rest of the ring in the neutral line colour. The colours tell the state: positive,
// negative (over budget) or disabled, disabled winning over negative.
//
// Only the `procent` and `fillBackground` setters ask for a redraw; a caller that changes
// another property and wants it shown asks for the redraw itself.
class BudgetArcView : public ui::View, public ThemeApplying, public MainPropertyCopying {
public:
    static constexpr const char* kClassName = "BudgetArcView";

    // One part of a draw pass: a full disc to fill, or an arc to stroke.
    struct Stroke {
        enum class Kind { Disc, Arc };
        Kind kind = Kind::Arc;
        cg::Color color;
        fnd::Point center;
        double radius = 0;
        double startAngle = 0;
        double endAngle = 0;
        bool clockwise = true;
        // The stroke width (0 for a disc).
        double width = 0;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };

    using ui::View::View;
    ~BudgetArcView() override;

    void awakeFromNib() override;
    void applyTheme() override;
    void copyMainPropertyFrom(const ui::View& source) override;
    void configureWithViewModel(const BudgetArcViewModel& model);

    double procent() const { return procent_; }
    // Stores 0 for a negative value; redraws.
    void setProcent(double procent);
    bool isNegativeColor() const { return isNegativeColor_; }
    void setIsNegativeColor(bool negative) { isNegativeColor_ = negative; }
    bool isDisabledColor() const { return isDisabledColor_; }
    void setIsDisabledColor(bool disabled) { isDisabledColor_ = disabled; }
    bool fillBackground() const { return fillBackground_; }
    // Redraws.
    void setFillBackground(bool fill);
    bool fillBorder() const { return fillBorder_; }
    void setFillBorder(bool fill) { fillBorder_ = fill; }
    bool clockwiseFill() const { return clockwiseFill_; }
    void setClockwiseFill(bool clockwise) { clockwiseFill_ = clockwise; }
    const std::optional<double>& customBorderWidth() const { return customBorderWidth_; }
    void setCustomBorderWidth(std::optional<double> width) { customBorderWidth_ = width; }
    // The stored colours, else the theme's fill colours.
    cg::Color negativeFillColor() const;
    void setNegativeFillColor(std::optional<cg::Color> color) { negativeFillColor_ = color; }
    cg::Color positiveFillColor() const;
    void setPositiveFillColor(std::optional<cg::Color> color) { positiveFillColor_ = color; }

    // Kept for callers that set them up; never drawn into (a draw pass hides them).
    const std::shared_ptr<ui::ShapeLayer>& backgroundLayer() const { return backgroundLayer_; }
    void setBackgroundLayer(std::shared_ptr<ui::ShapeLayer> layer);
    const std::shared_ptr<ui::ShapeLayer>& borderLayer() const { return borderLayer_; }
    void setBorderLayer(std::shared_ptr<ui::ShapeLayer> layer);
    const std::shared_ptr<ui::ShapeLayer>& borderColorLayer() const { return borderColorLayer_; }
    void setBorderColorLayer(std::shared_ptr<ui::ShapeLayer> layer);

    // The custom width when set; else 1 up to 21 points high and 3 above.
    double lineWidth() const;
    // The bounds inset by half the line width.
    fnd::Rect arcRect() const;
    // The diameter of the disc inside the ring (single precision, as the rows size their
    // pictures by it).
    double diametrImageBackground() const;

    // What a draw pass draws, in order.
    std::vector<Stroke> strokes() const;
    void draw(cg::Context& context, const fnd::Rect& rect) override;

private:
    cg::Color stateColor() const;

    double procent_ = 0;
    bool isNegativeColor_ = false;
    bool isDisabledColor_ = false;
    bool fillBackground_ = false;
    bool fillBorder_ = false;
    bool clockwiseFill_ = false;
    std::optional<double> customBorderWidth_;
    std::optional<cg::Color> negativeFillColor_;
    std::optional<cg::Color> positiveFillColor_;
    std::shared_ptr<ui::ShapeLayer> backgroundLayer_;
    std::shared_ptr<ui::ShapeLayer> borderLayer_;
    std::shared_ptr<ui::ShapeLayer> borderColorLayer_;
};

}  // namespace orv
