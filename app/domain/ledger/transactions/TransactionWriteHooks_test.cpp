#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {
namespace {

// Subsystems add their parts of the write hooks: a later registration never drops an earlier
// one's, both hear each notice, writes run in turn until one fails, and a question is answered
// by the first part with an answer.
TEST(TransactionWriteHooksTest, TwoRegistrationsBothRun) {
    const TransactionWriteHooks saved = TransactionLogic::writeHooks();
    TransactionLogic::setWriteHooks({});
    std::vector<std::string> heard;

    TransactionWriteHooks reminders;
    reminders.reminderAdded = [&](TransactionLogic&, const std::shared_ptr<Transaction>&) {
        heard.push_back("reminders");
    };
    reminders.deleteImportLog = [&](BaseProvider&, const std::string&) -> fnd::Status {
        heard.push_back("log one");
        return fnd::Error("test", 1);
    };
    TransactionLogic::addWriteHooks("reminders", reminders);

    TransactionWriteHooks spotlight;
    spotlight.reminderAdded = [&](TransactionLogic&, const std::shared_ptr<Transaction>&) {
        heard.push_back("spotlight");
    };
    spotlight.deleteImportLog = [&](BaseProvider&, const std::string&) -> fnd::Status {
        heard.push_back("log two");
        return {};
    };
    spotlight.getOfxLine = [](BaseProvider&, const std::string& key) -> fnd::ObjectPtr {
        return key == "L1" ? std::make_shared<fnd::Object>() : nullptr;
    };
    TransactionLogic::addWriteHooks("spotlight", spotlight);

    const TransactionWriteHooks hooks = TransactionLogic::writeHooks();
    ASSERT_TRUE(hooks.reminderAdded);
    auto provider = std::make_shared<BaseProvider>();
    TransactionLogic logic(provider, "Transaction");
    hooks.reminderAdded(logic, Transaction::create());
    EXPECT_EQ(heard, (std::vector<std::string>{"reminders", "spotlight"}));

    heard.clear();
    EXPECT_FALSE(hooks.deleteImportLog(*provider, "T1").ok());
    EXPECT_EQ(heard, (std::vector<std::string>{"log one"}));
    EXPECT_TRUE(hooks.getOfxLine(*provider, "L1"));
    EXPECT_FALSE(hooks.getOfxLine(*provider, "L2"));
    EXPECT_FALSE(hooks.deleteAttachments);

    // A second registration under the same name replaces that part only.
    heard.clear();
    TransactionLogic::addWriteHooks("reminders", reminders);
    TransactionLogic::writeHooks().reminderAdded(logic, Transaction::create());
    EXPECT_EQ(heard, (std::vector<std::string>{"reminders", "spotlight"}));

    TransactionLogic::setWriteHooks(saved);
}

}  // namespace
}  // namespace orv
