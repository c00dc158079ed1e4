#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"

namespace orv {

class Currency;

// One slice of a drawn ring chart and its legend row: the amount that sizes the slice, the
// amount the legend prints (in `currency`), the legend title and the colour. The chart fills
// `amountString` when it is given its items.
class ChartItem {
public:
    double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    double shownValue() const { return shownValue_; }
    void setShownValue(double value) { shownValue_ = value; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const cg::Color& color() const { return color_; }
    void setColor(const cg::Color& color) { color_ = color; }
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    const std::string& amountString() const { return amountString_; }
    void setAmountString(std::string text) { amountString_ = std::move(text); }

private:
    double value_ = 0;
    double shownValue_ = 0;
    std::string name_;
    cg::Color color_;
    std::shared_ptr<Currency> currency_;
    std::string amountString_;
};

}  // namespace orv
