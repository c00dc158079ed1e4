#pragma once

#include <memory>

#include "platform/foundation/Color.h"
#include "platform/foundation/Date.h"

namespace orv {

class Currency;

// One period of a budget or cash-flow report: what came in and went out (fact) and what was
// planned to, each side kept, and the fact and plan as income less outcome. `value` is the
// running balance a chart draws; an item whose value was set counts as filled. A plain value
// record, computed and never stored.
class BudgetReportItem {
public:
    BudgetReportItem() = default;
    static std::shared_ptr<BudgetReportItem> create() {
        return std::make_shared<BudgetReportItem>();
    }

    fnd::Date date() const { return date_; }
    void setDate(fnd::Date date) { date_ = date; }
    fnd::Date endDate() const { return endDate_; }
    void setEndDate(fnd::Date date) { endDate_ = date; }
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    const fnd::Color& color() const { return color_; }
    void setColor(const fnd::Color& color) { color_ = color; }

    double factIncomeSum() const { return factIncomeSum_; }
    void setFactIncomeSum(double sum);
    double factOutcomeSum() const { return factOutcomeSum_; }
    void setFactOutcomeSum(double sum);
    double planIncomeSum() const { return planIncomeSum_; }
    void setPlanIncomeSum(double sum);
    double planOutcomeSum() const { return planOutcomeSum_; }
    void setPlanOutcomeSum(double sum);
    // Income less outcome, kept in step by the four setters above.
    double factSum() const { return factSum_; }
    double planSum() const { return planSum_; }

    double value() const { return value_; }
    void setValue(double value);
    bool isFilled() const { return filled_; }

private:
    fnd::Date date_;
    fnd::Date endDate_;
    std::shared_ptr<Currency> currency_;
    fnd::Color color_;
    double factIncomeSum_ = 0;
    double factOutcomeSum_ = 0;
    double planIncomeSum_ = 0;
    double planOutcomeSum_ = 0;
    double factSum_ = 0;
    double planSum_ = 0;
    double value_ = 0;
    bool filled_ = false;
};

using BudgetReportItemPtr = std::shared_ptr<BudgetReportItem>;

}  // namespace orv
