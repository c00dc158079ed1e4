// The register's side of a bank refresh: the request handed to online banking, the refused one
// that only ends the spinner, and the spinner mirrored across leaving and coming back.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/RefreshControl.h"

namespace orv {
namespace {

// The bank hooks with a load request that the test can wait for (it arrives on a global queue).
class LoadWaitingHooks : public testing::RegisterScreenHooks {
public:
    void loadTransactionsForBalances(const std::vector<std::shared_ptr<Balance>>& accounts) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& account : accounts) {
            requested.push_back(account->name());
        }
        if (!answered_) {
            answered_ = true;
            loaded.set_value();
        }
    }
    std::vector<std::string> requestedNames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requested;
    }
    std::promise<void> loaded;

private:
    std::mutex mutex_;
    bool answered_ = false;
    std::vector<std::string> requested;
};

class RegisterRefreshTest : public testing::RegisterTest {
protected:
    RegisterRefreshTest() { AccountsScreenHooks::setShared(hooks); }

    void SetUp() override {
        RegisterTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        bank->showUpdateButton = true;
        wallet->setOnlineAccount(bank);
        showRegister(wallet);
        logic().createRefreshControll();
        settle();
    }

    std::shared_ptr<LoadWaitingHooks> hooks = std::make_shared<LoadWaitingHooks>();
    std::shared_ptr<testing::TestBankAccount> bank = std::make_shared<testing::TestBankAccount>();
};

// The owner's control sits in the register's table while the bank offers an update; a refresh
// the link allows goes to online banking for this one account, a refused one only stops the
// spinner a second later.
TEST_F(RegisterRefreshTest, ARefreshGoesToTheBankOnlyWhenTheLinkCanUpdate) {
    auto control = logic().refreshControll();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->superview(), logic().transactionTableView);

    // Refused: a load is running.
    bank->canUpdate = false;
    control->beginRefreshing();
    logic().refreshTransactionsClick();
    EXPECT_TRUE(logic().isRefreshingStart());
    ui::testing::advance(0.5);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(control->isRefreshing());
    ui::testing::advance(0.6);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_FALSE(logic().isRefreshingStart());
    EXPECT_TRUE(hooks->requestedNames().empty());

    // Allowed: the request leaves for this account and the spinner keeps turning.
    bank->canUpdate = true;
    control->beginRefreshing();
    logic().refreshTransactionsClick();
    bank->loading = true;  // the bank reports the load as running
    ASSERT_EQ(hooks->loaded.get_future().wait_for(std::chrono::seconds(30)),
              std::future_status::ready);
    settle();
    // Still turning after the second a refused request would have given it.
    ui::testing::advance(1.1);
    ui::testing::runUntilIdle();
    EXPECT_EQ(hooks->requestedNames(), std::vector<std::string>{wallet->name()});
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_TRUE(logic().isRefreshingStart());

    // Neither loading nor offering an update: the control leaves the table.
    bank->loading = false;
    bank->showUpdateButton = false;
    logic().setBalance(wallet);
    EXPECT_FALSE(control->superview());
}

// Back from the background, or becoming active again, the spinner returns while the bank loads
// only when this register started it and still holds it; going to the background stops the
// spinner it started and lets it go.
TEST_F(RegisterRefreshTest, TheSpinnerReturnsOnlyIfThisRegisterStartedIt) {
    auto control = logic().refreshControll();
    ASSERT_TRUE(control);
    bank->loading = true;
    auto& center = fnd::NotificationCenter::defaultCenter();

    // Not started here: a running load alone brings nothing back.
    ASSERT_FALSE(logic().isRefreshingStart());
    center.post(ui::kApplicationDidBecomeActiveNotification);
    settle();
    EXPECT_FALSE(control->isRefreshing());

    // Started here and not spinning (the control was stopped by the system meanwhile): back.
    bank->canUpdate = false;
    logic().refreshTransactionsClick();
    ASSERT_TRUE(logic().isRefreshingStart());
    center.post(ui::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_DOUBLE_EQ(logic().transactionTableView->contentOffset().y, logic().contentOffset().y);

    // To the background: stopped and let go, so coming back shows nothing.
    center.post(ui::kApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_FALSE(logic().isRefreshingStart());
    center.post(ui::kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(control->isRefreshing());

    // The load ends: a mirror with force brings the table to the top.
    bank->loading = false;
    logic().updateOBBalanceRefreshControll(true);
    settle();
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_DOUBLE_EQ(logic().transactionTableView->contentOffset().y, 0);
}

}  // namespace
}  // namespace orv
