/*
 * Checks how a PlanItem spreads its sum over time and what survives when it is copied or stored.
 * Most lines come from planLine(), which joins a new Periodicity, a sum and day bounds in GMT. The
 * period queries then pass Berlin dates, so they also cover the step from global to local days.
 * The later tests take a line through copies, the dictionary archive, currency conversion and
 * JSON. The type numbers used here are 1 for daily, 2 for weekly, 4 for monthly and 6 for
 * quarterly.
 */
#include "app/core/model/PlanItem.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/model/Currency.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

using testing::cet;
using testing::utc;

class PlanItemTest : public testing::DatesTest {
protected:
    // A plan line from the day (its global form: that calendar day at 00:00 GMT).
    static std::shared_ptr<PlanItem> planLine(int64_t type, double sum, fnd::Date begin,
                                              std::optional<fnd::Date> end = std::nullopt) {
        auto line = PlanItem::create();
        // Each line gets a rule of its own, so a test that changes or compares one periodicity
        // cannot affect another line.
        auto rule = Periodicity::create();
        rule->setPeriodicityType(type);
        line->setPeriodicity(rule);
        line->setSum(sum);
        line->setBeginDate(begin);
        line->setEndDate(end);
        return line;
    }
    // googletest builds a new fixture for each test, so every test starts with its own model
    // environment.
    testing::ScopedModelEnvironment scope;
};

// A new line is income, while an archive that lacks the flag decodes as expense (see
// AnArchiveWithoutIsIncomeDecodesAsExpense). The two defaults differ and must be kept apart.
TEST_F(PlanItemTest, NewLineIsAnEmptyIncomeLine) {
    auto line = PlanItem::create();
    EXPECT_TRUE(line->isIncome());
    EXPECT_EQ(line->sum(), 0);
    EXPECT_FALSE(line->beginDate());
    EXPECT_FALSE(line->endDate());
    EXPECT_FALSE(line->periodicity());
    EXPECT_FALSE(line->currency());
    EXPECT_FALSE(line->classType());
    EXPECT_FALSE(line->payee());
    EXPECT_FALSE(line->primaryKey().empty());
}

// The planned amount of a range, partial periods prorated by calendar days. Plan dates are
// global (00:00 GMT of the day), the range is local (Berlin).
TEST_F(PlanItemTest, SumForPeriodProratesPartialPeriods) {
    struct Case {
        const char* name;
        int64_t type;
        double sum;
        fnd::Date begin;
        std::optional<fnd::Date> end;
        fnd::Date from;
        fnd::Date to;
        double expected;
    };
    // From 10 January a month runs to 9 February, 31 days, so 310 gives 10 a day and the 22 days
    // left in January make 220. Up to 31 March there are two full periods and 22 of the 31 days
    // from 10 March: 310 + 310 + 220 = 840. The 20 days of February count at 310 / 31 = 10 each,
    // not at 310 / 28, which gives 510. Weekly, 31 days are four weeks and three days: 280 + 30 =
    // 310.
    const Case cases[] = {
        {"monthly, three whole months", 4, 100, utc(2027, 1, 1), std::nullopt, cet(2027, 1, 1),
         cet(2027, 3, 31), 300},
        {"monthly from the 10th, first month", 4, 310, utc(2027, 1, 10), std::nullopt,
         cet(2027, 1, 1), cet(2027, 1, 31), 220},
        {"monthly from the 10th, three months", 4, 310, utc(2027, 1, 10), std::nullopt,
         cet(2027, 1, 1), cet(2027, 3, 31), 840},
        {"ends on 20 February", 4, 310, utc(2027, 1, 1), utc(2027, 2, 20), cet(2027, 1, 1),
         cet(2027, 3, 31), 310 + 20 * 310.0 / 31},
        {"daily from the 10th", 1, 10, utc(2027, 1, 10), std::nullopt, cet(2027, 1, 1),
         cet(2027, 1, 31), 220},
        {"weekly, partial last week", 2, 70, utc(2027, 1, 1), std::nullopt, cet(2027, 1, 1),
         cet(2027, 1, 31), 310},
        {"range before the plan", 4, 310, utc(2027, 5, 1), std::nullopt, cet(2027, 1, 1),
         cet(2027, 3, 31), 0},
    };
    // One set of remembered steps for every case, read twice: lines of other rules from the
    // same day never take each other's periods, and a remembered period sums as a computed one.
    PlanPeriodSteps steps;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The line is built anew in each round, so only `steps` can carry anything over from
            // the first round to the second.
            auto line = planLine(c.type, c.sum, c.begin, c.end);
            const double computed = line->sumForPeriodFrom(c.from, c.to);
            EXPECT_NEAR(computed, c.expected, 1e-9);
            // Compared exactly, without the tolerance above: remembered steps must not change even
            // the last bit of the sum.
            EXPECT_EQ(line->sumForPeriodFrom(c.from, c.to, steps), computed);
        }
    }
}

// One month after 31 January is the 31st of a shorter month, and the extra days run on into March.
// In 2027 that is 3 March, so the period ends one second earlier, on 2 March at 23:59:59. In 2024
// February has 29 days and the end falls on 1 March.
TEST_F(PlanItemTest, PeriodEndOverflowsTheMonthEnd) {
    auto line = planLine(4, 1, utc(2027, 1, 1));
    EXPECT_EQ(line->getEndPeriondDateFor(cet(2027, 1, 31)), cet(2027, 3, 2, 23, 59, 59));
    EXPECT_EQ(line->getEndPeriondDateFor(cet(2024, 1, 31)), cet(2024, 3, 1, 23, 59, 59));
    EXPECT_EQ(line->getEndPeriondDateFor(cet(2027, 1, 1)), cet(2027, 1, 31, 23, 59, 59));
    auto daily = planLine(1, 1, utc(2027, 1, 1));
    // The 13:00 in the argument does not move the end: a daily period closes with its calendar
    // day.
    EXPECT_EQ(daily->getEndPeriondDateFor(cet(2027, 1, 5, 13)), cet(2027, 1, 5, 23, 59, 59));
}

