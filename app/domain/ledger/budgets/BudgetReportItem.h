#pragma once

#include <memory>
#include <string>

#include "app/domain/ledger/budgets/DateReportItem.h"
#include "platform/foundation/Geometry.h"

namespace orv {

// One period of a budget or cash-flow report: what came in and went out (fact) and what was
// planned to, each side kept, and the fact and plan as income less outcome. The four side
// setters keep the two results in step (the last one set decides); the results and the
// rollover can also be set alone. `value` is the stored value once one was set, else the fact
// income less the fact outcome. A plain value record, computed and never stored.
class BudgetReportItem : public DateReportItem {
public:
    BudgetReportItem() = default;
    static std::shared_ptr<BudgetReportItem> create() {
        return std::make_shared<BudgetReportItem>();
    }

    double factIncomeSum() const { return factIncomeSum_; }
    void setFactIncomeSum(double sum);
    double factOutcomeSum() const { return factOutcomeSum_; }
    void setFactOutcomeSum(double sum);
    double planIncomeSum() const { return planIncomeSum_; }
    void setPlanIncomeSum(double sum);
    double planOutcomeSum() const { return planOutcomeSum_; }
    void setPlanOutcomeSum(double sum);
    double factSum() const { return factSum_; }
    void setFactSum(double sum) { factSum_ = sum; }
    double planSum() const { return planSum_; }
    void setPlanSum(double sum) { planSum_ = sum; }
    double rolloverSum() const { return rolloverSum_; }
    void setRolloverSum(double sum) { rolloverSum_ = sum; }

    double value() const override;
    void setValue(double value) override;
    // Whether a value was set (the chart then draws it rather than the period's result).
    bool isFilled() const { return valueSet_; }
    // Whether the period's figures are filled; true at creation.
    bool isFillData() const { return isFillData_; }
    void setIsFillData(bool filled) { isFillData_ = filled; }
    bool isIncome() const { return isIncome_; }
    void setIsIncome(bool income) { isIncome_ = income; }

    // Frames the histogram views keep between drawings.
    fnd::Rect planIncomeRect, factIncomeRect, planOutcomeRect, factOutcomeRect, planRect, factRect;

    // The period's figures for diagnostics.
    std::string description();

private:
    double factIncomeSum_ = 0;
    double factOutcomeSum_ = 0;
    double planIncomeSum_ = 0;
    double planOutcomeSum_ = 0;
    double factSum_ = 0;
    double planSum_ = 0;
    double rolloverSum_ = 0;
    double value_ = 0;
    bool valueSet_ = false;
    bool isFillData_ = true;
    bool isIncome_ = false;
};

using BudgetReportItemPtr = std::shared_ptr<BudgetReportItem>;

}  // namespace orv
