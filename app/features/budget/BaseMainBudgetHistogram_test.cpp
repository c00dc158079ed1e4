#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Screen = BaseMainBudgetViewController;
using Bars = std::vector<BudgetReportItemPtr>;

// The histogram as the screen sees it, recording what the screen asks of it.
class RecordingHistogram : public BudgetHistogramChart {
public:
    // Holds a list from the start, since the members below dereference it without a check.
    HistogramBars items = std::make_shared<const Bars>();
    std::optional<fnd::Date> first;
    std::optional<fnd::Date> last;
    double width = 32;
    // With three new bars from a swipe, eleven visible leaves room for eight old ones; the swipe
    // cases below count on this number.
    int64_t visible = 11;
    int32_t direction = 0;
    // The bars `visibleArray` answers; empty: every bar.
    Bars visibleBars;
    bool needDraw = false;
    // Starts at a value no test expects, so a check for 3 or 0 passes only after the screen has
    // set it.
    int32_t contentType = -1;
    std::shared_ptr<Currency> currency;
    bool rollover = false;
    // Starts hidden, so finding it false later shows that the screen itself revealed the chart.
    bool hidden = true;
    int64_t setItemsCalls = 0;
    int64_t draws = 0;
    // Bars in the order the screen asked for their redraw, repeats included; tests read the fill
    // order from it.
    Bars reloaded;
    // Each bar in the order a draw first found it filled.
    Bars filledOrder;

    HistogramBars itemsArray() const override { return items; }
    // A null list becomes an empty one, so `items` can be dereferenced afterwards. Any other list
    // is kept as the same object, which lets tests compare it by pointer with the screen's caches.
    void setItemsArray(HistogramBars list, bool) override {
        items = list ? list : std::make_shared<const Bars>();
        ++setItemsCalls;
    }
    std::optional<fnd::Date> firstShowChartDate(bool) const override { return first; }
    std::optional<fnd::Date> lastShowChartDate(bool) const override { return last; }
    int64_t numberOfVisibleItems() const override { return visible; }
    Bars visibleArray() override { return visibleBars.empty() ? *items : visibleBars; }
    int32_t scrollDirection() const override { return direction; }
    void clearChart() override {}
    void setHidden(bool value) override { hidden = value; }
    double widthItem() const override { return width; }
    void setContentType(int32_t type) override { contentType = type; }
    void setBudgetPeriod(const std::shared_ptr<BudgetPeriod>&) override {}
    void setCurrency(std::shared_ptr<Currency> value) override { currency = std::move(value); }
    void setRolloverOn(bool on) override { rollover = on; }
    void reloadBudgetItem(const BudgetReportItemPtr& bar) override { reloaded.push_back(bar); }
    // The held list is const and may be shared with a cache, so growing it builds a new list in
    // front of the old bars; whoever holds the former list still sees the former length.
    void insertItemsLeft(Bars added) override {
        added.insert(added.end(), items->begin(), items->end());
        items = std::make_shared<const Bars>(std::move(added));
    }
    void insertItemsRight(Bars added) override {
        Bars all = *items;
        all.insert(all.end(), added.begin(), added.end());
        items = std::make_shared<const Bars>(std::move(all));
    }
    bool needDrawAfterStopScrolling() const override { return needDraw; }
    void setNeedDrawAfterStopScrolling(bool need) override { needDraw = need; }
    void calcBorderAndDrawIfPossible(bool) override {
        ++draws;
        // Only visible bars are looked at, and a bar is recorded once, by identity. Two bars
        // filled between the same two draws land in list order, so the record is as fine as the
        // draws are frequent.
        for (const auto& bar : visibleArray()) {
            if (bar->isFillData() &&
                std::find(filledOrder.begin(), filledOrder.end(), bar) == filledOrder.end()) {
                filledOrder.push_back(bar);
            }
        }
    }
};

// Compares pointers, not dates: a bar with the same month from another array gives -1.
int64_t barIndex(const Bars& bars, const BudgetReportItemPtr& bar) {
    auto found = std::find(bars.begin(), bars.end(), bar);
    return found == bars.end() ? -1 : static_cast<int64_t>(found - bars.begin());
}

// Shared ground for the tests below: puts the recording chart into a shown screen and makes bars,
// currencies and unsaved transactions placed relative to the screen's period.
class BudgetHistogramTest : public testing::BudgetScreenTest {
protected:
    void showWithChart() {
        showScreen();
        // What the first load queued ran without a histogram.
        settleFills();
        chart = std::make_shared<RecordingHistogram>();
        screen->setHistogramChart(chart);
        // Drops what the screen cached before the chart was there, so the next loadHistogramArray
        // builds new bars instead of showing old ones again.
        screen->clearHistogramArray();
    }

