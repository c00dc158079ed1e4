/*
 * Drives the income and expense report through its screens on a phone and a tablet and checks the
 * rows, totals, navigation, animation, threading and drawn pictures. A test opens the report over
 * a small ledger (salary 3000, food 450, rent 1200 at the start), acts by tapping a row's
 * identifier or writing a transaction, and settles before it reads the result, because loads run
 * on a queue and their rows are published on the main thread. A drilled level shares the data
 * source of the level above, so one reload reaches the whole stack. The animation mode, animation
 * log and locale service are shared by the whole process, so the mode and locale are put back
 * after use and the log is cleared before it is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/features/reports/ReportFactTransactionListViewController.h"
#include "app/features/reports/ReportItemSourceAdapter.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportTypeButton.h"
#include "app/features/reports/ReportViews.h"
#include "app/features/reports/testing/ReportChartTestFixture.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GradientLayer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Label.h"

namespace orv::testing {
namespace {

// Keeps the order of the rows, so a caller that doesn't care about the order sorts the result
// itself.
std::vector<std::string> namesOf(const ReportItem::Items& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row->name());
    }
    return names;
}

// A null row or one of another class gives NaN, which equals no number, so the comparison in the
// test fails instead of a null pointer being followed.
double factOf(const ReportItemPtr& row) {
    auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(row);
    return diagram ? diagram->factValue() : NAN;
}

// A missing label turns into a text of its own, so the mismatch shows up as a failed expectation
// and not as a crash.
std::string text(const std::shared_ptr<ui::Label>& label) {
    return label ? label->text() : std::string("<none>");
}

// Built from the same localized key and upper-casing as the title in the ring's hole, so the tests
// compare against the current language and hold no fixed wording.
std::string profitTitle() {
    return fnd::UnicodeString::uppercase(localizedText("ProfitTitle"));
}

std::string lossTitle() {
    return fnd::UnicodeString::uppercase(localizedText("LossTitle"));
}

// Matching a part of the text leaves out the currency sign and whatever else the formatter puts
// around the digits.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Compares the two totals with sums taken straight from the database, then follows the same
// figures to the slices, the hole, the colours and both lists.
TEST_F(ReportChartTest, TheTopLevelShowsIncomeAndExpenseAsTwoSlicesWithTheProfit) {
    auto screen = openFactReport();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->reportType(), ReportType::IncomeExpense);
    ASSERT_EQ(screen->reportItems().size(), 2u);
    // The figures against plain SQL over the same rows.
    const double income = sqlSum(salary->primaryKey());
    // 450 for food and 1200 for rent make the 1650 expected below.
    const double expense = sqlSum(food->primaryKey()) + sqlSum(rent->primaryKey());
    EXPECT_DOUBLE_EQ(income, 3000);
    EXPECT_DOUBLE_EQ(expense, 1650);
    // The side of a row is read from the row itself, so this loop holds whichever total comes
    // first.
    for (const auto& row : screen->reportItems()) {
        auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(row);
        ASSERT_TRUE(diagram);
        if (diagram->isIncome()) {
            EXPECT_EQ(row->primaryKey(), ReportFactViewController::kIncomeKey);
            EXPECT_DOUBLE_EQ(diagram->factValue(), income);
        } else {
            EXPECT_EQ(row->primaryKey(), ReportFactViewController::kExpenseKey);
            EXPECT_DOUBLE_EQ(diagram->factValue(), expense);
        }
    }
    // The scale of the values runs from 0 to the larger total, here the income of 3000 against
    // 1650.
    EXPECT_DOUBLE_EQ(screen->maxValue(), 3000);
    EXPECT_DOUBLE_EQ(screen->minValue(), 0);
    auto pie = screen->pieChartView();
    ASSERT_TRUE(pie);
    EXPECT_EQ(screen->numberOfSlicesInPieChart(*pie), 2u);
    EXPECT_FALSE(pie->isHidden());
    EXPECT_EQ(text(screen->pieChartTotalTitleLabel()), profitTitle());
    // The profit is 3000 - 1650 = 1350; the actual text is printed when the match fails.
    EXPECT_TRUE(contains(text(screen->pieChartTotalValueLabel()), "1,350.00"))
        << text(screen->pieChartTotalValueLabel());
    // Top colours follow the side of the row.
    for (uint64_t i = 0; i < 2; ++i) {
        auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(screen->itemAtIndex(i));
        EXPECT_EQ(screen->colorForSliceAtIndex(*pie, i), diagram->isIncome()
                                                             ? UIColorOrvane::positiveValueColor()
                                                             : UIColorOrvane::negativeValueColor());
    }
    // The legend and the bar list are both filled from the same two rows, though only the ring is
    // on show in this mode.
    EXPECT_EQ(screen->pieChartLegend()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(screen->noDataView()->isHidden());
}

// Each step: the row tapped on the shown screen, the screen that opens and its path.
TEST_F(ReportChartTest, RowsDrillDownToCategoriesAndThenToTheirTransactions) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    // Gives -1 when no row has the name, which the check on the result catches before it is used
    // as an index.
    auto rowIndex = [](const BarPieChartViewController& screen, const std::string& name) {
        for (size_t i = 0; i < screen.reportItems().size(); ++i) {
            if (screen.reportItems()[i]->name() == name) {
                return static_cast<int64_t>(i);
            }
        }
        return int64_t{-1};
    };
    // This is simply the first row, whichever side it is on. If it is the income, the expense is
    // row 1, otherwise row 0; the index is worked out because no order of the totals is assumed.
    auto expenseRow = top->itemAtIndex(0);
    const bool incomeFirst = std::dynamic_pointer_cast<DiagramReportItem>(expenseRow)->isIncome();
    const int64_t expenseIndex = incomeFirst ? 1 : 0;
    const std::string expenseName = top->itemAtIndex(expenseIndex)->name();

    // The number at the end of the identifier is the row's index, so the tap goes through the
    // legend the way a finger would.
    tapAndSettle("report.legend." + std::to_string(expenseIndex));
    settle();
    auto level =
        std::dynamic_pointer_cast<ReportFactViewController>(navigation->topViewController());
    ASSERT_TRUE(level);
    // Both levels are of the same class, so the cast above would also succeed if nothing had been
    // pushed; only this check shows that a new screen opened.
    ASSERT_NE(level, top);
    EXPECT_EQ(level->rootItemPath(),
              (std::vector<std::string>{ReportFactViewController::kExpenseKey}));
    // The same source object, not an equal one: the level reads another part of the tree that is
    // already loaded.
    EXPECT_EQ(level->dataSource(), top->dataSource());
    ASSERT_EQ(level->reportItems().size(), 2u);
    auto names = namesOf(level->reportItems());
    // Sorted so that only the set of categories is checked, not the order in which the level lists
    // them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Food", "Rent"}));
    const int64_t foodIndex = rowIndex(*level, "Food");
    ASSERT_GE(foodIndex, 0);
    EXPECT_DOUBLE_EQ(factOf(level->itemAtIndex(foodIndex)), sqlSum(food->primaryKey()));
    EXPECT_DOUBLE_EQ(factOf(level->itemAtIndex(rowIndex(*level, "Rent"))),
                     sqlSum(rent->primaryKey()));
    // The scale now follows this level's own rows: rent at 1200 is above food at 450.
    EXPECT_DOUBLE_EQ(level->maxValue(), 1200);
    // The drilled level: its own name and total in the hole, chart colours by position.
    EXPECT_EQ(text(level->pieChartTotalTitleLabel()), fnd::UnicodeString::uppercase(expenseName));
    EXPECT_TRUE(contains(text(level->pieChartTotalValueLabel()), "1,650.00"));
    const auto colors = UIColorOrvane::chartColors();
    ASSERT_FALSE(colors.empty());
    // The remainder keeps the index inside the palette: with 8 colours 1 % 8 is 1, with a single
    // colour 1 % 1 is 0. An empty palette would divide by zero, hence the check before it.
    EXPECT_EQ(level->colorForSliceAtIndex(*level->pieChartView(), 1), colors[1 % colors.size()]);
    EXPECT_EQ(level->title(), expenseName);

    // Food has transactions only: its list opens with the row's path and its three rows.
    tapAndSettle("report.legend." + std::to_string(foodIndex));
    settle();
    auto list =
        std::dynamic_pointer_cast<ReportFactTransactionListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    // The path gains one key per level, the expense total first and then the category, and the
    // list uses it to find its row in the shared tree.
    EXPECT_EQ(list->rootItemPath(), (std::vector<std::string>{ReportFactViewController::kExpenseKey,
                                                              food->primaryKey()}));
    // The list loads its rows in the background. Up to 20 rounds of 10 ms are waited, with
    // main-thread work run in between, and the loop ends as soon as no load is pending.
    for (int round = 0; round < 20 && list->pendingLoads() > 0; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ui::testing::runUntilIdle();
    }
    // Runs even when the loop above had nothing to wait for, so work already queued for the main
    // thread is done before the rows are counted.
    ui::testing::runUntilIdle();
    EXPECT_EQ(list->items().size(), 3u);

    // The total of a drilled level goes back one level; at the top it does nothing.
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    ASSERT_EQ(navigation->topViewController(), level);
    level->totalViewClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), top);
    top->totalViewClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), top);
}

// On every level a row shows the arrow exactly when its tap opens something: the totals their
// categories, a category its transactions.
TEST_F(ReportChartTest, EveryRowShowsTheArrowExactlyWhenItsTapOpensSomething) {
    ASSERT_TRUE(openFactReport());
    // Three rounds are enough for the totals, the categories and whatever a category opens; the
    // bound also ends the loop if screens kept opening.
    for (int depth = 0; depth < 3; ++depth) {
        SCOPED_TRACE("level " + std::to_string(depth));
        // The helper returns the index of a row whose tap opens something, or a negative number
        // when there is none and the walk can't go deeper.
        const int64_t opener = expectArrowsAgreeWithTaps([this] { settle(); });
        if (opener < 0) {
            break;
        }
        tapAndSettle("report.legend." + std::to_string(opener));
        settle();
        // Arrows belong to chart levels, so the walk ends once the tap has led to another kind of
        // screen, such as the list of transactions.
        if (!std::dynamic_pointer_cast<BarPieChartViewController>(
                navigation->topViewController())) {
            break;
        }
    }
}

// Follows the total through two ledger changes, with a level pushed and popped in between, to show
// that the pop releases the level's hold on the source without cutting off the top level.
TEST_F(ReportChartTest, ALedgerChangeRecomputesTheShownLevelAndAPoppedLevelLetsGoOfTheSource) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    // A new expense written to the database reaches the screen through the shared source.
    addTransaction(Transaction::kExpense, rent, fnd::testing::utc(2025, 3, 18, 9), 2000);
    settle();
    // Rent goes from 1200 to 3200, which confirms the write itself before the screen is judged.
    EXPECT_DOUBLE_EQ(sqlSum(rent->primaryKey()), 3200);
    // The expenses are now 450 + 3200 = 3650 against 3000 of income. The result of -650 turns the
    // title to the loss.
    EXPECT_EQ(text(top->pieChartTotalTitleLabel()), lossTitle());
    EXPECT_TRUE(contains(text(top->pieChartTotalValueLabel()), "650.00"));
    // The expense has overtaken the income, so the top of the scale moves from 3000 to 3650.
    EXPECT_DOUBLE_EQ(top->maxValue(), 3650);

    // A level pushed and popped leaves the source's targets.
    const int64_t expenseIndex =
        std::dynamic_pointer_cast<DiagramReportItem>(top->itemAtIndex(0))->isIncome() ? 1 : 0;
    tapAndSettle("report.legend." + std::to_string(expenseIndex));
    settle();
    // Held weakly, because a strong pointer here would keep the popped screen alive and hide
    // whether it is freed.
    std::weak_ptr<ReportFactViewController> level =
        std::dynamic_pointer_cast<ReportFactViewController>(navigation->topViewController());
    ASSERT_TRUE(level.lock());
    ASSERT_TRUE(level.lock()->dataSource());
    navigation->popViewControllerAnimated(false);
    settle();
    // Either outcome will do: the screen is gone, or it still exists but has dropped its source.
    EXPECT_TRUE(!level.lock() || !level.lock()->dataSource());
    // The top level still follows the ledger.
    addTransaction(Transaction::kIncome, salary, fnd::testing::utc(2025, 3, 19, 9), 1000);
    settle();
    // The income of 4000 less the expenses of 3650 leaves 350, so the title turns back to the
    // profit.
    EXPECT_EQ(text(top->pieChartTotalTitleLabel()), profitTitle());
    EXPECT_TRUE(contains(text(top->pieChartTotalValueLabel()), "350.00"));
}

// After a recomputation the screen shows the new rows and nothing keeps the old ones: the
// source lets go of them once the screen took the new rows.
TEST_F(ReportChartTest, TheReplacedTopLevelIsFreedOnceTheScreenShowsTheNewRows) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    ASSERT_EQ(top->reportItems().size(), 2u);
    // Weak pointers to the rows now on show; strong copies would keep them alive and the check
    // below could not pass.
    std::vector<std::weak_ptr<ReportItem>> old(top->reportItems().begin(),
                                               top->reportItems().end());
    addTransaction(Transaction::kExpense, food, fnd::testing::utc(2025, 3, 18, 9), 50);
    settle();
    ASSERT_EQ(top->reportItems().size(), 2u);
    // An expired pointer means that no owner is left, neither the screen nor the source nor a
    // cell.
    for (size_t i = 0; i < old.size(); ++i) {
        EXPECT_TRUE(old[i].expired()) << "row " << i;
    }
    EXPECT_DOUBLE_EQ(sqlSum(food->primaryKey()), 500);
    // Food rises to 500 and the expenses to 1700, so 3000 - 1700 leaves 1300. This shows that the
    // old rows went because new ones took their place.
    EXPECT_TRUE(contains(text(top->pieChartTotalValueLabel()), "1,300.00"))
        << text(top->pieChartTotalValueLabel());
}

// Picks a month whose totals are both 0 to show that the two rows stay and that a result of 0
// counts as a profit, not a loss.
TEST_F(ReportChartTest, BothTotalsStayAtZeroAndShowAZeroProfitWithoutVisibleSlices) {
    // The period is stored before the report opens, so the first load already covers January.
    settings->setReportsCustomBeginDate(fnd::testing::utc(2025, 1, 1));
    settings->setReportsCustomEndDate(fnd::testing::utc(2025, 1, 31));
    auto top = openFactReport();
    ASSERT_TRUE(top);
    ASSERT_EQ(top->reportItems().size(), 2u);
    for (const auto& row : top->reportItems()) {
        EXPECT_DOUBLE_EQ(factOf(row), 0);
    }
    EXPECT_EQ(text(top->pieChartTotalTitleLabel()), profitTitle());
    EXPECT_TRUE(contains(text(top->pieChartTotalValueLabel()), "0.00"));
    auto pie = top->pieChartView();
    for (uint64_t i = 0; i < 2; ++i) {
        // Both slices exist but have the value 0, which leaves the ring with nothing to draw.
        EXPECT_DOUBLE_EQ(top->valueForSliceAtIndex(*pie, i), 0);
    }
    // Rows of no amount open nothing.
    tapAndSettle("report.legend.0");
    settle();
    EXPECT_EQ(navigation->topViewController(), top);
}

// Runs the switch on timed animations, so the test decides how far it has got and can look at the
// screen in the middle of it.
TEST_F(ReportChartTest, TheModeSwitchMorphsInThreeEaseOutStepsAndBlocksTheButtonUntilTheLast) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->showPieChart());
    auto button = top->switchButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibilityIdentifier(), "report.switch");
    // The mode holds for the whole process, so it is kept here and set again at the end of the
    // test.
    const auto mode = ui::Animation::mode();
    ui::Animation::setMode(ui::AnimationMode::Timed);
    // Cleared right before the switch, so that records left from opening the screen are not
    // counted among its steps.
    ui::AnimationLog::shared().clear();
    top->switchChartType();
    // The mode flips at once; the button waits for the last step.
    EXPECT_FALSE(top->showPieChart());
    EXPECT_FALSE(button->isEnabled());
    const double d = BarPieChartViewController::kSwitchDuration;
    struct Step {
        double duration;
        double delay;
    };
    // Given as shares of d. The second step starts at 0.196 d, before the first ends at 0.28 d;
    // the third starts at 0.756 d, exactly where the second ends (0.196 + 0.56), and finishes at
    // 1.036 d.
    const Step expected[] = {{0.28 * d, 0}, {0.56 * d, 0.196 * d}, {0.28 * d, 0.756 * d}};
    std::vector<ui::AnimationRecord> steps;
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        // Keeps only the longer animations, as short side effects may be logged too. The shortest
        // step is 0.28 d, so a d of about 0.36 s or less would drop steps here and break the
        // count.
        if (record.kind == "animate" && record.duration > 0.1) {
            steps.push_back(record);
        }
    }
    ASSERT_EQ(steps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(steps[i].duration, expected[i].duration, 1e-9);
        EXPECT_NEAR(steps[i].delay, expected[i].delay, 1e-9);
        EXPECT_EQ(steps[i].curve, static_cast<int64_t>(ui::AnimationCurve::EaseOut));
    }
    // A second tap while it runs changes nothing.
    top->switchChartType();
    EXPECT_FALSE(top->showPieChart());
    // 0.3 s falls inside the switch, and the 0.5 s that follow bring the total to 0.8 s, past the
    // end of the last step at 1.036 d.
    ui::testing::advance(0.3);
    EXPECT_FALSE(button->isEnabled());
    ui::testing::advance(0.5);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(top->isSwitching());
    EXPECT_FALSE(top->tableView()->isHidden());
    EXPECT_TRUE(top->pieChartPlaceholder()->isHidden());
    auto pie = top->pieChartView();
    // While the bars are on show the ring is told that it has no slices, though the report still
    // has two rows.
    EXPECT_EQ(top->numberOfSlicesInPieChart(*pie), 0u);
    // And back, with a completion run when the last step ends.
    int completions = 0;
    // With 0.4 s the last step ends at 1.036 * 0.4, about 0.41 s, so advancing by 1 s completes
    // the switch. The count must go from 0 to exactly 1: neither early nor twice.
    top->switchChartTypeWithAnimationDuration(0.4, [&completions] { ++completions; });
    EXPECT_TRUE(top->showPieChart());
    EXPECT_EQ(completions, 0);
    ui::testing::advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(top->tableView()->isHidden());
    EXPECT_FALSE(top->pieChartPlaceholder()->isHidden());
    EXPECT_EQ(top->numberOfSlicesInPieChart(*pie), 2u);
    ui::Animation::setMode(mode);
}

// The mode travels both ways: the level takes the bars from the top, is switched to the ring, and
// the top shows the ring after the pop.
TEST_F(ReportChartTest, ADrilledLevelOpensInTheModeOfItsParentAndHandsItsModeBack) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    top->switchChartType();
    ui::testing::advance(1);
    ASSERT_FALSE(top->showPieChart());
    const int64_t expenseIndex =
        std::dynamic_pointer_cast<DiagramReportItem>(top->itemAtIndex(0))->isIncome() ? 1 : 0;
    // In this mode the rows are tapped in the bar list, which has identifiers of its own beside
    // those of the legend.
    tapAndSettle("report.bar." + std::to_string(expenseIndex));
    settle();
    auto level =
        std::dynamic_pointer_cast<ReportFactViewController>(navigation->topViewController());
    ASSERT_TRUE(level);
    EXPECT_FALSE(level->showPieChart());
    level->switchChartType();
    ui::testing::advance(1);
    ASSERT_TRUE(level->showPieChart());
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(top->showPieChart());
}

// The adapter the drill-down list reads on its own queue while the main thread publishes new
// rows: each read sees one whole published tree.
TEST_F(ReportChartTest, TheListsSourceReadsOffTheMainThreadWhileRowsArePublished) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    auto source = top->dataSource();
    ASSERT_TRUE(source);
    auto adapter = ReportItemSourceAdapter::create(source);
    const std::vector<std::string> path{ReportFactViewController::kExpenseKey, food->primaryKey()};
    // Read once before the second thread starts, to fix the starting point of three food
    // transactions.
    auto first = adapter->reportItemForItemPath(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->factItems.size(), 3u);
    EXPECT_FALSE(first->isIncome);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            auto item = adapter->reportItemForItemPath(path);
            // Three rows belong to the tree before the added transaction and four to the one after
            // it. Any other count would mean that a read saw a tree partly built. An empty result
            // is not counted as torn.
            if (item && item->factItems.size() != 3u && item->factItems.size() != 4u) {
                ++torn;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 5; ++i) {
        // Added in the middle of the five rounds, so the reader runs against trees of both sizes.
        if (i == 2) {
            addTransaction(Transaction::kExpense, food, fnd::testing::utc(2025, 3, 16, 9), 10);
        }
        // The order matters: the reload is queued, the queue is waited for, the main thread then
        // publishes the rows, and only after that is the adapter told, so it picks up the finished
        // tree.
        source->reloadData();
        source->loadDataQueue()->waitUntilAllOperationsAreFinished();
        ui::testing::runUntilIdle();
        adapter->reportDataSourceDidFinishReloadData(*source);
    }
    // Must be set before the join, as the reader loops until it sees the flag.
    stop = true;
    reader.join();
    // Without at least one read, a torn count of 0 would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    auto last = adapter->reportItemForItemPath(path);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->factItems.size(), 4u);
    // A path that leads nowhere gives nothing.
    EXPECT_FALSE(adapter->reportItemForItemPath({ReportFactViewController::kExpenseKey, "gone"}));
}

// A list that joins the adapter while the report is loading is told the load is under way, and
// its rows once they are published; never that the reload finished before the rows came.
class RecordingReportList : public ReportDataSourceDelegate {
public:
    // Appending a word per call keeps both the number and the order of the calls in one string,
    // which the test can compare as a whole.
    void reportDataSourceWillStartReloadData(ReportItemSource&) override { heard += "start "; }
    void reportDataSourceDidFinishReloadData(ReportItemSource&) override { heard += "finish "; }
    std::string heard;
};

TEST_F(ReportChartTest, AListJoiningWhileTheReportLoadsHearsThatTheLoadRuns) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    auto source = top->dataSource();
    ASSERT_TRUE(source);
    auto adapter = ReportItemSourceAdapter::create(source);
    auto first = std::make_shared<RecordingReportList>();
    adapter->addTarget(first);
    // A list that joins while nothing is loading is told at once that the rows are ready, with no
    // start before it.
    EXPECT_EQ(first->heard, "finish ");
    auto queue = source->loadDataQueue();
    // Suspended before the reload is asked for, so the load stays queued and the second list is
    // certain to join while it is under way.
    queue->setSuspended(true);
    source->reloadData();
    auto second = std::make_shared<RecordingReportList>();
    adapter->addTarget(second);
    EXPECT_EQ(second->heard, "start ");
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    ui::testing::runUntilIdle();
    // One finish follows the start it heard on joining; a second start or an early finish would
    // change the string.
    EXPECT_EQ(second->heard, "start finish ");
    // Targets are removed by raw pointer, which is valid here because both lists are still held by
    // this test.
    adapter->removeTarget(first.get());
    adapter->removeTarget(second.get());
}

}  // namespace
}  // namespace orv::testing

namespace orv::testing {
namespace {

// The income and expense report on a phone in English, drawn with the real fonts in the light
// look theme: the ring, its bars and the expense level.
class ReportChartPictureTest : public ReportChartTest {
protected:
    ReportChartPictureTest() : ReportChartTest(Measurer::Drawing) {
        // The look theme goes in before the colours below are written into the current theme's
        // map, so they land on top of it.
        theme().setTheme("theme_0", lookTheme(LookTheme::Light));
        // The report colours of the shipped first theme.
        auto& colors = theme().current().colors;
        // Dividing by 255.0 maps 0-255 to 0-1 as a fraction, for example 51 to 0.2; an integer
        // division would leave only 0 or 1.
        auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
        colors["sumTextColor"] = rgb(33, 37, 45);
        colors["positiveValueColor"] = rgb(14, 102, 50);
        colors["negativeValueColor"] = rgb(176, 34, 30);
        const int chart[8][3] = {{47, 128, 237}, {242, 142, 43}, {52, 168, 83},  {225, 87, 89},
                                 {142, 97, 214}, {23, 170, 176}, {237, 190, 40}, {230, 110, 170}};
        for (int i = 0; i < 8; ++i) {
            colors["chartColor_" + std::to_string(i)] = rgb(chart[i][0], chart[i][1], chart[i][2]);
        }
        // A fixed locale keeps the amounts and dates in the pictures the same on machines with
        // other regional settings.
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The manager outlives the test, so the fixed locale is taken out again for the tests that
    // follow.
    ~ReportChartPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void expectPicture(const std::string& name) {
        window->setBackgroundColor(cg::Color(0.97, 0.976, 0.984));
        // Layout is brought up to date here, so the picture shows final frames and not those from
        // before the last change.
        window->layoutIfNeeded();
        expectWindowMatchesGolden(name);
    }
};

TEST_F(ReportChartPictureTest, RingBarsAndTheExpenseLevel) {
    auto top = openFactReport();
    ASSERT_TRUE(top);
    // Moves past the opening animations, since a picture taken in the middle of one would depend
    // on timing.
    ui::testing::advance(2);
    expectPicture("IncomeExpenseRingPhone.png");
    top->switchChartType();
    ui::testing::advance(2);
    expectPicture("IncomeExpenseBarsPhone.png");
    // Back to the ring, because the next tap goes to a legend row and the level opens in its
    // parent's mode.
    top->switchChartType();
    ui::testing::advance(2);
    const int64_t expenseIndex =
        std::dynamic_pointer_cast<DiagramReportItem>(top->itemAtIndex(0))->isIncome() ? 1 : 0;
    tapAndSettle("report.legend." + std::to_string(expenseIndex));
    settle();
    ui::testing::advance(2);
    expectPicture("IncomeExpenseLevelPhone.png");
}

}  // namespace
}  // namespace orv::testing

namespace orv::testing {
namespace {

// The income and expense report as a person sees it in the dark look and on a tablet, light and
// dark, at the screens' own scales: the ring with its legend and the bars, every row with the
// arrow that opens its level.
struct ReportLook {
    // Goes into the names of the picture files as it is, and into the name of the test with its
    // hyphens replaced.
    const char* name;
    bool pad;
    bool dark;
};

class ReportChartLooksTest : public ReportChartTest,
                             public ::testing::WithParamInterface<ReportLook> {
protected:
    // The parameter is already needed in the initializer list, because the base takes the device's
    // environment when it is built.
    ReportChartLooksTest()
        : ReportChartTest(Measurer::Drawing,
                          GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {
        const bool dark = GetParam().dark;
        theme().setTheme("theme_0", lookTheme(dark ? LookTheme::Dark : LookTheme::Light));
        // The bars and the ground under them as the shell draws them.
        shellLook = true;
        // The report colours of a shipped light and a shipped dark theme.
        auto& colors = theme().current().colors;
        auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
        colors["sumTextColor"] = dark ? rgb(236, 240, 246) : rgb(33, 37, 45);
        colors["positiveValueColor"] = dark ? rgb(104, 214, 140) : rgb(14, 102, 50);
        colors["negativeValueColor"] = dark ? rgb(255, 140, 130) : rgb(176, 34, 30);
        const int light[8][3] = {{47, 128, 237}, {242, 142, 43}, {52, 168, 83},  {225, 87, 89},
                                 {142, 97, 214}, {23, 170, 176}, {237, 190, 40}, {230, 110, 170}};
        const int night[8][3] = {{180, 140, 255}, {80, 215, 215},  {255, 214, 90}, {255, 150, 200},
                                 {100, 170, 255}, {255, 170, 90}, {110, 215, 140}, {255, 125, 120}};
        for (int i = 0; i < 8; ++i) {
            const int* c = dark ? night[i] : light[i];
            colors["chartColor_" + std::to_string(i)] = rgb(c[0], c[1], c[2]);
        }
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~ReportChartLooksTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void expectPicture(const std::string& name) {
        window->setBackgroundColor(GetParam().dark ? cg::Color(0.08, 0.16, 0.13)
                                                   : cg::Color(0.97, 0.976, 0.984));
        window->layoutIfNeeded();
        // The picture is compared at a scale of 2 for the tablet and 3 for the phone, so a stored
        // picture fits only its own device.
        expectWindowMatchesGolden(name, GetParam().pad ? 2 : 3);
    }
};

// The tablet's report is made directly from its registered name, while the phone goes through the
// fixture's own way of opening it.
TEST_P(ReportChartLooksTest, TheRingAndTheBars) {
    std::shared_ptr<ReportFactViewController> top;
    if (GetParam().pad) {
        top = std::dynamic_pointer_cast<ReportFactViewController>(
            ControllerRegistry::instantiate("MainReportViewController_iPad"));
        ASSERT_TRUE(top);
        showInWindow(top);
    } else {
        top = openFactReport();
    }
    ASSERT_TRUE(top);
    settle();
    ui::testing::advance(2);
    const std::string look = std::string(GetParam().name);
    expectPicture("IncomeExpenseRing-" + look + ".png");
    top->switchChartType();
    ui::testing::advance(2);
    expectPicture("IncomeExpenseBars-" + look + ".png");
}

// The list of reports in the same looks. A phone shows it as the Reports tab's root; a tablet
// has no such screen and offers the same list from the drop-down in its report's title, open
// here over the income and expense report.
TEST_P(ReportChartLooksTest, TheListOfReports) {
    if (GetParam().pad) {
        auto top = std::dynamic_pointer_cast<ReportFactViewController>(
            ControllerRegistry::instantiate("MainReportViewController_iPad"));
        ASSERT_TRUE(top);
        showInWindow(top);
        settle();
        ui::testing::advance(2);
        ASSERT_TRUE(top->dropDownButton());
        ASSERT_TRUE(ui::testing::tap(ReportTypeButton::kAccessibilityIdentifier));
        // The tap's work runs first, then the second of animation, then whatever the end of that
        // animation queued; only then is the popover looked for.
        ui::testing::runUntilIdle();
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
        ASSERT_NE(top->presentedViewController(), nullptr) << "the list opens in a popover";
    } else {
        showList();
        settle();
    }
    expectPicture("ReportList-" + std::string(GetParam().name) + ".png");
}

// The phone in the light look is not in this list; ReportChartPictureTest draws its ring and bars.
INSTANTIATE_TEST_SUITE_P(Looks, ReportChartLooksTest,
                         ::testing::Values(ReportLook{"phone-dark", false, true},
                                           ReportLook{"pad-light", true, false},
                                           ReportLook{"pad-dark", true, true}),
                         [](const ::testing::TestParamInfo<ReportLook>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "phone-dark" becomes "phone_dark".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class PadReportChartTest : public ReportChartTest {
protected:
    // The environment is handed to the base constructor, so the tests using this fixture run as on
    // a tablet from the start.
    PadReportChartTest() : ReportChartTest(Measurer::FixedWidth, ui::Environment::pad()) {}
};

// The tablet's reports tab: the income and expense report under the type drop-down; a category
// row is pushed as a new level, a row of transactions opens its list in a popover.
TEST_F(PadReportChartTest, TheTabletsRootIsTheReportUnderTheDropDownAndListsOpenAsPopovers) {
    auto root = ControllerRegistry::instantiate("MainReportViewController_iPad");
    auto top = std::dynamic_pointer_cast<ReportFactViewController>(root);
    ASSERT_TRUE(top);
    showInWindow(top);
    settle();
    ASSERT_TRUE(top->dropDownButton());
    // Compared by address, to show that the title view is the button itself.
    EXPECT_EQ(top->navigationItem()->titleView().get(),
              static_cast<const void*>(top->dropDownButton().get()));
    ASSERT_EQ(top->reportItems().size(), 2u);
    EXPECT_TRUE(top->isFirstReportLevel());
    const int64_t expenseIndex =
        std::dynamic_pointer_cast<DiagramReportItem>(top->itemAtIndex(0))->isIncome() ? 1 : 0;
    tapAndSettle("report.legend." + std::to_string(expenseIndex));
    settle();
    auto level =
        std::dynamic_pointer_cast<ReportFactViewController>(navigation->topViewController());
    ASSERT_TRUE(level);
    ASSERT_NE(level, top);
    // Only the first level offers the choice of a report; a drilled level has its own title
    // instead.
    EXPECT_FALSE(level->dropDownButton());
    int64_t foodIndex = -1;
    for (size_t i = 0; i < level->reportItems().size(); ++i) {
        if (level->reportItems()[i]->name() == "Food") {
            foodIndex = static_cast<int64_t>(i);
        }
    }
    ASSERT_GE(foodIndex, 0);
    tapAndSettle("report.legend." + std::to_string(foodIndex));
    settle();
    // The popover holds a navigation controller with the list inside it, so the list is reached
    // through its top screen.
    auto presented =
        std::dynamic_pointer_cast<ui::NavigationController>(level->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    auto list =
        std::dynamic_pointer_cast<ReportFactTransactionListViewController>(presented->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rootItemPath().back(), food->primaryKey());
    // The popover hangs from the tapped legend row's title.
    ASSERT_TRUE(level->popoverView());
    // Closed without animation and run to idle, so that no popover is left open when the fixture
    // is torn down.
    presented->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
}

// The bars' list fades rows scrolled up under the date range, but the first bar at rest lies
// below the fading band, so its texts read at full strength.
TEST_F(ReportChartTest, TheFirstBarAtRestLiesBelowTheListsFadingEdge) {
    auto screen = openFactReport();
    ASSERT_TRUE(screen);
    // The report opens as a ring, so the bars have to be switched on before their list can be
    // measured.
    tapAndSettle("report.switch");
    settle();
    // Frames are read below, so pending layout has to be done first.
    window->layoutIfNeeded();
    auto container = screen->tableViewPlaceholder();
    ASSERT_TRUE(container);
    auto mask = std::dynamic_pointer_cast<ui::GradientLayer>(container->layer()->mask());
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->locations().size(), 5u);
    // The mask's stops are fractions of the container's height, and the third of the five ends the
    // upper band. With a stop at 0.1 and a height of 400, for instance, the band would end at 40.
    const double fadeEnd = mask->locations()[2] * container->bounds().height();
    auto cell = std::dynamic_pointer_cast<ReportFactTableViewCell>(
        screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    // The bar's rectangle is converted to the container's coordinates, the ones in which the end
    // of the band is measured.
    const fnd::Rect bar =
        cell->barView()->convertRectToView(cell->barView()->bounds(), container.get());
    // Half a point is allowed for rounding.
    EXPECT_GE(bar.origin.y + 0.5, fadeEnd) << "the band ends at " << fadeEnd;
}

// On the tablet the ring's hole grows with the ring: its title stays above the amount, each
// whole inside the hole, however often the screen is laid out.
TEST_F(PadReportChartTest, TheTotalsTitleStaysAboveItsAmountInTheTabletsRing) {
    auto top = std::dynamic_pointer_cast<ReportFactViewController>(
        ControllerRegistry::instantiate("MainReportViewController_iPad"));
    ASSERT_TRUE(top);
    showInWindow(top);
    settle();
    // A second layout pass would show a title or an amount that moves or grows with repeated
    // layout, which a single pass can't.
    for (int pass = 0; pass < 2; ++pass) {
        top->view()->setNeedsLayout();
        top->view()->layoutIfNeeded();
        auto total = top->pieChartTotalPlaceholder();
        auto title = top->pieChartTotalTitleLabel();
        auto value = top->pieChartTotalValueLabel();
        ASSERT_TRUE(total && title && value);
        // Makes sure that the enlarged hole of the tablet is what is being measured.
        EXPECT_GT(total->bounds().width(), 200);
        // The lower edge of the title may touch the upper edge of the amount but not cross it; the
        // two checks below keep both inside the height of the hole.
        EXPECT_LE(cg::maxY(title->frame()), value->frame().origin.y) << "pass " << pass;
        EXPECT_GE(title->frame().origin.y, 0);
        EXPECT_LE(cg::maxY(value->frame()), total->bounds().height());
    }
}

}  // namespace
}  // namespace orv::testing
