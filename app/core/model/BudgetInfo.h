#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Money.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace orv {

class Categories;
class Currency;
class PlanItem;

// The budget figures of one category for one period: computed, never stored. What was planned
// (plan lines and their sum), what happened (the actual sum and, where the filling keeps them,
// its transactions), what rolled over from earlier periods, and the records of the
// subcategories. Amounts are in the record's currency; the default-currency forms divide by
// its rate (a record without a currency, or with a rate that is not above 0, keeps its
// amounts). The record's key is its category's key.
class BudgetInfo {
public:
    // Anything under this absolute value counts as no amount (the amounts' one zero threshold).
    static constexpr double kEmptyAmount = kZeroAmount;

    // A cleared record (`init`).
    BudgetInfo() = default;
    // Cleared, then the category's key, the category and its currency.
    explicit BudgetInfo(const std::shared_ptr<Categories>& category);
    // The same for a period.
    BudgetInfo(const std::shared_ptr<Categories>& category, fnd::Date beginDate, fnd::Date endDate);

    const std::string& primaryKey() const { return primaryKey_; }
    // Held weakly: a category holds its budget records. Setting a category takes its key; none
    // keeps the key.
    std::shared_ptr<Categories> category() const { return category_.lock(); }
    void setCategory(const std::shared_ptr<Categories>& category);
    const std::optional<fnd::Date>& beginDate() const { return beginDate_; }
    void setBeginDate(std::optional<fnd::Date> date) { beginDate_ = date; }
    const std::optional<fnd::Date>& endDate() const { return endDate_; }
    void setEndDate(std::optional<fnd::Date> date) { endDate_ = date; }

    const std::vector<std::shared_ptr<PlanItem>>& planItems() const { return planItems_; }
    void setPlanItems(std::vector<std::shared_ptr<PlanItem>> items) {
        planItems_ = std::move(items);
    }
    void addPlanItem(std::shared_ptr<PlanItem> item) { planItems_.push_back(std::move(item)); }
    const std::vector<fnd::ObjectPtr>& factItems() const { return factItems_; }
    void setFactItems(std::vector<fnd::ObjectPtr> items) { factItems_ = std::move(items); }
    double planSum() const { return planSum_; }
    void setPlanSum(double sum) { planSum_ = sum; }
    double factSum() const { return factSum_; }
    void setFactSum(double sum) { factSum_ = sum; }
    const std::vector<std::shared_ptr<BudgetInfo>>& subItems() const { return subItems_; }
    void setSubItems(std::vector<std::shared_ptr<BudgetInfo>> items) {
        subItems_ = std::move(items);
    }
    void addSubItem(std::shared_ptr<BudgetInfo> item) { subItems_.push_back(std::move(item)); }
    // Reset by the clears; nothing fills it.
    const std::vector<std::shared_ptr<BudgetInfo>>& subItemsOnlyPlan() const {
        return subItemsOnlyPlan_;
    }
    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }
    double rolloverFactSum() const { return rolloverFactSum_; }
    void setRolloverFactSum(double sum) { rolloverFactSum_ = sum; }
    double rolloverPlanSum() const { return rolloverPlanSum_; }
    void setRolloverPlanSum(double sum) { rolloverPlanSum_ = sum; }

    // MARK: Derived values

    // Unused (positive) or overspent (negative) budget carried into the period.
    double rolloverSum() const { return rolloverPlanSum_ - rolloverFactSum_; }
    double planDefaultCurrencySum() const { return inDefaultCurrency(planSum_); }
    double factDefaultCurrencySum() const { return inDefaultCurrency(factSum_); }
    double rolloverDefaultCurrencySum() const { return inDefaultCurrency(rolloverSum()); }
    // Plan and rollover in the default currency, never below 0.
    double planRolloverDefaultCurrencySum() const;
    bool isEmpty() const;
    // The share of the budget (rollover included) used: 1.0 used up, above 1.0 overspent, 2.0
    // spending without any budget, 0.0 neither; amounts rounded to the currency's places.
    float progressValue() const;
    std::string description() const;

    // MARK: Clearing

    void clearPlan();
    void clearFact();
    void clearRollover();
    // Amounts, plan lines, transactions and sub-records; the period stays.
    void clearValueAndSubItems();
    // The same, and no period.
    void clear();

    // The records' categories, in the same order (records without one are skipped).
    static std::vector<std::shared_ptr<Categories>> getCategoryArrayFromBudgetArray(
        const std::vector<std::shared_ptr<BudgetInfo>>& records);

private:
    double inDefaultCurrency(double amount) const;

    std::string primaryKey_;
    std::weak_ptr<Categories> category_;
    std::optional<fnd::Date> beginDate_;
    std::optional<fnd::Date> endDate_;
    std::vector<std::shared_ptr<PlanItem>> planItems_;
    std::vector<fnd::ObjectPtr> factItems_;
    double planSum_ = 0;
    double factSum_ = 0;
    std::vector<std::shared_ptr<BudgetInfo>> subItems_;
    std::vector<std::shared_ptr<BudgetInfo>> subItemsOnlyPlan_;
    std::shared_ptr<Currency> currency_;
    double rolloverFactSum_ = 0;
    double rolloverPlanSum_ = 0;
};

using BudgetInfoPtr = std::shared_ptr<BudgetInfo>;

}  // namespace orv
