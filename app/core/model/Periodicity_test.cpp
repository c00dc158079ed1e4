/*
 * Checks how a repetition rule, made of a numeric type, a count, a custom flag and an optional end
 * date, normalises itself, turns into text and back, compares, steps dates and survives storage.
 * The tests build their rules mostly through one helper and compare the results with literal
 * values, often listed in tables. Expected dates are wall-clock times written with a winter or a
 * summer helper, so stepping by fixed hours instead of calendar days would fail across a clock
 * change.
 */
#include "app/core/model/Periodicity.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

using fnd::Date;
using testing::cest;
using testing::cet;

// Does not call checkCustomType, so a test can hand over a form such as type 4 with count 3 and
// see how a method copes with it as it stands.
std::shared_ptr<Periodicity> rule(int64_t type, int32_t count = 1, bool custom = false) {
    auto periodicity = Periodicity::create();
    periodicity->setPeriodicityType(type);
    periodicity->setCount(count);
    periodicity->setIsCustom(custom);
    return periodicity;
}

class PeriodicityTest : public testing::DatesTest {};

TEST_F(PeriodicityTest, NewRuleAndNormalisingCustomChoices) {
    auto fresh = Periodicity::create();
    EXPECT_EQ(fresh->periodicityType(), 4);
    EXPECT_EQ(fresh->count(), 1);
    EXPECT_FALSE(fresh->isCustom());
    EXPECT_EQ(fresh->endDate(), std::nullopt);
    EXPECT_FALSE(fresh->isOnce());
    EXPECT_TRUE(fresh->isRecurrent());
    // Neither -1 nor kNotFound gives a unit to step by, so such a rule is not recurrent although
    // its count is 1.
    EXPECT_FALSE(rule(-1)->isRecurrent());
    EXPECT_FALSE(rule(Periodicity::kNotFound)->isRecurrent());

    // The end date and the custom flag are set first so that setOnce has something to clear; a
    // once rule keeps neither.
    fresh->setEndDate(cet(2024, 5, 1));
    fresh->setIsCustom(true);
    fresh->setOnce();
    EXPECT_TRUE(fresh->isOnce());
    EXPECT_EQ(fresh->endDate(), std::nullopt);
    EXPECT_FALSE(fresh->isCustom());

    struct Case {
        int64_t type;
        int32_t count;
        int64_t type2;
        int32_t count2;
        bool custom;
    };
    // Counts that match a standard rule fold into it: 3 months become type 6, 6 months type 7 and
    // 2 weeks type 3, with count 1 and the flag off. Three days or two years have no standard
    // type, so they keep their count and end up custom.
    const Case cases[] = {
        {4, 3, 6, 1, false}, {4, 6, 7, 1, false}, {2, 2, 3, 1, false},
        {1, 3, 1, 3, true},  {4, 1, 4, 1, false}, {5, 2, 5, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "x" + std::to_string(c.count));
        // The flag starts as the opposite of the expected one, which shows that checkCustomType
        // sets it in both directions.
        auto p = rule(c.type, c.count, !c.custom);
        p->checkCustomType();
        EXPECT_EQ(p->periodicityType(), c.type2);
        EXPECT_EQ(p->count(), c.count2);
        EXPECT_EQ(p->isCustom(), c.custom);
    }

    struct Units {
        int64_t type;
        int32_t count;
        int32_t units;
    };
    // convertCount gives the length in base units: a quarter is 3 months, and type 3 with count 2
    // is 2 * 2 = 4 weeks. Counts of 0 and -2 come out as 1, so code looping over the units gets at
    // least one.
    const Units units[] = {{6, 1, 3}, {7, 1, 6},  {3, 1, 2}, {4, 4, 4},
                           {4, 0, 1}, {4, -2, 1}, {3, 2, 4}};
    for (const Units& u : units) {
        EXPECT_EQ(rule(u.type, u.count)->convertCount(), u.units) << u.type << "x" << u.count;
    }
}

