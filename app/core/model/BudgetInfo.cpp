/*
 * Derives figures from budget amounts set by callers: default-currency sums, the share used, an
 * emptiness check and a text form. The constructors take the key and currency from the category;
 * amounts, lines and sub-records then arrive through the setters. Conversions all go through
 * inDefaultCurrency, and nothing is cached, so each figure follows the current fields. The clears
 * are layered: clear drops the period and calls clearValueAndSubItems, which calls the three
 * narrower ones.
 */
#include "app/core/model/BudgetInfo.h"

#include <cmath>
#include <cstdio>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/RoundingMethods.h"

namespace orv {

namespace budget_info_texts {

std::string shortDate(const std::optional<fnd::Date>& date) {
    if (!date) {
        return "(null)";
    }
    auto formatter = OVDateFormatters::dateFormatterShortDate();
    return formatter ? formatter->stringFromDate(*date) : std::string();
}

std::string number(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

}  // namespace budget_info_texts

// The currency is taken just here: a later setCategory changes the category and key but leaves
// currency_ as it was.
BudgetInfo::BudgetInfo(const std::shared_ptr<Categories>& category) {
    setCategory(category);
    if (category) {
        currency_ = category->currency();
    }
}

BudgetInfo::BudgetInfo(const std::shared_ptr<Categories>& category, fnd::Date beginDate,
                       fnd::Date endDate)
    : BudgetInfo(category) {
    beginDate_ = beginDate;
    endDate_ = endDate;
}

void BudgetInfo::setCategory(const std::shared_ptr<Categories>& category) {
    // The link is weak and may expire, while the key is a copy and outlives the category.
    category_ = category;
    if (category) {
        primaryKey_ = category->primaryKey();
    }
}

double BudgetInfo::inDefaultCurrency(double amount) const {
    // A rate that is not above 0 would turn the amount into infinity or a wrong sign.
    if (!currency_ || !(currency_->rate() > 0)) {
        return amount;
    }
    return amount / currency_->rate();
}

double BudgetInfo::planRolloverDefaultCurrencySum() const {
    // The total is clamped, not its parts: plan 10 and rollover -30 at rate 2 give 5 - 15 = -10,
    // returned as 0.
    const double sum = planDefaultCurrencySum() + rolloverDefaultCurrencySum();
    return sum < 0 ? 0 : sum;
}

bool BudgetInfo::isEmpty() const {
    // Rollover, plan lines and sub-records play no part, so a record with nothing but a rollover
    // counts as empty.
    return Money(planSum_).isZero() && Money(factSum_).isZero();
}

float BudgetInfo::progressValue() const {
    const float withoutBudget = factSum_ > 0 ? 2.0f : 0.0f;
    // Rollover alone makes no budget: plan 0, rollover 50 and fact 10 return 2.0. The negated
    // comparison also catches NaN.
    if (!(planSum_ > 0)) {
        return withoutBudget;
    }
    const int places = currency_ ? static_cast<int>(currency_->decimalPlaces()) : 2;
    const double fact = RoundingMethods::bankingRounding(factSum_, places);
    const double plan = RoundingMethods::bankingRounding(planSum_ + rolloverSum(), places);
    // An overspent rollover can use up the plan: 100 with rollover -150 leaves -50, which must not
    // reach the division.
    if (!(plan > 0)) {
        return withoutBudget;
    }
    return static_cast<float>(fact / plan);
}

std::string BudgetInfo::description() const {
    namespace texts = budget_info_texts;
    auto owner = category();
    std::string subItems = "(";
    for (const auto& item : subItems_) {
        subItems += "\n    " + (item ? item->description() : std::string("(null)")) + ",";
    }
    subItems += subItems_.empty() ? ")" : "\n)";
    return (owner ? owner->name() : std::string("(null)")) + " " +
           (currency_ ? currency_->key() : std::string("(null)")) + " " +
           texts::shortDate(beginDate_) + "-" + texts::shortDate(endDate_) + " planSum " +
           texts::number(planSum_, "%f") + " factSum " + texts::number(factSum_, "%f") +
           " rollover " + texts::number(rolloverSum(), "%g") + " subItems " + subItems;
}

void BudgetInfo::clearPlan() {
    planSum_ = 0;
    planItems_.clear();
}

void BudgetInfo::clearFact() {
    factSum_ = 0;
    factItems_.clear();
}

void BudgetInfo::clearRollover() {
    rolloverFactSum_ = 0;
    rolloverPlanSum_ = 0;
}

void BudgetInfo::clearValueAndSubItems() {
    subItems_.clear();
    subItemsOnlyPlan_.clear();
    clearPlan();
    clearFact();
    clearRollover();
}

void BudgetInfo::clear() {
    beginDate_.reset();
    endDate_.reset();
    clearValueAndSubItems();
}

std::vector<std::shared_ptr<Categories>> BudgetInfo::getCategoryArrayFromBudgetArray(
    const std::vector<std::shared_ptr<BudgetInfo>>& records) {
    std::vector<std::shared_ptr<Categories>> categories;
    for (const auto& record : records) {
        // A destroyed category also reads as null here, so the result can be shorter than the
        // input and positions need not match.
        if (auto category = record ? record->category() : nullptr) {
            categories.push_back(category);
        }
    }
    return categories;
}

}  // namespace orv
