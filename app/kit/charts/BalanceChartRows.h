#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"

namespace ui {
class Label;
class LayoutConstraint;
class View;
}  // namespace ui

namespace orv {

// What the balance chart needs of a legend row: its texts and colour, the width of its value
// column, and the subviews its morph animates.
class PieChartLegendRow {
public:
    virtual ~PieChartLegendRow() = default;
    virtual void setColor(const cg::Color& color, const std::string& title,
                          const std::string& value) = 0;
    virtual void setValueLabelWith(double width) = 0;
    virtual std::shared_ptr<ui::View> colorView() const = 0;
    virtual std::shared_ptr<ui::Label> titleLabel() const = 0;
    virtual std::shared_ptr<ui::Label> valueLabel() const = 0;
};

// What the balance chart needs of a bar row: the name and sum (each shown twice: riding on the
// bar and behind it), the bar's share of the row, and the subviews its morph animates.
class ReportFactRow {
public:
    virtual ~ReportFactRow() = default;
    virtual void setName(const std::string& name) = 0;
    virtual void setSumString(const std::string& sum) = 0;
    // The bar's width becomes the larger of 1 and `fraction` of the row's width less 30.
    virtual void setFactPercent(double fraction) = 0;
    virtual std::shared_ptr<ui::View> barView() const = 0;
    virtual std::shared_ptr<ui::Label> nameLabel() const = 0;
    virtual std::shared_ptr<ui::Label> nameBackgroundLabel() const = 0;
    virtual std::shared_ptr<ui::Label> sumLabel() const = 0;
    virtual std::shared_ptr<ui::Label> sumBackgroundLabel() const = 0;
    virtual std::shared_ptr<ui::LayoutConstraint> barViewWidthConstraint() const = 0;
    // Fills the bar; the name and sum riding on an opaque fill turn white or black, whichever
    // reads on it (a theme's tint on a slice's colour can be blue on red).
    virtual void setBarColor(const cg::Color& fill);
};

// The layouts the balance chart's two tables make their rows from. The report screens register
// their own rows here at start-up; until then the chart's own stand-in rows serve.
struct BalanceChartRows {
    std::string legendLayout;
    std::string barLayout;

    static BalanceChartRows current();
    static void setCurrent(BalanceChartRows rows);
    // The stand-in rows' layouts.
    static BalanceChartRows standIns();
};

}  // namespace orv