TEST_F(PeriodicityTest, TextsTitlesAndTheirParsing) {
    struct Case {
        int64_t type;
        int32_t count;
        bool custom;
        const char* description;
        const char* shortText;
    };
    // The text follows the length, not just the type: type 4 with count 3 reads "Quarterly"
    // without being folded first. A type outside the known ones, here 9, gives empty texts.
    const Case cases[] = {
        {0, 1, false, "Once", "Once"},
        {4, 1, false, "Monthly", "Month"},
        {7, 1, false, "Semiannually", "6 months"},
        {1, 3, true, "Every 3 days", "3 days"},
        {2, 2, true, "Biweekly", "2 weeks"},
        {2, 5, true, "Every 5 weeks", "5 weeks"},
        {4, 3, true, "Quarterly", "Quarter"},
        {4, 6, true, "Semiannually", "6 months"},
        {5, 4, true, "Every 4 years", "4 years"},
        {9, 1, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "x" + std::to_string(c.count));
        auto p = rule(c.type, c.count, c.custom);
        EXPECT_EQ(p->description(), c.description);
        EXPECT_EQ(p->descriptionShort(), c.shortText);
    }
    EXPECT_EQ(Periodicity::keyPathsForValuesAffectingDescription(),
              (std::vector<std::string>{"periodicityType", "count"}));

    // Titles parse group by group; "Once" and "One time" are both the once rule.
    EXPECT_EQ(Periodicity::convertWithoutDefaultStringToPeriodicityType("Every 6 months"), 7);
    EXPECT_EQ(Periodicity::convertWithoutDefaultStringToPeriodicityType("Quarter"), 6);
    EXPECT_EQ(Periodicity::convertWithoutDefaultStringToPeriodicityType("One time"), 0);
    EXPECT_EQ(Periodicity::convertWithoutDefaultStringToPeriodicityType("Week"), 2);
    // An unknown title yields kNotFound here, while convertStringToPeriodicityType below turns the
    // same title into 0, the once rule.
    EXPECT_EQ(Periodicity::convertWithoutDefaultStringToPeriodicityType("Fortnightly"),
              Periodicity::kNotFound);
    EXPECT_EQ(Periodicity::convertStringToPeriodicityType("Fortnightly"), 0);
    EXPECT_EQ(Periodicity::convertPeriodicityTypeToString(-1), "Once");
    EXPECT_EQ(Periodicity::convertPeriodicityTypeToString(42), "One time");
    EXPECT_EQ(Periodicity::convertPeriodicityTypeToDisplayString(3), "Every 2 weeks");

    EXPECT_TRUE(rule(4)->equalPeriodicityToString("Every month"));
    // The count takes part in the comparison, so two months are not "Every month", yet 4 with
    // count 3 matches "Quarterly" although its type is not 6.
    EXPECT_FALSE(rule(4, 2, true)->equalPeriodicityToString("Every month"));
    EXPECT_TRUE(rule(4, 3, true)->equalPeriodicityToString("Quarterly"));
    EXPECT_TRUE(rule(2, 2, true)->equalPeriodicityToString("Biweekly"));
    EXPECT_FALSE(rule(4, 4, true)->equalPeriodicityToString("Quarterly"));
    EXPECT_FALSE(rule(4)->equalPeriodicityToString("Quarterly"));

    // A custom rule shows the bare unit and keeps the number in "count", whereas a standard one
    // shows the full title, as "Every month" below.
    const fnd::Value custom = rule(4, 2, true)->dictionaryRepresentation();
    EXPECT_EQ(custom["type"], fnd::Value(4));
    EXPECT_EQ(custom["displayName"], fnd::Value("Month"));
    EXPECT_EQ(custom["count"], fnd::Value(2));
    // A once rule writes count 1 even when it holds another number, here 5.
    const fnd::Value once = rule(0, 5)->dictionaryRepresentation();
    EXPECT_EQ(once["displayName"], fnd::Value("Once"));
    EXPECT_EQ(once["count"], fnd::Value(1));
    EXPECT_EQ(rule(4)->dictionaryRepresentation()["displayName"], fnd::Value("Every month"));

    EXPECT_EQ(Periodicity::standartTitleTransactionArray().front(), "Once");
    EXPECT_EQ(Periodicity::settingsTitleBudgetArray().size(), 6u);
    const fnd::Value choices = Periodicity::standardTransactionPeriodicities();
    ASSERT_EQ(choices.count(), 6u);
    EXPECT_EQ((*choices.array())[0]["type"], fnd::Value(0));
    EXPECT_EQ((*choices.array())[3]["displayName"], fnd::Value("Every 2 weeks"));
    EXPECT_EQ((*choices.array())[3]["type"], fnd::Value(3));
    const fnd::Value customChoices = Periodicity::customPeriodicities();
    ASSERT_EQ(customChoices.count(), 4u);
    EXPECT_EQ((*customChoices.array())[2]["type"], fnd::Value(4));
    // Custom choices offer a unit and leave the number open: the key is absent, not zero.
    EXPECT_EQ((*customChoices.array())[2].find("count"), nullptr);
}

