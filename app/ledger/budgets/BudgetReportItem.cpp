/*
 * Recomputes each difference from both stored sides, so sides can be set in any order or
 * repeatedly: income 100, then outcome 30, gives 100, then 70.
 */
#include "app/ledger/budgets/BudgetReportItem.h"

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

void BudgetReportItem::setValue(double value) {
    value_ = value;
    // Marks even a value of 0, which value_ alone could not tell from unset.
    filled_ = true;
}

}  // namespace orv
