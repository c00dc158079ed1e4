#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"

namespace orv {
namespace {

// Subsystems add their parts of the account hooks: a later part never drops an earlier one's,
// every part hears the disconnection, a question goes to the first part that answers it, and a
// subsystem registering again replaces only its own part.
TEST(AccountLifecycleHooksTest, EachSubsystemsPartStaysAndAllOfThemRun) {
    const AccountLifecycleHooks saved = AccountLifecycleHooks::shared();
    AccountLifecycleHooks::setShared({});
    std::vector<std::string> heard;

    AccountLifecycleHooks banking;
    banking.disconnectAccountFromBalance = [&](const std::shared_ptr<Balance>&, bool) {
        heard.push_back("banking");
    };
    banking.currentProfileUserKey = [] { return std::optional<std::string>(); };
    AccountLifecycleHooks::add("banking", banking);

    AccountLifecycleHooks statements;
    statements.disconnectAccountFromBalance = [&](const std::shared_ptr<Balance>&, bool) {
        heard.push_back("statements");
    };
    statements.statementBalance = [](const std::string& key) -> std::optional<StatementBalance> {
        return key == "A" ? std::optional(StatementBalance{.ofxBalance = 12}) : std::nullopt;
    };
    AccountLifecycleHooks::add("statements", statements);

    AccountLifecycleHooks sharing;
    sharing.currentProfileUserKey = [] { return std::optional<std::string>("U1"); };
    AccountLifecycleHooks::add("sharing", sharing);

    AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
    ASSERT_TRUE(hooks.disconnectAccountFromBalance);
    hooks.disconnectAccountFromBalance(Balance::create(), true);
    EXPECT_EQ(heard, (std::vector<std::string>{"banking", "statements"}));
    ASSERT_TRUE(hooks.statementBalance);
    EXPECT_DOUBLE_EQ(hooks.statementBalance("A")->ofxBalance, 12);
    EXPECT_FALSE(hooks.statementBalance("B"));
    // The first part answers nothing, the second answers.
    EXPECT_EQ(hooks.currentProfileUserKey(), "U1");
    EXPECT_FALSE(hooks.createBackupIfNeed);

    // Banking registers again (a second start-up): its part is replaced, not doubled.
    heard.clear();
    AccountLifecycleHooks::add("banking", banking);
    AccountLifecycleHooks::shared().disconnectAccountFromBalance(Balance::create(), false);
    EXPECT_EQ(heard, (std::vector<std::string>{"banking", "statements"}));

    AccountLifecycleHooks::setShared(saved);
}

}  // namespace
}  // namespace orv
