#include "app/domain/banking/router/OBAccountsLogic.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/domain/banking/router/testing/RouterTestSupport.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;

class AccountsLogicTest : public testing::RouterProfileTest {
protected:
    void SetUp() override {
        RouterProfileTest::SetUp();
        saltedge = std::make_shared<ScriptedBankProvider>(OBBankHelper::kSaltedge);
        plaid = std::make_shared<ScriptedBankProvider>(OBBankHelper::kPlaid);
        logic = std::make_shared<OBAccountsLogic>(
            std::vector<OBAccountsLogic::ProviderPtr>{saltedge, plaid}, accountList);
    }
    int64_t pendingOf(const std::string& account) {
        return count(
            "SELECT COUNT(*) FROM transactions WHERE isPending = 1 AND isDeleted = 0 AND "
            "cashFlowPrimaryKey = '" +
            account + "'");
    }
    int64_t hiddenOf(const std::string& account) {
        return count(
            "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND "
            "balanceAdjasmentPK LIKE 'Hidden_" +
            account + "_%'");
    }

    std::shared_ptr<ScriptedBankProvider> saltedge, plaid;
    std::shared_ptr<OBAccountsLogic> logic;
};

// One account of two of a bank, then the last: the connection goes only with the last.
TEST_F(AccountsLogicTest, TheBankIsReportedUnusedOnlyWithItsLastAccount) {
    const auto first = onlineBalance("first", "harbour", OBBankHelper::kSaltedge);
    const auto second = onlineBalance("second", "harbour", OBBankHelper::kSaltedge);
    const struct {
        std::shared_ptr<Balance> account;
        bool removeConnection;
        size_t unusedAfter;
    } steps[] = {{first, true, 0}, {second, false, 0}};
    for (const auto& step : steps) {
        logic->disconnectBalance(step.account, profile, saltedge, step.removeConnection);
        EXPECT_FALSE(step.account->onlineAccount());
        EXPECT_EQ(saltedge->count("bankUnused"), step.unusedAfter);
    }
    // The last account of a bank with isRemoveConnection: reported once.
    const auto third = onlineBalance("third", "harbour", OBBankHelper::kSaltedge);
    logic->disconnectBalance(third, profile, saltedge, true);
    EXPECT_EQ(saltedge->count("bankUnused harbour"), 1u);
    EXPECT_EQ(saltedge->count("disconnectAccount"), 3u);
}

// After the detachment the account keeps its transactions: the pending ones are registered,
// the bank's hidden adjustments are gone, the cursor is empty, and so the database has it.
TEST_F(AccountsLogicTest, DetachingRegistersPendingDropsHiddenAdjustmentsAndClearsTheBinding) {
    const auto account = onlineBalance("acct", "harbour", OBBankHelper::kSaltedge);
    pendingExpense("p1", account, 10);
    pendingExpense("p2", account, 15);
    hiddenAdjustment("h1", "acct", "harbour");
    hiddenAdjustment("h2", "acct", "otherbank");
    const double before = balances->getSumForObject(account, false);

    ASSERT_TRUE(logic->detachOnlineAccount(account, profile, saltedge).ok());

    EXPECT_EQ(pendingOf("acct"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE primaryKey IN ('p1','p2') AND "
                    "isDeleted = 0 AND transactionClassType = 0"),
              2);
    EXPECT_EQ(hiddenOf("acct"), 1) << "only the adjustment of another bank stays";
    EXPECT_FALSE(storedBound("acct"));
    EXPECT_EQ(text("SELECT obCursor FROM balance WHERE primaryKey = 'acct'"), "");
    EXPECT_FALSE(account->onlineAccount());
    EXPECT_EQ(account->cursor(), "");
    EXPECT_NEAR(balances->getSumForObject(account, false), before - 25, 1e-9)
        << "the hidden adjustment of 25 no longer counts";
}