    // Waits for background work first and then runs the main queue, where results are applied.
    // Work run there can queue further operations, so one pass may not be enough and the sequence
    // is repeated four times.
    void settleFills() {
        for (int round = 0; round < 4; ++round) {
            screen->loadDataQueue().waitUntilAllOperationsAreFinished();
            screen->loadHistogramQueue().waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
    }

    // Counts from the start of the screen's current period, so the screen must be shown and have a
    // period. With March 2025 selected, -1 gives 1 February and 5 gives 1 August.
    fnd::Date monthsFromMarch(int64_t months) {
        return OVDateBounds::dateByAddingCalendarUnit(*screen->period()->startDate(),
                                                      fnd::CalendarUnitMonth, months);
    }

    // A registered transaction that is not stored.
    std::shared_ptr<Transaction> unsaved(const std::shared_ptr<Categories>& category, double sum,
                                         fnd::Date date, int32_t kind) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setCashFlow(wallet);
        // The amount belongs to the split line that addCategories returns. The category may be
        // null, which makes a line without a category.
        t->addCategories(category)->setSum(sum);
        t->setDate(date);
        // Must follow the line's setSum, because the transaction's total is worked out from its
        // split.
        t->calculateSumFromSplit();
        return t;
    }

    // Bars for February, March and April, filled with zero figures.
    HistogramBars threeMonths(const std::shared_ptr<Currency>& currency = nullptr) {
        Bars bars;
        for (int64_t month = -1; month <= 1; ++month) {
            auto bar = BudgetReportItem::create();
            bar->setDate(monthsFromMarch(month));
            // The end is the last second of the day before the next month starts: for February, 1
            // March less one day gives the end of 28 February. Consecutive bars thus share no
            // moment.
            bar->setEndDate(OVDateBounds::endOfDay(OVDateBounds::dateByAddingCalendarUnit(
                monthsFromMarch(month + 1), fnd::CalendarUnitDay, -1)));
            bar->setCurrency(currency);
            bars.push_back(bar);
        }
        return std::make_shared<const Bars>(bars);
    }

    // A currency worth `rate` units to the euro.
    std::shared_ptr<Currency> currency(const std::string& code, double rate) {
        // REPLACE lets a test set the rate of a code that already has a row. The check is an
        // EXPECT because ASSERT macros need a function returning void; callers assert on the
        // returned currency instead.
        EXPECT_EQ(provider->executeSQL("INSERT OR REPLACE INTO `currency` (`key`, `name`, "
                                       "`symbol`, `rate`, `isDefault`, `isFavorite`) VALUES ('" +
                                       code + "', '" + code + "', '" + code + "', " +
                                       std::to_string(rate) + ", 0, 1)"),
                  SQLITE_DONE);
        // The row was written with plain SQL, behind the logic's back, so its loaded lists are
        // dropped before the lookup.
        auto currencies = provider->getLogic<CurrencyLogic>();
        currencies->clearArrays();
        return currencies->getCurrency(code);
    }

    // Owned together with the screen; tests both steer it (shown range, visible bars, direction)
    // and read from it what the screen did.
    std::shared_ptr<RecordingHistogram> chart;
};

// MARK: - the window of periods

struct WindowCase {
    const char* name;
    bool pad;
    fnd::Size screen;
    bool split;
    double tabWidth;
    double widthItem;
    // Bars on each side of the middle one: 5 stands for 5 + 1 + 5 = 11 bars, the count the phone
    // test below expects.
    int64_t half;
};

class BudgetHistogramWindowTest : public BudgetHistogramTest,
                                  public ::testing::WithParamInterface<WindowCase> {};

// Both functions are static and are called without a shown screen; device, split state and tab
// view reach them through the environment and the shell, so those must be set before the call.
TEST_P(BudgetHistogramWindowTest, TheDeviceAndSplitScreenDecideHowManyBarsAreBuilt) {
    const auto& c = GetParam();
    ui::Environment environment = c.pad ? ui::Environment::pad() : ui::Environment::phone();
    environment.screenSize = c.screen;
    setEnvironment(environment);
    shell().setShowOnSplitScreen(c.split);
    auto tabsView = ui::create<ui::View>(fnd::Rect(0, 0, c.tabWidth, 500));
    shell().setMainTabbarControllerView(tabsView);
    EXPECT_EQ(Screen::histogramHalfCount(Screen::histogramReferenceWidth(), c.widthItem), c.half);
}

