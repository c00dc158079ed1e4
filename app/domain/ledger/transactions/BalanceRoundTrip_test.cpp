/*
 * Walks through random changes to a ledger and checks the accounts' kept figures against sums
 * counted from the rows. Each step rolls for an add, an edit or a delete; shape() fills the
 * transaction, and the same objects stay in a list so that later steps can change or remove them.
 * At every hundredth step all accounts are compared. All draws come from one generator, so adding,
 * removing or moving a draw changes the whole walk after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/RoundingMethods.h"
#include "platform/foundation/testing/TestRunner.h"

namespace orv {
namespace {

// A long seeded mix of adds, edits and deletes with registration, in one currency: the figures
// registration keeps must stay what a recount of the rows gives.
class BalanceRoundTripTest : public testing::RegistrationTest {
protected:
    using Accounts = std::vector<std::shared_ptr<Balance>>;

    void SetUp() override {
        RegistrationTest::SetUp();
        // Thousands of commits: durability plays no part here.
        exec("PRAGMA synchronous = OFF");
        cash = {addAccount("CASH1", Balance::kCashFlow, 1000, true),
                addAccount("CASH2", Balance::kCashFlow, 250),
                addAccount("CARD1", Balance::kCreditCard, 120, true),
                addAccount("CARD2", Balance::kCreditCard, 0)};
        assets = {addAccount("ASSET1", Balance::kOtherAsset, 5000),
                  addAccount("ASSET2", Balance::kOtherAsset, 800)};
        loans = {addAccount("LOAN1", Balance::kOtherLiability, 9000),
                 addAccount("LOAN2", Balance::kOtherLiability, 300)};
        // These are the same Balance objects as in cash, not copies, so a card can be the account
        // that pays or the liability being paid.
        cards = {cash[2], cash[3]};
        all = cash;
        all.insert(all.end(), assets.begin(), assets.end());
        all.insert(all.end(), loans.begin(), loans.end());
    }

    // The upper bound is inclusive, hence size() - 1; an empty list would wrap it to a huge index,
    // so the list must hold at least one account. The reference points into the list passed in.
    const std::shared_ptr<Balance>& pick(const Accounts& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    }
    // Rounds to whole cents: 123.456 becomes 12345.6, then 12346, then 123.46. The lower bound of
    // 0.01 keeps the result from being zero.
    double amount(double high = 500) {
        return std::round(std::uniform_real_distribution<double>(0.01, high)(random) * 100) / 100;
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }

    // Gives the transaction a type, its accounts and amounts, a date and a cleared mark.
    void shape(Transaction& t) {
        // Repeats act as weights: 0 is drawn 3 times in 13, 8 once. The index range 0 to 12 below
        // has to follow the length of this table.
        static const int32_t types[] = {0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 6, 8};
        const int32_t type = types[std::uniform_int_distribution<size_t>(0, 12)(random)];
        t.setTransactionTypeIdentifier(type);
        // An edit passes in a transaction that already has a shape, so everything a type may set
        // is cleared first. Otherwise a former transfer would keep its second account after
        // turning into another type.
        t.setCashFlow(nullptr);
        t.setSecondCashFlow(nullptr);
        t.setAssets(nullptr);
        t.setLiabilities(nullptr);
        t.setSecondSum(0);
        t.setPrincipal(0);
        t.setInterest(0);
        t.setExtraPayment(0);
        t.setIsBalanceChange(false);
        t.setSum(amount());
        switch (type) {
            case Transaction::kTransfer: {
                auto source = pick(all);
                auto destination = pick(all);
                // Draws again until the two ends differ; this ends only because the list holds
                // more than one account.
                while (destination == source) {
                    destination = pick(all);
                }
                t.setCashFlow(source);
                t.setSecondCashFlow(destination);
                // With a single currency, the same amount leaves one account and reaches the
                // other.
                t.setSecondSum(t.sum());
                break;
            }
            case Transaction::kAssetIn:
            case Transaction::kAssetOut:
                t.setCashFlow(pick(cash));
                t.setAssets(pick(assets));
                // Most sales leave the asset standing; some sell it off.
                t.setIsBalanceChange(type == Transaction::kAssetIn ? chance(0.8) : chance(0.9));
                break;
            case Transaction::kLiabilityGrows:
                t.setCashFlow(pick(cash));
                t.setLiabilities(pick(loans));
                t.setIsBalanceChange(chance(0.8));
                break;
            case Transaction::kLiabilityPayment: {
                t.setCashFlow(pick(cash));
                // About one payment in five goes to a card instead of a loan, so cards are also
                // tested as liabilities.
                t.setLiabilities(chance(0.8) ? pick(loans) : pick(cards));
                const double principal = amount(200);
                const double interest = amount(20);
                const double extra = chance(0.3) ? amount(50) : 0;
                t.setPrincipal(principal);
                t.setInterest(interest);
                t.setExtraPayment(extra);
                // Replaces the sum drawn earlier, so that the total equals its three parts.
                // Rounding removes binary residue: 0.1 + 0.2 gives 0.30000000000000004 and becomes
                // 0.3.
                t.setSum(std::round((principal + interest + extra) * 100) / 100);
                break;
            }
            case Transaction::kBalanceAdjustment:
                t.setCashFlow(pick(all));
                // Adjustments go both ways and may hit an account of any kind, so the sum can be
                // negative here.
                t.setSum(chance(0.5) ? amount() : -amount());
                break;
            default:
                t.setCashFlow(pick(cash));
                break;
        }
        t.setIsCleared(chance(0.7));
        // Dates fall anywhere within 365 days from kLaterDate, so rows are not added in date order
        // and an edit can move one past others.
        t.setDate(fnd::Date(static_cast<double>(
            std::uniform_int_distribution<int64_t>(kLaterDate, kLaterDate + 86400 * 365)(random))));
    }

    void expectFiguresMatchARecount(int step) {
        for (const auto& account : all) {
            SCOPED_TRACE(account->primaryKey() + " after " + std::to_string(step) + " changes");
            const bool hidden = account->isHidden();
            // A kept figure gathers floating-point residue over many additions and subtractions,
            // so it is rounded to cents before the comparison, which allows only a few units in
            // the last place.
            EXPECT_DOUBLE_EQ(RoundingMethods::bankingRounding(account->sum(), 2),
                             balances->getSumForObject(account, false, hidden));
            if (account->useReconcile()) {
                EXPECT_DOUBLE_EQ(RoundingMethods::bankingRounding(account->clearedSum(), 2),
                                 balances->getSumForObject(account, true, hidden));
            }
        }
    }

    // A fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other values under another one.
    std::mt19937 random{20261214};
    Accounts cash, cards, assets, loans, all;
};

TEST_F(BalanceRoundTripTest, RegisteredFiguresEqualARecountAfterThousandsOfChanges) {
    std::vector<std::shared_ptr<Transaction>> live;
    // A short walk by default; ORVANE_LONG_TESTS walks four times as far.
    const int changes = fnd::testing::testSize(600, 2400);
    for (int step = 1; step <= changes; ++step) {
        const double roll = std::uniform_real_distribution<double>(0, 1)(random);
        // With nothing live the step adds whatever the roll, which also keeps live.size() - 1
        // below from wrapping. Otherwise 55% of steps add, 30% edit and 15% delete, so about 240
        // transactions are live after 600 steps.
        if (live.empty() || roll < 0.55) {
            // The type and sum given here are placeholders; shape() overwrites both.
            auto made = transaction(Transaction::kExpense, 0);
            shape(*made);
            ASSERT_TRUE(transactions->addWithRegisteredObject(made, false).ok());
            live.push_back(made);
        } else {
            const size_t at = std::uniform_int_distribution<size_t>(0, live.size() - 1)(random);
            // A copy of the pointer, so the transaction outlives its removal from the list.
            auto chosen = live[at];
            if (roll < 0.85) {
                // Must come before shape(): the old effect can be taken back only while the
                // transaction still holds its old accounts, sums and cleared mark. The edit call
                // then registers the new ones.
                transactions->unregisterTransaction(chosen, false);
                shape(*chosen);
                const auto edited = transactions->editWithRegisteredObject(chosen, false, false);
                ASSERT_TRUE(edited.ok()) << edited.error().domain << " " << edited.error().code
                                         << " " << edited.error().localizedDescription();
            } else {
                ASSERT_TRUE(transactions->deleteWithUnregisteredObject(chosen, false).ok());
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        if (step % 100 == 0) {
            expectFiguresMatchARecount(step);
            // The expectations do not stop the test by themselves. Leaving at the first bad
            // checkpoint keeps later steps from repeating the failure and places the cause within
            // the last 100 changes.
            if (HasFailure()) {
                return;
            }
        }
    }
}

}  // namespace
}  // namespace orv
