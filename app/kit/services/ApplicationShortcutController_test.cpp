#include "app/kit/services/ApplicationShortcutController.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlannerTestSupport.h"
#include "app/domain/ledger/transactions/testing/RecordingGlobalQueue.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/services/OVUpdateApplicationShortcutsGlobalOperation.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

constexpr double kShortcutMinute = 60;
constexpr double kShortcutHour = 3600;
constexpr double kShortcutDay = 86400;

using Item = ui::ApplicationShortcutItem;

class RecordingNavigator : public ApplicationShortcutNavigating {
public:
    void goto_newTransaction() override { opened.push_back("new"); }
    void showBackupListAndShareBackup() override { opened.push_back("backup"); }
    void goto_editTransaction(const std::shared_ptr<Transaction>& transaction) override {
        opened.push_back("edit");
        edited = transaction;
    }
    std::vector<std::string> opened;
    std::shared_ptr<Transaction> edited;
};

ui::Environment shortcutForceTouchPhone() {
    ui::Environment environment = ui::Environment::phone();
    environment.forceTouchCapability = ui::ForceTouchCapability::Available;
    return environment;
}

// A profile at noon UTC on 20 March 2024, a force-touch phone and a controller reading the
// profile's transaction logic.
class ShortcutControllerTest : public testing::PlannerClockTest {
protected:
    void SetUp() override {
        PlannerClockTest::SetUp();
        application->reset();
        for (const char* key : {"A", "B", "C", "D", "E"}) {
            ASSERT_EQ(exec(std::string("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) "
                                       "VALUES ('") +
                           key + "', 'Category " + key + "', 2)"),
                      SQLITE_DONE);
        }
        controller = ApplicationShortcutController::create(queue, openProfile());
        controller->setNavigator(navigator);
    }
    void TearDown() override {
        // Queued rebuilds hold their controller, and a controller its queue: let the queued
        // work finish and drop it, so that no controller outlives the test.
        EXPECT_TRUE(fnd::testing::settleQueues());
        queue->clear();
        const std::weak_ptr<ApplicationShortcutController> made = controller;
        controller.reset();
        EXPECT_TRUE(made.expired()) << "a controller outlives its test";
        application->reset();
        PlannerClockTest::TearDown();
    }

    // The profile a controller reads: copies of the test's logic and profile, never the test
    // itself, which ends while work of the controller may still run on other threads.
    ApplicationShortcutController::ProfileSource openProfile() const {
        return [transactions = transactions, profile = profile] {
            return std::optional<ApplicationShortcutController::OpenProfile>(
                ApplicationShortcutController::OpenProfile{transactions, profile});
        };
    }

    fnd::Date today(double hours) const {
        return fnd::Date(OVDateBounds::startOfDay(now()).timeIntervalSince1970() +
                         hours * kShortcutHour);
    }

    // A planned expense, stored; periodicity 0 is once only, 4 monthly.
    std::shared_ptr<Transaction> storePlan(const std::string& key, fnd::Date date,
                                           int64_t periodicity = 0) {
        auto plan = testing::plannedSeries(key, date, periodicity);
        EXPECT_TRUE(
            transactions
                ->addObject(plan, {.perform = false, .sendICloud = false, .checkOpening = false})
                .ok());
        return plan;
    }

    // Each category entered twice yesterday: one frequent suggestion each.
    void storeFrequentHistory(const std::vector<std::string>& categories) {
        const double yesterday =
            OVDateBounds::startOfDay(now()).timeIntervalSince1970() - kShortcutDay;
        int row = 0;
        for (const std::string& category : categories) {
            for (double hour : {9.0, 15.0}) {
                const std::string key = "h" + std::to_string(++row);
                ASSERT_EQ(
                    provider->executeSQL(
                        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                        "`transactionType`, `transactionClassType`) VALUES (?, 3, ?, 0, 0)",
                        {fnd::Value(key), fnd::Value(fnd::Date(yesterday + hour * kShortcutHour))}),
                    SQLITE_DONE);
                ASSERT_EQ(provider->executeSQL(
                              "INSERT INTO `splitTransaction` (`primaryKey`, "
                              "`transactionsPrimaryKey`, `categoryPrimaryKey`, `sum`, `index`) "
                              "VALUES (?, ?, ?, 3, 0)",
                              {fnd::Value(key + "-0"), fnd::Value(key), fnd::Value(category)}),
                          SQLITE_DONE);
            }
        }
        provider->setRepeatTransactionsCount(static_cast<int32_t>(categories.size()));
    }

