#include "app/shell/app/lock/SettingsModelHooks.h"

#include <gtest/gtest.h>

#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/testing/ProfileSettingsTestSupport.h"

namespace orv {
namespace {

// A new transaction takes the kind the open profile's settings choose, and the expense kind when
// no profile is open.
class SettingsModelHooksTest : public testing::ProfileSettingsTest {
protected:
    void SetUp() override {
        ProfileSettingsTest::SetUp();
        previous_ = ModelSettingsHooks::shared();
        SettingsModelHooks::registerShared();
    }
    void TearDown() override {
        ModelSettingsHooks::setShared(previous_);
        ProfileSettingsTest::TearDown();
    }

private:
    std::shared_ptr<const ModelSettingsHooks> previous_;
};

TEST_F(SettingsModelHooksTest, NewTransactionsTakeTheOpenProfilesDefaultKind) {
    auto income = add<TransactionType>("TransactionType", "TYPE-1");
    income->setIdentifier(1);
    settings().setTransactionType(income);
    EXPECT_EQ(ModelSettingsHooks::shared()->defaultTransactionType(), income);
    EXPECT_EQ(Transaction::create()->transactionType(), income);

    env().settings = nullptr;  // no open profile
    EXPECT_EQ(ModelSettingsHooks::shared()->defaultTransactionType(), nullptr);
}

}  // namespace
}  // namespace orv
