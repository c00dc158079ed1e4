#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Date.h"

namespace fnd {
class Calendar;
}

namespace orv {

class Periodicity;

// The steps of one repetition rule, all taken in one calendar: the current calendar when the
// object is made. A series expands in many steps, and making a calendar costs far more than a
// step in it. Holds the rule by reference and reads its kind once: the rule outlives the object
// and does not change while it steps.
class PeriodicitySteps {
public:
    explicit PeriodicitySteps(const Periodicity& rule);
    ~PeriodicitySteps();
    PeriodicitySteps(const PeriodicitySteps&) = delete;
    PeriodicitySteps& operator=(const PeriodicitySteps&) = delete;

    // Periodicity::nextDate(date, count): the plan step of `count` units, convertCount() times.
    fnd::Date nextDate(fnd::Date date, int32_t count) const;

private:
    const Periodicity& rule_;
    // The rule's calendar unit; 0 (once, none) leaves every date alone and needs no calendar.
    uint64_t unit_ = 0;
    std::shared_ptr<fnd::Calendar> calendar_;
};

}  // namespace orv