    void setOptions(bool planned, bool recurring) {
        AppWideSettings::setForceTouchPlannedEnabled(planned, profile);
        AppWideSettings::setForceTouchRecurringEnabled(recurring, profile);
    }

    // Runs one rebuild as the global queue would and installs its result.
    bool rebuild() {
        OVUpdateApplicationShortcutsGlobalOperation operation(controller);
        const bool installed = controller->updateApplicationShortcutItemsInOperation(operation);
        fnd::testing::drainMainQueue();
        return installed;
    }

    std::vector<std::string> types() const {
        std::vector<std::string> list;
        for (const Item& item : application->shortcutItems()) {
            list.push_back(item.type);
        }
        return list;
    }

    std::shared_ptr<ui::Application> application = ui::Application::sharedApplication();
    ui::testing::EnvironmentScope environment{shortcutForceTouchPhone()};
    std::shared_ptr<testing::RecordingGlobalQueue> queue =
        std::make_shared<testing::RecordingGlobalQueue>();
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    QuickActionProfile profile{"PROFILE", false};
    std::shared_ptr<ApplicationShortcutController> controller;
};

// A tablet or a phone without force touch keeps the launch-time actions and fetches nothing.
TEST_F(ShortcutControllerTest, WithoutForceTouchNothingChangesAndFetchingStops) {
    storePlan("BILL", today(13));
    ui::Environment pad = ui::Environment::pad();
    pad.forceTouchCapability = ui::ForceTouchCapability::Available;
    for (const ui::Environment& device : {pad, ui::Environment::phone()}) {
        SCOPED_TRACE(device.isPad() ? "tablet" : "phone");
        environment.setEnvironment(device);
        Item launch;
        launch.type = ApplicationShortcutController::kCreateAndShareBackupType;
        application->setShortcutItems(
            {ApplicationShortcutController::addTransactionItem(), launch});
        application->setMinimumBackgroundFetchInterval(
            ui::kApplicationBackgroundFetchIntervalMinimum);
        EXPECT_FALSE(rebuild());
        EXPECT_EQ(types(), (std::vector<std::string>{
                               ApplicationShortcutController::kAddTransactionType,
                               ApplicationShortcutController::kCreateAndShareBackupType}));
        EXPECT_EQ(application->minimumBackgroundFetchInterval(),
                  ui::kApplicationBackgroundFetchIntervalNever);
    }
}

