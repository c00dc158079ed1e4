#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace orv {

// The progress ring behind a category icon, as the tiles use it: progress,
// the disc and ring flags, the value colours and the inner disc's
// diameter. The chart views provide the full ring; until they register it
// (setFactory), make() gives the plain stand-in of this library.
class BudgetArcRing : public ui::View {
public:
    using Factory = std::function<std::shared_ptr<BudgetArcRing>(const fnd::Rect& frame)>;

    using ui::View::View;

    // A ring from the registered factory, else the stand-in.
    static std::shared_ptr<BudgetArcRing> make(const fnd::Rect& frame = {});
    // Null returns to the stand-in.
    static void setFactory(Factory factory);

    virtual double procent() const = 0;
    // Negative values are stored as 0.
    virtual void setProcent(double procent) = 0;
    virtual bool fillBackground() const = 0;
    virtual void setFillBackground(bool fill) = 0;
    virtual bool fillBorder() const = 0;
    virtual void setFillBorder(bool fill) = 0;
    virtual bool isNegativeColor() const = 0;
    virtual void setIsNegativeColor(bool negative) = 0;
    virtual bool isDisabledColor() const = 0;
    virtual void setIsDisabledColor(bool disabled) = 0;
    // None: the theme's value colour.
    virtual const std::optional<cg::Color>& positiveFillColor() const = 0;
    virtual void setPositiveFillColor(std::optional<cg::Color> color) = 0;
    virtual const std::optional<cg::Color>& negativeFillColor() const = 0;
    virtual void setNegativeFillColor(std::optional<cg::Color> color) = 0;
    // The inner disc's diameter.
    virtual double diametrImageBackground() const = 0;
    // Frame, colours, content mode, flags and progress of `other`.
    virtual void copyMainPropertyFrom(const BudgetArcRing& other) = 0;
};

// The plain ring used until the chart views register theirs: a track, an
// arc for the progress (a full turn at 1) and, when asked, a filled disc.
class BudgetArcStandInView : public BudgetArcRing {
public:
    static constexpr const char* kClassName = "BudgetArcStandInView";

    using BudgetArcRing::BudgetArcRing;

    double procent() const override { return procent_; }
    void setProcent(double procent) override;
    bool fillBackground() const override { return fillBackground_; }
    void setFillBackground(bool fill) override;
    bool fillBorder() const override { return fillBorder_; }
    void setFillBorder(bool fill) override;
    bool isNegativeColor() const override { return negativeColor_; }
    void setIsNegativeColor(bool negative) override;
    bool isDisabledColor() const override { return disabledColor_; }
    void setIsDisabledColor(bool disabled) override;
    const std::optional<cg::Color>& positiveFillColor() const override { return positiveFill_; }
    void setPositiveFillColor(std::optional<cg::Color> color) override;
    const std::optional<cg::Color>& negativeFillColor() const override { return negativeFill_; }
    void setNegativeFillColor(std::optional<cg::Color> color) override;
    double diametrImageBackground() const override;
    void copyMainPropertyFrom(const BudgetArcRing& other) override;

    // 1 for rings at most 21 points high, else 3, unless set.
    double lineWidth() const;
    void setCustomLineWidth(std::optional<double> width);

    void draw(cg::Context& context, const fnd::Rect& rect) override;
    std::string className() const override { return kClassName; }

private:
    double procent_ = 0;
    bool fillBackground_ = false;
    bool fillBorder_ = false;
    bool negativeColor_ = false;
    bool disabledColor_ = false;
    std::optional<cg::Color> positiveFill_;
    std::optional<cg::Color> negativeFill_;
    std::optional<double> customLineWidth_;
};

}  // namespace orv