TEST_F(PeriodicityTest, RulesAreEqualByUnitStepAndEndDay) {
    // Equal lengths in the same unit match across types: 2 weeks equal type 3, and 3 months equal
    // type 6.
    EXPECT_TRUE(rule(2, 2, true)->isEqualToPeriodicity(*rule(3)));
    EXPECT_TRUE(rule(4, 3, true)->isEqualToPeriodicity(*rule(6)));
    EXPECT_FALSE(rule(4)->isEqualToPeriodicity(*rule(6)));
    EXPECT_FALSE(rule(1, 7, true)->isEqualToPeriodicity(*rule(2)));  // days are not weeks
    auto morning = rule(4);
    auto evening = rule(4);
    // End dates compare by day: 8:00 and 22:00 on 10 February match, but 1:00 on the 11th, three
    // hours after 22:00, does not. An end date also differs from having none.
    morning->setEndDate(cet(2024, 2, 10, 8));
    evening->setEndDate(cet(2024, 2, 10, 22));
    EXPECT_TRUE(morning->isEqualToPeriodicity(*evening));
    EXPECT_FALSE(morning->isEqualToPeriodicity(*rule(4)));
    evening->setEndDate(cet(2024, 2, 11, 1));
    EXPECT_FALSE(morning->isEqualToPeriodicity(*evening));
}

