/*
 * Checks how saved settings become report parameters, with the clock fixed in mid February 2024.
 * Each test writes raw settings, reads them back through the engine and compares the period, lists
 * or grouping that comes out. Several reads also write to the settings, so the order of writes and
 * reads within a test matters. The planned report is covered by a table of periods set against
 * today.
 */
#include <gtest/gtest.h>

#include "app/core/model/Categories.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using fnd::testing::utc;

// Now is 15 February 2024, noon, UTC.
class ReportParametersTest : public testing::ReportEngineTest {
protected:
    ReportParametersTest() { setsJanuary = false; }
};

TEST_F(ReportParametersTest, AnUnsetPeriodIsThisMonthAndIsStoredSo) {
    settings()->setReportsPeriodType(-1);
    const ReportParameters parameters = engine->reportParameters();
    // 2024 is a leap year, so the month runs to the 29th.
    EXPECT_EQ(parameters.beginDate, utc(2024, 2, 1));
    EXPECT_EQ(parameters.endDate, utc(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(settings()->reportsPeriodType(), 1);
}

TEST_F(ReportParametersTest, ACustomPeriodWithoutDatesIsThisMonth) {
    settings()->setReportsPeriodType(0);
    const ReportParameters parameters = engine->reportParameters();
    EXPECT_EQ(parameters.beginDate, utc(2024, 2, 1));
    EXPECT_EQ(parameters.endDate, utc(2024, 2, 29, 23, 59, 59));
    // Chosen anew so that the second half does not depend on what the first read left in the
    // setting.
    settings()->setReportsPeriodType(0);
    // Both dates are set at ten in the morning to show the period widening to whole days.
    settings()->setReportsCustomBeginDate(utc(2024, 1, 5, 10));
    settings()->setReportsCustomEndDate(utc(2024, 1, 7, 10));
    const ReportParameters custom = engine->reportParameters();
    EXPECT_EQ(custom.beginDate, utc(2024, 1, 5)) << "from the start of the first day";
    EXPECT_EQ(custom.endDate, utc(2024, 1, 7, 23, 59, 59)) << "to the end of the last day";
}

TEST_F(ReportParametersTest, FiltersWhoseRecordsAreGoneAreNoFilter) {
    auto gone = Categories::create();
    gone->setPrimaryKey("no-such-category");
    settings()->setReportsCategory({gone});
    // A list whose one record is gone ends up empty, which lifts the restriction instead of
    // matching nothing.
    EXPECT_TRUE(engine->reportParameters().lists.categories.empty());
    auto food = std::dynamic_pointer_cast<Categories>(
        provider->getLogicForType("Categories")->getObject("food"));
    ASSERT_TRUE(food);
    settings()->setReportsCategory({gone, food});
    const auto kept = engine->reportParameters().lists.categories;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->primaryKey(), "food");
}

TEST_F(ReportParametersTest, UserGroupingWithoutSharingReadsAndStaysAsCategoryGrouping) {
    settings()->setReportsGroup(ReportGrouping::User);
    EXPECT_EQ(engine->reportParameters().group, ReportGrouping::User) << "a shared profile keeps it";
    environment->shared = false;
    EXPECT_EQ(engine->reportParameters().group, ReportGrouping::Category);
    // The read without sharing replaced the stored value. Sharing is turned on again to tell that
    // apart from a substitution made at each read, which would give User here.
    environment->shared = true;
    EXPECT_EQ(engine->reportParameters().group, ReportGrouping::Category) << "stored back as 0";
}

TEST_F(ReportParametersTest, PlannedPeriodsNeverStartBeforeToday) {
    // Type -1 is unset, 0 custom and 12 next month. The 30 days count today: 15 to 29 February is
    // 15 days, and 1 to 15 March another 15.
    const struct {
        const char* name;
        int64_t type;
        std::optional<fnd::Date> begin, end;
        fnd::Date expectedBegin, expectedEnd;
    } cases[] = {
        {"unset: the next 30 days", -1, {}, {}, utc(2024, 2, 15), utc(2024, 3, 15, 23, 59, 59)},
        {"wholly past: today", 0, utc(2024, 1, 1), utc(2024, 1, 31), utc(2024, 2, 15),
         utc(2024, 2, 15, 23, 59, 59)},
        {"started before today", 0, utc(2024, 2, 1), utc(2024, 3, 10), utc(2024, 2, 15),
         utc(2024, 3, 10, 23, 59, 59)},
        {"in the future", 0, utc(2024, 4, 1), utc(2024, 4, 30), utc(2024, 4, 1),
         utc(2024, 4, 30, 23, 59, 59)},
        {"next month", 12, {}, {}, utc(2024, 3, 1), utc(2024, 3, 31, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        // All three settings are rewritten in each round, so no case inherits dates from the one
        // before.
        settings()->setPlanTransactionsReportPeriodType(c.type);
        settings()->setPlanTransactionsReportCustomBeginDate(c.begin);
        settings()->setPlanTransactionsReportCustomEndDate(c.end);
        const ReportParameters parameters = engine->plannedReportParameters();
        EXPECT_EQ(parameters.beginDate, c.expectedBegin) << c.name;
        EXPECT_EQ(parameters.endDate, c.expectedEnd) << c.name;
        EXPECT_TRUE(parameters.lists.users.empty()) << c.name;
    }
    // The last case left 12 in the setting, and reading the parameters must not change it.
    EXPECT_EQ(settings()->planTransactionsReportPeriodType(), 12) << "the engine stores nothing";
}

}  // namespace
}  // namespace orv