// Two payments due today and five frequent transactions: add, the two payments, then one
// frequent transaction. The options pick what may follow add-transaction.
TEST_F(ShortcutControllerTest, PaymentsComeFirstAndFrequentTransactionsFillUpToThree) {
    storePlan("OVERDUE", today(9));
    storePlan("SOON", today(12 + 40.0 / 60));
    storeFrequentHistory({"A", "B", "C", "D", "E"});
    struct Case {
        bool planned;
        bool recurring;
        std::vector<int32_t> classes;
    };
    const std::vector<Case> cases = {
        {true,
         true,
         {Transaction::kClassPlanned, Transaction::kClassPlanned, Transaction::kClassFrequent}},
        {true, false, {Transaction::kClassPlanned, Transaction::kClassPlanned}},
        {false,
         true,
         {Transaction::kClassFrequent, Transaction::kClassFrequent, Transaction::kClassFrequent}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.planned ? "planned" : "-") +
                     (c.recurring ? " recurring" : " -"));
        setOptions(c.planned, c.recurring);
        EXPECT_TRUE(rebuild());
        const auto& items = application->shortcutItems();
        ASSERT_EQ(items.size(), c.classes.size() + 1);
        EXPECT_EQ(items[0].type, ApplicationShortcutController::kAddTransactionType);
        EXPECT_EQ(items[0].iconType, 3);
        EXPECT_FALSE(items[0].localizedSubtitle.has_value());
        for (size_t i = 0; i < c.classes.size(); ++i) {
            EXPECT_EQ(items[i + 1].type, ApplicationShortcutController::kOpenTransactionType);
            EXPECT_EQ(
                items[i + 1].userInfo[ApplicationShortcutController::kTransactionClassTypeKey],
                fnd::Value(static_cast<int64_t>(c.classes[i])));
        }
    }

    // Both options on: the overdue payment, the one due in 40 minutes, then a suggestion, each
    // with its icon; the next fetch comes with the payment due.
    setOptions(true, true);
    ASSERT_TRUE(rebuild());
    const auto& items = application->shortcutItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].iconTemplateImageName, ApplicationShortcutController::kOverdueIconName);
    EXPECT_EQ(items[2].iconTemplateImageName, ApplicationShortcutController::kPlannedIconName);
    EXPECT_EQ(items[3].iconTemplateImageName, ApplicationShortcutController::kFrequentIconName);
    EXPECT_EQ(items[1].userInfo[ApplicationShortcutController::kTransactionPrimaryKeyKey],
              fnd::Value("OVERDUE"));
    EXPECT_EQ(items[2].userInfo[ApplicationShortcutController::kTransactionPlanDateKey],
              fnd::Value(today(12 + 40.0 / 60).timeIntervalSince1970()));
    EXPECT_TRUE(items[3].userInfo[ApplicationShortcutController::kTransactionKey].data());
    EXPECT_DOUBLE_EQ(application->minimumBackgroundFetchInterval(), 40 * kShortcutMinute);
}

// The background fetch reports new data when a list was installed, and none on a device
// without force touch.
TEST_F(ShortcutControllerTest, TheBackgroundFetchReportsWhetherTheListWasRebuilt) {
    storePlan("OVERDUE", today(9));
    setOptions(true, true);
    ui::Environment pad = ui::Environment::pad();
    pad.forceTouchCapability = ui::ForceTouchCapability::Available;
    struct Case {
        ui::Environment device;
        ui::BackgroundFetchResult result;
    };
    for (const Case& c : {Case{shortcutForceTouchPhone(), ui::BackgroundFetchResult::NewData},
                          Case{pad, ui::BackgroundFetchResult::NoData}}) {
        environment.setEnvironment(c.device);
        // As the application delegate's fetch runs it: the rebuild's answer decides the result.
        std::vector<ui::BackgroundFetchResult> results;
        OVUpdateApplicationShortcutsGlobalOperation operation(controller);
        operation.setCompletionHandler([&results](bool updated) {
            results.push_back(updated ? ui::BackgroundFetchResult::NewData
                                      : ui::BackgroundFetchResult::NoData);
        });
        operation.start();
        fnd::testing::drainMainQueue();
        EXPECT_EQ(results, std::vector<ui::BackgroundFetchResult>{c.result});
    }
}

// Without a payment still to come today the next fetch is at the start of tomorrow; without a
// profile the list is add-transaction alone.
TEST_F(ShortcutControllerTest, WithoutAPaymentToComeTheNextFetchIsTomorrow) {
    storePlan("OVERDUE", today(9));
    setOptions(true, true);
    ASSERT_TRUE(rebuild());
    EXPECT_EQ(application->shortcutItems().size(), 2u);
    EXPECT_DOUBLE_EQ(application->minimumBackgroundFetchInterval(), 12 * kShortcutHour);

    auto alone = ApplicationShortcutController::create(
        queue, [] { return std::optional<ApplicationShortcutController::OpenProfile>(); });
    OVUpdateApplicationShortcutsGlobalOperation operation(alone);
    ASSERT_TRUE(alone->updateApplicationShortcutItemsInOperation(operation));
    fnd::testing::drainMainQueue();
    EXPECT_EQ(types(),
              std::vector<std::string>{ApplicationShortcutController::kAddTransactionType});
}