// Each case's name becomes part of its test's name, so names within a suite must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Devices, BudgetHistogramWindowTest,
    ::testing::Values(WindowCase{"phone", false, {375, 812}, false, 375, 32, 5},
                      WindowCase{"padSplit", true, {768, 1024}, true, 320, 32, 5},
                      WindowCase{"padFull", true, {768, 1024}, false, 1024, 58, 8},
                      WindowCase{"proFull", true, {1024, 1366}, false, 1366, 74, 9},
                      // The tab view's width cut to whole points: 639.7 / 64 → 10.
                      WindowCase{"proSplit", true, {1024, 1366}, true, 639.7, 32, 10},
                      WindowCase{"proSplitExact", true, {1024, 1366}, true, 640, 32, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BudgetHistogramTest, AFreshPhoneHistogramFillsElevenMonthsMiddleOut) {
    fillMarch();
    showWithChart();
    screen->loadHistogramArray();
    ASSERT_EQ(chart->items->size(), 11u);
    // Copies the list but shares the bars, so figures filled in later are visible through this
    // copy.
    const Bars bars = *chart->items;
    EXPECT_EQ(screen->collectionView()->chartArray(), chart->items);
    for (size_t i = 0; i < bars.size(); ++i) {
        // Index 5 is the selected March; index 0 is October 2024 and index 10 is August 2025.
        EXPECT_EQ(bars[i]->date(), monthsFromMarch(static_cast<int64_t>(i) - 5)) << i;
        // Each bar ends at the last second of the day before the next one begins.
        EXPECT_EQ(bars[i]->endDate().timeIntervalSince1970(),
                  OVDateBounds::endOfDay(OVDateBounds::dateByAddingCalendarUnit(
                                             monthsFromMarch(static_cast<int64_t>(i) - 4),
                                             fnd::CalendarUnitDay, -1))
                      .timeIntervalSince1970())
            << i;
        EXPECT_FALSE(bars[i]->isFillData()) << "unfilled until its fill ran";
    }
    settleFills();
    std::vector<int64_t> order;
    for (const auto& bar : chart->reloaded) {
        order.push_back(barIndex(bars, bar));
    }
    // March comes first, then the nearest later and nearest earlier month in turn: April (6),
    // February (4), May (7), January (3), out to October (0).
    EXPECT_EQ(order, (std::vector<int64_t>{5, 6, 4, 7, 3, 8, 2, 9, 1, 10, 0}));
    EXPECT_EQ(chart->contentType, 3);
    EXPECT_FALSE(chart->hidden);

    // The whole budget: plans are income less expense, facts likewise, against plain SQL.
    const auto& march = bars[5];
    EXPECT_TRUE(march->isFillData());
    // Planned income of 2000 less the two planned expenses, 100 and 200, gives 1700.
    EXPECT_DOUBLE_EQ(march->planSum(), 2000 - 100 - 200);
    const double income = plainSum("st.categoryPrimaryKey = '" + salary->primaryKey() + "'");
    const double expense = plainSum("st.categoryPrimaryKey <> '" + salary->primaryKey() + "'");
    EXPECT_DOUBLE_EQ(march->factSum(), income - expense);
    // A whole-budget fill stores the net amount as the income figure and leaves the outcome at
    // zero. A patch after a save works differently and can raise the outcome, as the foreign
    // currency test shows.
    EXPECT_DOUBLE_EQ(march->factIncomeSum(), march->factSum());
    EXPECT_DOUBLE_EQ(march->factOutcomeSum(), 0);
    EXPECT_DOUBLE_EQ(bars[4]->factSum(), -99) << "February's garden expense";
    EXPECT_DOUBLE_EQ(bars[4]->planSum(), 0) << "the plans begin in March";
    EXPECT_DOUBLE_EQ(bars[6]->planSum(), 1700) << "open-ended plans go on";
    // Handed over unfilled, the array counted as empty; shown again filled, it does not.
    EXPECT_TRUE(screen->collectionView()->emptyChart);
    // Only the chart's list is emptied. The grid still caches the filled array, so the next load
    // hands that one over and judges afresh whether it is empty.
    chart->items = std::make_shared<const Bars>();
    screen->loadHistogramArray();
    EXPECT_EQ(chart->items, screen->collectionView()->chartArray());
    EXPECT_FALSE(screen->collectionView()->emptyChart);
}

TEST_F(BudgetHistogramTest, ARebuiltArrayCoversExactlyTheShownRangeOfSeveralBars) {
    showWithChart();
    // A shown range from three months to one month before March must give December, January and
    // February, leaving out March itself although it is selected.
    chart->first = monthsFromMarch(-3);
    chart->last = monthsFromMarch(-1);
    screen->loadHistogramArray();
    ASSERT_EQ(chart->items->size(), 3u);
    EXPECT_EQ((*chart->items)[0]->date(), monthsFromMarch(-3));
    EXPECT_EQ((*chart->items)[2]->date(), monthsFromMarch(-1));

    // One bar shown counts as none: the window around the period is used.
    screen->clearHistogramArray();
    chart->first = chart->last = monthsFromMarch(-3);
    screen->loadHistogramArray();
    EXPECT_EQ(chart->items->size(), 11u);
    settleFills();
    // fillMarch was not called here, so even completed fills find nothing to show.
    EXPECT_TRUE(screen->collectionView()->emptyChart) << "a ledger without figures";
}

TEST_F(BudgetHistogramTest, ACachedArrayIsShownAgainWithoutNewFills) {
    fillMarch();
    showWithChart();
    screen->loadHistogramArray();
    settleFills();
    const auto cached = screen->collectionView()->chartArray();
    // Pointer and call count are both kept: an equal pointer alone would not reveal that the same
    // array had been handed over a second time.
    const auto calls = chart->setItemsCalls;
    chart->reloaded.clear();
    screen->loadHistogramArray();
    settleFills();
    EXPECT_EQ(chart->items, cached);
    EXPECT_EQ(chart->setItemsCalls, calls) << "the same array only refreshes the chart's settings";
    EXPECT_TRUE(chart->reloaded.empty());
}

TEST_F(BudgetHistogramTest, CancelledFillsHandNothingOver) {
    fillMarch();
    showWithChart();
    screen->loadDataQueue().waitUntilAllOperationsAreFinished();
    screen->loadHistogramArray();
    // A drag begins before the fills reached the main queue.
    screen->loadHistogramQueue().waitUntilAllOperationsAreFinished();
    // The order makes the case: the fills have finished on their queue, but their results still
    // wait for the main queue. Cancelling at this point must keep those results from being applied
    // when the main queue runs.
    screen->cancelHistogramFills();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(chart->reloaded.empty());
    for (const auto& bar : *chart->items) {
        EXPECT_FALSE(bar->isFillData());
        EXPECT_EQ(bar->factSum(), 0);
    }
}

// MARK: - fill currency

TEST_F(BudgetHistogramTest, AFillTakesTheOpenedCategorysCurrencyThenItsBudgetsThenTheDefault) {
    auto usd = currency("USD", 1.1);
    auto gbp = currency("GBP", 0.8);
    ASSERT_TRUE(usd && gbp);
    // Without an opened category there is only the default currency, which is the euro here.
    auto standard = Screen::fillCurrency(nullptr);
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->key(), "EUR");

    auto budget = std::make_shared<BudgetInfo>(garden);
    EXPECT_EQ(Screen::fillCurrency(budget), standard) << "neither has a currency";
    // The currencies are added from the weaker to the stronger source. The budget's pound stays
    // set when the category gets its dollar, so the last check shows precedence and not mere
    // presence.
    budget->setCurrency(gbp);
    EXPECT_EQ(Screen::fillCurrency(budget), gbp);
    garden->setCurrency(usd);
    EXPECT_EQ(Screen::fillCurrency(budget), usd) << "the category's comes first";
}

