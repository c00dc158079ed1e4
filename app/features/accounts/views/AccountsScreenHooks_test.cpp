/*
 * Checks how the hook registry routes each operation to the subsystem whose group it belongs to.
 * Two fakes append a label to one shared list when called, and each also overrides an operation
 * outside its own group, so a wrongly routed call leaves a visible label. The test registers them
 * in both orders, calls through the shared hooks and compares the list, then registers one fake
 * again and finally empties the registry.
 */
#include "app/features/accounts/views/AccountsScreenHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"

namespace orv {
namespace {

// Online banking's hooks: they answer their group only.
class BankingPartHooks : public AccountsScreenHooks {
public:
    explicit BankingPartHooks(std::vector<std::string>& heard) : heard_(heard) {}
    uint32_t parts() const override { return kOnlineBankingPart; }
    void loadTransactionsForBalances(const std::vector<std::shared_ptr<Balance>>&) override {
        heard_.push_back("banking load");
    }
    // Lies outside the group that parts() reports, so this label in the list would mean that
    // routing ignored parts().
    void createAdjustmentForBalance(const std::shared_ptr<Balance>&) override {
        heard_.push_back("banking adjustment");
    }

private:
    std::vector<std::string>& heard_;
};

// The statement import's hooks.
class StatementPartHooks : public AccountsScreenHooks {
public:
    explicit StatementPartHooks(std::vector<std::string>& heard) : heard_(heard) {}
    uint32_t parts() const override { return kStatementPart; }
    // Differs from the null form's 0, so the result shows which of the two answered.
    double statementBalance(const Balance&) const override { return 41.5; }
    void createAdjustmentForBalance(const std::shared_ptr<Balance>&) override {
        heard_.push_back("statement adjustment");
    }
    void loadTransactionsForBalances(const std::vector<std::shared_ptr<Balance>>&) override {
        heard_.push_back("statement load");
    }

private:
    std::vector<std::string>& heard_;
};

// Two subsystems register hooks of their own groups: each group is answered by its own
// subsystem whatever the order, the groups nobody answers by the null form, and a subsystem
// registering again replaces only itself.
TEST(AccountsScreenHooksTest, TwoRegistrationsBothAnswerTheirOwnGroups) {
    std::vector<std::string> heard;
    auto account = Balance::create();
    // With a single order, a registry that simply asked the latest registration could still get
    // some of the calls right.
    for (bool bankingFirst : {true, false}) {
        SCOPED_TRACE(bankingFirst);
        heard.clear();
        // Drops the fakes of the previous pass, so each order starts from an empty registry.
        AccountsScreenHooks::setShared(nullptr);
        auto banking = std::make_shared<BankingPartHooks>(heard);
        auto statements = std::make_shared<StatementPartHooks>(heard);
        if (bankingFirst) {
            AccountsScreenHooks::add("banking", banking);
            AccountsScreenHooks::add("statements", statements);
        } else {
            AccountsScreenHooks::add("statements", statements);
            AccountsScreenHooks::add("banking", banking);
        }
        auto hooks = AccountsScreenHooks::shared();
        hooks->loadTransactionsForBalances({account});
        hooks->createAdjustmentForBalance(account);
        EXPECT_EQ(heard, (std::vector<std::string>{"banking load", "statement adjustment"}));
        EXPECT_DOUBLE_EQ(hooks->statementBalance(*account), 41.5);
        // Neither fake reports the import log group, so the null form's empty list comes back.
        EXPECT_TRUE(hooks->lastImportedTransactionsArray(account).empty());

        // This makes the statements fake the newest registration, yet the load must still reach
        // banking, which was not added again.
        AccountsScreenHooks::add("statements", std::make_shared<StatementPartHooks>(heard));
        heard.clear();
        AccountsScreenHooks::shared()->loadTransactionsForBalances({account});
        EXPECT_EQ(heard, (std::vector<std::string>{"banking load"}));
    }
    // The registry would otherwise keep fakes that refer to the local list after the test has
    // returned.
    AccountsScreenHooks::setShared(nullptr);
    EXPECT_DOUBLE_EQ(AccountsScreenHooks::shared()->statementBalance(*account), 0);
}

}  // namespace
}  // namespace orv