// A cancelled rebuild installs nothing and leaves the list as it was.
TEST_F(ShortcutControllerTest, ACancelledRebuildInstallsNothing) {
    storePlan("OVERDUE", today(9));
    setOptions(true, true);
    Item previous;
    previous.type = "previous";
    application->setShortcutItems({previous});
    OVUpdateApplicationShortcutsGlobalOperation operation(controller);
    operation.cancel();
    EXPECT_FALSE(controller->updateApplicationShortcutItemsInOperation(operation));
    fnd::testing::drainMainQueue();
    EXPECT_EQ(types(), std::vector<std::string>{"previous"});

    // Cancelled while today's bills are read: the list found so far is dropped. The source
    // is read on the controller's load queue too, while it is made: the operation to cancel is
    // handed over once that is done.
    auto running = std::make_shared<std::atomic<OVUpdateApplicationShortcutsGlobalOperation*>>();
    auto cancelling =
        ApplicationShortcutController::create(queue, [running, source = openProfile()] {
            if (auto* operation = running->load()) {
                operation->cancel();
            }
            return source();
        });
    fnd::testing::settleQueues();
    OVUpdateApplicationShortcutsGlobalOperation rebuild(cancelling);
    *running = &rebuild;
    EXPECT_FALSE(cancelling->updateApplicationShortcutItemsInOperation(rebuild));
    *running = nullptr;
    fnd::testing::drainMainQueue();
    EXPECT_EQ(types(), std::vector<std::string>{"previous"});
}

// The global queue as the request reaches it from its background thread.
class LockedQueue : public GlobalExecutionManaging {
public:
    void addOperation(std::shared_ptr<fnd::Operation> operation) override {
        std::lock_guard lock(mutex);
        events.push_back("add " +
                         std::dynamic_pointer_cast<OVGlobalOperation>(operation)->className());
        operations.push_back(std::move(operation));
    }
    void cancelOperationsWithClass(const std::string& className) override {
        std::lock_guard lock(mutex);
        events.push_back("cancel " + className);
    }
    void lockExecution() override {}
    void unlockExecution() override {}
    size_t added() {
        std::lock_guard lock(mutex);
        return operations.size();
    }
    // Drops the queued rebuilds (which hold their controllers).
    void clear() {
        fnd::testing::settleQueues();
        std::lock_guard lock(mutex);
        operations.clear();
    }

    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<fnd::Operation>> operations;
};

// A request waits a second, then cancels the older rebuild and queues a new one.
TEST_F(ShortcutControllerTest, ARequestQueuesARebuildASecondLater) {
    auto locked = std::make_shared<LockedQueue>();
    auto requesting = ApplicationShortcutController::create(
        locked, [] { return std::optional<ApplicationShortcutController::OpenProfile>(); });
    requesting->updateApplicationShortcutItems();
    clock->advance(0.5);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(locked->added(), 0u);
    clock->advance(0.5);
    // The queueing runs on a background queue: wait for it (at most about ten seconds).
    for (int i = 0; i < 10000 && locked->added() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(locked->added(), 1u);
    std::unique_lock lock(locked->mutex);
    const std::string name =
        OVGlobalOperation::classNameOf(typeid(OVUpdateApplicationShortcutsGlobalOperation));
    EXPECT_EQ(locked->events, (std::vector<std::string>{"cancel " + name, "add " + name}));
    auto operation = std::dynamic_pointer_cast<OVUpdateApplicationShortcutsGlobalOperation>(
        locked->operations[0]);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->applicationShortcutController(), requesting);
    operation.reset();
    lock.unlock();
    locked->clear();
}