TEST_F(BudgetHistogramTest, AnOpenedCategoryInItsOwnCurrencyFillsAndShowsInIt) {
    fillMarch();
    showWithChart();
    auto usd = currency("USD", 1.1);
    ASSERT_TRUE(usd);
    garden->setCurrency(usd);
    auto record = std::make_shared<BudgetInfo>(garden);
    // The opened category is taken from the grid's containerBudget, so it is set before the switch
    // to category content and the load that follows.
    screen->collectionView()->containerBudget = record;
    screen->setBudgetContentType(Screen::kContentCategory);
    screen->loadHistogramArray();
    settleFills();
    // For category content the array is cached in the category container, not in the grid.
    EXPECT_EQ(screen->categoryContainer()->chartArray(), chart->items);
    EXPECT_EQ(chart->currency, usd);
    // The chart numbers its content in its own way: 0 here for an opened category, 3 for the whole
    // budget.
    EXPECT_EQ(chart->contentType, 0);
    for (const auto& bar : *chart->items) {
        EXPECT_EQ(bar->currency(), usd);
        EXPECT_FALSE(bar->isIncome());
    }
}

// MARK: - the patch after a saved transaction

struct PatchCase {
    const char* name;
    // The screen's numbering, not the chart's: in these cases 0 is the whole budget, 1 the expense
    // header, 2 the income header and 4 the opened category.
    int64_t contentType;
    bool income;
    // Month of the old and the new date relative to March; 99 for no transaction.
    int64_t oldMonth;
    int64_t newMonth;
    // Expected fact change of the February, March and April bars.
    double delta[3];
};