TEST_F(PeriodicityTest, SteppingOverflowsOrClampsMonthEnds) {
    const auto monthly = rule(4);
    // One step overflows; the k-th repetition clamps (2024 is a leap year).
    EXPECT_EQ(monthly->nextDate(cet(2024, 1, 31, 10)), cet(2024, 3, 2, 10));
    // nextPeriodDate lands on the same day as nextDate but drops the 10:00. The one-step prevDate
    // below drops it too, and 31 February 2023 overflows to 3 March.
    EXPECT_EQ(monthly->nextPeriodDate(cet(2024, 1, 31, 10)), cet(2024, 3, 2));
    EXPECT_EQ(monthly->prevDate(cest(2023, 3, 31, 10)), cet(2023, 3, 3));
    EXPECT_EQ(monthly->nextDate(cet(2023, 1, 31, 10), 1), cet(2023, 2, 28, 10));
    // The k-th repetition counts from the original date, not from the clamped one before it, so 31
    // January gives 28 February for k = 1 but 31 March again for k = 2.
    EXPECT_EQ(monthly->nextDate(cet(2023, 1, 31, 10), 2), cest(2023, 3, 31, 10));
    EXPECT_EQ(monthly->nextDate(cet(2023, 1, 31, 10), 3), cest(2023, 4, 30, 10));
    EXPECT_EQ(monthly->prevDate(cest(2023, 3, 31, 10), 1), cet(2023, 2, 28, 10));
    EXPECT_EQ(rule(5)->nextDate(cet(2024, 2, 29, 9), 1), cet(2025, 2, 28, 9));

    // Quarterly steps month by month, each step clamped by itself.
    const auto quarterly = rule(6);
    // The dates fit three steps of k months: for k = 1 they go 28 February, 28 March, 28 April;
    // for k = 2 they go 31 March, 31 May, 31 July, and nothing is clamped.
    EXPECT_EQ(quarterly->nextDate(cet(2023, 1, 31), 1), cest(2023, 4, 28));
    EXPECT_EQ(quarterly->nextDate(cet(2023, 1, 31), 2), cest(2023, 7, 31));
    // One step at a time from each result: 31 January → 3 March → 3 April → 3 May.
    EXPECT_EQ(quarterly->nextDate(cet(2023, 1, 31)), cest(2023, 5, 3));

    // Weeks are seven calendar days, across the spring-forward night too.
    EXPECT_EQ(rule(3)->nextDate(cet(2024, 3, 25, 9)), cest(2024, 4, 8, 9));
    EXPECT_EQ(rule(2)->nextDate(cet(2024, 3, 28, 9), 1), cest(2024, 4, 4, 9));

    // A once rule and a rule without a unit leave every date alone.
    for (int64_t type : {int64_t(0), int64_t(-1), Periodicity::kNotFound}) {
        const auto p = rule(type);
        const Date d = cet(2024, 1, 31, 10, 30);
        EXPECT_EQ(p->nextDate(d), d);
        EXPECT_EQ(p->nextPeriodDate(d), d);
        EXPECT_EQ(p->nextDate(d, 3), d);
        EXPECT_EQ(p->prevDate(d), d);
        EXPECT_EQ(p->prevDate(d, 2), d);
        // The odd start value shows that nearestDate leaves the repetition number untouched when
        // the rule does not repeat.
        int64_t k = -7;
        EXPECT_EQ(p->nearestDate(d, cet(2024, 6, 1), &k), d);
        EXPECT_EQ(k, -7);
    }
}

