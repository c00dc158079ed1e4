#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/foundation/dates/OVWallTime.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"

namespace fnd {
class Calendar;
}

namespace orv {

class Periodicity;

// The steps of one repetition rule, all taken in one calendar: the current calendar when the
// object is made. A series expands in many steps, and making a calendar costs far more than a
// step in it. Holds the rule by reference and reads its kind once: the rule outlives the object
// and does not change while it steps. Every step of a series is counted from its first date, so
// the broken-down form of the last date stepped from is kept (one object serves one thread).
// Steps are worked out with plain day arithmetic where no clock change of the calendar's zone
// is near (OVWallTime), which gives the calendar's own dates at a small part of the cost; the
// calendar steps the rest. The zone is the calendar's when the object is made.
class PeriodicitySteps {
public:
    // A step number of a series and its date: nextDate(base, number), number 0 being the base.
    struct Step {
        int32_t number = 0;
        fnd::Date date;
    };

    explicit PeriodicitySteps(const Periodicity& rule);
    // Stepping in `calendar` (the current calendar when null): one made for many series saves
    // making one a series. The calendar is used by one thread at a time.
    PeriodicitySteps(const Periodicity& rule, std::shared_ptr<fnd::Calendar> calendar);
    ~PeriodicitySteps();
    PeriodicitySteps(const PeriodicitySteps&) = delete;
    PeriodicitySteps& operator=(const PeriodicitySteps&) = delete;

    // Periodicity::nextDate(date, count): the plan step of `count` units, convertCount() times.
    fnd::Date nextDate(fnd::Date date, int32_t count) const;

    // The first step of the series counted from `base` whose date is not before `limit`
    // (step 0, `base` itself, when it is not). The same step as counting 1, 2, 3, ... from
    // `base`, found by a jump: the dates grow with the step number, so the number is estimated
    // from the time to `limit` and the unit's mean length and then corrected by a few steps.
    // None when a step on the way does not move the date forward (the series never gets
    // there), or for a rule without a unit.
    std::optional<Step> firstStepFrom(fnd::Date base, fnd::Date limit) const;

private:
    // Step `number` from `base`; 0 is `base`.
    fnd::Date stepDate(fnd::Date base, int32_t number) const;
    // nextDate by wall-clock arithmetic; none where it cannot be sure of the calendar's answer.
    std::optional<fnd::Date> wallClockNextDate(fnd::Date date, int32_t count) const;
    // One round of intelectualNextDate's month or year step from `from` (the fields of the
    // instant `instant`), its clamping to the target month's end included.
    std::optional<int64_t> wallClockMonthRound(OVWallTime::Fields& from, int64_t instant,
                                               int32_t count) const;

    const Periodicity& rule_;
    // The rule's calendar unit; 0 (once, none) leaves every date alone and needs no calendar.
    uint64_t unit_ = 0;
    std::shared_ptr<fnd::Calendar> calendar_;
    // The date the last step started from and its components in calendar_.
    mutable std::optional<fnd::Date> decomposed_;
    mutable fnd::DateComponents components_;
    // The same for the wall-clock steps: the whole-second instant last stepped from, and its
    // fields (none outside the years OVWallTime answers).
    mutable std::optional<OVWallTime> wallTime_;
    mutable std::optional<int64_t> wallBase_;
    mutable std::optional<OVWallTime::Fields> wallBaseFields_;
};

}  // namespace orv