class BudgetHistogramPatchTest : public BudgetHistogramTest,
                                 public ::testing::WithParamInterface<PatchCase> {};

// The old amount is 30 and the new one 45. For the whole budget, removing an expense raises the
// fact and adding one lowers it, so an edit within March gives 30 - 45 = -15.
TEST_P(BudgetHistogramPatchTest, ACachedArrayGainsTheNewAmountAndLosesTheOld) {
    const auto& c = GetParam();
    showWithChart();
    auto record = std::make_shared<BudgetInfo>(c.income ? salary : garden);
    screen->collectionView()->containerBudget = record;
    // The bars start at zero, so each fact after the patch equals the change itself.
    auto bars = threeMonths();
    auto category = c.income ? salary : garden;
    const int32_t kind = c.income ? Transaction::kIncome : Transaction::kExpense;
    // 99 means no transaction and gives null. The added 86400 seconds put the date on the second
    // day of the month, clear of the bar's first moment.
    auto old = c.oldMonth == 99 ? nullptr
                                : unsaved(category, 30, monthsFromMarch(c.oldMonth).addingTimeInterval(86400), kind);
    auto saved = c.newMonth == 99 ? nullptr
                                  : unsaved(category, 45, monthsFromMarch(c.newMonth).addingTimeInterval(86400), kind);
    // The saved transaction comes before the old one; with both given, one call undoes the old
    // amount and adds the new.
    screen->recalcHistogramArray(bars, c.contentType, saved, old);
    for (size_t i = 0; i < 3; ++i) {
        const auto& bar = (*bars)[i];
        EXPECT_DOUBLE_EQ(bar->factSum(), c.delta[i]) << i;
    }
}