// A failure at the account's save (the last step) rolls back the adjustments' deletion and the
// registration of the pending transactions: the account stays bound with its pending forms, so
// a later load still replaces them.
TEST_F(AccountsLogicTest, AFailedSaveRollsTheWholeDetachmentBack) {
    const auto account = onlineBalance("acct", "harbour", OBBankHelper::kSaltedge);
    pendingExpense("p1", account, 10);
    hiddenAdjustment("h1", "acct", "harbour");
    failWritesTo("balance", "UPDATE");

    EXPECT_FALSE(logic->detachOnlineAccount(account, profile, saltedge).ok());
    allowWritesTo("balance", "UPDATE");

    EXPECT_EQ(pendingOf("acct"), 1);
    EXPECT_EQ(hiddenOf("acct"), 1);
    EXPECT_TRUE(storedBound("acct"));
    EXPECT_EQ(text("SELECT obCursor FROM balance WHERE primaryKey = 'acct'"), "cursor-acct");
    ASSERT_TRUE(account->onlineAccount());
    EXPECT_EQ(account->cursor(), "cursor-acct");

    // A failed detachment reports no bank unused.
    logic->disconnectBalance(account, profile, saltedge, true);
    EXPECT_EQ(saltedge->count("bankUnused"), 1u) << "the retry succeeds and reports once";
    reopenLedger();
    EXPECT_FALSE(storedBound("acct"));
}

TEST_F(AccountsLogicTest, BankAndProviderDisconnectsReportTheirBanks) {
    const auto a1 = onlineBalance("a1", "alpha", OBBankHelper::kSaltedge);
    const auto a2 = onlineBalance("a2", "alpha", OBBankHelper::kSaltedge, Balance::kCreditCard);
    const auto b1 = onlineBalance("b1", "beta", OBBankHelper::kSaltedge);
    const auto p1 = onlineBalance("p1", "alpha", OBBankHelper::kPlaid);

    // A bank no account is bound to is still reported unused.
    logic->disconnectBank(testing::testBankOf("nowhere", OBBankHelper::kSaltedge), saltedge,
                          profile);
    EXPECT_EQ(saltedge->calls(), (std::vector<std::string>{"bankUnused nowhere"}));
    saltedge->clear();

    // Three accounts of two banks of the provider: all detached, two banks unused, the other
    // provider's account of the same code left alone.
    logic->disconnectProvider(saltedge, profile);
    EXPECT_EQ(saltedge->count("disconnectAccount"), 3u);
    EXPECT_EQ(saltedge->count("bankUnused"), 2u);
    EXPECT_EQ(saltedge->count("bankUnused alpha"), 1u);
    EXPECT_EQ(saltedge->count("bankUnused beta"), 1u);
    for (const auto& key : {"a1", "a2", "b1"}) {
        EXPECT_FALSE(storedBound(key)) << key;
    }
    EXPECT_TRUE(storedBound("p1"));
    EXPECT_TRUE(logic->isBankUsed(testing::testBankOf("alpha", OBBankHelper::kPlaid)));
    EXPECT_FALSE(logic->isBankUsed(testing::testBankOf("alpha", OBBankHelper::kSaltedge)));

    logic->disconnectBank(testing::testBankOf("alpha", OBBankHelper::kPlaid), plaid, profile);
    EXPECT_FALSE(storedBound("p1"));
    EXPECT_EQ(plaid->calls(), (std::vector<std::string>{"disconnectAccount", "bankUnused alpha"}));
}

// Two threads detach the two accounts of one bank at once: both end offline with their pending
// transactions registered, and the bank is reported unused at least once.
TEST_F(AccountsLogicTest, TwoWritersDetachingAtOnceLeaveBothAccountsOffline) {
    const auto first = onlineBalance("first", "harbour", OBBankHelper::kSaltedge);
    const auto second = onlineBalance("second", "harbour", OBBankHelper::kSaltedge);
    pendingExpense("p1", first, 10);
    pendingExpense("p2", second, 20);
    std::thread other([&] { logic->disconnectBalance(second, profile, saltedge, true); });
    logic->disconnectBalance(first, profile, saltedge, true);
    other.join();
    EXPECT_FALSE(storedBound("first"));
    EXPECT_FALSE(storedBound("second"));
    EXPECT_EQ(pendingOf("first") + pendingOf("second"), 0);
    EXPECT_GE(saltedge->count("bankUnused harbour"), 1u);
}

}  // namespace
}  // namespace orv
