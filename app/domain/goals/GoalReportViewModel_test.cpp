/*
 * Tests the goal report's model in two groups. The first calls its static helpers with hand-made
 * points and a fixed clock: the opening range, today's index and the axis labels. The second runs
 * whole reloads against the fixture ledger, where finish waits for the model's queue and then
 * drains the main queue, so that a recording delegate has heard the result before the checks.
 * Reloads are compared with what the engine answers when asked directly, and the last tests cover
 * a superseded range, a dropped model and a goal without points.
 */
#include "app/domain/goals/GoalReportViewModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/DateReportItem.h"
#include "app/core/model/Currency.h"
#include "app/kit/charts/LineChartView.h"
#include "app/domain/reports/engine/ReportGoal.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using fnd::testing::utc;

// The callers here need just the dates; the value stays 0 and no currency is set.
std::shared_ptr<DateReportItem> point(fnd::Date from, fnd::Date to, double value = 0) {
    auto item = DateReportItem::create();
    item->setDate(from);
    item->setEndDate(to);
    item->setValue(value);
    return item;
}

// The report opens at the period the goal's kind asks for, counted from today.
TEST(GoalReportRangeTest, DefaultRangeFollowsTheGoalsKind) {
    // Balance goals go back 45 days: from 10 March that is 24 January in 2026 but 25 January in
    // 2024, where 29 February takes one of the days. The creation date matters to category goals
    // alone, whose periods are counted from it.
    struct Case {
        const char* name;
        fnd::Date now;
        GoalType type;
        GoalPeriodicityType period;
        fnd::Date created;
        fnd::Date from;
        fnd::Date to;
    } cases[] = {
        {"savings, common year", utc(2026, 3, 10, 12), GoalTypeSavings, GoalPeriodicityTypeMonth,
         utc(2025, 1, 1), utc(2026, 1, 24), utc(2026, 3, 10, 23, 59, 59)},
        {"debt, leap year", utc(2024, 3, 10, 12), GoalTypeLiabilities, GoalPeriodicityTypeMonth,
         utc(2023, 1, 1), utc(2024, 1, 25), utc(2024, 3, 10, 23, 59, 59)},
        {"monthly expenses", utc(2024, 3, 10, 12), GoalTypeReduceExpenses, GoalPeriodicityTypeMonth,
         utc(2024, 2, 15, 9), utc(2024, 3, 1), utc(2024, 3, 31, 23, 59, 59)},
        {"quarterly income", utc(2024, 3, 10, 12), GoalTypeIncreaseIncome,
         GoalPeriodicityTypeQuarter, utc(2024, 1, 10), utc(2024, 1, 1),
         utc(2024, 3, 31, 23, 59, 59)},
        {"yearly expenses, first day", utc(2024, 1, 1, 0), GoalTypeReduceExpenses,
         GoalPeriodicityTypeYear, utc(2023, 6, 1), utc(2024, 1, 1), utc(2024, 12, 31, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        // Must exist before the range is asked for, which reads the current date. It lives for one
        // turn of the loop, so the next case starts with its own clock.
        fnd::testing::DateEnvironment dates("UTC", "en_US", c.now);
        auto goal = Goal::create();
        goal->setType(c.type);
        goal->setPeriodicityType(c.period);
        goal->setCreationDate(c.created);
        const auto [from, to] = GoalReportViewModel::defaultRangeForGoal(*goal);
        EXPECT_EQ(from, c.from) << c.name;
        EXPECT_EQ(to, c.to) << c.name;
    }
}

TEST(GoalReportRangeTest, TodayIsTheLastPointNotAfterIt) {
    // Midnight, the same moment as that day's point, which therefore does not count as after
    // today.
    const fnd::Date today = utc(2024, 3, 10);
    auto days = [](std::vector<int> list) {
        std::vector<std::shared_ptr<DateReportItem>> items;
        for (int day : list) {
            items.push_back(point(utc(2024, 3, day), utc(2024, 3, day, 23, 59, 59)));
        }
        return items;
    };
    // For days 8 to 12 the first later point is the 11th at index 3, so the answer is 2. No points
    // gives no index, which is kept apart from −1 for points that are all in the future.
    struct Case {
        const char* name;
        std::vector<int> days;
        std::optional<int64_t> index;
    } cases[] = {
        {"no points", {}, std::nullopt},   {"all in the future", {11, 12, 13}, -1},
        {"all in the past", {1, 2, 3}, 2}, {"today in the middle", {8, 9, 10, 11, 12}, 2},
        {"today first", {10, 11}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoalReportViewModel::todayIndexForItems(days(c.days), today), c.index) << c.name;
    }
}

TEST(GoalReportRangeTest, PointLabelsFollowTheirSpan) {
    // The expected texts are the en_US forms, so the locale is fixed along with the zone.
    fnd::testing::DateEnvironment dates("UTC", "en_US", utc(2024, 3, 10, 12));
    // The label follows whole units between the two moments: 1 to 7 January 23:59:59 is six days
    // and shows both dates, while 1 January to 31 March 23:59:59 is two whole months and shows
    // just the first month.
    struct Case {
        fnd::Date from;
        fnd::Date to;
        const char* label;
    } cases[] = {
        {utc(2024, 1, 5), utc(2024, 1, 5, 23, 59, 59), "Jan 5, 2024"},
        {utc(2024, 1, 5), utc(2024, 1, 6, 23, 59, 59), "Jan 5, 2024"},
        {utc(2024, 1, 1), utc(2024, 1, 7, 23, 59, 59), "1/1/24 - 1/7/24"},
        // One second short of a whole month.
        {utc(2024, 1, 1), utc(2024, 1, 31, 23, 59, 59), "1/1/24 - 1/31/24"},
        {utc(2024, 1, 1), utc(2024, 2, 1), "Jan 2024"},
        {utc(2024, 1, 1), utc(2024, 3, 31, 23, 59, 59), "Jan 2024"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoalReportViewModel::labelForItem(*point(c.from, c.to)), c.label) << c.label;
    }
}

// Which range each reload showed, and how many points.
class RecordingReportDelegate : public GoalReportViewModelDelegate {
public:
    void goalReportViewModelDidReloadData(GoalReportViewModel& model) override {
        // The start date is the one the model holds when the callback runs, and setDateRange
        // changes it at once, before the points for it arrive.
        reloads.push_back({model.startDate(), model.reportItems().size()});
    }
    std::vector<std::pair<fnd::Date, size_t>> reloads;
};

// The fixture ledger's goals, drawn at its fixed "now" (15 February 2024, noon, UTC).
class GoalReportViewModelTest : public testing::ReportEngineTest {
protected:
    // Set in the constructor, which googletest runs before SetUp.
    GoalReportViewModelTest() { setsJanuary = false; }
    void SetUp() override {
        ReportEngineTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a fixture that was not fully made.
        if (HasFatalFailure()) {
            return;
        }
        goals = provider->getLogic<GoalLogic>();
        ASSERT_TRUE(goals);
    }
    void TearDown() override {
        // Let go before the base class takes down the fixture it came from.
        goals.reset();
        ReportEngineTest::TearDown();
    }
    // Waits for the model's queue, then runs what it handed to the main queue.
    void finish(GoalReportViewModel& model) {
        // The order matters: a request posts its main-queue part while it runs, so draining first
        // could miss it.
        model.loadDataQueue()->waitUntilAllOperationsAreFinished();
        fnd::testing::drainMainQueue();
    }
    std::shared_ptr<GoalReportViewModel> modelFor(const std::shared_ptr<Goal>& goal) {
        // Must be a shared_ptr, because reloadData takes a weak pointer to the model from itself.
        auto model = std::make_shared<GoalReportViewModel>(goal, provider);
        model->setDelegate(recorder);
        return model;
    }

    std::shared_ptr<GoalLogic> goals;
    // The model holds its delegate weakly; this member keeps the recorder alive through the test.
    // It is declared before the reference to its list, which is bound in that order.
    std::shared_ptr<RecordingReportDelegate> recorder = std::make_shared<RecordingReportDelegate>();
    std::vector<std::pair<fnd::Date, size_t>>& reloads = recorder->reloads;
    std::shared_ptr<LineChartView> chartView = ui::create<LineChartView>();
    LineChartView& chart = *chartView;
};

TEST_F(GoalReportViewModelTest, PointsAreTheEnginesInTheGoalsCurrency) {
    auto goal = goals->createGoalWithType(GoalTypeReduceExpenses);
    goal->setSum(300);
    goal->setCreationDate(utc(2024, 1, 10));
    auto dollar = std::dynamic_pointer_cast<Currency>(
        provider->getLogicForType("Currency")->getObject("USD"));
    ASSERT_TRUE(dollar);
    goal->setCurrency(dollar);
    auto model = modelFor(goal);
    // Made on 10 January and drawn on 15 February, the goal is in its second month, so the range
    // is February and not the first period.
    EXPECT_EQ(model->startDate(), utc(2024, 2, 1));
    EXPECT_EQ(model->endDate(), utc(2024, 2, 29, 23, 59, 59));
    model->reloadData();
    finish(*model);

    // The same engine is asked directly with the same goal and range, so the test checks what the
    // model does with the points and not the engine's sums.
    auto expected = engine->reportDataForGoal(GoalReportViewModel::reportGoalFromGoal(*goal),
                                              utc(2024, 2, 1), utc(2024, 2, 29, 23, 59, 59));
    ASSERT_TRUE(expected);
    ASSERT_EQ(model->reportItems().size(), expected->size());
    // With an empty answer the loop below would compare nothing and still pass.
    ASSERT_FALSE(expected->empty());
    ASSERT_EQ(reloads.size(), 1u);
    // Asked through the interface, as the chart does.
    auto& source = static_cast<LineChartViewDataSource&>(*model);
    EXPECT_EQ(source.numberOfLinesInLineChartView(chart), 1);
    EXPECT_EQ(source.numberOfPointsInLineChartView(chart), static_cast<int64_t>(expected->size()));
    for (size_t i = 0; i < expected->size(); ++i) {
        const auto& item = *(*expected)[i];
        EXPECT_EQ(model->reportItems()[i]->date(), item.date());
        // The engine answers in the goal's currency or the default one; the chart shows the
        // goal's.
        const double inDollars =
            item.currency() && item.currency()->key() == "USD" ? item.value() : item.value() * 1.25;
        // A point already in dollars must come through unchanged; otherwise the expected rate is
        // 1.25, so 40 becomes 50. The tolerance covers floating-point rounding.
        EXPECT_NEAR(source.valueForLine(chart, 0, static_cast<int64_t>(i)), inDollars, 1e-9);
    }
    // Today (15 February) is the last point not after the start of today.
    int64_t today = -1;
    // Runs through the whole list and keeps the last match, a different way from the model's stop
    // at the first later point.
    for (size_t i = 0; i < expected->size(); ++i) {
        if ((*expected)[i]->date() <= utc(2024, 2, 15)) {
            today = static_cast<int64_t>(i);
        }
    }
    EXPECT_EQ(model->todayIndexNumber(), today);
    // Expenses draw in the negative colour, savings in the positive one.
    EXPECT_EQ(source.colorForLineIndex(chart, 0), UIColorOrvane::negativeValueColor());
    // No reload in between: the colour must follow the goal as it is now.
    goal->setType(GoalTypeIncreaseIncome);
    EXPECT_EQ(source.colorForLineIndex(chart, 0), UIColorOrvane::positiveValueColor());
}

TEST_F(GoalReportViewModelTest, ANewerRangeWinsAndADroppedModelHearsNothing) {
    auto goal = goals->createGoalWithType(GoalTypeSavings);
    goal->setSum(1000);
    auto model = modelFor(goal);
    // 15 February less 45 days: 15 lead back to 31 January and 30 more to the 1st.
    EXPECT_EQ(model->startDate(), utc(2024, 1, 1));
    // The second call cancels the first request, which may by then be waiting, running or
    // finished. One or two reloads can follow, so the checks look at the last one.
    model->setDateRange(utc(2024, 1, 1), utc(2024, 1, 31, 23, 59, 59));
    model->setDateRange(utc(2024, 2, 1), utc(2024, 2, 10, 23, 59, 59));
    finish(*model);
    ASSERT_FALSE(reloads.empty());
    // Whatever the first request managed, the second one's points are those shown last.
    EXPECT_EQ(reloads.back().first, utc(2024, 2, 1));
    EXPECT_EQ(model->reportItems().front()->date(), utc(2024, 2, 1));
    EXPECT_EQ(model->reportItems().size(), reloads.back().second);

    reloads.clear();
    // The test keeps the queue itself, since the model is about to go and its destructor cancels
    // without waiting.
    auto queue = model->loadDataQueue();
    model->reloadData();
    // This was the last strong reference: whether the request had started or not, its weak pointer
    // is empty by the time the main queue is drained.
    model.reset();
    queue->waitUntilAllOperationsAreFinished();
    fnd::testing::drainMainQueue();
    EXPECT_TRUE(reloads.empty());
}

TEST_F(GoalReportViewModelTest, NoPointsNoLineAndNoToday) {
    auto goal = goals->createGoalWithType(GoalTypeSavings);
    // No accounts and a type value set by cast: the points must come out empty, and today's index
    // must be absent and not −1.
    goal->setBalances({});
    goal->setType(static_cast<GoalType>(7));
    auto model = modelFor(goal);
    model->setDateRange(utc(2024, 2, 1), utc(2024, 2, 10, 23, 59, 59));
    finish(*model);
    EXPECT_TRUE(model->reportItems().empty());
    EXPECT_FALSE(model->todayIndexNumber().has_value());
    EXPECT_EQ(model->numberOfLinesInLineChartView(chart), 0);
    EXPECT_EQ(model->numberOfPointsInLineChartView(chart), 0);
}

}  // namespace
}  // namespace orv
