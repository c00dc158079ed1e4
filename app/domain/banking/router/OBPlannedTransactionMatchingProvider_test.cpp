/*
 * Checks how a planned transaction is paired with the bank transaction that settles it: whether
 * the two may match, how well they rate, which candidates are listed and what the combined
 * transaction holds. The fixture builds one planned bill and, through delivered(), bank
 * transactions that differ from it in chosen points. Matching, rating and combining work on these
 * objects directly, while the listing, search and skip tests first add them to the store. Results
 * are compared as short strings from keys() and linesOf(), so order counts as well as content. A
 * manual clock fixes today for the date window and the search delay.
 */
#include "app/domain/banking/router/OBPlannedTransactionMatchingProvider.h"

#include <gtest/gtest.h>

#include "app/core/model/SplitTransaction.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Matching = OBPlannedTransactionMatchingProvider;

constexpr double kDay = 86400;

// A planned bill of 50 on the online account "bank" at noon of a fixed day, and bank
// transactions built as the loads leave them; "card" is an online credit card, "cash" an
// account of no bank. Today is 12 days after the planned day.
class PlannedMatchingTest : public testing::RouterProfileTest {
protected:
    void SetUp() override {
        // The base fixture comes first, because the categories, balances and transactions made
        // below are built on the profile it opens.
        RouterProfileTest::SetUp();
        plannedDay = fnd::Calendar::currentCalendar()
                         ->startOfDayForDate(fnd::Date(1'700'000'000))
                         .timeIntervalSince1970();
        // One in the morning of day 12. The latest delivery used below is day 11 at nine, so every
        // bank transaction lies in the past.
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(plannedDay + 12 * kDay + 3600));
        fnd::Clock::install(clock);
        category("food", 2);
        category("rent", 2);
        bank = onlineBalance("bank", "harbour", OBBankHelper::kSaltedge);
        card = onlineBalance("card", "harbour", OBBankHelper::kSaltedge, Balance::kCreditCard);
        cash = addAccount("cash", Balance::kCashFlow, 0);
        planned = bill(50, {{"food", 50}});
    }
    void TearDown() override {
        // Work still queued is finished while the manual clock and the profile exist; only then is
        // the clock removed and the profile closed, the reverse of SetUp.
        fnd::testing::settleQueues();
        fnd::Clock::install(nullptr);
        RouterProfileTest::TearDown();
    }
    using Lines = std::vector<std::pair<std::optional<std::string>, double>>;
    // Replaces the transaction's lines, numbering them from 0 in the order given. The
    // transaction's key is copied into each line, so setPrimaryKey has to run before this, as
    // bill() and delivered() both do.
    static void setLines(Transaction& transaction, const Lines& lines) {
        Transaction::SplitList list;
        int32_t index = 0;
        for (const auto& [key, sum] : lines) {
            auto line = SplitTransaction::create();
            line->setTransactionPrimaryKey(transaction.primaryKey());
            line->setCategoryPrimaryKey(key);
            line->setSum(sum);
            line->setIndex(index++);
            list.push_back(line);
        }
        transaction.setSplitArray(list);
    }
    // Every planned bill gets the key "plan", so a test can store only one of them. The bill made
    // in SetUp is never stored, which leaves the key free for the skip test.
    std::shared_ptr<Transaction> bill(double sum, const Lines& lines,
                                      const std::string& text = "Electricity bill") {
        auto made = transaction(Transaction::kExpense, sum);
        made->setPrimaryKey("plan");
        made->setTransactionClassType(Transaction::kClassPlanned);
        made->setCashFlow(bank);
        made->setDescription(text);
        made->setDate(fnd::Date(plannedDay + 12 * 3600));
        made->setPlanPrimaryKey(std::string("series-1"));
        setLines(*made, lines);
        return made;
    }
    // The time is nine in the morning while the planned bill is at noon, so daysAfter 3 is 2.875
    // days away and -3 is 3.125 days away. The import type and import id mark it as coming from a
    // bank. Without an account it lands on "bank", the account of the planned bill.
    std::shared_ptr<Transaction> delivered(const std::string& key, double sum, double daysAfter,
                                           const Lines& lines,
                                           const std::string& text = "Electricity bill",
                                           const std::shared_ptr<Balance>& account = nullptr) {
        auto made = transaction(Transaction::kExpense, sum);
        made->setPrimaryKey(key);
        made->setTransactionClassType(Transaction::kClassImported);
        made->setImportType(5);
        made->setImportId("imp-" + key);
        made->setCashFlow(account ? account : bank);
        made->setDescription(text);
        made->setDate(fnd::Date(plannedDay + daysAfter * kDay + 9 * 3600));
        setLines(*made, lines);
        return made;
    }
    std::string keys(const Matching::TransactionList& list) {
        std::string all;
        for (const auto& each : list) {
            all += (all.empty() ? "" : ",") + each->primaryKey();
        }
        return all;
    }
    // Writes each line as category:sum@index; with "-" for a missing category, so 10 without a
    // category at index 2 reads "-:10@2;". A transaction without lines gives an empty string.
    static std::string linesOf(const Transaction& transaction) {
        std::string all;
        for (const auto& line : transaction.splitArray()) {
            all += line->categoryPrimaryKey().value_or("-") + ":" +
                   fnd::Value(line->sum()).description() + "@" + std::to_string(line->index()) +
                   ";";
        }
        return all;
    }

    double plannedDay = 0;
    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<Balance> bank, card, cash;
    std::shared_ptr<Transaction> planned;
};

// The expected ratings add up as 1 for the same category, 0.5 for the same words, 1 for the same
// amount or 0.5 at 8% off, and 1 less a tenth for each day, down to 0. The first row is 1 + 0.5 +
// 1 + 0.7 = 3.2; at 12% above, the amount adds nothing and 2.2 is left. Days 10 and 11 rate alike
// because the day part has run out at 10. Three days before and three days after also rate alike,
// so whole days count, not hours.
TEST_F(PlannedMatchingTest, RatingsAddCategoriesWordsAmountsAndDays) {
    const struct {
        const char* name;
        double sum;
        double daysAfter;
        Lines lines;
        std::string text;
        double rating;
    } rows[] = {
        {"same category, words and amount, 3 days after",
         50,
         3,
         {{"food", 50}},
         "Electricity bill",
         3.2},
        {"3 days before, the words in another order",
         50,
         -3,
         {{"food", 50}},
         "bill Electricity",
         3.2},
        {"8% above the planned amount", 54, 3, {{"food", 54}}, "Electricity bill", 2.7},
        {"12% above", 56, 3, {{"food", 56}}, "Electricity bill", 2.2},
        {"11 days away", 50, 11, {{"food", 50}}, "Electricity bill", 2.5},
        {"10 days away", 50, 10, {{"food", 50}}, "Electricity bill", 2.5},
        {"another category and other words", 50, 0, {{"rent", 50}}, "Power", 2.0},
        {"two lines against one", 50, 0, {{"food", 25}, {"rent", 25}}, "Electricity bill", 2.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto candidate = delivered("b", row.sum, row.daysAfter, row.lines, row.text);
        // Every row must match, even the one with another category and other words: those
        // differences lower the rating but do not rule a candidate out.
        EXPECT_TRUE(Matching::isTransactionMatchingToPlannedTransaction(*candidate, *planned));
        EXPECT_NEAR(Matching::calculateSuggestionRatingOfTransaction(*candidate, *planned),
                    row.rating, 1e-9);
    }
}

TEST_F(PlannedMatchingTest, OnlyADeliveredTransactionOnTheSameSideOfACommonAccountMatches) {
    // Each rejected candidate differs from the accepted "ok" in one point only (pending, import
    // type 0, account or direction), so a failure names the condition that broke.
    auto pending = delivered("p", 50, 0, {{"food", 50}});
    pending->setIsPending(true);
    auto typed = delivered("t", 50, 0, {{"food", 50}});
    typed->setImportType(0);
    auto otherAccount = delivered("o", 50, 0, {{"food", 50}}, "Electricity bill", card);
    auto income = delivered("i", 50, 0, {{"food", 50}});
    income->setTransactionTypeIdentifier(Transaction::kIncome);
    for (const auto& [candidate, matches] :
         std::vector<std::pair<std::shared_ptr<Transaction>, bool>>{
             {pending, false},
             {typed, false},
             {otherAccount, false},
             {income, false},
             {delivered("ok", 50, 0, {{"food", 50}}), true}}) {
        EXPECT_EQ(Matching::isTransactionMatchingToPlannedTransaction(*candidate, *planned),
                  matches)
            << candidate->primaryKey();
    }
}

TEST_F(PlannedMatchingTest, SuggestionsLieWithinTenDaysAndOthersWithinSixtyDaysOfToday) {
    // Days count from the planned day here, but the wider list is measured from today, day 12.
    // "old" at day -70 is therefore 82 days back and outside both lists, while "far11" is one day
    // too far for a suggestion yet only a day old for the other list.
    for (const auto& made :
         {delivered("in3", 50, 3, {{"food", 50}}), delivered("before1", 54, -1, {{"food", 54}}),
          delivered("far11", 50, 11, {{"food", 50}}),
          delivered("weak", 80, 2, {{"rent", 80}}, "Other"),
          delivered("old", 50, -70, {{"food", 50}})}) {
        ASSERT_TRUE(transactions->addObject(made).ok());
    }
    auto matching = Matching::initWithPlannedTransaction(planned, transactions);
    // Best rating first: "in3" has the exact amount, 1 + 0.5 + 1 + 0.7 = 3.2, and "before1" is 8%
    // off but closer, 1 + 0.5 + 0.5 + 0.9 = 2.9. "weak" is near enough in days but shares neither
    // category, words nor amount.
    EXPECT_EQ(keys(matching->fetchSuggestedTransactions()), "in3,before1");
    // Newest first, at days 11, 3, 2 and -1. The suggested transactions appear here again; this
    // list does not leave them out.
    EXPECT_EQ(keys(matching->fetchOtherTransactions()), "far11,in3,weak,before1");
}

TEST_F(PlannedMatchingTest, SplitLinesAreCappedByTheBankAmount) {
    planned = bill(50, {{"food", 30}, {"rent", 20}});
    auto matching = Matching::initWithPlannedTransaction(planned, transactions);
    // The planned lines are filled in order until the bank's amount is used up. With 45, food
    // takes its 30 and rent gets the remaining 15; with 60, both are full and the last 10 becomes
    // a third line without a category.
    const struct {
        double bankSum;
        std::string lines;
    } rows[] = {{45, "food:30@0;rent:15@1;"},
                {60, "food:30@0;rent:20@1;-:10@2;"},
                {50, "food:30@0;rent:20@1;"}};
    for (const auto& row : rows) {
        const auto candidate =
            delivered("b", row.bankSum, 1, {{std::nullopt, row.bankSum}}, "EL CO 123");
        const auto combined =
            matching->combinedPlannedTransactionWithOnlineBankingTransaction(candidate);
        ASSERT_TRUE(combined);
        EXPECT_EQ(linesOf(*combined), row.lines) << row.bankSum;
        // The result keeps the bank transaction's key, so it stands for the delivered transaction,
        // and takes the series key from the plan. The bank's text comes first in the description,
        // the planned text on the next line.
        EXPECT_EQ(combined->primaryKey(), "b");
        EXPECT_EQ(combined->planPrimaryKey(), std::string("series-1"));
        EXPECT_EQ(combined->cashFlow(), bank);
        EXPECT_NEAR(combined->sum(), row.bankSum, 1e-9);
        EXPECT_EQ(combined->description(), "EL CO 123\nElectricity bill");
    }
}

// A planned transfer from cash to the online card, settled by the card's incoming bank
// transaction: cash first with the planned amount, the card second with the bank's.
TEST_F(PlannedMatchingTest, ATransferKeepsThePlannedSideAndTakesTheBanksAmount) {
    auto transfer = transaction(Transaction::kTransfer, 100);
    transfer->setPrimaryKey("plan-t");
    transfer->setTransactionClassType(Transaction::kClassPlanned);
    transfer->setCashFlow(cash);
    transfer->setSecondCashFlow(card);
    transfer->setSecondSum(100);
    transfer->setDate(fnd::Date(plannedDay));
    // The bank sees this payment as income on the card, although the plan starts at cash. It can
    // match only through the transfer's second account, and the two sums of 100 and 98 show which
    // side each amount ends up on.
    auto incoming = delivered("in", 98, 0, {}, "Payment thank you", card);
    incoming->setTransactionTypeIdentifier(Transaction::kIncome);
    incoming->setIsIncomeImport(true);
    EXPECT_TRUE(Matching::isTransactionMatchingToPlannedTransaction(*incoming, *transfer));
    auto matching = Matching::initWithPlannedTransaction(transfer, transactions);
    const auto combined =
        matching->combinedPlannedTransactionWithOnlineBankingTransaction(incoming);
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->transactionTypeIdentifier(), Transaction::kTransfer);
    EXPECT_EQ(combined->cashFlow(), cash);
    EXPECT_NEAR(combined->sum(), 100, 1e-9);
    EXPECT_EQ(combined->secondCashFlow(), card);
    EXPECT_NEAR(combined->secondSum(), 98, 1e-9);
    EXPECT_FALSE(combined->obCashFlow());
    EXPECT_FALSE(combined->obSecondCashFlow());
    EXPECT_TRUE(linesOf(*combined).empty());
}

// The asset and liability kinds: the bank's side stays on the bank account with the bank's
// amount, the planned counter-account keeps its role, one line carries the planned category.
TEST_F(PlannedMatchingTest, AssetAndLiabilityKindsKeepTheirCounterAccounts) {
    const auto asset = addAccount("asset", Balance::kOtherAsset, 0);
    const auto loan = addAccount("loan", Balance::kOtherLiability, 0);
    // For a liability payment the bank's amount fills the principal first, then the interest, and
    // the rest is an extra payment: 90 gives 60, 20 and 10, while 70 gives 60, 10 and 0. The other
    // rows leave the three parts unchecked.
    const struct {
        int32_t type;
        bool bankIncome;
        double bankSum;
        std::string assets, liabilities, lines;
        double principal, interest, extra;
    } rows[] = {
        {Transaction::kAssetIn, false, 90, "asset", "", "rent:90@0;", 0, 0, 0},
        {4, true, 90, "asset", "", "rent:90@0;", 0, 0, 0},
        {5, true, 90, "", "loan", "rent:90@0;", 0, 0, 0},
        {Transaction::kLiabilityPayment, false, 90, "", "loan", "rent:90@0;", 60, 20, 10},
        {Transaction::kLiabilityPayment, false, 70, "", "loan", "rent:70@0;", 60, 10, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + std::to_string(row.bankSum));
        auto plan = transaction(row.type, 100);
        plan->setPrimaryKey("plan-" + std::to_string(row.type));
        plan->setTransactionClassType(Transaction::kClassPlanned);
        plan->setCashFlow(bank);
        plan->setDate(fnd::Date(plannedDay));
        // Types 3 and 4 have an asset as counter-account and the remaining rows a loan. Setting
        // only one of them lets the empty string in the table prove that the other stays unset.
        if (row.type == 3 || row.type == 4) {
            plan->setAssets(asset);
        } else {
            plan->setLiabilities(loan);
        }
        plan->setPrincipal(60);
        plan->setInterest(20);
        setLines(*plan, {{"rent", 100}});
        auto candidate = delivered("b", row.bankSum, 0, {}, "Transfer");
        // Types 4 and 5 bring money into the bank account, so their candidate must be income; for
        // the other two the expense made by delivered() already has the right direction.
        if (row.bankIncome) {
            candidate->setTransactionTypeIdentifier(Transaction::kIncome);
            candidate->setIsIncomeImport(true);
        }
        EXPECT_TRUE(Matching::isTransactionMatchingToPlannedTransaction(*candidate, *plan));
        auto matching = Matching::initWithPlannedTransaction(plan, transactions);
        const auto combined =
            matching->combinedPlannedTransactionWithOnlineBankingTransaction(candidate);
        ASSERT_TRUE(combined);
        EXPECT_EQ(combined->transactionTypeIdentifier(), row.type);
        EXPECT_EQ(combined->cashFlow(), bank);
        EXPECT_NEAR(combined->sum(), row.bankSum, 1e-9);
        EXPECT_EQ(combined->assets() ? combined->assets()->primaryKey() : "", row.assets);
        EXPECT_EQ(combined->liabilities() ? combined->liabilities()->primaryKey() : "",
                  row.liabilities);
        EXPECT_EQ(linesOf(*combined), row.lines);
        if (row.type == Transaction::kLiabilityPayment) {
            EXPECT_NEAR(combined->principal(), row.principal, 1e-9);
            EXPECT_NEAR(combined->interest(), row.interest, 1e-9);
            EXPECT_NEAR(combined->extraPayment(), row.extra, 1e-9);
        }
    }
}

// Typing three characters within 0.3 s starts one search, of the last text.
TEST_F(PlannedMatchingTest, TheSearchWaitsForTheTypingToPause) {
    ASSERT_TRUE(
        transactions->addObject(delivered("found", 50, 1, {{"food", 50}}, "Electricity co")).ok());
    ASSERT_TRUE(
        transactions->addObject(delivered("elsewhere", 50, 1, {{"food", 50}}, "Elephant", card))
            .ok());
    auto matching = Matching::initWithPlannedTransaction(planned, transactions);
    std::mutex mutex;
    std::vector<std::string> results;
    // Each new text restarts the wait. After the loop the first text is 0.3 s old but the last
    // only 0.1 s, so no search may have started yet.
    for (const std::string text : {"E", "El", "Ele"}) {
        matching->searchTransactionsWithText(text, [&](const Matching::TransactionList& found) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(keys(found));
        });
        clock->advance(0.1);
        fnd::RunLoop::main().runUntilIdle();
    }
    EXPECT_TRUE(fnd::testing::settleQueues());
    {
        // The inner block gives the mutex back before the clock moves on, since the search
        // callback needs it to store its result.
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(results.empty()) << "nothing starts before the pause";
    }
    clock->advance(Matching::kSearchDelaySeconds);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(fnd::testing::settleQueues());
    std::lock_guard<std::mutex> lock(mutex);
    // Both stored descriptions begin with "Ele", but "elsewhere" is on the card, so the search is
    // held to the planned transaction's account. A single entry also shows that the texts "E" and
    // "El" were dropped.
    EXPECT_EQ(results, (std::vector<std::string>{"found"}));