// Once a profile opens, every saved change of its transactions asks for a rebuild.
TEST_F(ShortcutControllerTest, AChangeOfTransactionsAsksForARebuild) {
    auto locked = std::make_shared<LockedQueue>();
    auto watching = ApplicationShortcutController::create(locked, openProfile());
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    // A save that tells the logic's observers.
    ASSERT_TRUE(transactions
                    ->addObject(testing::plannedSeries("NEW", today(15), 0),
                                {.sendICloud = false, .checkOpening = false})
                    .ok());
    clock->advance(ApplicationShortcutController::kRebuildDelay);
    for (int i = 0; i < 10000 && locked->added() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(locked->added(), 1u);
    locked->clear();
}

// The item's texts: the title with its description, the amount line, the date and time, and
// the kind with the class tag.
TEST_F(ShortcutControllerTest, TitlesAndSubtitlesFollowTheTransaction) {
    auto wallet = Balance::create();
    wallet->setName("Wallet");
    auto tag = ClassType::create();
    tag->setName("Work");
    const fnd::Date date = today(9);
    const std::string medium = OVDateFormatters::dateFormatterMediumDate()->stringFromDate(date);
    const std::string shortDateTime =
        OVDateFormatters::dateFormatterShortDateShortTime()->stringFromDate(date);

    auto make = [&](int32_t kind, int32_t classType) {
        auto transaction = Transaction::create();
        transaction->setTransactionTypeIdentifier(kind);
        transaction->setTransactionClassType(classType);
        transaction->setSum(12.5);
        transaction->setDate(date);
        return transaction;
    };
    auto opening = make(Transaction::kOpeningBalance, Transaction::kClassPlanned);
    opening->setCashFlow(wallet);
    EXPECT_EQ(ApplicationShortcutController::shortcutTitle(*opening), "Wallet");
    opening->setCheckNumber("42");
    EXPECT_EQ(ApplicationShortcutController::shortcutTitle(*opening), "Wallet (#42)");
    const std::string kindName = opening->transactionType()->name();
    opening->setCashFlow(nullptr);
    EXPECT_EQ(ApplicationShortcutController::shortcutTitle(*opening), kindName);

    EXPECT_EQ(ApplicationShortcutController::shortcutSubtitle(*opening),
              opening->sumString() + " " + medium + "\n" + shortDateTime + "\n" + kindName);
    opening->setClassType(tag);
    EXPECT_EQ(
        ApplicationShortcutController::shortcutSubtitle(*opening),
        opening->sumString() + " " + medium + "\n" + shortDateTime + "\n" + kindName + " (Work)");

    auto transfer = make(Transaction::kTransfer, Transaction::kClassPlanned);
    transfer->setSecondSum(11);
    const std::string transferName = transfer->transactionType()->name();
    EXPECT_EQ(ApplicationShortcutController::shortcutSubtitle(*transfer),
              transfer->sumString() + " > " + transfer->secondSumString() + " " + medium + "\n" +
                  shortDateTime + "\n" + transferName);

    // A frequent transaction's amount line has no date.
    auto frequent = make(Transaction::kExpense, Transaction::kClassFrequent);
    EXPECT_EQ(
        ApplicationShortcutController::shortcutSubtitle(*frequent),
        frequent->sumString() + " \n" + shortDateTime + "\n" + frequent->transactionType()->name());
}

// Choosing an item: a paid occurrence opens its registered row, an unpaid one a new occurrence
// of the plan, a deleted plan nothing, a frequent item its archived copy; the fixed actions
// open their screens and unknown items nothing.
TEST_F(ShortcutControllerTest, ChosenItemsOpenTheirTransactions) {
    auto monthly = storePlan("MONTHLY", today(9), 4);
    storeFrequentHistory({"A"});
    setOptions(true, true);
    ASSERT_TRUE(rebuild());
    const std::vector<Item> items = application->shortcutItems();
    ASSERT_EQ(items.size(), 3u);
    const Item& occurrenceItem = items[1];
    const Item& frequentItem = items[2];

    // Not yet paid: a new occurrence of the plan at its date.
    ASSERT_TRUE(controller->handleApplicationShortcutItem(occurrenceItem));
    ASSERT_TRUE(navigator->edited);
    EXPECT_EQ(navigator->edited->planPrimaryKey(), std::optional<std::string>("MONTHLY"));
    EXPECT_EQ(navigator->edited->planDate(), today(9));
    EXPECT_EQ(navigator->edited->date(), today(9));
    EXPECT_NE(navigator->edited->primaryKey(), "MONTHLY");
    EXPECT_FALSE(transactions->getObject(navigator->edited->primaryKey()));

    // Paid: the registered row.
    auto paid = monthly->createOccurrenceAtDate(today(9));
    paid->setTransactionClassType(Transaction::kClassRegistered);
    paid->periodicity()->setOnce();
    ASSERT_TRUE(transactions->addObject(paid).ok());
    navigator->edited.reset();
    ASSERT_TRUE(controller->handleApplicationShortcutItem(occurrenceItem));
    ASSERT_TRUE(navigator->edited);
    EXPECT_EQ(navigator->edited->primaryKey(), paid->primaryKey());
    EXPECT_EQ(navigator->edited->transactionClassType(), Transaction::kClassRegistered);

    // The frequent item: the archived suggestion, not a stored row.
    navigator->edited.reset();
    ASSERT_TRUE(controller->handleApplicationShortcutItem(frequentItem));
    ASSERT_TRUE(navigator->edited);
    EXPECT_EQ(navigator->edited->transactionClassType(), Transaction::kClassFrequent);
    EXPECT_DOUBLE_EQ(navigator->edited->sum(), 3);
    EXPECT_FALSE(transactions->getObject(navigator->edited->primaryKey()));

    // The plan and its payment deleted: nothing opens.
    ASSERT_EQ(exec("DELETE FROM `transactions` WHERE `primaryKey` = 'MONTHLY' OR "
                   "`planPrimaryKey` = 'MONTHLY'"),
              SQLITE_DONE);
    provider->clearAllObjects();
    navigator->opened.clear();
    EXPECT_FALSE(controller->handleApplicationShortcutItem(occurrenceItem));
    EXPECT_EQ(controller->transactionForShortcutItem(occurrenceItem), nullptr);

    Item broken = frequentItem;
    broken.userInfo = fnd::Value(fnd::Value::Dictionary{});
    Item unknown;
    unknown.type = "somethingElse";
    Item backup;
    backup.type = ApplicationShortcutController::kCreateAndShareBackupType;
    EXPECT_FALSE(controller->handleApplicationShortcutItem(broken));
    EXPECT_FALSE(controller->handleApplicationShortcutItem(unknown));
    EXPECT_TRUE(controller->handleApplicationShortcutItem(items[0]));
    EXPECT_TRUE(controller->handleApplicationShortcutItem(backup));
    EXPECT_EQ(navigator->opened, (std::vector<std::string>{"new", "backup"}));
}

// A once-only plan has no plan of its own to point to: its item opens the stored plan.
TEST_F(ShortcutControllerTest, AOnceOnlyPaymentOpensItsStoredPlan) {
    storePlan("ONCE", today(13));
    setOptions(true, false);
    ASSERT_TRUE(rebuild());
    ASSERT_EQ(application->shortcutItems().size(), 2u);
    ASSERT_TRUE(controller->handleApplicationShortcutItem(application->shortcutItems()[1]));
    ASSERT_TRUE(navigator->edited);
    EXPECT_EQ(navigator->edited->primaryKey(), "ONCE");
}

}  // namespace
}  // namespace orv
