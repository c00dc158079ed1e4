#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace ui {
class ShapeLayer;
}

namespace orv {
class BudgetArcViewModel;
}

namespace orv::today {

// The ring around a category picture: a thin circle that fills clockwise from the top as a
// budget is used, with an optional tinted disc inside. It draws with three shape layers, made
// on first need, and takes its colours from the widget palette (the suite's theme, read at
// every draw). A draw that finds the ring's size, values, flags, colours and theme as the last
// one left them leaves the layers as they are; any change hides them all and sets up those
// the ring now needs.
//
// Only the `procent` and `fillBackground` setters ask for a redraw.
class BudgetArcView : public ui::View {
public:
    static constexpr const char* kClassName = "BudgetArcView";

    using ui::View::View;
    ~BudgetArcView() override;

    // Clear background, ring drawn, clockwise; registers as a theme target (a no-op here).
    void awakeFromNib() override;
    // Stores the palette's fill colours as the view's own.
    void applyTheme();
    void configureWithViewModel(const BudgetArcViewModel& model);

    double procent() const { return procent_; }
    // Stores 0 for a negative value; redraws.
    void setProcent(double procent);
    bool isNegativeColor() const { return isNegativeColor_; }
    void setIsNegativeColor(bool negative) { isNegativeColor_ = negative; }
    // Once the budget is used up, the tint colour instead of the value colours.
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
    // The disc's colours once the budget is used up: the stored ones, else the palette's.
    cg::Color negativeFillColor() const;
    void setNegativeFillColor(std::optional<cg::Color> color) { negativeFillColor_ = color; }
    cg::Color positiveFillColor() const;
    void setPositiveFillColor(std::optional<cg::Color> color) { positiveFillColor_ = color; }

    // The inside disc, the ring (or its unused rest) and the used part of the ring; none until
    // a draw first needs it.
    const std::shared_ptr<ui::ShapeLayer>& backgroundLayer() const { return backgroundLayer_; }
    const std::shared_ptr<ui::ShapeLayer>& borderLayer() const { return borderLayer_; }
    const std::shared_ptr<ui::ShapeLayer>& borderColorLayer() const { return borderColorLayer_; }

    // The custom width in single precision when set; else 1 up to 26 points high and 2 above.
    double lineWidth() const;
    // The bounds inset by half the line width.
    fnd::Rect arcRect() const;
    // The inner diameter, 2 × (⌊arcRect height / 2⌋ − lineWidth / 2), rounded up in single
    // precision: the side a custom category picture is drawn at.
    double diametrImageBackground() const;

    void draw(cg::Context& context, const fnd::Rect& rect) override;
    std::string className() const override { return kClassName; }

private:
    // What a draw set the layers up from.
    struct Shown {
        int64_t theme = 0;
        fnd::Rect bounds;
        double procent = 0;
        bool fillBackground = false;
        bool fillBorder = false;
        bool isNegativeColor = false;
        bool isDisabledColor = false;
        bool clockwiseFill = false;
        std::optional<double> customBorderWidth;
        std::optional<cg::Color> negativeFillColor;
        std::optional<cg::Color> positiveFillColor;
        bool operator==(const Shown&) const = default;
    };

    // Sets the layers up for `shown` (see the class comment).
    void setUpLayers(const Shown& shown);
    // The colour of a used budget in `theme` (the suite's, read once a draw): the tint when
    // disabled, else the value colour.
    cg::Color valueColor(int64_t theme) const;
    // The layer in `slot`, made on first need (without a fill when `strokeOnly`), framed to the
    // bounds and shown.
    std::shared_ptr<ui::ShapeLayer>& layerFor(std::shared_ptr<ui::ShapeLayer>& slot,
                                              bool strokeOnly);

    std::shared_ptr<ui::ShapeLayer> backgroundLayer_;
    std::shared_ptr<ui::ShapeLayer> borderLayer_;
    std::shared_ptr<ui::ShapeLayer> borderColorLayer_;
    bool isNegativeColor_ = false;
    bool isDisabledColor_ = false;
    double procent_ = 0;
    bool fillBackground_ = false;
    bool fillBorder_ = false;
    std::optional<cg::Color> negativeFillColor_;
    std::optional<cg::Color> positiveFillColor_;
    std::optional<double> customBorderWidth_;
    bool clockwiseFill_ = false;
    // None before the first draw.
    std::optional<Shown> shown_;
};

}  // namespace orv::today
