/*
 * Tests the random-income timer, the single random tick, the generated run, and the scoring and
 * replay of the account guess. The fixture supplies a manual clock and a scripted queue of random
 * numbers, so the timer and tick tests decide each pick and amount themselves. The timer test
 * moves the clock, runs the main loop until idle and then counts the stored rows. Background work
 * is awaited by running the main loop until its callback arrives or a time limit passes. The
 * timer, the random source and the clock are shared by the whole process, so TearDown resets them.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using testing::utcDate;

class DeveloperToolsTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        clock->setNow(utcDate(2024, 3, 20));
        fnd::Clock::install(clock);
        // The source captures the fixture, so it has to be removed before the fixture goes. An
        // exhausted queue yields 0, which picks the first account and category and an amount of
        // 0.00.
        TransactionLogic::setRandomSource([this] {
            const uint32_t next = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty()) {
                randoms.pop_front();
            }
            return next;
        });
    }
    // The order matters: the timer is stopped and the source dropped first, then blocks still
    // queued run out, and the base class is torn down last.
    void TearDown() override {
        TransactionLogic::stopGenerateRandomTransactions();
        TransactionLogic::setRandomSource(nullptr);
        fnd::RunLoop::main().runUntilIdle();
        fnd::Clock::install(nullptr);
        RegistrationTest::TearDown();
    }

    // The key doubles as the name. The row is written by SQL and then fetched through
    // CategoryLogic, so the caller gets the object the logic hands out.
    std::shared_ptr<Categories> category(const std::string& key, int flowType,
                                         const std::string& parent = {}) {
        EXPECT_EQ(provider->executeSQL("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, "
                                       "`parentPrimaryKey`) VALUES (?, ?, ?, ?)",
                                       {fnd::Value(key), fnd::Value(key),
                                        fnd::Value(int64_t(flowType)), fnd::Value(parent)}),
                  SQLITE_DONE);
        return provider->getLogic<CategoryLogic>()->getCategory(key);
    }
    // Counts rows in the table, so it proves that the transactions were stored.
    int64_t incomes() {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 1");
    }
    // Advancing the clock makes delayed blocks due; the loop must then be run for them to fire.
    void advance(double seconds) {
        clock->advance(seconds);
        fnd::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<fnd::ManualClock> clock = std::make_shared<fnd::ManualClock>();
    std::deque<uint32_t> randoms;
};

TEST_F(DeveloperToolsTest, GeneratorTicksOnOneTimerUntilStopped) {
    addAccount("wallet", Balance::kCashFlow, 0);
    category("salary", 1);
    TransactionLogic::stopGenerateRandomTransactions();  // nothing to stop
    EXPECT_FALSE(TransactionLogic::isGeneratingRandomTransactions());

    // Three numbers per tick, as salary has no subcategory: account, category, amount. The first
    // tick gets 0, 0, 999 and the second 0, 0, 1234.
    randoms = {0, 0, 999, 0, 0, 1234};
    transactions->startGenerateRandomTransactions(5);
    transactions->startGenerateRandomTransactions(5);  // one timer, not two
    EXPECT_TRUE(TransactionLogic::isGeneratingRandomTransactions());
    advance(5);
    EXPECT_EQ(incomes(), 1);
    advance(5);
    EXPECT_EQ(incomes(), 2);
    // Amounts of at most two decimals, below 10: 999 → 9.99, 1234 % 1000 → 2.34.
    EXPECT_EQ(text("SELECT group_concat(`sum`, ',') FROM (SELECT `sum` FROM `transactions` "
                   "WHERE `transactionType` = 1 ORDER BY `sum`)"),
              "2.34,9.99");
    TransactionLogic::stopGenerateRandomTransactions();
    // Time enough for four more ticks of 5 seconds; a count still at 2 shows that the chain ended.
    advance(20);
    EXPECT_EQ(incomes(), 2);
}

TEST_F(DeveloperToolsTest, TickPicksASubcategoryAndNeedsAnAccount) {
    // Without an account nothing is added.
    category("salary", 1);
    category("bonus", 1, "salary");
    EXPECT_FALSE(transactions->randomTransactionTick());
    EXPECT_EQ(incomes(), 0);
    addAccount("wallet", Balance::kCashFlow, 0);
    // The third number is the extra draw for the subcategory; the amount comes last, 500 giving
    // 5.00.
    randoms = {0, 0, 0, 500};
    ASSERT_TRUE(transactions->randomTransactionTick());
    EXPECT_EQ(text("SELECT `categoryPrimaryKey` FROM `splitTransaction` JOIN `transactions` ON "
                   "`transactionsPrimaryKey` = `transactions`.`primaryKey` WHERE "
                   "`transactionType` = 1"),
              "bonus");
}

TEST_F(DeveloperToolsTest, GeneratedRunReportsEveryTenthAndTheEnd) {
    auto wallet = addAccount("wallet", Balance::kCashFlow, 0);
    category("salary", 1);
    const double before = balances->getSumForObject(wallet, false);
    std::vector<std::pair<int32_t, bool>> reports;
    transactions->generateNewTransactions(
        25, [&](int32_t done, bool finished) { reports.emplace_back(done, finished); });
    // reports is captured by reference, so the test has to wait here until the finished call has
    // come.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return !reports.empty() && reports.back().second; }, 20));
    EXPECT_EQ(reports,
              (std::vector<std::pair<int32_t, bool>>{{10, false}, {20, false}, {25, true}}));
    EXPECT_EQ(incomes(), 25);
    // The 25 incomes together raise the balance by 25; the tolerance absorbs the rounding of
    // floating-point sums.
    EXPECT_NEAR(balances->getSumForObject(wallet, false), before + 25, 1e-9);
}

TEST_F(DeveloperToolsTest, GeneratorWithoutAnIncomeCategoryAddsNothing) {
    addAccount("wallet", Balance::kCashFlow, 0);
    bool reported = false;
    transactions->generateNewTransactions(5, [&](int32_t, bool) { reported = true; });
    // The work ends on the background queue; give it the time a run of five takes.
    fnd::RunLoop::main().runUntil([&] { return reported; }, 1);
    EXPECT_FALSE(reported);
    EXPECT_EQ(incomes(), 0);
}

TEST_F(DeveloperToolsTest, AccountGuessScoring) {
    auto a = addAccount("a", Balance::kCashFlow, 0);
    auto b = addAccount("b", Balance::kCashFlow, 0);
    auto c = addAccount("c", Balance::kCashFlow, 0);
    using Weights = TransactionLogic::AccountGuessWeights;
    using List = std::vector<std::shared_ptr<Balance>>;
    struct Case {
        const char* name;
        std::shared_ptr<Balance> own;
        Weights weights;
        List byCategory, timeShort, timeLong;
        std::shared_ptr<Balance> last;
        bool always;
        bool guessed;
    };
    // Index 2 is the third weighting, with first weights 3 for category, 10 for short and 5 for
    // long. So a short vote beats a category vote 10 to 3, and two long votes make 5 + 4 = 9
    // against 3.
    const Weights w3 = TransactionLogic::accountGuessWeightings()[2];
    // Gives weight to the last account alone, so it can guess with all three lists empty.
    const Weights w1 = TransactionLogic::accountGuessWeightings()[0];
    const std::vector<Case> cases{
        {"a tie goes to the first candidate",
         a,
         {{1, 1}, {}, {}, 0},
         {a, b},
         {},
         {},
         nullptr,
         false,
         true},
        {"a tie goes to the first candidate, not the second",
         b,
         {{1, 1}, {}, {}, 0},
         {a, b},
         {},
         {},
         nullptr,
         false,
         false},
        {"short votes outweigh the category", b, w3, {a}, {b}, {}, nullptr, false, true},
        {"without short votes the long list votes", b, w3, {a}, {}, {b, b}, nullptr, false, true},
        {"the long list is silent while short votes exist",
         c,
         w3,
         {},
         {a},
         {c, c, c},
         nullptr,
         false,
         false},
        {"the last account alone", c, w1, {}, {}, {}, c, false, true},
        {"no weight for the last account without the flag", c, w3, {}, {}, {}, c, false, false},
        {"the flag lends it the first long weight", c, w3, {}, {}, {}, c, true, true},
        {"no positive score, no guess", a, {}, {a}, {a}, {}, a, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto t = transaction(Transaction::kExpense, 1);
        t->setCashFlow(k.own);
        EXPECT_EQ(TransactionLogic::checkTransactionAccountGoal(
                      {t}, 0, k.weights, k.byCategory, k.timeShort, k.timeLong, k.last, k.always),
                  k.guessed);
    }
}

TEST_F(DeveloperToolsTest, EvaluationRatios) {
    std::vector<float> ratios;
    bool finished = false;
    double percent = 0;
    // Each call overwrites the one before, so what remains at the end is the finished report.
    auto report = [&](double p, bool f, const std::vector<float>& r) {
        percent = p;
        finished = f;
        ratios = r;
    };
    // Nothing to evaluate: every ratio is 1.
    transactions->calculateAutoInsertAccountChance(report);
    EXPECT_TRUE(finished);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(ratios, std::vector<float>(24, 1.0f));

    // Two expenses of one category on different accounts: every weighting guesses the first
    // account for the second and misses.
    auto a = addAccount("a", Balance::kCashFlow, 0);
    auto b = addAccount("b", Balance::kCashFlow, 0);
    auto food = category("food", 2);
    // The dates lie 100 seconds apart, inside the short window. The first transaction has no
    // history and is not evaluated; the second finds a as its sole candidate but belongs to b, so
    // each ratio is 0 of 1.
    for (auto [key, account, date] : {std::tuple{"t1", a, 1000.0}, std::tuple{"t2", b, 1100.0}}) {
        auto t = transaction(Transaction::kExpense, 5);
        t->setPrimaryKey(key);
        t->setCashFlow(account);
        t->setDate(fnd::Date(date));
        t->setSplitArray({});
        t->addCategories(food)->setSum(5);
        ASSERT_TRUE(transactions->addObject(t).ok());
    }
    bool done = false;
    // This variant works on the background queue and reports on the main one, so the loop has to
    // run until done is set.
    transactions->calculateAutoInsertAccountChanceWithStatus(
        [&](double p, bool f, const std::vector<float>& r) {
            report(p, f, r);
            done = f;
        });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return done; }, 10));
    EXPECT_EQ(ratios, std::vector<float>(24, 0.0f));
}

}  // namespace
}  // namespace orv