// Header and category bars hold amounts of one kind, so the sign of the flow drops out: an expense
// moved within an open category gives -30 in March and +45 in April. A date five months on is
// August, past the April bar, and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BudgetHistogramPatchTest,
    ::testing::Values(
        // The whole budget: an expense moved from March to April.
        PatchCase{"budgetExpenseMarchToApril", 0, false, 0, 1, {0, 30, -45}},
        PatchCase{"budgetIncomeMarchToApril", 0, true, 0, 1, {0, -30, 45}},
        PatchCase{"budgetEditInMarch", 0, false, 0, 0, {0, -15, 0}},
        // Headers take only their own flow.
        PatchCase{"expenseHeaderTakesExpense", 1, false, 99, -1, {45, 0, 0}},
        PatchCase{"expenseHeaderSkipsIncome", 1, true, 99, -1, {0, 0, 0}},
        PatchCase{"incomeHeaderTakesIncome", 2, true, 0, 99, {0, -30, 0}},
        PatchCase{"incomeHeaderSkipsExpense", 2, false, 0, 99, {0, 0, 0}},
        // The opened category: its own lines, added as they are.
        PatchCase{"categoryMarchToApril", 4, false, 0, 1, {0, -30, 45}},
        PatchCase{"outsideEveryBar", 4, false, 99, 5, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BudgetHistogramTest, AHiddenCategoryCountsOnlyLinesWithoutACategory) {
    showWithChart();
    auto hidden = Categories::create();
    hidden->setHidden(true);
    hidden->setFlowType(2);
    // The hidden category becomes the opened one through this record; neither transaction below is
    // booked to it.
    auto record = std::make_shared<BudgetInfo>(hidden);
    screen->collectionView()->containerBudget = record;
    auto bars = threeMonths();
    auto categorized = unsaved(garden, 30, monthsFromMarch(0).addingTimeInterval(86400),
                               Transaction::kExpense);
    auto uncategorized = unsaved(nullptr, 12, monthsFromMarch(0).addingTimeInterval(86400),
                                 Transaction::kExpense);
    screen->recalcHistogramArray(bars, Screen::kContentCategory, categorized, nullptr);
    EXPECT_DOUBLE_EQ((*bars)[1]->factSum(), 0);
    // Uses the same bars again. The first call left March at 0, so the 12 comes from the line
    // without a category alone, and it is added unsigned.
    screen->recalcHistogramArray(bars, Screen::kContentCategory, uncategorized, nullptr);
    EXPECT_DOUBLE_EQ((*bars)[1]->factSum(), 12);
}

TEST_F(BudgetHistogramTest, AForeignBarTakesTheAmountConvertedFromTheDefaultCurrency) {
    showWithChart();
    auto usd = currency("USD", 2);  // two dollars to the euro
    ASSERT_TRUE(usd);
    auto bars = threeMonths(usd);
    screen->recalcHistogramArray(
        bars, Screen::kContentNone,
        unsaved(garden, 45, monthsFromMarch(0).addingTimeInterval(86400), Transaction::kExpense),
        nullptr);
    // The rate counts units per euro, so 45 euros become 45 × 2 = 90 dollars. The patch books them
    // as outcome, and the fact is income less outcome: 0 - 90.
    EXPECT_DOUBLE_EQ((*bars)[1]->factOutcomeSum(), 90);
    EXPECT_DOUBLE_EQ((*bars)[1]->factSum(), -90);
}

TEST_F(BudgetHistogramTest, ASaveOutsideThePeriodPatchesItsBarButNotTheGrid) {
    fillMarch();
    showWithChart();
    screen->loadHistogramArray();
    settleFills();
    auto grid = screen->collectionView();
    const double factExpense = grid->factExpenseSum;
    const auto bars = *chart->items;
    const double february = bars[4]->factSum();
    const double march = bars[5]->factSum();
    // Forgets the redraws of the first fill, so the first entry afterwards belongs to the save.
    chart->reloaded.clear();
    // This transaction is not stored. Only the patch can take the 40 from February, since a fresh
    // sum over the ledger would not find it.
    screen->changeHistogramArrayAfterSaveTransaction(
        unsaved(garden, 40, monthsFromMarch(-1).addingTimeInterval(86400), Transaction::kExpense),
        nullptr);
    EXPECT_DOUBLE_EQ(grid->factExpenseSum, factExpense);
    EXPECT_DOUBLE_EQ(bars[4]->factSum(), february - 40);
    EXPECT_DOUBLE_EQ(bars[5]->factSum(), march);
    ASSERT_FALSE(chart->reloaded.empty());
    EXPECT_EQ(chart->reloaded.front(), bars[4]) << "the patched bar is redrawn at once";
    // The plan-only refresh follows and keeps the patched facts.
    settleFills();
    // A full refill would read the ledger, which lacks the 40, and bring the old fact back. The
    // value staying put shows that the follow-up refresh touches plans only.
    EXPECT_DOUBLE_EQ(bars[4]->factSum(), february - 40);
    EXPECT_DOUBLE_EQ(bars[5]->planSum(), 1700);
}

TEST_F(BudgetHistogramTest, ASaveInsideThePeriodResumsTheTotalsAndTheOpenHeader) {
    fillMarch();
    showWithChart();
    auto grid = screen->collectionView();
    const double factExpense = grid->factExpenseSum;
    // Unlike the test above, this one stores the transaction, so the grid's total can be compared
    // with a plain sum over the ledger.
    auto saved = save(garden, 25, testing::kBudgetMarch10, Transaction::kExpense);
    screen->changeHistogramArrayAfterSaveTransaction(saved, nullptr);
    EXPECT_DOUBLE_EQ(grid->factExpenseSum, factExpense + 25);
    // Together with the check before it, this shows the 25 counted exactly once.
    EXPECT_DOUBLE_EQ(grid->factExpenseSum,
                     plainSum("st.categoryPrimaryKey <> '" + salary->primaryKey() + "'"));
}

TEST_F(BudgetHistogramTest, APlanOnlyRefreshLeavesAnUnfilledBarUnfilled) {
    fillMarch();
    showWithChart();
    auto bars = threeMonths();
    (*bars)[0]->setIsFillData(false);
    // March and April keep their filled mark and take new plans; February was marked unfilled
    // above and must be passed over, not turned into a bar that looks complete.
    screen->reloadBudgetPlanFromArray(bars, {}, nullptr, Screen::kContentNone);
    settleFills();
    EXPECT_FALSE((*bars)[0]->isFillData());
    EXPECT_DOUBLE_EQ((*bars)[0]->planSum(), 0);
    EXPECT_DOUBLE_EQ((*bars)[1]->planSum(), 1700);
    EXPECT_DOUBLE_EQ((*bars)[1]->factSum(), 0) << "a plan-only fill leaves the fact alone";
}

// MARK: - scrolling

Bars monthlyBars(Screen& screen, int64_t count) {
    Bars bars;
    for (int64_t i = 0; i < count; ++i) {
        auto bar = BudgetReportItem::create();
        // Index 10 is the selected March, so twenty bars run from May 2024 to December 2025. No
        // end date is set; a test that fills these bars adds it.
        bar->setDate(OVDateBounds::dateByAddingCalendarUnit(*screen.period()->startDate(),
                                                            fnd::CalendarUnitMonth, i - 10));
        bars.push_back(bar);
    }
    return bars;
}

struct SwipeCase {
    const char* name;
    // Left brings in later periods at the end of the array, right brings in earlier ones at its
    // start.
    bool left;
    int64_t count;
    // Indices of the old bars kept, then how many new ones follow.
    std::vector<int64_t> kept;
};

class BudgetHistogramSwipeTest : public BudgetHistogramTest,
                                 public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(BudgetHistogramSwipeTest, ASwipeKeepsTheOldBarsStillInViewBesideTheNewOnes) {
    const auto& c = GetParam();
    showWithChart();
    const Bars old = monthlyBars(*screen, 20);
    chart->items = std::make_shared<const Bars>(old);
    // Even a swipe that adds no bars marks the screen as swiping, and that mark later triggers the
    // carry-over into the other caches.
    screen->swipeHistogramLeft(0);  // nothing to add
    EXPECT_TRUE(screen->isSwipeHistogram());
    if (c.left) {
        screen->swipeHistogramLeft(c.count);
    } else {
        screen->swipeHistogramRight(c.count);
    }
    // Holds the old bars still in view in their array order, followed by the new bars.
    const auto& last = screen->lastShowArray();
    ASSERT_EQ(last.size(), c.kept.size() + static_cast<size_t>(c.count));
    for (size_t i = 0; i < c.kept.size(); ++i) {
        EXPECT_EQ(last[i], old[static_cast<size_t>(c.kept[i])]) << i;
    }
    ASSERT_EQ(chart->items->size(), 20u + static_cast<size_t>(c.count));
    // The new bars, nearest first, each a period further out and unfilled.
    const fnd::Date edge = c.left ? old.back()->date() : old.front()->date();
    // New bars are listed outward from the edge in both directions. After a left swipe the first
    // is January 2026, one month past December 2025; after a right swipe it is April 2024, one
    // month before May 2024.
    for (int64_t k = 0; k < c.count; ++k) {
        const auto& bar = last[c.kept.size() + static_cast<size_t>(k)];
        EXPECT_EQ(bar->date(), OVDateBounds::dateByAddingCalendarUnit(
                                   edge, fnd::CalendarUnitMonth, c.left ? k + 1 : -(k + 1)));
        EXPECT_FALSE(bar->isFillData());
    }
    EXPECT_EQ(screen->collectionView()->chartArray(), chart->items) << "the grown array is cached";
    settleFills();
    EXPECT_TRUE(chart->reloaded.empty()) << "a swipe queues no fills";
}

// Both ends are included: range(12, 19) gives eight indices.
std::vector<int64_t> range(int64_t from, int64_t to) {
    std::vector<int64_t> indices;
    for (int64_t i = from; i <= to; ++i) {
        indices.push_back(i);
    }
    return indices;
}

// Eleven bars are visible, so three new ones leave 11 - 3 = 8 old ones: the last eight after a
// left swipe, the first eight after a right one. With eleven or more new bars no old one is kept.
INSTANTIATE_TEST_SUITE_P(
    Swipes, BudgetHistogramSwipeTest,
    ::testing::Values(SwipeCase{"leftThree", true, 3, range(12, 19)},
                      SwipeCase{"rightThree", false, 3, range(0, 7)},
                      SwipeCase{"leftAsManyAsVisible", true, 11, {}},
                      SwipeCase{"rightMoreThanVisible", false, 14, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BudgetHistogramTest, AStopAfterScrollingBackFillsTheLatestVisibleBarFirst) {
    fillMarch();
    showWithChart();
    Bars bars = monthlyBars(*screen, 20);
    for (auto& bar : bars) {
        // The bars from monthlyBars lack an end, and a fill needs the whole span of the period:
        // one month on, one day back, end of that day.
        bar->setEndDate(OVDateBounds::endOfDay(OVDateBounds::dateByAddingCalendarUnit(
            OVDateBounds::dateByAddingCalendarUnit(bar->date(), fnd::CalendarUnitMonth, 1),
            fnd::CalendarUnitDay, -1)));
        bar->setIsFillData(false);
    }
    chart->items = std::make_shared<const Bars>(bars);
    // The end index is exclusive: bars 6 to 10 are visible, November 2024 to March 2025.
    chart->visibleBars = Bars(bars.begin() + 6, bars.begin() + 11);
    chart->direction = 1;  // towards earlier periods
    screen->stopSwipeHistogram();
    settleFills();
    ASSERT_EQ(chart->filledOrder.size(), 5u);
    EXPECT_EQ(chart->filledOrder.front(), bars[10]) << "March, the latest visible bar";
    EXPECT_EQ(chart->filledOrder.back(), bars[6]);
    EXPECT_DOUBLE_EQ(bars[10]->planSum(), 1700);
    EXPECT_FALSE(bars[5]->isFillData()) << "off screen";

    // Towards later periods the earliest comes first.
    for (auto& bar : bars) {
        // The first stop has filled the visible bars; the mark is cleared so that the second stop
        // has to fill them again and its order can be recorded.
        bar->setIsFillData(false);
    }
    chart->filledOrder.clear();
    chart->direction = 2;
    screen->stopSwipeHistogram();
    settleFills();
    ASSERT_EQ(chart->filledOrder.size(), 5u);
    EXPECT_EQ(chart->filledOrder.front(), bars[6]);
}

TEST_F(BudgetHistogramTest, ACarryOverInsertsTheMissingPeriodsIntoTheOtherCaches) {
    fillMarch();
    showWithChart();
    // The expense header's cache holds the middle five of the grid's eleven months.
    screen->loadHistogramArray();
    settleFills();
    const Bars grown = *chart->items;
    // Indices 3 to 7 of the eleven months: January to May.
    auto header = std::make_shared<const Bars>(Bars(grown.begin() + 3, grown.begin() + 8));
    Bars copies;
    for (const auto& bar : *header) {
        // New objects with the same dates, so the merge has to match periods by date and cannot
        // find them by pointer.
        auto copy = BudgetReportItem::create();
        copy->setDate(bar->date());
        copy->setEndDate(bar->endDate());
        copies.push_back(copy);
    }
    auto expenseCache = std::make_shared<const Bars>(copies);
    // The same periods elsewhere: nothing to add, the cache object stays.
    Bars full;
    for (const auto& bar : grown) {
        auto copy = BudgetReportItem::create();
        copy->setDate(bar->date());
        full.push_back(copy);
    }
    auto incomeCache = std::make_shared<const Bars>(full);

    // The first array supplies the periods, the second is the cache to be completed. Five months
    // are present and six are missing, which makes eleven.
    auto merged = screen->newChartArray(screen->collectionView()->chartArray(), expenseCache, {},
                                        nullptr, Screen::kContentExpenseHeader);
    ASSERT_EQ(merged->size(), 11u);
    for (size_t i = 0; i < merged->size(); ++i) {
        EXPECT_EQ((*merged)[i]->date(), grown[i]->date()) << i;
    }
    EXPECT_EQ((*merged)[3], copies[0]) << "present bars are kept";
    EXPECT_FALSE((*merged)[0]->isFillData());
    settleFills();
    EXPECT_TRUE((*merged)[0]->isFillData()) << "each inserted period is filled";
    // The copies never received figures. A refill would have given March its 300 of planned
    // expenses, so zero shows that present bars are left alone.
    EXPECT_DOUBLE_EQ((*merged)[5]->planSum(), 0) << "March's copy was kept as it was";
    // Index 8 is June, an inserted month; its plan is 100 + 200, without the income, because the
    // fill was for the expense header.
    EXPECT_DOUBLE_EQ((*merged)[8]->planSum(), 300) << "June's expense plans, filled";
    EXPECT_DOUBLE_EQ((*merged)[8]->factSum(), 0);

    // Through the content-type change after a swipe: both header caches grow to the grid's.
    screen->setCashedArray(Screen::kContentExpenseHeader, expenseCache);
    screen->setCashedArray(Screen::kContentIncomeHeader, incomeCache);
    // Adds two later months to the grid's array alone, 11 + 2 = 13, and sets the swipe mark that
    // makes the next content change carry them over.
    screen->swipeHistogramLeft(2);
    ASSERT_EQ(screen->collectionView()->chartArray()->size(), 13u);
    // The change completes both header caches, the expense one from five bars and the income one
    // from eleven, and then clears the swipe mark.
    screen->setBudgetContentType(Screen::kContentIncomeHeader);
    EXPECT_FALSE(screen->isSwipeHistogram());
    ASSERT_EQ(screen->headerExpenseChartArray()->size(), 13u);
    EXPECT_EQ(screen->headerExpenseChartArray()->back()->date(),
              screen->collectionView()->chartArray()->back()->date());
    // The income cache lacked the two new periods only; they go at its end.
    ASSERT_EQ(screen->headerIncomeChartArray()->size(), 13u);
    // The first bar is still the cache's own object, so nothing was put in front of it and the
    // array was extended, not rebuilt.
    EXPECT_EQ((*screen->headerIncomeChartArray())[0], full[0]);

    // Once every cache holds every period, a carry-over replaces none of them.
    const auto expenseBefore = screen->headerExpenseChartArray();
    // The previous change cleared the mark; it is set by hand so that this change takes the
    // carry-over path again, this time with nothing to add.
    screen->setIsSwipeHistogram(true);
    screen->setBudgetContentType(Screen::kContentNone);
    EXPECT_EQ(screen->headerExpenseChartArray(), expenseBefore);
}

}  // namespace
}  // namespace orv
