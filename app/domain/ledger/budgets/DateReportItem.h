#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Color.h"
#include "platform/foundation/Date.h"

namespace orv {

class Currency;

// One period (or one moment) of a report series: its dates, its amount and the colours a chart
// draws it in. The title is made on first read from the amount when none was given, and kept:
// a later change of the amount leaves it as it was. A plain value record, never stored.
class DateReportItem {
public:
    DateReportItem() = default;
    virtual ~DateReportItem() = default;
    static std::shared_ptr<DateReportItem> create() { return std::make_shared<DateReportItem>(); }

    fnd::Date date() const { return date_; }
    void setDate(fnd::Date date) { date_ = date; }
    fnd::Date endDate() const { return endDate_; }
    void setEndDate(fnd::Date date) { endDate_ = date; }
    virtual double value() const { return value_; }
    virtual void setValue(double value) { value_ = value; }
    // None until set; a series point answers its series' colours instead.
    virtual std::optional<fnd::Color> color() const { return color_; }
    virtual void setColor(const std::optional<fnd::Color>& color) { color_ = color; }
    virtual std::optional<fnd::Color> lightColor() const { return lightColor_; }
    virtual void setLightColor(const std::optional<fnd::Color>& color) { lightColor_ = color; }
    // The currency `value` is meant in; none means the open profile's default currency.
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    bool isPast() const { return isPast_; }
    void setIsPast(bool past) { isPast_ = past; }
    bool isPeriodEnd() const { return isPeriodEnd_; }
    void setIsPeriodEnd(bool end) { isPeriodEnd_ = end; }

    bool isEmptyTitleString() const { return titleString_.empty(); }
    // The stored title; when it is empty, "<FactModeTitle>: <amount>" with the amount rounded
    // and formatted in `currency` (the default currency without one), stored and answered.
    std::string titleString();
    void setTitleString(std::string title) { titleString_ = std::move(title); }

private:
    fnd::Date date_;
    fnd::Date endDate_;
    double value_ = 0;
    std::optional<fnd::Color> color_;
    std::optional<fnd::Color> lightColor_;
    std::string titleString_;
    std::shared_ptr<Currency> currency_;
    bool isPast_ = false;
    bool isPeriodEnd_ = false;
};

using DateReportItemPtr = std::shared_ptr<DateReportItem>;

}  // namespace orv
