#include "app/core/model/PeriodicitySteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/model/Periodicity.h"
#include "platform/foundation/Calendar.h"

namespace orv {
namespace {

using fnd::Date;
using fnd::testing::atOffset;
using testing::cest;
using testing::cet;

std::shared_ptr<Periodicity> stepRule(int64_t type, int32_t count) {
    auto periodicity = Periodicity::create();
    periodicity->setPeriodicityType(type);
    periodicity->setCount(count);
    periodicity->setIsCustom(count > 1);
    return periodicity;
}

// The first step not before `limit` counted one step at a time, checking on the way that the
// dates grow with the step number (which the jump relies on).
PeriodicitySteps::Step countedStep(const PeriodicitySteps& steps, Date base, Date limit) {
    PeriodicitySteps::Step step{0, base};
    while (step.date < limit) {
        const Date next = steps.nextDate(base, step.number + 1);
        EXPECT_GT(next, step.date) << "step " << step.number + 1;
        if (!(next > step.date)) {
            break;
        }
        ++step.number;
        step.date = next;
    }
    return step;
}

class PeriodicityStepsTest : public testing::DatesTest {};

// Every kind of rule (the standard ones and custom counts of each unit) from awkward starts
// (month ends, 29 February, the nights the clocks change in Berlin, starts a century back,
// starts after the limit) to awkward limits: the jump lands on the step counting finds.
TEST_F(PeriodicityStepsTest, JumpFindsTheStepCountingFinds) {
    const struct {
        int64_t type;
        int32_t count;
    } kinds[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
                 {1, 3}, {1, 45}, {2, 3}, {4, 2}, {4, 5}, {4, 13}, {5, 2}, {5, 4}};
    const struct {
        const char* name;
        Date date;
    } starts[] = {
        {"31 January", cet(2023, 1, 31, 10, 15, 30)},
        {"29 February", cet(2024, 2, 29, 9)},
        {"31 March, summer time", cest(2024, 3, 31, 23, 59, 59)},
        {"30 August", cest(2019, 8, 30, 7)},
        {"31 December at midnight", cet(2021, 12, 31)},
        {"spring forward, the hour before", cet(2021, 3, 28, 1, 30)},
        {"fall back, the first 02:30", cest(2021, 10, 31, 2, 30)},
        {"fall back, the second 02:30", cet(2021, 10, 31, 2, 30)},
        {"29 February 1904", cet(1904, 2, 29, 12)},
        {"31 January 1901", cet(1901, 1, 31, 23)},
        {"after the limits", cet(2027, 1, 31, 8)},
    };
    const struct {
        const char* name;
        Date date;
    } limits[] = {
        {"mid-December 2025", cet(2025, 12, 15)},
        {"the spring-forward day", cet(2025, 3, 30)},
        {"the fall-back night", cest(2025, 10, 26, 2, 30)},
        {"29 February 2028", cet(2028, 2, 29, 9)},
        {"1 March 2100", cet(2100, 3, 1)},
    };
    for (const auto& kind : kinds) {
        const auto periodicity = stepRule(kind.type, kind.count);
        const PeriodicitySteps steps(*periodicity);
        for (const auto& start : starts) {
            for (const auto& limit : limits) {
                if (kind.type == 1 && start.date < cet(1950, 1, 1)) {
                    continue;  // counting day by day over a century adds nothing here
                }
                SCOPED_TRACE(std::to_string(kind.type) + "x" + std::to_string(kind.count) +
                             " from " + start.name + " to " + limit.name);
                const PeriodicitySteps::Step counted = countedStep(steps, start.date, limit.date);
                const auto jumped = steps.firstStepFrom(start.date, limit.date);
                ASSERT_TRUE(jumped.has_value());
                EXPECT_EQ(jumped->number, counted.number);
                EXPECT_EQ(jumped->date, counted.date);
                // A limit exactly on a date of the series gives that date, a second later the
                // next one.
                if (counted.number > 1) {
                    const Date onDate = steps.nextDate(start.date, counted.number - 1);
                    const auto exact = steps.firstStepFrom(start.date, onDate);
                    ASSERT_TRUE(exact.has_value());
                    EXPECT_EQ(exact->number, counted.number - 1);
                    const auto after = steps.firstStepFrom(start.date, onDate.addingTimeInterval(1));
                    ASSERT_TRUE(after.has_value());
                    EXPECT_EQ(after->number, counted.number);
                    EXPECT_EQ(after->date, counted.date);
                }
            }
        }
    }
}

// The steps keep the broken-down form of the date they last stepped from: stepping from
// several bases in turn (and by custom counts, whose later rounds start elsewhere) gives the
// rule's own dates, worked out afresh for each step.
TEST_F(PeriodicityStepsTest, StepsFromAlternatingBasesMatchTheRule) {
    const struct {
        int64_t type;
        int32_t count;
    } kinds[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {4, 2}, {2, 3}};
    const Date bases[] = {cet(2023, 1, 31, 10, 15, 30), cest(2021, 10, 31, 2, 30),
                          cet(2021, 10, 31, 2, 30), cet(2024, 2, 29, 9),
                          cet(2021, 3, 28, 1, 30)};
    for (const auto& kind : kinds) {
        const auto periodicity = stepRule(kind.type, kind.count);
        const PeriodicitySteps steps(*periodicity);
        for (int32_t number = 1; number <= 14; ++number) {
            for (const Date base : bases) {
                SCOPED_TRACE(std::to_string(kind.type) + "x" + std::to_string(kind.count) +
                             " step " + std::to_string(number) + " from " +
                             std::to_string(base.timeIntervalSince1970()));
                EXPECT_EQ(steps.nextDate(base, number), periodicity->nextDate(base, number));
                // The same base twice in a row, then the step before from it.
                EXPECT_EQ(steps.nextDate(base, number - 1),
                          periodicity->nextDate(base, number - 1));
            }
        }
    }
}

// Step `number` of a series the way the calendar takes it: the rule's unit `number` times,
// once from `base` and then once from each date reached, convertCount() rounds in all.
Date calendarStep(const fnd::Calendar& calendar, const Periodicity& rule, Date base,
                  int32_t number) {
    const uint64_t unit = Periodicity::convertPeriodicityType(rule.periodicityType());
    Date date = base;
    for (int32_t round = 0; round < rule.convertCount(); ++round) {
        date = OVDatePeriods::intelectualNextDate(calendar, date, unit, number, false);
    }
    return date;
}

// Every step of a table of series over about six years is the date the calendar steps to, in
// a zone with daylight saving (Berlin), one that changed its clocks at midnight (São Paulo,
// until 2019), one that moves them half an hour (Lord Howe Island) and one without (Kolkata):
// month ends and 29 February, the days around both clock changes, times the spring change
// skips and the autumn change repeats, and the first date of 1970 (the stored "no date").
TEST_F(PeriodicityStepsTest, StepsAreTheCalendarsStepsAcrossYearsAndClockChanges) {
    const struct {
        int64_t type;
        int32_t count;
        const char* name;
    } kinds[] = {{1, 1, "daily"},          {2, 1, "weekly"},       {3, 1, "every second week"},
                 {4, 1, "monthly"},        {6, 1, "quarterly"},    {7, 1, "half-yearly"},
                 {5, 1, "yearly"},         {1, 3, "every 3 days"}, {2, 3, "every 3 weeks"},
                 {4, 2, "every 2 months"}, {5, 4, "every 4 years"}};
    struct Start {
        const char* name;
        Date date;
    };
    const struct {
        const char* zone;
        std::vector<Start> starts;
    } zones[] = {
        {"Europe/Berlin",
         {{"31 January", cet(2023, 1, 31, 10, 15, 30)},
          {"29 February", cet(2024, 2, 29, 9)},
          {"30 April at midnight", cest(2022, 4, 30)},
          {"the day before spring forward", cet(2021, 3, 27, 2, 30)},
          {"spring forward, just before", cet(2021, 3, 28, 1, 59, 59)},
          {"spring forward, just after", cest(2021, 3, 28, 3)},
          {"the day after spring forward", cest(2021, 3, 29, 2, 30)},
          {"the day before fall back", cest(2021, 10, 30, 2, 30)},
          {"fall back, the first 02:30", cest(2021, 10, 31, 2, 30)},
          {"fall back, the second 02:30", cet(2021, 10, 31, 2, 30)},
          {"the day after fall back", cet(2021, 11, 1, 2, 30)},
          {"31 March, summer time", cest(2024, 3, 31, 23, 59, 59)},
          {"31 December, a fraction before midnight",
           Date(cet(2021, 12, 31, 23, 59, 59).timeIntervalSince1970() + 0.75)},
          {"1970 at GMT midnight", Date(0)}}},
        {"America/Sao_Paulo",
         {{"the midnight that was skipped", atOffset(-2, 2017, 10, 15, 1)},
          {"the day before", atOffset(-3, 2017, 10, 14)},
          {"the repeated hour", atOffset(-3, 2018, 2, 17, 23, 30)},
          {"31 October", atOffset(-3, 2016, 10, 31, 0, 30)}}},
        {"Australia/Lord_Howe",
         {{"the half hour skipped", atOffset(11, 2021, 10, 3, 2, 45)},
          {"31 March", atOffset(11, 2022, 3, 31, 1, 45)}}},
        {"Asia/Kolkata",
         {{"31 January", atOffset(5.5, 2023, 1, 31, 10, 15, 30)},
          {"29 February", atOffset(5.5, 2024, 2, 29)},
          {"31 December at midnight", atOffset(5.5, 2021, 12, 31)}}},
    };
    constexpr double kSpan = 6 * 366 * 86400.0;
    for (const auto& zone : zones) {
        setZone(zone.zone);
        const auto calendar = fnd::Calendar::currentCalendar();
        for (const auto& kind : kinds) {
            const auto periodicity = stepRule(kind.type, kind.count);
            const PeriodicitySteps steps(*periodicity);
            for (const Start& start : zone.starts) {
                SCOPED_TRACE(std::string(zone.zone) + ": " + kind.name + " from " + start.name);
                Date date = start.date;
                for (int32_t number = 1;
                     date.timeIntervalSinceDate(start.date) < kSpan && number < 2500; ++number) {
                    date = calendarStep(*calendar, *periodicity, start.date, number);
                    ASSERT_EQ(steps.nextDate(start.date, number), date) << "step " << number;
                }
            }
        }
    }
}

TEST_F(PeriodicityStepsTest, CenturyOfDailyStepsAndRulesWithoutAUnit) {
    const auto daily = stepRule(1, 1);
    const PeriodicitySteps steps(*daily);
    const Date start = cet(1904, 2, 29, 12);
    const Date limit = cest(2025, 7, 1, 11, 59, 59);
    const PeriodicitySteps::Step counted = countedStep(steps, start, limit);
    const auto jumped = steps.firstStepFrom(start, limit);
    ASSERT_TRUE(jumped.has_value());
    EXPECT_EQ(jumped->number, counted.number);
    EXPECT_EQ(jumped->date, cest(2025, 7, 1, 12));

    for (int64_t type : {int64_t(0), int64_t(-1), Periodicity::kNotFound}) {
        const auto once = stepRule(type, 1);
        EXPECT_FALSE(PeriodicitySteps(*once).firstStepFrom(start, limit).has_value());
    }
}

}  // namespace
}  // namespace orv
