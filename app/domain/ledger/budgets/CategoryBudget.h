#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "platform/foundation/Date.h"

namespace orv {

namespace category_budget {
struct RolloverJob;
}  // namespace category_budget

class CategoryLogic;
class PlanPeriodSteps;

// The budget side of the category store (CategoryLogic derives from it): the records of a
// period per flow with their plan, actual and rollover amounts, the actual amounts straight
// from the split lines, and the current budget of a list of categories. `from` and `to` are
// local days. The period the budget looks at and the records kept for it are the store's.
class CategoryBudget {
public:
    explicit CategoryBudget(CategoryLogic& store) : store_(store) {}

    // Load types: 0 fills plan, fact and rollover; any other plans and rollover plans only.
    static constexpr int32_t kLoadAll = 0;

    // The records of the period for one flow, filled and sorted (kept as the period's array).
    std::vector<BudgetInfoPtr> getBudgetArrayForPeriodFrom(fnd::Date from, fnd::Date to,
                                                           bool isIncome, int32_t loadType);
    // The unfilled record tree of the planned categories (and, when asked, of those with
    // actual amounts, lines without category under the uncategorized category).
    std::vector<BudgetInfoPtr> getListBudgetArrayForPeriodFrom(fnd::Date from, fnd::Date to,
                                                               bool isIncome,
                                                               bool showNotPlanBudget);
    // One record per category; a subcategory's record goes under its parent's.
    std::vector<BudgetInfoPtr> arrayCategoryWithoutSubCategoryWithArray(
        const Categories::List& categories, fnd::Date from, fnd::Date to);
    void fillListBudgetArray(const std::vector<BudgetInfoPtr>& records, fnd::Date from,
                             fnd::Date to, int32_t loadType);
    void fillPlan(BudgetInfo& record, fnd::Date from, fnd::Date to);
    // With `steps`, the plan periods already stepped through are taken from there.
    void fillSubItemPlan(BudgetInfo& record, fnd::Date from, fnd::Date to,
                         PlanPeriodSteps* steps = nullptr);
    void fillFact(BudgetInfo& record, fnd::Date from, fnd::Date to);
    void fillSubItemFact(BudgetInfo& record, fnd::Date from, fnd::Date to);
    // The facts of a list: one grouped statement for each flow whose types count its keys.
    void fillFacts(const std::vector<BudgetInfoPtr>& records, fnd::Date from, fnd::Date to);
    void fillRollover(BudgetInfo& record, fnd::Date to, int32_t loadType);
    // The category's plan since its first non-zero line less its actual amount, up to `endDate`,
    // in the category's currency.
    double rolloverPlanForCategory(const std::shared_ptr<Categories>& category, fnd::Date endDate);
    void fillBudgetForCategoryArray(const Categories::List& categories, fnd::Date from,
                                    fnd::Date to);
    // Category key → actual amount in the default currency (lines without category under "").
    // Transactions of deleted accounts count.
    std::map<std::string, double> getFactSumForCategories(const Categories::List& categories,
                                                          const std::optional<fnd::Date>& fromDate,
                                                          const std::optional<fnd::Date>& toDate);
    // The actual amount of one category in the default currency; the uncategorized category
    // counts the lines without category of its flow. Transactions of deleted accounts do not.
    double getFactSumForCategory(const std::shared_ptr<Categories>& category,
                                 const std::optional<fnd::Date>& fromDate,
                                 const std::optional<fnd::Date>& toDate);
    // Plan and actual amount of the current month period on each category.
    void fillCurrentBudgetForCategoryArray(const Categories::List& categories);
    // By actual amount, then plan, both descending.
    static void sortCategoryArray(std::vector<BudgetInfoPtr>& records);
    // The hidden category that stands for lines without category; kept by this logic.
    std::shared_ptr<Categories> unCategorizedCategory(int64_t flowType);

private:
    // Rollover of a list of records.
    void addRolloverJob(std::vector<category_budget::RolloverJob>& jobs,
                        const BudgetInfoPtr& record, const BudgetInfoPtr& parent, bool withFact);
    void fillRollovers(const std::vector<category_budget::RolloverJob>& jobs, fnd::Date to);
    // Category key → actual amount since its job's start up to the end of `to`, in the default
    // currency, for the jobs that want one. Transactions of deleted accounts count.
    std::map<std::string, double, std::less<>> rolloverFacts(
        const std::vector<category_budget::RolloverJob>& jobs, fnd::Date to);

    CategoryLogic& store_;
    // The uncategorized categories (income, expense): the budget records hold them weakly.
    std::shared_ptr<Categories> uncategorized_[2];
    std::mutex uncategorizedMutex_;
};

}  // namespace orv
