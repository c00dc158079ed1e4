#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Sync.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKSyncRecord.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/ContainerFileTesting.h"
#include "app/domain/sync/icloud/testing/PrivateDatabaseServer.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace sync_dispatcher_test {

namespace fs = std::filesystem;

SyncPtr dispatcherEntry(const std::string& itemId, int32_t syncCount, double seconds) {
    auto made = std::make_shared<Sync>();
    made->setItemId(itemId);
    made->setTableName("payee");
    made->setSyncCount(syncCount);
    made->setVersionDatabase(80);
    made->setSystemDate(fnd::Date(seconds));
    made->setAction(Sync::kActionEdit);
    made->setSourceID("APP");
    return made;
}

fnd::ArchiveValue dispatcherFileItem(const std::string& path, int64_t action) {
    fnd::Value::Dictionary item;
    item["path"] = fnd::Value(path);
    item["action"] = fnd::Value::integer(action);
    return fnd::ArchiveValue(fnd::Value(std::move(item)));
}

// Dispatchers without a manager: nothing is ever sent, so the queue file shows what the
// dispatcher keeps.
class DispatcherQueueTest : public fnd::testing::SandboxTest {
protected:
    static void SetUpTestSuite() { registerModelClasses(); }
    void TearDown() override {
        fnd::testing::settleQueues();
        SandboxTest::TearDown();
    }
    std::shared_ptr<CloudKitSyncDispatcher> make() {
        return CloudKitSyncDispatcher::initWithAccountPrimaryKey(profileKey, {});
    }
    // What a new reader of the queue file finds.
    std::vector<fnd::ArchiveValue> onDisk() {
        fnd::testing::settleQueues();
        auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
        auto reader = ArrayFile::initWithPath(path->string());
        return reader->allObjects();
    }

    testing::ScopedModelEnvironment model;
    const std::string profileKey = fnd::makeUUIDString();
};

TEST_F(DispatcherQueueTest, TheQueueLivesInTheProfilesCloudDataFolderWhateverIsOpen) {
    // No profile database is open: the path comes from the key alone.
    const auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, *DatabaseProvider::accountPathByAccountPrimaryKey(profileKey) / "CloudData" /
                         "queuedItems.arch");
    auto dispatcher = make();
    ASSERT_TRUE(dispatcher);
    EXPECT_EQ(dispatcher->queuedItemsFilePath(), path);
    EXPECT_EQ(dispatcher->queuedItems()->path(), path->string());
    EXPECT_EQ(dispatcher->accountPrimaryKey(), profileKey);
    EXPECT_EQ(dispatcher->operationQueue()->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(
        dispatcher->operationQueue()->name().rfind("CloudKitSyncDispatcher.operationQueue.0x", 0),
        0u);
    EXPECT_EQ(
        dispatcher->dispatchQueue()->label().rfind("CloudKitSyncDispatcher.dispatchQueue.0x", 0),
        0u);

    // Keys that name no profile folder make no dispatcher.
    for (const std::string& key : std::vector<std::string>{"", "not-a-key", "../" + profileKey}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(CloudKitSyncDispatcher::queuedItemsFilePath(key));
        EXPECT_FALSE(CloudKitSyncDispatcher::initWithAccountPrimaryKey(key, {}));
    }
}

