#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/domain/reports/engine/ReportGoal.h"
#include "app/shared/goals/GoalPeriodicityType.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"

namespace orv {

// The periods of a category goal in the current calendar. The first period starts at the start
// of the week (as the calendar's first weekday sets it), month, quarter or year that holds the
// creation date; each period lasts its number of units and ends one second before the next.
class GoalPeriodicity : public GoalPeriodCalculator {
public:
    // None, after an ERROR line, when the calendar cannot find the anchor's start.
    static std::unique_ptr<GoalPeriodicity> create(GoalPeriodicityType type,
                                                   fnd::Date creationDate);

    GoalPeriodicity(fnd::CalendarUnit periodUnit, uint64_t numberOfUnits,
                    GoalDateInterval initialDateInterval)
        : periodUnit_(periodUnit),
          numberOfUnits_(numberOfUnits),
          initialDateInterval_(initialDateInterval) {}

    fnd::CalendarUnit periodUnit() const { return periodUnit_; }
    void setPeriodUnit(fnd::CalendarUnit unit) { periodUnit_ = unit; }
    uint64_t numberOfUnits() const { return numberOfUnits_; }
    void setNumberOfUnits(uint64_t units) { numberOfUnits_ = units; }
    GoalDateInterval initialDateInterval() const override { return initialDateInterval_; }
    void setInitialDateInterval(GoalDateInterval interval) { initialDateInterval_ = interval; }

    // The period holding the date (both ends included); none before the first period.
    std::optional<GoalDateInterval> dateIntervalForDate(fnd::Date date) const override;
    // The period before the one holding the date; none before or inside the first period.
    std::optional<GoalDateInterval> previousDateIntervalForDate(fnd::Date date) const;
    // The k-th period after the first (0 is the first itself).
    GoalDateInterval dateIntervalForPeriodAfterInitial(int64_t k) const override;

private:
    // Whole periods from the first period's start to the date (the date lies after the first).
    int64_t periodIndexForDate(fnd::Date date) const;

    fnd::CalendarUnit periodUnit_;
    uint64_t numberOfUnits_;
    GoalDateInterval initialDateInterval_;
};

}  // namespace orv