TEST_F(PeriodicityTest, NearestRepetitionJumpsOnceInCalendarDays) {
    struct Case {
        const char* name;
        std::shared_ptr<Periodicity> rule;
        Date begin;
        Date target;
        Date expected;
        int64_t k;
    };
    // This end date lies before the target of its case, so the search stops at 10 March, the last
    // repetition before 20 March, instead of running on to June.
    auto bounded = rule(4);
    bounded->setEndDate(cet(2024, 3, 20));
    // Expected is the last repetition not after the target, with its number. Daily from 30 March
    // 22:00 to 2 April 21:00 holds two full days, hence 1 April and k = 2. The quarterly jump of
    // three months is clamped once, giving 30 April, unlike the 28 April of nextDate. A begin
    // after the target returns itself with k = 0.
    const Case cases[] = {
        {"weekly", rule(2), cet(2024, 1, 1, 9), cet(2024, 1, 29, 9), cet(2024, 1, 29, 9), 4},
        // 1 to 29 March 2021 is one hour short of 28 days in Berlin: still four weeks.
        {"weekly over the clock change", rule(2), cet(2021, 3, 1, 9), cest(2021, 3, 29, 9),
         cest(2021, 3, 29, 9), 4},
        {"a second before", rule(2), cet(2021, 3, 1, 9), cest(2021, 3, 29, 8, 59, 59),
         cet(2021, 3, 22, 9), 3},
        {"daily", rule(1), cet(2024, 3, 30, 22), cest(2024, 4, 2, 21), cest(2024, 4, 1, 22), 2},
        {"monthly", rule(4), cet(2024, 1, 31), cet(2024, 3, 15), cet(2024, 2, 29), 1},
        {"quarterly", rule(6), cet(2023, 1, 31), cest(2023, 5, 15), cest(2023, 4, 30), 1},
        {"end date bounds", bounded, cet(2024, 1, 10), cest(2024, 6, 30), cet(2024, 3, 10), 2},
        {"begin after target", rule(4), cet(2024, 5, 1), cet(2024, 3, 1), cet(2024, 5, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 shows that a result of 0 was really written.
        int64_t k = -1;
        EXPECT_EQ(c.rule->nearestDate(c.begin, c.target, &k), c.expected);
        EXPECT_EQ(k, c.k);
        EXPECT_EQ(c.rule->nearestDate(c.begin, c.target), c.expected);
    }

    // The next repetition from a date on.
    const auto monthly = rule(4);
    // With a bool as third argument the search goes forward: from 15 March the next repetition is
    // 10 April, while 10 March, being a repetition itself, is returned unchanged.
    EXPECT_EQ(monthly->nearestDate(cet(2024, 1, 10), cet(2024, 3, 15), false), cest(2024, 4, 10));
    EXPECT_EQ(monthly->nearestDate(cet(2024, 1, 10), cet(2024, 3, 10), false), cet(2024, 3, 10));
    const auto everyTwoMonths = rule(4, 2, true);
    EXPECT_EQ(everyTwoMonths->nearestDate(cet(2024, 1, 10), cet(2024, 2, 15), true),
              cet(2024, 3, 10));
}

TEST_F(PeriodicityTest, ArchiveAndJSONForms) {
    // Type, count, flag and end date all differ from those of a new rule, so a field lost on the
    // way cannot pass as a default.
    auto p = rule(2, 5, true);
    p->setEndDate(cest(2024, 6, 30, 12));
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto read = keyed ? testing::throughKeyedArchive<Periodicity>(p)
                          : testing::throughDictionary<Periodicity>(p);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->primaryKey(), p->primaryKey());
        EXPECT_EQ(read->periodicityType(), 2);
        EXPECT_EQ(read->count(), 5);
        EXPECT_TRUE(read->isCustom());
        EXPECT_EQ(read->endDate(), cest(2024, 6, 30, 12));

        // A missing end date has to come back as missing, not as a zero date.
        auto open = keyed ? testing::throughKeyedArchive<Periodicity>(rule(0))
                          : testing::throughDictionary<Periodicity>(rule(0));
        ASSERT_TRUE(open);
        EXPECT_EQ(open->endDate(), std::nullopt);
        EXPECT_TRUE(open->isOnce());
    }

    // JSON holds the flag as a number and the end date as seconds since 1970.
    const fnd::Value json = p->jsonObject();
    EXPECT_EQ(json["isCustom"], fnd::Value(1));
    EXPECT_EQ(json["count"], fnd::Value(5));
    EXPECT_EQ(json["endDate"], fnd::Value(cest(2024, 6, 30, 12).timeIntervalSince1970()));
    auto read = ModelJSONMapping::objectWithJSONObject<Periodicity>(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->primaryKey(), p->primaryKey());
    EXPECT_EQ(read->endDate(), p->endDate());
    EXPECT_TRUE(read->isCustom());

    // An end date of 0 in JSON means no end date, and an absent count falls back to 1.
    auto withoutEnd = ModelJSONMapping::objectWithJSONObject<Periodicity>(
        fnd::Value::dictionary({{"periodicityType", fnd::Value(1)}, {"endDate", fnd::Value(0)}}));
    ASSERT_TRUE(withoutEnd);
    EXPECT_EQ(withoutEnd->periodicityType(), 1);
    EXPECT_EQ(withoutEnd->endDate(), std::nullopt);
    EXPECT_EQ(withoutEnd->count(), 1);
}

}  // namespace
}  // namespace orv