TEST_F(DispatcherQueueTest, EntriesAndFileItemsAreKeptOnceAndAnythingElseIsRefused) {
    auto dispatcher = make();
    ASSERT_TRUE(dispatcher);
    const auto first = dispatcherEntry("PAYEE-1", 3, 1'690'000'000);
    const auto file = dispatcherFileItem("/tmp/x/ObjectsData/ATT-1", 1);

    struct Offer {
        const char* what;
        fnd::ArchiveValue item;
    };
    const std::vector<Offer> refused = {
        {"a text", fnd::ArchiveValue(fnd::Value("PAYEE-1"))},
        {"a number", fnd::ArchiveValue(fnd::Value::integer(7))},
        {"an array", fnd::ArchiveValue(fnd::Value(fnd::Value::Array{fnd::Value("x")}))},
        {"none", fnd::ArchiveValue()},
    };
    for (const auto& offer : refused) {
        SCOPED_TRACE(offer.what);
        bool called = false;
        dispatcher->addItemToQueue(offer.item, [&] { called = true; });
        // At once, before anything is written.
        EXPECT_TRUE(called);
    }

    std::atomic<int> saved{0};
    dispatcher->addItemToQueue(first, [&] { ++saved; });
    dispatcher->addItemToQueue(file, [&] { ++saved; });
    // An equal entry (same compared fields, another object) takes the first one's place.
    const auto again = dispatcherEntry("PAYEE-1", 3, 1'690'000'000.7);
    again->setSourceID("IMPORT");
    dispatcher->addItemToQueue(again, [&] { ++saved; });
    dispatcher->addItemToQueue(dispatcherEntry("PAYEE-2", 4, 1'690'000'001), nullptr);

    const auto kept = onDisk();
    EXPECT_EQ(saved.load(), 3);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].objectAs<Sync>()->isEqualToSync(*first));
    EXPECT_EQ(kept[1].entries().at("action"), fnd::ArchiveValue(fnd::Value::integer(1)));
    EXPECT_EQ(kept[2].objectAs<Sync>()->itemId(), "PAYEE-2");
    EXPECT_EQ(dispatcher->queuedItems()->count(), 3u);
}

TEST_F(DispatcherQueueTest, ItemsLeftByAnEarlierRunAreReadBackAndClearingEmptiesTheFile) {
    {
        auto earlier = make();
        earlier->addItemToQueue(dispatcherEntry("PAYEE-1", 1, 1'690'000'000), nullptr);
        earlier->addItemToQueue(dispatcherEntry("PAYEE-2", 2, 1'690'000'000), nullptr);
        fnd::testing::settleQueues();
    }
    auto dispatcher = make();
    ASSERT_EQ(dispatcher->queuedItems()->count(), 2u);
    dispatcher->clearQueue();
    EXPECT_EQ(dispatcher->queuedItems()->count(), 0u);
    EXPECT_TRUE(onDisk().empty());
    EXPECT_TRUE(dispatcher->queuedItems()->isFileExists());
}

TEST_F(DispatcherQueueTest, SuspensionHoldsTheOperationQueue) {
    auto dispatcher = make();
    EXPECT_FALSE(dispatcher->isSuspended());
    for (bool suspended : {true, true, false, false, true}) {
        dispatcher->setSuspended(suspended);
        EXPECT_EQ(dispatcher->isSuspended(), suspended);
        EXPECT_EQ(dispatcher->operationQueue()->isSuspended(), suspended);
    }
    std::atomic<bool> ran{false};
    dispatcher->operationQueue()->addOperationWithBlock([&] { ran = true; });
    fnd::testing::settleQueues(0.2);
    EXPECT_FALSE(ran.load());
    dispatcher->setSuspended(false);
    dispatcher->operationQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ran.load());
}

TEST_F(DispatcherQueueTest, TheRetryDateIsKeptAsSet) {
    auto dispatcher = make();
    EXPECT_FALSE(dispatcher->retryAfterDate());
    dispatcher->setRetryAfterDate(fnd::Date(1'700'000'030));
    EXPECT_EQ(dispatcher->retryAfterDate(), fnd::Date(1'700'000'030));
}

// MARK: Sending

constexpr const char* kDispatcherAccount = "dana";
constexpr const char* kDispatcherDevice = "DEVICE-M";

// The in-process server's transport, with answers that can be lost: the numbered call of a name
// reaches the server and is applied, and the client gets a transfer failure instead of the
// answer, as when the connection drops before the answer arrives.
class DispatcherDroppingTransport : public ck::Transport {
public:
    explicit DispatcherDroppingTransport(ck::Transport& inner) : inner_(inner) {}
    void dropAnswer(const std::string& call, int number) {
        std::lock_guard lock(mutex_);
        drops_.insert({call, number});
    }
    void send(ck::TransportRequest request, Completion completion) override {
        const auto at = request.url.find("/private/");
        std::string call = at == std::string::npos ? "" : request.url.substr(at + 9);
        call = call.substr(0, call.find('?'));
        bool drop = false;
        {
            std::lock_guard lock(mutex_);
            drop = drops_.count({call, ++counts_[call]}) != 0;
        }
        if (!drop) {
            inner_.send(std::move(request), std::move(completion));
            return;
        }
        inner_.send(std::move(request), [completion](fnd::Result<ck::TransportResponse>) {
            completion(fnd::Error("NSURLErrorDomain", -1005, {}));
        });
    }

private:
    ck::Transport& inner_;
    std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::set<std::pair<std::string, int>> drops_;
};

// A profile made from the application's template, an active manager over the private database
// of `orvane-cloud` (the test's parameter: "sqlite" in process, "process" the built program)
// and the profile's dispatcher. The clock is a ManualClock: batches start only when it moves.
class DispatcherSendTest : public testing::LedgerTest,
                           public ::testing::WithParamInterface<std::string> {
protected:
    static void SetUpTestSuite() {
        registerModelClasses();
        SyncLogic::registerLogic();
        registerAccountLogics();
    }
    void SetUp() override {
        LedgerTest::SetUp();
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'000));
        fnd::Clock::install(clock);
        server = std::make_unique<testing::PrivateDatabaseServer>(GetParam(), root() / "cloud");
        ASSERT_TRUE(server->started()) << server->startError();
        std::shared_ptr<ck::Container> container =
            server->database(kDispatcherAccount, "phone")->container();
        if (server->inProcess()) {
            dropping = std::make_shared<DispatcherDroppingTransport>(*server->transport());
            container = ck::Container::make(container->configuration(), dropping);
        }
        CloudKitSyncManager::Configuration configuration;
        configuration.container = container;
        configuration.documentsFolder = root() / "ManagerDocuments";
        configuration.deviceID = kDispatcherDevice;
        // Switched on before the manager is made, so that no turning on resets its chain
        // while a test runs.
        AppWideSettings::setUseiCloudFromUserDefaults(true);
        manager = CloudKitSyncManager::make(configuration);
        manager->updateAccountStatus();
        ASSERT_TRUE(testing::runUntilChainIsQuiet(*manager));
        owner = manager->userRecordName();
        ASSERT_FALSE(owner.empty());
    }
    void TearDown() override {
        if (server && server->transport()) {
            server->transport()->setBeforeCall(nullptr);
        }
        if (dispatcher) {
            waitIdle();
        }
        dispatcher.reset();
        manager.reset();
        fnd::testing::settleQueues();
        server.reset();
        fnd::Clock::install(nullptr);
        LedgerTest::TearDown();
    }

    std::shared_ptr<CloudKitSyncDispatcher> makeDispatcher() {
        dispatcher = CloudKitSyncDispatcher::initWithAccountPrimaryKey(profileKey, manager);
        return dispatcher;
    }
    // Queues the items and waits until each is on disk.
    void enqueue(const std::vector<fnd::ArchiveValue>& items) {
        auto stored = std::make_shared<std::atomic<size_t>>(0);
        for (const auto& item : items) {
            dispatcher->addItemToQueue(item, [stored] { ++*stored; });
        }
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return *stored == items.size(); }, 20));
    }
    static std::vector<fnd::ArchiveValue> entries(int first, int count) {
        std::vector<fnd::ArchiveValue> made;
        for (int number = first; number < first + count; ++number) {
            made.emplace_back(
                dispatcherEntry("PAYEE-" + std::to_string(number), number, 1'690'000'000 + number));
        }
        return made;
    }
    // Lets what is in hand run to its end (real time), the clock standing still.
    void waitIdle() {
        fnd::testing::settleQueues();
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] { return dispatcher->operationQueue()->operationCount() == 0; }, 20));
        fnd::testing::settleQueues();
    }
    void advance(double seconds) {
        clock->advance(seconds);
        waitIdle();
    }
    // Moves the clock in steps of 0.1 s, letting each batch finish, until the queue is empty
    // and nothing is in hand; false when `limit` seconds of clock time passed first.
    bool drain(double limit = 30) {
        for (double passed = 0;; passed += 0.1) {
            waitIdle();
            if (dispatcher->queuedItems()->count() == 0 &&
                dispatcher->operationQueue()->operationCount() == 0) {
                return true;
            }
            if (passed > limit) {
                return false;
            }
            clock->advance(0.1);
        }
    }
    std::string syncName(const std::string& itemID) const {
        return "OrvaneSync." + profileKey + "." + owner + "." + owner + "." + itemID;
    }
    // The server's records of a type by name, each as its "fields" (the control's list).
    std::map<std::string, fnd::Value> serverRecords(const std::string& type) {
        return server->recordFields(kDispatcherAccount, type);
    }
    static const fnd::Value& fieldOf(const fnd::Value& fields, const std::string& key) {
        return fields[key]["value"];
    }
    // Writes the item's records as another device would, with its identifier.
    void seed(const fnd::ArchiveValue& item, const std::string& device,
              const std::function<void(ck::Record&)>& adjust = {}) {
        if (!laptop) {
            laptop = server->database(kDispatcherAccount, "laptop");
        }
        auto built = CKSyncRecord::syncRecordWithItem(item, owner, profileKey, owner, profileKey,
                                                      std::nullopt, device);
        ASSERT_TRUE(built && built->record());
        if (adjust) {
            adjust(*built->record());
        }
        std::vector<std::shared_ptr<ck::Record>> records;
        if (built->fileRecord()) {
            records.push_back(built->fileRecord());
        }
        records.push_back(built->record());
        auto write = ck::ModifyRecordsOperation::make(records);
        std::optional<fnd::Error> failure;
        write->setModifyRecordsCompletionBlock(
            [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                failure = error;
            });
        laptop->addOperation(write);
        write->waitUntilFinished();
        ASSERT_FALSE(failure) << failure->localizedDescription();
    }
    fs::path writeProfileFile(const std::string& relative, const std::string& contents) {
        const fs::path path =
            *DatabaseProvider::accountPathByAccountPrimaryKey(profileKey) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::vector<size_t> batchSizes(const testing::LogCapture& log) const {
        const std::string prefix = "CloudKitSyncDispatcher: Start sending to CloudKit ";
        std::vector<size_t> sizes;
        for (const auto& message : log.messages()) {
            if (message.rfind(prefix, 0) == 0) {
                sizes.push_back(std::stoul(message.substr(prefix.size())));
            }
        }
        return sizes;
    }
    std::vector<std::string> savedLines(const testing::LogCapture& log) const {
        std::vector<std::string> lines;
        for (const auto& message : log.messages()) {
            if (message.rfind("CloudKitSyncDispatcher: Records saved! ", 0) == 0) {
                lines.push_back(message);
            }
        }
        return lines;
    }
    // What a new reader of the queue file finds once every change is on disk.
    std::vector<fnd::ArchiveValue> onDiskQueue() {
        waitIdle();
        testing::waitForSaves(dispatcher->queuedItems());
        auto reader = ArrayFile::initWithPath(dispatcher->queuedItems()->path());
        return reader ? reader->allObjects() : std::vector<fnd::ArchiveValue>{};
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::unique_ptr<testing::PrivateDatabaseServer> server;
    std::shared_ptr<DispatcherDroppingTransport> dropping;
    std::shared_ptr<ck::Database> laptop;
    std::shared_ptr<CloudKitSyncManager> manager;
    std::shared_ptr<CloudKitSyncDispatcher> dispatcher;
    std::string owner;
};

// The same over the in-process server, whose calls the tests watch and whose answers they can
// lose.
class DispatcherHookedSendTest : public DispatcherSendTest {
protected:
    // The process-wide profile list holding this test's profile, named and prepared by
    // `prepare` before it is added; none when the list cannot be opened or refuses it.
    std::shared_ptr<UserAccountSyncLogic> addProfile(
        const std::function<void(UserAccount&)>& prepare = nullptr) {
        auto accounts = AccountDataProvider::initSharedProvider();
        auto store = accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(
                                    accounts->accountLogic())
                              : nullptr;
        if (!store) return nullptr;
        auto profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        profile->setName("Household");
        if (prepare) prepare(*profile);
        return store->addAccount(profile, false, false) ? store : nullptr;
    }
};

TEST_P(DispatcherSendTest, RealJournalEntriesGoOutAsRecordsWithTheBatchFields) {
    auto payees = provider->getLogic<PayeeLogic>();
    ASSERT_TRUE(payees);
    auto shop = Payee::create();
    shop->setName("Corner shop");
    ASSERT_TRUE(payees->saveObject(nullptr, shop, {.perform = false}).ok());
    auto bakery = Payee::create();
    bakery->setName("Bakery");
    ASSERT_TRUE(payees->saveObject(nullptr, bakery, {.perform = false}).ok());
    fnd::testing::drainMainQueue();
    std::vector<fnd::ArchiveValue> items;
    for (const auto& sent : cloud->sentEntries()) {
        items.emplace_back(sent.entry);
    }
    ASSERT_GE(items.size(), 2u);

    testing::LogCapture log;
    makeDispatcher();
    enqueue(items);
    clock->advance(1);
    ASSERT_TRUE(drain());

    const auto records = serverRecords("OrvaneSync");
    EXPECT_EQ(records.size(), items.size());
    for (const auto& item : items) {
        const auto entry = item.objectAs<Sync>();
        SCOPED_TRACE(entry->itemId());
        auto found = records.find(syncName(entry->itemId()));
        ASSERT_NE(found, records.end());
        const fnd::Value& fields = found->second;
        EXPECT_EQ(fieldOf(fields, "deviceID"), fnd::Value(kDispatcherDevice));
        EXPECT_EQ(fieldOf(fields, "version"), fnd::Value::integer(0));
        EXPECT_EQ(fieldOf(fields, "actionDate").doubleValue(),
                  Sync::wholeSeconds(entry->systemDate()));
        // The clock's now when the batch was built (ms on the wire).
        EXPECT_GE(fieldOf(fields, "publicModificationDate").doubleValue(), 1'700'000'000'000.0);
        EXPECT_LE(fieldOf(fields, "publicModificationDate").doubleValue(), 1'700'000'002'000.0);
        EXPECT_EQ(fieldOf(fields, "dataType"), fnd::Value("Sync"));
        EXPECT_TRUE(fields.find("object"));
    }
    EXPECT_EQ(batchSizes(log), std::vector<size_t>{items.size()});
    EXPECT_TRUE(log.contains("CloudKitSyncDispatcher: Send to 'Private'"));
    EXPECT_EQ(savedLines(log), std::vector<std::string>{"CloudKitSyncDispatcher: Records saved! " +
                                                        std::to_string(items.size())});
    EXPECT_TRUE(onDiskQueue().empty());
}

TEST_P(DispatcherSendTest, LongQueuesGoOutInBatchesOfAHundred) {
    struct BatchCase {
        int queued;
        std::vector<size_t> batches;
    };
    const BatchCase cases[] = {{111, {100, 11}}, {110, {110}}, {250, {100, 100, 50}}};
    int first = 1;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.queued);
        testing::LogCapture log;
        makeDispatcher();
        // Queued while the dispatcher waits for the clock: one queue, then the batches.
        enqueue(entries(first, each.queued));
        ASSERT_TRUE(drain());
        EXPECT_EQ(batchSizes(log), each.batches);
        const auto records = serverRecords("OrvaneSync");
        for (int number = first; number < first + each.queued; ++number) {
            EXPECT_TRUE(records.count(syncName("PAYEE-" + std::to_string(number)))) << number;
        }
        first += each.queued;
        waitIdle();
        dispatcher.reset();
    }
}

TEST_P(DispatcherSendTest, ALaterEntryForTheSameObjectTakesTheEarliersPlace) {
    makeDispatcher();
    auto added = dispatcherEntry("PAYEE-7", 1, 1'690'000'000);
    added->setAction(Sync::kActionAdd);
    auto edited = dispatcherEntry("PAYEE-7", 2, 1'690'000'100);
    enqueue({fnd::ArchiveValue(added), fnd::ArchiveValue(edited),
             fnd::ArchiveValue(dispatcherEntry("PAYEE-8", 3, 1'690'000'000))});
    std::vector<fnd::ArchiveValue> queuedAtFetch;
    if (server->inProcess()) {
        server->transport()->setBeforeCall([&](const std::string& call, int) {
            if (call == "records/lookup") {
                queuedAtFetch = dispatcher->queuedItems()->allObjects();
            }
        });
    }
    ASSERT_TRUE(drain());
    const auto records = serverRecords("OrvaneSync");
    EXPECT_EQ(records.size(), 2u);
    ASSERT_TRUE(records.count(syncName("PAYEE-7")));
    EXPECT_EQ(fieldOf(records.at(syncName("PAYEE-7")), "action"), fnd::Value::integer(2));
    EXPECT_EQ(fieldOf(records.at(syncName("PAYEE-7")), "actionDate").doubleValue(),
              1'690'000'100.0);
    if (server->inProcess()) {
        // The earlier entry left the queue before the server was asked.
        ASSERT_EQ(queuedAtFetch.size(), 2u);
        EXPECT_EQ(queuedAtFetch[0].objectAs<Sync>()->syncCount(), 2);
        EXPECT_EQ(queuedAtFetch[1].objectAs<Sync>()->itemId(), "PAYEE-8");
        EXPECT_EQ(server->callsTo("records/lookup"), 1);
        EXPECT_EQ(server->callsTo("records/modify"), 1);
    }
}

// What the server holds against what is queued: the local record replaces the server's when its
// action date is later, or the same second from a device whose identifier sorts after.
TEST_P(DispatcherSendTest, ANewerOrWinningServerRecordIsKeptAndItsItemLeavesTheQueue) {
    struct VersionCase {
        const char* what;
        double serverSeconds;
        std::string serverDevice;
        bool overwritten;
    };
    const double local = 1'690'000'500;
    const std::vector<VersionCase> cases = {
        {"server later", local + 60, "DEVICE-A", false},
        {"server a second later", local + 1, "DEVICE-Z", false},
        {"same second, server device sorts after", local + 0.9, "DEVICE-N", false},
        {"same second, same device", local, kDispatcherDevice, false},
        {"same second, server device sorts before", local, "DEVICE-L", true},
        {"same second, server device is a prefix", local, "DEVICE-", true},
        {"same second, server without device", local, "", true},
        {"server earlier", local - 1, "DEVICE-Z", true},
    };
    std::vector<fnd::ArchiveValue> items;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string itemID = "PAYEE-V" + std::to_string(i);
        auto seeded = dispatcherEntry(itemID, 1, cases[i].serverSeconds);
        seeded->setAction(Sync::kActionAdd);
        seed(fnd::ArchiveValue(seeded), cases[i].serverDevice);
        items.emplace_back(dispatcherEntry(itemID, 2, local + 0.4));
    }
    const int modifiesBefore = server->callsTo("records/modify");
    testing::LogCapture log;
    makeDispatcher();
    enqueue(items);
    ASSERT_TRUE(drain());
    const auto records = serverRecords("OrvaneSync");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto& fields = records.at(syncName("PAYEE-V" + std::to_string(i)));
        EXPECT_EQ(fieldOf(fields, "action") == fnd::Value::integer(2), cases[i].overwritten);
        EXPECT_EQ(fieldOf(fields, "deviceID") == fnd::Value(kDispatcherDevice),
                  cases[i].overwritten || cases[i].serverDevice == kDispatcherDevice);
    }
    // One batch: one fetch, one write of the four overwritten records, and every item done.
    EXPECT_EQ(server->callsTo("records/modify") - modifiesBefore, 1);
    EXPECT_EQ(savedLines(log), std::vector<std::string>{"CloudKitSyncDispatcher: Records saved! " +
                                                        std::to_string(cases.size())});
}

TEST_P(DispatcherSendTest, AnOlderServerFileRecordIsDeletedInTheWriteThatSavesTheNewFile) {
    const fs::path path = writeProfileFile("ObjectsData/ATT-1", "new attachment bytes");
    const auto fileItem = dispatcherFileItem(path.string(), 1);
    // The server holds an older version of the file (its record dated a day earlier).
    seed(fileItem, "DEVICE-A", [](ck::Record& record) {
        record.setObject("actionDate", ck::RecordValue(1'600'000'000.0));
    });
    const auto before = serverRecords("OrvaneFile");
    ASSERT_EQ(before.size(), 1u);
    const std::string oldFile = before.begin()->first;
    const int modifiesBefore = server->callsTo("records/modify");

    makeDispatcher();
    enqueue({fileItem});
    ASSERT_TRUE(drain());
    const auto files = serverRecords("OrvaneFile");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files.begin()->first, oldFile);
    const auto relative = CKSyncRecord::itemIDForItem(fileItem, profileKey);
    ASSERT_TRUE(relative);
    const auto syncRecords = serverRecords("OrvaneSync");
    ASSERT_TRUE(syncRecords.count(syncName(*relative)));
    const auto& sync = syncRecords.at(syncName(*relative));
    EXPECT_EQ(fieldOf(sync, "data")["recordName"], fnd::Value(files.begin()->first));
    EXPECT_EQ(fieldOf(sync, "deviceID"), fnd::Value(kDispatcherDevice));
    // The file write (save and delete together), then the sync write.
    EXPECT_EQ(server->callsTo("records/modify") - modifiesBefore, 2);
}

// A failed step keeps every item and sends the whole batch again after the server's wait, or
// 5 s when it names none.
TEST_P(DispatcherSendTest, AFailedStepWaitsTheServersRetryAfterThenSendsTheBatchAgain) {
    struct FailureCase {
        const char* what;
        std::string fault;
        double wait;
        int savedZeroLines;  // "Records saved! 0" of the failed batch
        bool withFile;       // the batch has a file to write before its entries
    };
    const std::vector<FailureCase> cases = {
        {"fetch throttled",
         R"({"kind":"ck-error","serverErrorCode":"THROTTLED","retryAfter":30,"call":"records/lookup","count":1})",
         30, 1, false},
        {"sync write throttled",
         R"({"kind":"ck-error","serverErrorCode":"THROTTLED","retryAfter":30,"call":"records/modify","count":1})",
         30, 0, false},
        // The sync write never runs; the file write's wait stands.
        {"file write throttled",
         R"({"kind":"ck-error","serverErrorCode":"THROTTLED","retryAfter":30,"call":"records/modify","count":1})",
         30, 0, true},
        {"sync write failing without a wait",
         R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/modify","count":1})",
         5, 0, false},
        {"fetch failing without a wait",
         R"({"kind":"ck-error","serverErrorCode":"ZONE_BUSY","call":"records/lookup","count":1})",
         5, 1, false},
    };
    int first = 1;
    size_t expectedRecords = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        testing::LogCapture log;
        makeDispatcher();
        ASSERT_TRUE(server->armFault(each.fault));
        const int lookupsBefore = server->callsTo("records/lookup");
        auto items = entries(first, 3);
        if (each.withFile) {
            items.push_back(dispatcherFileItem(
                writeProfileFile("ObjectsData/ATT-" + std::to_string(first), "bytes").string(), 1));
        }
        enqueue(items);
        expectedRecords += items.size();
        const fnd::Date failedAt = clock->now();
        // The first batch fails...
        advance(0.1);
        EXPECT_EQ(server->callsTo("records/lookup") - lookupsBefore, 1);
        ASSERT_TRUE(dispatcher->retryAfterDate());
        EXPECT_NEAR(dispatcher->retryAfterDate()->timeIntervalSinceDate(failedAt), each.wait + 0.1,
                    0.05);
        EXPECT_EQ(dispatcher->queuedItems()->count(), items.size());
        EXPECT_EQ(savedLines(log).size(), static_cast<size_t>(each.savedZeroLines));
        // ...nothing goes out before the wait is over...
        advance(each.wait - 0.3);
        EXPECT_EQ(server->callsTo("records/lookup") - lookupsBefore, 1);
        EXPECT_EQ(dispatcher->queuedItems()->count(), items.size());
        // ...and then the whole batch goes again.
        advance(0.4);
        EXPECT_EQ(server->callsTo("records/lookup") - lookupsBefore, 2);
        EXPECT_EQ(dispatcher->queuedItems()->count(), 0u);
        EXPECT_EQ(serverRecords("OrvaneSync").size(), expectedRecords);
        first += 3;
        waitIdle();
        dispatcher.reset();
    }
}

// Every item added while idle schedules a check; one that was scheduled before a batch set a
// wait and fires during it starts nothing.
TEST_P(DispatcherSendTest, ACheckScheduledBeforeAWaitStartsNothingDuringIt) {
    makeDispatcher();
    enqueue(entries(1, 3));
    dispatcher->setRetryAfterDate(clock->now().addingTimeInterval(30));
    advance(0.1);
    advance(29.7);
    EXPECT_EQ(server->callsTo("records/lookup"), 0);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 3u);
    // Scheduled now, the check waits out what is left of the wait.
    dispatcher->sendItemsFromQueueIfNeeded();
    advance(0.1);
    EXPECT_EQ(server->callsTo("records/lookup"), 0);
    ASSERT_TRUE(drain());
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    EXPECT_GE(clock->now().timeIntervalSinceDate(*dispatcher->retryAfterDate()), 0);
}

TEST_P(DispatcherHookedSendTest, AFileRecordThatFailsHoldsBackItsEntryAndAMissingFileFinishesIt) {
    const fs::path kept = writeProfileFile("ObjectsData/ATT-KEPT", "kept");
    const fs::path flaky = writeProfileFile("ObjectsData/ATT-FLAKY", "flaky");
    const fs::path vanishing = writeProfileFile("ObjectsData/ATT-GONE", "gone soon");
    const auto keptItem = dispatcherFileItem(kept.string(), 1);
    const auto flakyItem = dispatcherFileItem(flaky.string(), 1);
    const auto vanishingItem = dispatcherFileItem(vanishing.string(), 1);
    const auto name = [&](const fnd::ArchiveValue& item) {
        return syncName(*CKSyncRecord::itemIDForItem(item, profileKey));
    };

    testing::LogCapture log;
    makeDispatcher();
    enqueue({keptItem, flakyItem, vanishingItem,
             fnd::ArchiveValue(dispatcherEntry("PAYEE-1", 1, 1'690'000'000))});
    // Once the records are built, one file leaves the device and another's record is refused.
    server->transport()->setBeforeCall([&](const std::string& call, int number) {
        if (call == "records/lookup" && number == 1) {
            fs::remove(vanishing);
        }
    });
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-partial","serverErrorCode":"SERVICE_UNAVAILABLE","recordName":"OrvaneFile.*","count":1})"));
    // The fault takes the first file record the write names; which one that is does not matter
    // for what follows, so the test reads it from what reached the server.
    advance(0.1);
    auto records = serverRecords("OrvaneSync");
    const std::vector<std::string> names = {name(keptItem), name(flakyItem), name(vanishingItem)};
    int written = 0;
    for (const auto& each : names) {
        written += records.count(each) ? 1 : 0;
    }
    // Of the two files still there, one was refused: its entry was held back.
    EXPECT_EQ(written, 1);
    EXPECT_FALSE(records.count(name(vanishingItem)));
    EXPECT_TRUE(records.count(syncName("PAYEE-1")));
    // The held-back item stays; the vanished file's item left with the written ones.
    EXPECT_EQ(dispatcher->queuedItems()->count(), 1u);
    EXPECT_EQ(savedLines(log).front(), "CloudKitSyncDispatcher: Records saved! 3");
    // The held-back entry waits the refusal's 5 s instead of being offered again at once.
    ASSERT_TRUE(dispatcher->retryAfterDate());
    EXPECT_NEAR(dispatcher->retryAfterDate()->timeIntervalSinceDate(clock->now()), 5, 0.2);
    advance(4.5);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 1u);

    ASSERT_TRUE(drain());
    records = serverRecords("OrvaneSync");
    EXPECT_TRUE(records.count(name(keptItem)));
    EXPECT_TRUE(records.count(name(flakyItem)));
    EXPECT_FALSE(records.count(name(vanishingItem)));
    EXPECT_EQ(serverRecords("OrvaneFile").size(), 2u);
}

TEST_P(DispatcherHookedSendTest, AnAnswerLostMidBatchIsNotWrittenTwice) {
    makeDispatcher();
    enqueue(entries(1, 5));
    // The sync write lands on the server, but its answer never arrives.
    dropping->dropAnswer("records/modify", 1);
    advance(0.1);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 5u);
    EXPECT_EQ(serverRecords("OrvaneSync").size(), 5u);
    ASSERT_TRUE(dispatcher->retryAfterDate());
    EXPECT_NEAR(dispatcher->retryAfterDate()->timeIntervalSinceDate(clock->now()), 5, 0.01);
    // Fetched again, the records are this device's own of the same second: nothing to write.
    ASSERT_TRUE(drain());
    EXPECT_EQ(server->callsTo("records/lookup"), 2);
    EXPECT_EQ(server->callsTo("records/modify"), 1);
}

// A process killed mid-batch leaves its queue file; the next dispatcher over it sends what was
// not confirmed, and what was confirmed meanwhile is not written twice.
TEST_P(DispatcherHookedSendTest, ANewDispatcherOverTheQueueFileSendsWhatWasLeft) {
    makeDispatcher();
    enqueue(entries(1, 150));
    // The first batch's write lands without an answer; then the process is gone.
    dropping->dropAnswer("records/modify", 1);
    advance(0.1);
    EXPECT_EQ(serverRecords("OrvaneSync").size(), 100u);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 150u);
    waitIdle();
    dispatcher.reset();

    makeDispatcher();
    EXPECT_EQ(dispatcher->queuedItems()->count(), 150u);
    ASSERT_TRUE(drain());
    const auto records = serverRecords("OrvaneSync");
    EXPECT_EQ(records.size(), 150u);
    for (int number = 1; number <= 150; ++number) {
        EXPECT_TRUE(records.count(syncName("PAYEE-" + std::to_string(number)))) << number;
    }
    EXPECT_TRUE(onDiskQueue().empty());
    // The first 100 were found current: one more write, for the other 50.
    EXPECT_EQ(server->callsTo("records/modify"), 2);
}

TEST_P(DispatcherHookedSendTest, ClearingTheQueueMidBatchStopsTheRestOfTheBatch) {
    testing::LogCapture log;
    makeDispatcher();
    enqueue(entries(1, 4));
    server->transport()->setBeforeCall([&](const std::string& call, int) {
        if (call == "records/lookup") {
            dispatcher->clearQueue();
        }
    });
    advance(0.1);
    advance(10);
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    EXPECT_EQ(server->callsTo("records/modify"), 0);
    EXPECT_TRUE(savedLines(log).empty());
    EXPECT_TRUE(onDiskQueue().empty());
    EXPECT_TRUE(dispatcher->queuedItems()->isFileExists());

    // The dispatcher goes on with what comes next.
    server->transport()->setBeforeCall(nullptr);
    enqueue(entries(10, 2));
    ASSERT_TRUE(drain());
    EXPECT_EQ(serverRecords("OrvaneSync").size(), 2u);
}

TEST_P(DispatcherHookedSendTest, SuspendingMidBatchHoldsTheRestUntilResumed) {
    makeDispatcher();
    enqueue(entries(1, 4));
    server->transport()->setBeforeCall([&](const std::string& call, int) {
        if (call == "records/lookup") {
            dispatcher->setSuspended(true);
        }
    });
    clock->advance(0.1);
    fnd::testing::settleQueues();
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    EXPECT_EQ(server->callsTo("records/modify"), 0);
    EXPECT_GT(dispatcher->operationQueue()->operationCount(), 0u);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 4u);

    server->transport()->setBeforeCall(nullptr);
    dispatcher->setSuspended(false);
    ASSERT_TRUE(drain());
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    EXPECT_EQ(server->callsTo("records/modify"), 1);
    EXPECT_EQ(serverRecords("OrvaneSync").size(), 4u);
}

// The profile's send date moves to the latest entry a batch finished, unless the profile was
// restored (its download date changed) while the batch ran; each record carries the download
// date its batch began with. The profile list is process-wide: this runs in a child process.
TEST_P(DispatcherHookedSendTest, DISABLED_TheProfilesSendDateFollowsItsBatches) {
    auto store = addProfile(
        [](UserAccount& profile) { profile.setDateDownloadFile(fnd::Date(1'650'000'000)); });
    ASSERT_TRUE(store);
    const auto stored = [&] {
        auto read = UserAccount::create();
        read->setPrimaryKey(profileKey);
        return store->reloadFromDataBase(read);
    };
    const auto restoreDateOf = [&](const std::string& itemID) {
        return fieldOf(serverRecords("OrvaneSync").at(syncName(itemID)), "profileRestoreDate")
            .doubleValue();
    };
    makeDispatcher();

    enqueue({fnd::ArchiveValue(dispatcherEntry("PAYEE-1", 1, 1'690'000'100.6)),
             fnd::ArchiveValue(dispatcherEntry("PAYEE-2", 2, 1'690'000'300.2)),
             fnd::ArchiveValue(dispatcherEntry("PAYEE-3", 3, 1'690'000'200))});
    ASSERT_TRUE(drain());
    ASSERT_TRUE(stored());
    EXPECT_EQ(Sync::wholeSeconds(stored()->dateLastSendiCloud()), 1'690'000'300);
    EXPECT_EQ(restoreDateOf("PAYEE-1"), 1'650'000'000'000.0);

    // Restored while the next batch runs: the batch is sent, the send date stays.
    server->transport()->setBeforeCall([&](const std::string& call, int) {
        if (call == "records/lookup") {
            auto restored = store->getAccount(profileKey);
            restored->setDateDownloadFile(fnd::Date(1'700'000'500));
            store->editAccount(restored, false, UserAccountSyncLogic::appSourceID());
        }
    });
    enqueue({fnd::ArchiveValue(dispatcherEntry("PAYEE-4", 4, 1'690'000'900))});
    ASSERT_TRUE(drain());
    server->transport()->setBeforeCall(nullptr);
    EXPECT_EQ(restoreDateOf("PAYEE-4"), 1'650'000'000'000.0);
    EXPECT_EQ(Sync::wholeSeconds(stored()->dateLastSendiCloud()), 1'690'000'300);

    // The batch after it moves the date again and carries the new download date.
    enqueue({fnd::ArchiveValue(dispatcherEntry("PAYEE-5", 5, 1'690'001'000))});
    ASSERT_TRUE(drain());
    EXPECT_EQ(Sync::wholeSeconds(stored()->dateLastSendiCloud()), 1'690'001'000);
    EXPECT_EQ(restoreDateOf("PAYEE-5"), 1'700'000'500'000.0);
}

// While the queue stays long the send date is written with the first batch and then at most
// every kSendDateInterval of the clock; the batch that empties the queue writes it at once.
// Each write moves it to the latest entry sent since the last one.
TEST_P(DispatcherHookedSendTest, DISABLED_TheSendDateOfALongQueueIsWrittenNowAndThen) {
    auto store = addProfile();
    ASSERT_TRUE(store);
    const auto sendDate = [&] {
        auto read = UserAccount::create();
        read->setPrimaryKey(profileKey);
        auto stored = store->reloadFromDataBase(read);
        return stored ? Sync::wholeSeconds(stored->dateLastSendiCloud()) : -1;
    };
    makeDispatcher();
    // Four batches: 100, 100, 100 and 50 entries, dated 1,690,000,001 on by their number.
    enqueue(entries(1, 350));

    struct Step {
        const char* what;
        double advance;
        int64_t date;
    };
    const std::vector<Step> steps = {
        {"the first batch writes", 0.1, 1'690'000'100},
        {"the second, soon after, does not", 0.1, 1'690'000'100},
        {"the third, the interval later, writes the latest of both",
         CloudKitSyncDispatcher::kSendDateInterval, 1'690'000'300},
        {"the last empties the queue and writes", 0.1, 1'690'000'350},
    };
    int batches = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        advance(step.advance);
        ++batches;
        ASSERT_EQ(server->callsTo("records/modify"), batches);
        EXPECT_EQ(sendDate(), step.date);
    }
    EXPECT_EQ(dispatcher->queuedItems()->count(), 0u);
}

TEST(DispatcherProfileDateTest, TheSendDateOfALongQueueIsWrittenNowAndThen) {
    fnd::testing::ChildTestProcess child(
        "Servers/DispatcherHookedSendTest.DISABLED_TheSendDateOfALongQueueIsWrittenNowAndThen/"
        "sqlite",
        {});
    EXPECT_TRUE(child.wait());
}

TEST(DispatcherProfileDateTest, TheProfilesSendDateFollowsItsBatches) {
    fnd::testing::ChildTestProcess child(
        "Servers/DispatcherHookedSendTest.DISABLED_TheProfilesSendDateFollowsItsBatches/sqlite",
        {});
    EXPECT_TRUE(child.wait());
}

// The queue's removals are not flushed at once: a crash of the system may bring back items
// whose records the server already holds. Started again, the dispatcher finds each record as
// new as its item and finishes it without writing anything.
TEST_P(DispatcherSendTest, ItemsBackAfterACrashAreFinishedWithoutAWrite) {
    makeDispatcher();
    enqueue(entries(1, 3));
    testing::waitForSaves(dispatcher->queuedItems());
    const fs::path queueFile = dispatcher->queuedItems()->path();
    const fs::path logFile = dispatcher->queuedItems()->changeLogPath();
    const fs::path aside = root() / "queue-before-sending";
    fs::create_directories(aside);
    fs::copy_file(queueFile, aside / "queue", fs::copy_options::overwrite_existing);
    fs::copy_file(logFile, aside / "log", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(drain());
    const auto sent = serverRecords("OrvaneSync");
    ASSERT_EQ(sent.size(), 3u);
    const int modifies = server->callsTo("records/modify");
    const int lookups = server->callsTo("records/lookup");
    waitIdle();
    dispatcher.reset();
    fnd::testing::settleQueues();

    // The files as they were before the batch: its removal never reached the disk.
    fs::copy_file(aside / "queue", queueFile, fs::copy_options::overwrite_existing);
    fs::copy_file(aside / "log", logFile, fs::copy_options::overwrite_existing);
    makeDispatcher();
    ASSERT_EQ(dispatcher->queuedItems()->count(), 3u);
    ASSERT_TRUE(drain());
    EXPECT_EQ(server->callsTo("records/lookup"), lookups + 1);
    EXPECT_EQ(server->callsTo("records/modify"), modifies);
    EXPECT_EQ(serverRecords("OrvaneSync"), sent);
    EXPECT_TRUE(onDiskQueue().empty());
}

TEST_P(DispatcherSendTest, AnItemThatCanNeverBeARecordIsDroppedWithAWarning) {
    testing::LogCapture log;
    makeDispatcher();
    fnd::Value::Dictionary importRecord;
    importRecord["importDate"] = fnd::Value(1'690'000'000.0);
    importRecord["count"] = fnd::Value::integer(3);
    enqueue({fnd::ArchiveValue(fnd::Value(importRecord)),
             fnd::ArchiveValue(dispatcherEntry("PAYEE-1", 1, 1'690'000'000))});
    ASSERT_TRUE(drain());
    EXPECT_EQ(log.flagOf("CloudKitSyncDispatcher: Drop item without record: "), kLogFlagWarning);
    EXPECT_EQ(serverRecords("OrvaneSync").size(), 1u);
    EXPECT_TRUE(onDiskQueue().empty());
}

TEST_P(DispatcherSendTest, NothingGoesOutWithoutAnActiveManagerAndItsUser) {
    makeDispatcher();
    const auto user = manager->userRecordID();
    manager->setUserRecordID(std::nullopt);
    ASSERT_FALSE(manager->isActive());
    enqueue(entries(1, 2));
    advance(12);
    EXPECT_EQ(server->callsTo("records/lookup"), 0);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 2u);

    // A batch that finds the manager inactive when it starts ends there and looks again 5 s
    // later (on the main queue).
    testing::LogCapture log;
    manager->setUserRecordID(user);
    dispatcher->setSuspended(false);
    manager->setUserRecordID(std::nullopt);
    advance(0.1);
    EXPECT_TRUE(batchSizes(log).empty());
    manager->setUserRecordID(user);
    advance(4.8);
    EXPECT_EQ(server->callsTo("records/lookup"), 0);
    advance(0.3);
    advance(0.1);
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 0u);

    // A user without a record name: logged, and looked at again 5 s later.
    manager->setUserRecordID(ck::RecordID(""));
    enqueue(entries(3, 1));
    advance(0.1);
    EXPECT_TRUE(log.contains("CloudKitSyncDispatcher: Current user is nil!"));
    manager->setUserRecordID(user);
    advance(4.8);
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    ASSERT_TRUE(drain());
    EXPECT_EQ(server->callsTo("records/lookup"), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, DispatcherSendTest, ::testing::Values("sqlite", "process"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Servers, DispatcherHookedSendTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });
}  // namespace sync_dispatcher_test
}  // namespace orv
