#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace orv {

class BudgetArcView;

// The progress ring behind a category icon, as the tiles use it: progress,
// the disc and ring flags, the value colours and the inner disc's
// diameter. make() gives the chart views' ring unless a factory is set
// (tests set one to watch the rings a grid makes).
class BudgetArcRing : public ui::View {
public:
    using Factory = std::function<std::shared_ptr<BudgetArcRing>(const fnd::Rect& frame)>;

    using ui::View::View;

    // A ring from the registered factory, else the chart views' ring.
    static std::shared_ptr<BudgetArcRing> make(const fnd::Rect& frame = {});
    // Null returns to the chart views' ring.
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
    // The progress, with two decimals ("progress" "0.15"), besides the view's own.
    void describeForDump(ui::DumpAttributes& attributes) const override;
};

// The ring of the chart views (BudgetArcView) behind this interface: a BudgetArcView filling the
// bounds, set up as a laid-out one would be (ring drawn, arc filled clockwise, theme colours),
// with the tile's colours kept as given so that none still means the theme's.
class BudgetArcChartRing : public BudgetArcRing {
public:
    static constexpr const char* kClassName = "BudgetArcChartRing";

    using BudgetArcRing::BudgetArcRing;

    double procent() const override;
    void setProcent(double procent) override;
    bool fillBackground() const override;
    void setFillBackground(bool fill) override;
    bool fillBorder() const override;
    void setFillBorder(bool fill) override;
    bool isNegativeColor() const override;
    void setIsNegativeColor(bool negative) override;
    bool isDisabledColor() const override;
    void setIsDisabledColor(bool disabled) override;
    const std::optional<cg::Color>& positiveFillColor() const override { return positiveFill_; }
    void setPositiveFillColor(std::optional<cg::Color> color) override;
    const std::optional<cg::Color>& negativeFillColor() const override { return negativeFill_; }
    void setNegativeFillColor(std::optional<cg::Color> color) override;
    double diametrImageBackground() const override;
    void copyMainPropertyFrom(const BudgetArcRing& other) override;

    // The chart view that draws the ring.
    const std::shared_ptr<BudgetArcView>& arcView() const { return arc_; }

    std::string className() const override { return kClassName; }

protected:
    void didInit() override;

private:
    // Shows a change the chart view does not redraw for on its own.
    void redraw();

    std::shared_ptr<BudgetArcView> arc_;
    std::optional<cg::Color> positiveFill_;
    std::optional<cg::Color> negativeFill_;
};

}  // namespace orv