TEST_F(PlanItemTest, QuarterBeginsAtTheStartOfItsFirstMonth) {
    auto line = planLine(6, 1, utc(2027, 1, 1));
    EXPECT_EQ(line->getBeginPeriodDateFor(cet(2027, 3, 15)), cet(2027, 1, 1));
}

TEST_F(PlanItemTest, NearestBeginTakesTheNextRepetitionWithinAnHour) {
    auto line = planLine(4, 1, utc(2027, 1, 1));
    // The next repetition is meant, not the closest one: 1 March is 14 days away and 1 April 17,
    // yet April is expected. Half an hour past a repetition still counts as that repetition.
    EXPECT_EQ(line->nearestBeginDate(utc(2027, 3, 15)), utc(2027, 4, 1));
    EXPECT_EQ(line->nearestBeginDate(utc(2027, 3, 1, 0, 30)), utc(2027, 3, 1));
    EXPECT_EQ(line->nearestBeginDate(utc(2027, 1, 1)), utc(2027, 1, 1));
}

TEST_F(PlanItemTest, CopiesOwnAPeriodicityOfTheirOwn) {
    auto line = planLine(4, 50, utc(2027, 1, 1));
    auto copy = std::dynamic_pointer_cast<PlanItem>(line->copyObject());
    ASSERT_TRUE(copy && copy->periodicity());
    // copyObject() keeps the line's key but gives the periodicity a new one, while copyPlanItem()
    // below gives new keys to both.
    EXPECT_EQ(copy->primaryKey(), line->primaryKey());
    EXPECT_NE(copy->periodicity(), line->periodicity());
    EXPECT_NE(copy->periodicity()->primaryKey(), line->periodicity()->primaryKey());
    EXPECT_EQ(copy->periodicity()->periodicityType(), 4);
    EXPECT_EQ(copy->sum(), 50);

    auto separate = line->copyPlanItem();
    ASSERT_TRUE(separate && separate->periodicity());
    EXPECT_NE(separate->primaryKey(), line->primaryKey());
    EXPECT_NE(separate->periodicity()->primaryKey(), line->periodicity()->primaryKey());
    EXPECT_EQ(separate->beginDate(), line->beginDate());
}

TEST_F(PlanItemTest, AnArchiveWithoutIsIncomeDecodesAsExpense) {
    auto line = planLine(4, 50, utc(2027, 1, 1));
    ASSERT_TRUE(line->isIncome());
    fnd::Value::Dictionary archived = testing::dictionaryOf(line);
    // The erase must remove exactly one entry; otherwise the decode below would not show what a
    // missing flag does.
    ASSERT_EQ(archived.erase(AnyCoder::shortKey("isIncome")), 1u);
    AnyCoder coder;
    auto read = coder.decodeDictionary(archived).objectAs<PlanItem>();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isIncome());
    EXPECT_EQ(read->sum(), 50);
    ASSERT_TRUE(read->periodicity());
    EXPECT_EQ(read->periodicity()->primaryKey(), line->periodicity()->primaryKey());
}

TEST_F(PlanItemTest, DefaultCurrencySumUnderTheZeroRateGuard) {
    testing::ScopedLogRecorder logs;
    auto line = planLine(4, 50, utc(2027, 1, 1));
    auto currency = Currency::create();
    currency->setKey("EUR");
    currency->setRate(2);
    line->setCurrency(currency);
    // The rate divides: 50 / 2 = 25. With a rate of zero the sum stays undivided at 50.
    EXPECT_DOUBLE_EQ(line->defaultCurrencySum(), 25);
    currency->setRate(0);
    EXPECT_DOUBLE_EQ(line->defaultCurrencySum(), 50);
    int logged = 0;
    for (const std::string& text : logs.recorder->texts()) {
        logged += text == "PlanItem: Currency has zero rate EUR" ? 1 : 0;
    }
    // The recorder covers both calls, so one message means that only the zero rate was logged.
    EXPECT_EQ(logged, 1);
}

TEST_F(PlanItemTest, JSONCarriesTheReferencedKeys) {
    auto line = planLine(4, 50, utc(2027, 1, 10), utc(2027, 6, 1));
    line->setIsIncome(false);
    fnd::Value json = line->jsonObject();
    EXPECT_EQ(json["periodicityPrimaryKey"], fnd::Value(line->periodicity()->primaryKey()));
    EXPECT_EQ(json["isIncome"], fnd::Value::integer(0));
    EXPECT_EQ(json["beginDate"].doubleValue(), utc(2027, 1, 10).timeIntervalSince1970());
    // A line without a name leaves the key out of the JSON instead of writing an empty value.
    EXPECT_EQ(json.find("name"), nullptr);

    auto read = ModelJSONMapping::objectWithJSONObject<PlanItem>(json);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isIncome());
    EXPECT_EQ(read->endDate(), utc(2027, 6, 1));
    ASSERT_TRUE(read->periodicity());
    EXPECT_EQ(read->periodicity()->periodicityType(), 4);
}

}  // namespace
}  // namespace orv