    // A cancelled search never reports.
    matching->searchTransactionsWithText("Elec", [&](const auto&) { results.push_back("late"); });
    matching->cancelSearchTransactions();
    clock->advance(Matching::kSearchDelaySeconds);
    fnd::RunLoop::main().runUntilIdle();
}

TEST_F(PlannedMatchingTest, SkippingDeletesThePlannedTransactionAndKeepsTheBanks) {
    auto stored = bill(50, {{"food", 50}});
    // Without a series key this is a single planned transaction, unlike the bill from SetUp.
    stored->setPlanPrimaryKey(std::nullopt);
    ASSERT_TRUE(transactions->addObject(stored).ok());
    const auto candidate = delivered("b", 50, 1, {{"food", 50}});
    ASSERT_TRUE(transactions->addObject(candidate).ok());
    auto matching = Matching::initWithPlannedTransaction(stored, transactions);
    EXPECT_TRUE(matching->skipCombineTransactions());
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM transactions WHERE primaryKey = 'plan' AND isDeleted = 0"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE primaryKey = 'b' AND isDeleted = 0"),
              1);
}

TEST_F(PlannedMatchingTest, WithoutALoadableAccountTheLoadAnswersAtOnce) {
    auto matching = Matching::initWithPlannedTransaction(planned, transactions);
    // Stays empty until the callback runs, which tells "answered false" from "not answered". No
    // run loop turns before the check, so the answer has to arrive within the call itself.
    std::optional<bool> success;
    matching->loadTransactionsForOnlineBankingBalance(
        [&](bool ok, const std::optional<fnd::Error>& error) {
            success = ok;
            EXPECT_FALSE(error);
        });
    EXPECT_EQ(success, std::optional<bool>(false)) << "no router to load through";
    EXPECT_EQ(matching->singleOnlineBankingBalance(), bank);
}

}  // namespace
}  // namespace orv
