/*
 * Runs the registered hooks against a recording execution manager and scripted notification
 * permissions. The fixture saves the transaction logic's write hooks before the test and puts them
 * back afterwards, because registration changes state shared by the whole process. The one test
 * registers, reads the hooks back from TransactionLogic and calls them as the transaction logic
 * would, checking the queue, the icon badge and the permission answer.
 */
#include "app/kit/services/TransactionReminderHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/services/OVReloadNotificationsGlobalOperation.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Permissions.h"

namespace orv {
namespace {

class RecordingExecutionManager : public GlobalExecutionManaging {
public:
    void addOperation(std::shared_ptr<fnd::Operation> operation) override {
        added.push_back(std::move(operation));
    }
    // Reminder hooks only add operations, so cancelling and locking can stay empty here.
    void cancelOperationsWithClass(const std::string&) override {}
    void lockExecution() override {}
    void unlockExecution() override {}
    std::vector<std::shared_ptr<fnd::Operation>> added;
};

class TransactionReminderHooksTest : public ::testing::Test {
protected:
    void SetUp() override { saved = TransactionLogic::writeHooks(); }
    void TearDown() override {
        TransactionLogic::setWriteHooks(saved);
        // The scripted permissions are shared as well and would otherwise carry over into the next
        // test.
        ui::PermissionScript::reset();
    }
    TransactionWriteHooks saved;
};

TEST_F(TransactionReminderHooksTest, TheShellQueuesTheReloadAndOwnsTheBadge) {
    auto manager = std::make_shared<RecordingExecutionManager>();
    registerTransactionReminderHooks(manager);
    const TransactionWriteHooks hooks = TransactionLogic::writeHooks();
    ASSERT_TRUE(hooks.reloadAllReminders && hooks.renewReminderBadgeNumbers &&
                hooks.canChangeApplicationBadge && hooks.setApplicationBadgeNumber);

    // With a null provider the reminder lookup gives null, yet the reload must still put exactly
    // one operation in the queue.
    auto logic = std::make_shared<TransactionLogic>(nullptr, "Transaction");
    hooks.reloadAllReminders(*logic);
    ASSERT_EQ(manager->added.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<OVReloadNotificationsGlobalOperation>(manager->added[0]));
    hooks.renewReminderBadgeNumbers(*logic);  // no reminder logic: passed over

    hooks.setApplicationBadgeNumber(4);
    EXPECT_EQ(ui::Application::sharedApplication()->applicationIconBadgeNumber(), 4);

    struct Case {
        ui::NotificationAuthorizationStatus status;
        ui::NotificationSetting badges;
        bool allowed;
    };
    // Both conditions must hold: authorised with badges on gives true, while authorised with
    // badges off, or denied with badges on, gives false.
    for (const Case& c : std::vector<Case>{
             {ui::NotificationAuthorizationStatus::Authorized, ui::NotificationSetting::Enabled,
              true},
             {ui::NotificationAuthorizationStatus::Authorized, ui::NotificationSetting::Disabled,
              false},
             {ui::NotificationAuthorizationStatus::Denied, ui::NotificationSetting::Enabled, false},
         }) {
        ui::NotificationSettings settings;
        settings.authorizationStatus = c.status;
        settings.badgeSetting = c.badges;
        // The script has to be set before the hook is called, since the hook asks for the settings
        // anew each time and waits for the answer.
        ui::PermissionScript::setNotificationSettings(settings);
        EXPECT_EQ(hooks.canChangeApplicationBadge(), c.allowed);
    }
}

}  // namespace
}  // namespace orv
