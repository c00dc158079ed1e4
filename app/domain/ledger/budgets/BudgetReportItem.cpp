/*
 * Keeps a report period's results in step with its income and outcome sides, and prints the
 * figures as text. Each side setter recomputes its own result, so a result set directly lasts only
 * until a setter of one of its sides runs again.
 */
#include "app/domain/ledger/budgets/BudgetReportItem.h"

#include <cstdio>

#include "app/core/foundation/dates/OVDateTexts.h"

namespace orv {

void BudgetReportItem::setFactIncomeSum(double sum) {
    factIncomeSum_ = sum;
    factSum_ = factIncomeSum_ - factOutcomeSum_;
}

void BudgetReportItem::setFactOutcomeSum(double sum) {
    factOutcomeSum_ = sum;
    factSum_ = factIncomeSum_ - factOutcomeSum_;
}

void BudgetReportItem::setPlanIncomeSum(double sum) {
    planIncomeSum_ = sum;
    planSum_ = planIncomeSum_ - planOutcomeSum_;
}

void BudgetReportItem::setPlanOutcomeSum(double sum) {
    planOutcomeSum_ = sum;
    planSum_ = planIncomeSum_ - planOutcomeSum_;
}

double BudgetReportItem::value() const {
    // The fallback is worked out from the two sides and not read from factSum_, so a result set
    // through setFactSum does not show here.
    return valueSet_ ? value_ : factIncomeSum_ - factOutcomeSum_;
}

void BudgetReportItem::setValue(double value) {
    value_ = value;
    valueSet_ = true;
}

std::string BudgetReportItem::description() {
    char figures[256];
    // Very large sums can print hundreds of digits; snprintf then cuts the text at 255 characters.
    std::snprintf(figures, sizeof figures,
                  " planSum %f factSum %f rollover %f\n income %f\n outcome %f ", planSum_,
                  factSum_, rolloverSum_, factIncomeSum_, factOutcomeSum_);
    return "beginDate " + OVDateTexts::description(date()) + " endDate " +
           OVDateTexts::description(endDate()) + " text " + titleString() + figures;
}

}  // namespace orv
