#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class Categories;
class Currency;

// A goal as the report engine reads it: what it measures (0 savings, 1 liabilities, 2 reduce
// expenses, 3 increase income), over which accounts or categories, its amount in its currency
// and the periodicity type of its periods.
struct ReportGoal {
    int64_t type = 0;
    std::vector<std::shared_ptr<Balance>> balances;
    std::vector<std::shared_ptr<Categories>> categories;
    bool isAllCategories = false;
    double sum = 0;
    std::shared_ptr<Currency> currency;
    int64_t periodicityType = 0;
};

// One goal period, from its first to its last second.
struct GoalDateInterval {
    fnd::Date startDate;
    fnd::Date endDate;
};

// The periods of a goal, counted from the period that holds its creation date.
class GoalPeriodCalculator {
public:
    virtual ~GoalPeriodCalculator() = default;
    virtual GoalDateInterval initialDateInterval() const = 0;
    // The period holding the date; none for a date before the initial period.
    virtual std::optional<GoalDateInterval> dateIntervalForDate(fnd::Date date) const = 0;
    // The n-th period after the initial one (1 is the next).
    virtual GoalDateInterval dateIntervalForPeriodAfterInitial(int64_t n) const = 0;
};

// What the goal series need of the goals library, which sits above the engine and registers
// these at start-up. Without a registration the category series have no periods and planned
// amounts take the goal's own categories.
struct GoalReportHooks {
    std::function<std::unique_ptr<GoalPeriodCalculator>(int64_t periodicityType,
                                                        fnd::Date creationDate)>
        periodCalculator;
    // The goal's categories (every expense or income category for a goal of all categories);
    // none for a goal type that has no categories.
    std::function<std::optional<std::vector<std::shared_ptr<Categories>>>(const ReportGoal&)>
        categoriesForGoal;

    static GoalReportHooks current();
    static void setCurrent(GoalReportHooks hooks);
};

}  // namespace orv
