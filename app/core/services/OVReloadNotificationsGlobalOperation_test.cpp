#include "app/core/services/OVReloadNotificationsGlobalOperation.h"

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using fnd::testing::Gate;

// The transaction layer as the profile's maintenance calls it: registering the automatic
// transactions waits until the test lets it go, and the step after it marks the maintenance
// as done.
class HeldMaintenance : public ProfileTransactionServices {
public:
    void fillNewTransactionTypes(DatabaseProvider&) override {}
    void setNeedReloadNotification(DatabaseProvider&, bool) override {}
    void removeDuplicateTransactionSummerTime(DatabaseProvider&) override {}
    void registerAutomaticTransactions(DatabaseProvider&) override {
        inside.open();
        EXPECT_TRUE(release.wait());
    }
    void recalculateOverdueTransactionArray(DatabaseProvider&) override { done = true; }
    int64_t getTransactionsCount(DatabaseProvider&) override { return 0; }
    void updateAmountByCurrencyRate(DatabaseProvider&, double) override {}

    Gate inside;
    Gate release;
    std::atomic<bool> done{false};
};

// Notes what it found when the reminder operation started.
class RecordingReminders : public LocalNotificationRecalculating {
public:
    explicit RecordingReminders(const HeldMaintenance& maintenance,
                                const OVGlobalExecutionManager& manager)
        : maintenance_(maintenance), manager_(manager) {}
    void recalculateNotificationsInOperation(const OVGlobalOperation&) override {
        maintenanceDone = maintenance_.done.load();
        lockCount = manager_.lockCount();
        ++runs;
    }
    std::atomic<bool> maintenanceDone{false};
    std::atomic<int64_t> lockCount{-1};
    std::atomic<int> runs{0};

private:
    const HeldMaintenance& maintenance_;
    const OVGlobalExecutionManager& manager_;
};

class ReminderOperationAndMaintenanceTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        storage_ = std::make_unique<testing::ScopedStorageHooks>();
        ProfileDatabaseHooks hooks;
        hooks.transactions = maintenance_;
        ProfileDatabaseHooks::setCurrent(hooks);
    }
    void TearDown() override {
        maintenance_->release.open();
        manager_->executionQueue()->waitUntilAllOperationsAreFinished();
        if (provider_) {
            provider_->closeDatabase();
        }
        ProfileDatabaseHooks::setCurrent({});
        storage_.reset();
        SandboxTest::TearDown();
    }

    testing::LogCapture log_;
    std::unique_ptr<testing::ScopedStorageHooks> storage_;
    std::shared_ptr<HeldMaintenance> maintenance_ = std::make_shared<HeldMaintenance>();
    std::shared_ptr<OVGlobalExecutionManager> manager_ = OVGlobalExecutionManager::create();
    std::shared_ptr<DatabaseProvider> provider_;
};

// A profile database made from the template runs its maintenance under the global queue's
// hold: a reminder rebuild queued meanwhile starts only after the maintenance has unlocked, also
// when a stray unlock came first.
TEST_F(ReminderOperationAndMaintenanceTest, RemindersWaitForTheMaintenanceOfTheProfile) {
    provider_ = DatabaseProvider::initWithAccountPrimaryKey(fnd::makeUUIDString());
    ASSERT_TRUE(provider_);
    ASSERT_TRUE(provider_->systemInfo());
    provider_->setGlobalExecutionManager(manager_);

    // An unlock that no lock matches: refused, so it cannot cancel out the hold below.
    manager_->unlockExecution();
    ASSERT_EQ(manager_->lockCount(), 0);

    provider_->updateDataAfterBackground();
    ASSERT_TRUE(maintenance_->inside.wait());
    EXPECT_EQ(manager_->lockCount(), 1);
    EXPECT_TRUE(manager_->executionQueue()->isSuspended());

    auto reminders = std::make_shared<RecordingReminders>(*maintenance_, *manager_);
    auto operation = std::make_shared<OVReloadNotificationsGlobalOperation>(reminders);
    manager_->addOperation(operation);
    EXPECT_FALSE(operation->isExecuting() || operation->isFinished());

    maintenance_->release.open();
    operation->waitUntilFinished();
    EXPECT_EQ(reminders->runs.load(), 1);
    EXPECT_TRUE(reminders->maintenanceDone.load());
    EXPECT_EQ(reminders->lockCount.load(), 0);

    // The queue resumed before the rebuild began.
    const auto lines = log_.messages();
    const auto position = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) {
                return i;
            }
        }
        return lines.size();
    };
    EXPECT_LT(position("Execution Manager: Resume execution queue"),
              position("ReloadNotificationsGlobalOperation: Start"));
    EXPECT_LT(position("ReloadNotificationsGlobalOperation: Start"), lines.size());
}

}  // namespace
}  // namespace orv
