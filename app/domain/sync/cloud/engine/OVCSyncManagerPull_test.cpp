// The pull and the received items on a profile made from resources/database.sql: the engine's
// own steps with an interface client that answers "/sync/pull" with the replies the server
// gives (the shapes of server/sync's pull route).
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/engine/OVCSyncEngineSteps.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/engine/testing/ScriptedAPIClient.h"
#include "app/domain/sync/cloud/engine/testing/SignedInTestSession.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/OVCUserLogin.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

using json = nlohmann::json;
using testing::ScriptedAPIClient;
using testing::SignedInTestSession;
using testing::SyncEngineTest;

constexpr const char* kThisDevice = "DEV-M";

class PullTest : public SyncEngineTest {
protected:
    static void SetUpTestSuite() {
        SyncEngineTest::SetUpTestSuite();
        registerTransactionLogics();
    }

    void SetUp() override {
        SyncEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        client = std::make_shared<ScriptedAPIClient>();
        engine = OVCSyncManager::initWithAPIClient(client, profiles);
        session = std::make_shared<SignedInTestSession>("u-alice");
        engine->setOvcAuth(session);
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = kThisDevice;
        engine->updateDeviceParameters(parameters);
        engine->setIterationSteps(std::make_shared<OVCSyncEngineSteps>());
        journal = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(journal);
        fnd::testing::settleQueues();
    }

    // A backup is there, so no first page mark hides the journal from the local page.
    std::shared_ptr<OVCProfileSyncRecord> currentRecord(int64_t restore = 40'000'000) {
        auto record = engine->store()->fetchProfileRecordWithProfileID(profileKey);
        if (!record) {
            record = OVCProfileSyncRecord::newWithProfile(profile);
        }
        record->setLocalRestoreDate(restore);
        record->setBackupUID("backup-1");
        record->setBackupKeyId("key-1");
        engine->store()->insertOrUpdateProfileRecord(record);
        return engine->store()->fetchProfileRecordWithProfileID(profileKey);
    }

    // One received item as the pull route writes it.
    static json itemOf(const std::shared_ptr<BaseObject>& object, const std::string& table,
                       int64_t modifiedMs, int64_t serverMs, const std::string& profileId,
                       int64_t restoreMs = 40'000'000, const std::string& device = "DEV-B",
                       uint64_t action = Sync::kActionAdd, int64_t version = 5) {
        const std::string key = object->primaryKey();
        return {{"ObjectUID", profileId + "." + table + "." + key},
                {"ProfileId", profileId},
                {"DataType", table},
                {"ObjectId", key},
                {"Object", *OVCObjectSyncRecord::jsonTextOfObject(object)},
                {"EncryptedDataUID", json::object()},
                {"LocalModificationDate", modifiedMs},
                {"LocalRestoreDate", restoreMs},
                {"SyncAction", action},
                {"Version", version},
                {"ServerModificationDate", serverMs},
                {"LastModifiedUserId", "u-bob"},
                {"LastModifiedUserName", "Bob"},
                {"LastModifiedDeviceId", device}};
    }
    json payeeItem(const std::string& key, const std::string& name, int64_t modifiedMs,
                   int64_t serverMs, const std::string& device = "DEV-B") {
        auto payee = Payee::create();
        payee->setPrimaryKey(key);
        payee->setName(name);
        return itemOf(payee, "payee", modifiedMs, serverMs, profileKey, 40'000'000, device);
    }
    static std::string pullReply(const json& items, bool queued = false,
                                 const json& users = json::array()) {
        return json{{"Status", 0},
                    {"Error", nullptr},
                    {"Response",
                     {{"Users", users},
                      {"Profiles", json::array()},
                      {"SyncStates", json::object()},
                      {"Items", items},
                      {"ItemsQueued", queued}}}}
            .dump();
    }

    // A cash account in the profile's default currency, not stored.
    std::shared_ptr<Balance> cashAccount(const std::string& name) {
        auto account = Balance::create();
        account->setName(name);
        account->setBalanceType(0);
        account->setCurrency(provider->getLogic<CurrencyLogic>()->getDefaultCurrency());
        return account;
    }
    // An expense of the account, not stored.
    static std::shared_ptr<Transaction> expenseIn(const std::shared_ptr<Balance>& account,
                                                  double amount, double seconds) {
        auto transaction = Transaction::create();
        transaction->setTransactionTypeIdentifier(Transaction::kExpense);
        transaction->setTransactionClassType(Transaction::kClassRegistered);
        transaction->setCashFlow(account);
        transaction->setDate(fnd::Date(seconds));
        transaction->setSplitArray({});
        transaction->addCategories(nullptr)->setSum(amount);
        transaction->setSum(amount);
        return transaction;
    }

    // Local journal entry of a payee written here at a whole second.
    void localPayee(const std::string& key, const std::string& name, double seconds) {
        auto payee = Payee::create();
        payee->setPrimaryKey(key);
        payee->setName(name);
        auto logic = std::dynamic_pointer_cast<BaseSyncLogic>(provider->getLogicForType("Payee"));
        ASSERT_TRUE(logic);
        ASSERT_TRUE(logic->addObject(payee, WriteOptions{}));
        ASSERT_EQ(exec("UPDATE sync SET systemDate = " + std::to_string(int64_t(seconds)) +
                       " WHERE itemId = '" + key + "'"),
                  SQLITE_DONE);
    }
    static std::shared_ptr<OVCObjectSyncRecord> recordOf(const json& item) {
        auto object = std::make_shared<OVSyncAPIObject>();
        object->initWithJSON(**OVJSON::jsonWithJSONString(item.dump()));
        return OVCObjectSyncRecord::initWithAPIObject(object.get());
    }
    std::string payeeName(const std::string& key) {
        return text("SELECT name FROM payee WHERE primaryKey = '" + key + "'");
    }
    int64_t lastReceived() {
        return engine->store()->fetchProfileRecordWithProfileID(profileKey)
            ->lastReceivedObjectServerModificationDate();
    }

    std::shared_ptr<ScriptedAPIClient> client;
    std::shared_ptr<SignedInTestSession> session;
    std::shared_ptr<SyncLogic> journal;
};

// Which received items the profile's restore generation keeps: another profile's are dropped,
// a restore date in the same whole second but later counts as this generation, an earlier or
// later second does not; a file item is dropped when the local journal has it as new.
TEST_F(PullTest, FilteringKeepsTheItemsOfThisProfilesRestoreGeneration) {
    const int64_t restore = 40'000'000;
    currentRecord(restore);
    struct Case {
        const char* name;
        std::string profileId;
        int64_t itemRestore;
        bool kept;
        const char* warning;
    };
    const Case cases[] = {
        {"same generation", profileKey, restore, true, nullptr},
        {"same second, milliseconds later", profileKey, restore + 700, true, nullptr},
        {"next second", profileKey, restore + 1000, false, "Ignore record from newer backup"},
        {"earlier second", profileKey, restore - 1000, false, "Ignore record from older backup"},
        {"another profile", "P-OTHER", restore, false, "Ignore record not from current profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = engine->createSyncIterationState();
        ASSERT_TRUE(state);
        auto payee = Payee::create();
        payee->setPrimaryKey(fnd::makeUUIDString());
        state->receivedItemsChanges().push_back(
            recordOf(itemOf(payee, "payee", 50'000'000, 1, c.profileId, c.itemRestore)));
        testing::LogCapture log;
        const auto kept = engine->filteredItemsChanges(state);
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(log.flagOf(c.warning), kLogFlagWarning);
        }
    }
}

// Two changes of one payee: a later local second keeps the local one, a later received second
// wins; in the same second the change of the greater device identifier wins on both devices
// (this device is "DEV-M"), and a local change that lost is no longer pushed. An entry here
// that the engine wrote itself (received before, or restored with a backup) is no change of
// this device's: a received item of its second replaces it whatever the identifiers, and it
// never goes out.
TEST_F(PullTest, TheSameSecondGoesToTheGreaterDeviceIdentifierBothWays) {
    currentRecord();
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970()) - 100;
    struct Case {
        const char* name;
        double receivedSeconds;
        const char* device;
        const char* sourceHere;
        bool applied;
    };
    const Case cases[] = {
        {"received a second later", now + 1, "DEV-A", "APP", true},
        {"received a second earlier", now - 1, "DEV-Z", "APP", false},
        {"same second, greater device there", now + 0.4, "DEV-Z", "APP", true},
        {"same second, greater device here", now + 0.4, "DEV-A", "APP", false},
        {"same second, the same device name", now + 0.4, kThisDevice, "APP", false},
        {"same second, greater device here, the entry here received", now + 0.4, "DEV-A",
         "OVCSync", true},
        {"same second, the same device name, the entry here received", now + 0.4, kThisDevice,
         "OVCSync", true},
        {"received a second earlier, the entry here received", now - 1, "DEV-Z", "OVCSync",
         false},
    };
    int64_t server = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = fnd::makeUUIDString();
        localPayee(key, "local", now);
        ASSERT_EQ(exec(std::string("UPDATE sync SET sourceID = '") + c.sourceHere +
                       "' WHERE itemId = '" + key + "'"),
                  SQLITE_DONE);
        client->answer(pullReply(json::array(
            {payeeItem(key, "received", static_cast<int64_t>(c.receivedSeconds * 1000), ++server,
                       c.device)})));
        auto state = pullAndApplyItems();
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->hasError()) << OVCSyncManager::describeError(state->lastError());
        EXPECT_EQ(payeeName(key), c.applied ? "received" : "local");
        bool pushed = false;
        for (const auto& entry : state->localItemsChanges()) {
            pushed = pushed || entry->itemId() == key;
        }
        const bool ownChange = std::string(c.sourceHere) == "APP";
        EXPECT_EQ(pushed, ownChange && !c.applied) << "only a local change that won goes out";
        EXPECT_EQ(journal->getSync(key)->sourceID(), c.applied ? "OVCSync" : c.sourceHere);
        EXPECT_EQ(lastReceived(), server);
    }
}

// Transactions received before their account wait in the store; the pull that brings the
// account applies it first and then them, in the order of their server dates.
TEST_F(PullTest, ParkedItemsFollowTheItemThatResolvedThemInServerDateOrder) {
    currentRecord();
    const double now = fnd::Date::now().timeIntervalSince1970();
    auto account = cashAccount("Wallet");
    auto lunch = expenseIn(account, 12.5, now);
    auto coffee = expenseIn(account, 3.2, now);
    const auto rows = [&](const std::string& key) {
        return count("SELECT COUNT(*) FROM transactions WHERE primaryKey = '" + key + "'");
    };
    const int64_t ms = static_cast<int64_t>(now * 1000);
    client->answer(pullReply(json::array(
        {itemOf(lunch, "transactions", ms - 3000, 20, profileKey),
         itemOf(coffee, "transactions", ms - 2000, 10, profileKey)})));
    auto first = pullAndApplyItems();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->hasError());
    EXPECT_EQ(rows(lunch->primaryKey()), 0);
    EXPECT_EQ(rows(coffee->primaryKey()), 0);
    EXPECT_TRUE(engine->store()->fetchObjectRecordWithObjectUID(profileKey + ".transactions." +
                                                                 lunch->primaryKey()));
    EXPECT_EQ(lastReceived(), 20) << "parked items count as handled";

    testing::LogCapture log;
    client->answer(pullReply(json::array({itemOf(account, "balance", ms - 1000, 30, profileKey)})));
    auto second = pullAndApplyItems();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->hasError());
    EXPECT_EQ(rows(lunch->primaryKey()), 1);
    EXPECT_EQ(rows(coffee->primaryKey()), 1);
    EXPECT_FALSE(engine->store()->fetchObjectRecordWithObjectUID(profileKey + ".transactions." +
                                                                  lunch->primaryKey()));
    const auto messages = log.messages();
    const auto at = [&](const std::string& key) {
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].find("success: ADD object: ") != std::string::npos &&
                messages[i].find(key) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1L;
    };
    ASSERT_GE(at(account->primaryKey()), 0);
    EXPECT_LT(at(account->primaryKey()), at(coffee->primaryKey()));
    EXPECT_LT(at(coffee->primaryKey()), at(lunch->primaryKey())) << "by server date";
}

// Every row of every table of the profile, table by table, each row's columns joined; a key
// not in `known` (made here, such as an account's opening balance) reads "made-here", and so
// does the journal date of a row made here (the clock's second when it was made).
std::map<std::string, std::multiset<std::string>> everyRowOf(const std::filesystem::path& file,
                                                             const std::set<std::string>& known) {
    std::map<std::string, std::multiset<std::string>> tables;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot read " << file;
        return tables;
    }
    std::vector<std::string> names;
    sqlite3_exec(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
        [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
            return 0;
        },
        &names, nullptr);
    for (const auto& name : names) {
        std::vector<std::string> rows;
        sqlite3_exec(
            db, ("SELECT * FROM `" + name + "`").c_str(),
            [](void* out, int count, char** values, char** columns) {
                std::string row;
                for (int i = 0; i < count; ++i) {
                    row += std::string(columns[i]) + "=" + (values[i] ? values[i] : "NULL") + ";";
                }
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        static const std::regex key("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
        for (const auto& row : rows) {
            std::string written;
            auto at = row.cbegin();
            for (std::sregex_iterator it(row.begin(), row.end(), key), end; it != end; ++it) {
                written.append(at, (*it)[0].first);
                written += known.count(it->str()) ? it->str() : std::string("made-here");
                at = (*it)[0].second;
            }
            written.append(at, row.cend());
            if (written.find("made-here") != std::string::npos) {
                static const std::regex madeAt("systemDate=[0-9.]+;");
                written = std::regex_replace(written, madeAt, "systemDate=made-here;");
            }
            tables[name].insert(written);
        }
    }
    sqlite3_close(db);
    return tables;
}

// The rows the merge writes do not depend on how the items come in pages: two accounts whose
// expenses come ahead of them (one expense in two versions while it waits), a payee added and
// deleted, a local payee deleted, and two same-second conflicts (one won here, one there),
// pulled as one page, where the waiting items are released in the step that parked them, and
// one item a page, where each is read back from the store, end with every table equal.
TEST_F(PullTest, TheMergedRowsAreTheSameWhateverThePagesOfTheItems) {
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970()) - 200;
    const int64_t ms = static_cast<int64_t>(now * 1000);
    auto wallet = cashAccount("Wallet");
    auto card = cashAccount("Card");
    auto lunch = expenseIn(wallet, 12.5, now - 50);
    auto coffee = expenseIn(wallet, 3.2, now - 40);
    auto rent = expenseIn(card, 800, now - 30);
    auto fuel = expenseIn(card, 40, now - 20);
    auto fuelAgain = expenseIn(card, 45, now - 20);
    fuelAgain->setPrimaryKey(fuel->primaryKey());
    auto passing = Payee::create();
    passing->setName("Passing");
    const std::string lostHere = "P-LOST-HERE", wonThere = "P-WON-THERE", keptHere = "P-KEPT";
    int64_t server = 0;
    const json items = json::array({
        itemOf(lunch, "transactions", ms + 10, ++server, profileKey),
        itemOf(passing, "payee", ms + 20, ++server, profileKey),
        itemOf(wallet, "balance", ms + 30, ++server, profileKey),
        itemOf(coffee, "transactions", ms + 40, ++server, profileKey),
        itemOf(rent, "transactions", ms + 50, ++server, profileKey),
        itemOf(fuel, "transactions", ms + 60, ++server, profileKey),
        itemOf(fuelAgain, "transactions", ms + 2060, ++server, profileKey),
        itemOf(passing, "payee", ms + 3020, ++server, profileKey, 40'000'000, "DEV-B",
               Sync::kActionDelete),
        payeeItem(wonThere, "there", ms + 400, ++server, "DEV-Z"),
        payeeItem(keptHere, "there", ms + 400, ++server, "DEV-A"),
        itemOf([&] {
            auto gone = Payee::create();
            gone->setPrimaryKey(lostHere);
            gone->setName("here");
            return gone;
        }(), "payee", ms + 5000, ++server, profileKey, 40'000'000, "DEV-B", Sync::kActionDelete),
        itemOf(card, "balance", ms + 70, ++server, profileKey),
    });

    std::set<std::string> known = {profileKey, lostHere, wonThere, keptHere};
    {
        static const std::regex key("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
        const std::string text = items.dump();
        for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) {
            known.insert(it->str());
        }
    }
    const auto mergeIn = [&](size_t perPage) {
        currentRecord();
        localPayee(lostHere, "here", now);
        localPayee(wonThere, "here", now);
        localPayee(keptHere, "here", now);
        for (size_t first = 0; first < items.size(); first += perPage) {
            json page = json::array();
            for (size_t i = first; i < std::min(items.size(), first + perPage); ++i) {
                page.push_back(items[i]);
            }
            client->answer(pullReply(page));
            auto state = pullAndApplyItems();
            EXPECT_TRUE(state && !state->hasError());
        }
        EXPECT_TRUE(engine->store()->fetchObjectRecordsWithResolvedDependencies().empty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE primaryKey = '" +
                        fuel->primaryKey() + "' AND sum = 45"),
                  1);
        EXPECT_EQ(payeeName(wonThere), "there");
        EXPECT_EQ(payeeName(keptHere), "here");
        fnd::testing::settleQueues();
        return everyRowOf(*provider->databasePath(), known);
    };
    const auto inOnePage = mergeIn(items.size());
    // The same profile again, from the template.
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    const auto onePerPage = mergeIn(1);
    ASSERT_EQ(inOnePage.size(), onePerPage.size());
    for (const auto& [table, rows] : inOnePage) {
        EXPECT_EQ(rows, onePerPage.at(table)) << table;
    }
}

// A parked item whose merge the database refuses once its account arrived makes the pull
// fail, whether the account came in the step that parked it (the item merged as received) or
// in a later one (read back from the store); the next pull, which asks from the last server
// date kept, applies it, and nothing stays parked.
TEST_F(PullTest, AParkedItemWhoseMergeFailsIsAppliedByTheNextPull) {
    struct Case {
        const char* name;
        size_t inFirstReply;
    };
    bool first = true;
    for (const Case& c : {Case{"released in the step that parked it", 3},
                          Case{"released in a later step", 2}}) {
        if (!first) {
            // The same profile again, from the template.
            TearDown();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        first = false;
        currentRecord();
        const double now = std::floor(fnd::Date::now().timeIntervalSince1970()) - 100;
        const int64_t ms = static_cast<int64_t>(now * 1000);
        auto wallet = cashAccount("Wallet");
        auto lunch = expenseIn(wallet, 12.5, now - 20);
        auto coffee = expenseIn(wallet, 3.2, now - 10);
        const json items = json::array({itemOf(lunch, "transactions", ms + 10, 10, profileKey),
                                        itemOf(coffee, "transactions", ms + 20, 20, profileKey),
                                        itemOf(wallet, "balance", ms + 30, 30, profileKey)});
        // What the server sends after the last server date kept, from `from` on.
        const auto replyFrom = [&](size_t from, size_t to) {
            json page = json::array();
            for (size_t i = from; i < to; ++i) {
                if (items[i]["ServerModificationDate"].get<int64_t>() > lastReceived()) {
                    page.push_back(items[i]);
                }
            }
            return pullReply(page);
        };
        const auto rows = [&](const std::shared_ptr<Transaction>& transaction) {
            return count("SELECT COUNT(*) FROM transactions WHERE primaryKey = '" +
                         transaction->primaryKey() + "'");
        };
        ASSERT_EQ(exec("CREATE TRIGGER refuse_coffee BEFORE INSERT ON transactions WHEN "
                       "NEW.sum > 3 AND NEW.sum < 4 BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_DONE);
        std::shared_ptr<OVCSyncIterationState> failed;
        for (size_t from = 0; from < items.size(); from += c.inFirstReply) {
            client->answer(replyFrom(from, std::min(items.size(), from + c.inFirstReply)));
            failed = pullAndApplyItems();
            ASSERT_TRUE(failed) << c.name;
        }
        EXPECT_TRUE(failed->hasError()) << c.name;
        EXPECT_EQ(rows(lunch), 1) << c.name;
        EXPECT_EQ(rows(coffee), 0) << c.name;
        EXPECT_LT(lastReceived(), 30) << c.name;

        ASSERT_EQ(exec("DROP TRIGGER refuse_coffee"), SQLITE_DONE);
        client->answer(replyFrom(0, items.size()));
        auto again = pullAndApplyItems();
        ASSERT_TRUE(again) << c.name;
        EXPECT_FALSE(again->hasError()) << c.name << " "
                                        << OVCSyncManager::describeError(again->lastError());
        EXPECT_EQ(rows(lunch), 1) << c.name;
        EXPECT_EQ(rows(coffee), 1) << c.name;
        EXPECT_EQ(lastReceived(), 30) << c.name;
        EXPECT_TRUE(engine->store()->fetchObjectRecordsWithResolvedDependencies().empty())
            << c.name;
    }
}

// An item of a newer format is skipped with the error that keeps the server date where it
// was; the other items are applied and no local page is read.
TEST_F(PullTest, AnItemOfANewerFormatKeepsTheServerDateAndReadsNoLocalPage) {
    currentRecord();
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970()) - 50;
    localPayee("LOCAL", "local", now);
    const int64_t ms = static_cast<int64_t>(now * 1000);
    auto newer = payeeItem("NEWER", "newer", ms, 20);
    newer["Version"] = 6;
    client->answer(pullReply(json::array(
        {payeeItem("BEFORE", "before", ms, 10), newer, payeeItem("AFTER", "after", ms, 30)})));
    auto state = pullAndApplyItems();
    ASSERT_TRUE(state && state->lastError());
    EXPECT_EQ(state->lastError()->domain, "OrvaneErrorDomain");
    EXPECT_EQ(state->lastError()->code, -5);
    EXPECT_EQ(payeeName("BEFORE"), "before");
    EXPECT_EQ(payeeName("AFTER"), "after");
    EXPECT_EQ(payeeName("NEWER"), "");
    EXPECT_EQ(lastReceived(), 0);
    EXPECT_TRUE(state->localItemsChanges().empty());
}

// A merge that the database refuses halfway (its savepoint rolled back) makes the iteration
// fail: the server date stays, the others are applied, and the next pull applies it.
TEST_F(PullTest, AMergeRolledBackIsAppliedByTheNextPull) {
    currentRecord();
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970()) - 50;
    const int64_t ms = static_cast<int64_t>(now * 1000);
    ASSERT_EQ(exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON payee WHEN NEW.name = 'Boom' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    const json items = json::array({payeeItem("FINE", "Fine", ms, 10),
                                    payeeItem("BOOM", "Boom", ms, 20),
                                    payeeItem("AFTER", "After", ms, 30)});
    client->answer(pullReply(items));
    auto failed = pullAndApplyItems();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->hasError());
    EXPECT_EQ(payeeName("FINE"), "Fine");
    EXPECT_EQ(payeeName("AFTER"), "After");
    EXPECT_EQ(payeeName("BOOM"), "");
    EXPECT_FALSE(journal->getSync("BOOM")) << "nothing of the failed merge stays";
    EXPECT_EQ(lastReceived(), 0);
    EXPECT_TRUE(failed->localItemsChanges().empty());

    ASSERT_EQ(exec("DROP TRIGGER refuse_boom"), SQLITE_DONE);
    client->answer(pullReply(items));
    auto again = pullAndApplyItems();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->hasError()) << OVCSyncManager::describeError(again->lastError());
    EXPECT_EQ(payeeName("BOOM"), "Boom");
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE primaryKey IN ('FINE','AFTER','BOOM')"), 3);
    EXPECT_EQ(lastReceived(), 30);
}

// File items whose object id leaves the profile's attachment folder are skipped with a
// warning before any download, and count as handled.
TEST_F(PullTest, AFileItemWhoseIdLeavesTheProfilesFilesIsSkipped) {
    currentRecord();
    const int64_t ms = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970() * 1000);
    const std::string hostile[] = {"../../escape/images/a.png", "/etc/images/passwd.png",
                                   "x\\..\\images\\a.png", std::string("a\0b/images/c.png", 16),
                                   "k/images/../../../../out.png"};
    json items = json::array();
    int64_t server = 0;
    for (const auto& id : hostile) {
        auto attachment = OVAttachment::attachmentWithPrimaryKey(id, "");
        auto item = itemOf(attachment, "custom_attachment", ms, ++server, profileKey);
        item["EncryptedDataUID"] = {{"UID", "file-" + std::to_string(server)}, {"KeyId", "k"}};
        // Were it downloaded, this address would fail the step.
        item["EncryptedDataDownloadURL"] = {{"URL", "https://127.0.0.1:9/none"},
                                            {"KeyData", "a2V5"}, {"KeyMD5", "bWQ1"}};
        items.push_back(item);
    }
    client->answer(pullReply(items));
    testing::LogCapture log;
    auto state = pullAndApplyItems();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->hasError()) << OVCSyncManager::describeError(state->lastError());
    EXPECT_EQ(lastReceived(), server);
    size_t warnings = 0;
    for (const auto& message : log.messages()) {
        warnings += message.find("Skip file object whose id leaves the profile's files") !=
                    std::string::npos;
    }
    EXPECT_EQ(warnings, std::size(hostile));
    EXPECT_EQ(log.flagOf("Skip file object whose id leaves"), kLogFlagWarning);
    EXPECT_EQ(log.flagOf("Failed to download file"), 0u);
}

// The signed-in user's own record: pushed when the received one is earlier, else when the
// last sent date is behind the local one; otherwise the received one is stored.
TEST_F(PullTest, TheSignedInUserIsPushedWhenItIsNewerHere) {
    struct Case {
        const char* name;
        std::optional<int64_t> received;  // none: the pull brings no record of the user
        int64_t lastSent;
        bool pushed;
    };
    const int64_t local = 5'000'000;
    const Case cases[] = {
        {"received earlier", local - 1, local, true},
        {"received later, sent behind", local + 1, local - 1, true},
        {"received later, sent", local + 1, local, false},
        {"received at the same moment, sent", local, local, false},
        {"not received, sent behind", std::nullopt, local - 1, true},
        {"not received, sent", std::nullopt, local, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = std::make_shared<OVCUser>();
        user->setUserId("u-alice");
        user->setName("Alice");
        user->setLocalModificationDate(local);
        user->setLoggedIn(true);
        user->setLoggedInDate(1234);
        engine->store()->insertOrUpdateUser(user);
        engine->store()->saveLastSendLocalModificationDate(c.lastSent, "u-alice");
        auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
        if (c.received) {
            auto received = std::make_shared<OVCUser>();
            received->setUserId("u-alice");
            received->setName("Alice there");
            received->setLocalModificationDate(*c.received);
            state->receivedUsersChanges().push_back(received);
        }
        auto other = std::make_shared<OVCUser>();
        other->setUserId("u-bob");
        other->setName("Bob");
        state->receivedUsersChanges().push_back(other);
        engine->handleUserChanges(state);
        EXPECT_EQ(state->localUserChanges() != nullptr, c.pushed);
        auto stored = engine->store()->fetchUserWithUserID("u-alice", false);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name(), c.received && !c.pushed ? "Alice there" : "Alice");
        EXPECT_TRUE(stored->isLoggedIn()) << "the received record keeps the local sign-in";
        EXPECT_EQ(stored->loggedInDate(), 1234);
        EXPECT_TRUE(engine->store()->fetchUserWithUserID("u-bob", false));
    }
}

// A pull that fails: the error ends the iteration before anything is applied, every profile's
// progress is cleared, and a deleted user or device signs out.
TEST_F(PullTest, AFailedPullSetsTheErrorAndSignsOutOnlyForTheTwoTypes) {
    currentRecord();
    struct Case {
        const char* type;
        bool signedOut;
    };
    const Case cases[] = {{"Auth/UserDeleted", true},
                          {"Auth/DeviceNotAuthorized", true},
                          {"Sync/ChainGuard", false},
                          {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        session = std::make_shared<SignedInTestSession>("u-alice");
        engine->setOvcAuth(session);
        if (*c.type) {
            client->answer(json{{"Status", 1},
                                {"Error", {{"ErrorType", c.type}, {"Message", "no"}}},
                                {"Response", nullptr}}
                               .dump());
        }
        // Without a scripted reply the connection is refused.
        auto state = pullAndApplyItems();
        ASSERT_TRUE(state);
        EXPECT_TRUE(state->hasError());
        EXPECT_TRUE(state->receivedItemsChanges().empty());
        EXPECT_EQ(session->isLoggedIn(), !c.signedOut);
        auto progress = engine->progressTracker()->fetchProfileSyncProgressForProfileId(profileKey);
        EXPECT_TRUE(!progress || progress->kind() == OVProfileSyncProgress::kNone);
        client = std::make_shared<ScriptedAPIClient>();
        engine = OVCSyncManager::initWithAPIClient(client, profiles);
        engine->setIterationSteps(std::make_shared<OVCSyncEngineSteps>());
    }
}

// A pull of many items is written as one transaction of the engine's store and one of the
// profile's database, however many of them are applied or parked.
TEST_F(PullTest, APullOfManyItemsCommitsOnceInEachDatabase) {
    currentRecord();
    const int64_t ms = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970() * 1000);
    json items = json::array();
    int64_t server = 0;
    for (int i = 0; i < 150; ++i) {
        items.push_back(payeeItem("MANY-" + std::to_string(i), "payee " + std::to_string(i),
                                  ms - 10'000, ++server));
    }
    // Fifty transactions of an account that never comes: parked.
    auto missing = cashAccount("Missing");
    for (int i = 0; i < 50; ++i) {
        items.push_back(itemOf(expenseIn(missing, 1, ms / 1000.0), "transactions", ms - 10'000,
                               ++server, profileKey));
    }
    client->answer(pullReply(items));
    std::atomic<int> storeCommits{0};
    std::atomic<int> ledgerCommits{0};
    const auto counter = [](void* count) {
        ++*static_cast<std::atomic<int>*>(count);
        return 0;
    };
    engine->store()->performInDatabase([&](OVSQLiteConnection& connection) {
        sqlite3_commit_hook(connection.pDb(), counter, &storeCommits);
    });
    sqlite3_commit_hook(provider->connection()->pDb(), counter, &ledgerCommits);
    auto state = pullAndApplyItems();
    sqlite3_commit_hook(provider->connection()->pDb(), nullptr, nullptr);
    engine->store()->performInDatabase([&](OVSQLiteConnection& connection) {
        sqlite3_commit_hook(connection.pDb(), nullptr, nullptr);
    });
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->hasError());
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE primaryKey LIKE 'MANY-%'"), 150);
    EXPECT_EQ(engine->store()->fetchObjectRecordsWithResolvedDependencies().size(), 0u);
    EXPECT_EQ(lastReceived(), server);
    EXPECT_LE(storeCommits.load(), 2) << "the pull's step and the items' step";
    EXPECT_EQ(ledgerCommits.load(), 1);
}

// Where the local page starts: a profile without a backup file begins at its newest journal
// date (older entries travel in the backup); with a backup and no mark, at its restore date in
// whole seconds; and no page is read while the server holds more items.
TEST_F(PullTest, TheLocalPageStartsWhereTheProfileStandsAndWaitsForQueuedItems) {
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970()) - 100;
    localPayee("OLDER", "older", now - 10);
    localPayee("NEWEST", "newest", now);
    const auto pageHolds = [](const OVCSyncIterationState& state, const std::string& key) {
        for (const auto& entry : state.localItemsChanges()) {
            if (entry->itemId() == key) {
                return true;
            }
        }
        return false;
    };

    // No backup file: the first mark at the newest journal date, stored at once.
    auto record = currentRecord(static_cast<int64_t>(now - 1000) * 1000);
    record->setBackupUID(std::string());
    engine->store()->insertOrUpdateProfileRecord(record);
    client->answer(pullReply(json::array()));
    auto first = pullAndApplyItems();
    ASSERT_TRUE(first);
    EXPECT_FALSE(pageHolds(*first, "OLDER"));
    EXPECT_FALSE(pageHolds(*first, "NEWEST"));
    const auto mark =
        engine->store()->fetchProfileRecordWithProfileID(profileKey)->nextItemsPageIdentifier();
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->sourceID(), "OVCSync");
    EXPECT_EQ(mark->systemDate(), static_cast<int64_t>(now));

    // A backup and no mark: from the restore date's whole second.
    record = currentRecord(static_cast<int64_t>(now - 5) * 1000 + 999);
    engine->store()->saveNextItemsPageIdentifier(std::nullopt, profileKey);
    client->answer(pullReply(json::array()));
    auto second = pullAndApplyItems();
    ASSERT_TRUE(second);
    EXPECT_FALSE(pageHolds(*second, "OLDER"));
    EXPECT_TRUE(pageHolds(*second, "NEWEST"));
    ASSERT_TRUE(second->nextItemsPageIdentifier());

    // The server holds more: nothing local is read, so the push sends no items.
    auto waiting = Payee::create();
    waiting->setPrimaryKey("QUEUED");
    waiting->setName("queued");
    client->answer(pullReply(json::array({itemOf(waiting, "payee", 1000, 7, profileKey,
                                                 record->localRestoreDate())}),
                             true));
    auto queued = pullAndApplyItems();
    ASSERT_TRUE(queued);
    EXPECT_TRUE(queued->isItemsQueued());
    EXPECT_TRUE(queued->localItemsChanges().empty());
    EXPECT_EQ(payeeName("QUEUED"), "queued");
}

// File downloads: an item without a file uid or address is passed over with a warning; a
// download that fails ends the items step with the error, applies nothing of the pull and
// marks the profile failed.
TEST_F(PullTest, AFailedFileDownloadAppliesNothingOfThePull) {
    currentRecord();
    const int64_t ms = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970() * 1000);
    const auto fileItem = [&](const std::string& key, const char* uid, const char* url,
                              int64_t server) {
        auto item = itemOf(OVAttachment::attachmentWithPrimaryKey(key, ""), "custom_attachment", ms,
                           server, profileKey);
        if (*uid) {
            item["EncryptedDataUID"] = {{"UID", uid}, {"KeyId", "k"}};
        }
        if (*url) {
            item["EncryptedDataDownloadURL"] = {{"URL", url}, {"KeyData", "a2V5"}, {"KeyMD5", "bWQ1"}};
        }
        return item;
    };
    {
        testing::LogCapture log;
        client->answer(pullReply(json::array(
            {fileItem("T1/images/a.png", "", "https://127.0.0.1:9/a", 1),
             fileItem("T2/images/b.png", "file-b", "", 2), payeeItem("WITH", "with", ms, 3)})));
        auto state = pullAndApplyItems();
        ASSERT_TRUE(state);
        EXPECT_EQ(log.flagOf("Skip download file. Reason: 'dataUID' is empty."), kLogFlagWarning);
        EXPECT_EQ(log.flagOf("Skip download file. Reason: 'dataDownloadURL' is empty."),
                  kLogFlagWarning);
        EXPECT_EQ(log.flagOf("Failed to download file"), 0u);
        EXPECT_EQ(payeeName("WITH"), "with");
    }
    const int64_t before = lastReceived();
    testing::LogCapture log;
    client->answer(pullReply(json::array({payeeItem("WITHOUT", "without", ms, 10),
                                          fileItem("T3/images/c.png", "file-c",
                                                   "https://127.0.0.1:9/c", 11)})));
    auto state = pullAndApplyItems();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->hasError());
    EXPECT_EQ(log.flagOf("Failed to download file"), kLogFlagError);
    EXPECT_EQ(payeeName("WITHOUT"), "");
    EXPECT_EQ(lastReceived(), before);
    EXPECT_TRUE(state->localItemsChanges().empty());
    auto progress = engine->progressTracker()->fetchProfileSyncProgressForProfileId(profileKey);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->kind(), OVProfileSyncProgress::kFailed);
}

// In a shared profile, the author of a received transaction becomes a `User` of the profile
// (renamed when the server gives another name) and the transaction is attributed to them.
TEST_F(PullTest, TheAuthorOfASharedTransactionBecomesAUserOfTheProfile) {
    auto record = currentRecord();
    record->setSharedRoot(fnd::Value::Dictionary{{"UserId", fnd::Value("u-alice")}});
    record->setSharedUserIDs({"u-bob"});
    engine->store()->insertOrUpdateProfileRecord(record);
    for (const auto& [id, name] : {std::pair{"u-alice", "Alice"}, std::pair{"u-bob", "Bob"}}) {
        auto user = std::make_shared<OVCUser>();
        user->setUserId(id);
        user->setName(name);
        engine->store()->insertOrUpdateUser(user);
    }
    engine->store()->updateSharedUsers(*record);
    ASSERT_FALSE(engine->otherSharedUsersForProfile(profile).empty());

    auto account = cashAccount("Shared wallet");
    const double now = fnd::Date::now().timeIntervalSince1970();
    const int64_t ms = static_cast<int64_t>(now * 1000);
    auto first = expenseIn(account, 4, now);
    auto second = expenseIn(account, 5, now);
    auto renamed = itemOf(second, "transactions", ms - 1000, 3, profileKey);
    renamed["LastModifiedUserName"] = "Robert";
    client->answer(pullReply(json::array({itemOf(account, "balance", ms - 3000, 1, profileKey),
                                          itemOf(first, "transactions", ms - 2000, 2, profileKey)})));
    ASSERT_TRUE(pullAndApplyItems());
    EXPECT_EQ(text("SELECT name FROM users WHERE primaryKey = 'u-bob'"), "Bob");
    EXPECT_EQ(text("SELECT userId FROM transactions WHERE primaryKey = '" + first->primaryKey() +
                   "'"),
              "u-bob");
    EXPECT_EQ(journal->getSync("u-bob")->sourceID(), "OVCSync") << "not pushed back";

    client->answer(pullReply(json::array({renamed})));
    ASSERT_TRUE(pullAndApplyItems());
    EXPECT_EQ(text("SELECT name FROM users WHERE primaryKey = 'u-bob'"), "Robert");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE primaryKey = 'u-bob'"), 1);
}

// A whole data iteration of the engine's own steps: pulled, applied, the local page read, the
// upload keys asked for the local change and the push sent; the iteration ends well.
TEST_F(PullTest, AnIterationOfTheEnginesStepsPullsAppliesAndPushes) {
    currentRecord();
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970()) - 100;
    localPayee("MINE", "mine", now);
    client->answer(pullReply(json::array({payeeItem("THEIRS", "theirs",
                                                    static_cast<int64_t>(now) * 1000, 9)})));
    client->answer(json{{"Status", 0},
                        {"Response",
                         {{profileKey,
                           {{"KeyId", "key-1"},
                            {"KeyData", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
                            {"KeyMD5", "AAAAAAAAAAAAAAAAAAAAAA=="}}}}},
                        {"Error", nullptr}}
                       .dump());
    client->answer(R"({"Status":0,"Response":{"PushedProfiles":{}},"Error":null})");
    CloudServiceSettings::setCloudSyncEnabled(true);
    ASSERT_TRUE(engine->isActive());
    engine->performSyncIteration();
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return engine->syncStatusValue() == OVCSyncManager::kStatusSucceeded; }, 60));
    fnd::testing::settleQueues();
    EXPECT_EQ(payeeName("THEIRS"), "theirs");
    EXPECT_EQ(lastReceived(), 9);
    EXPECT_GE(client->requests(), 3u) << "the pull, the keys and the push";
    CloudServiceSettings::setCloudSyncEnabled(false);
}

// Reading a pull reply: stored profile records whose backup lost its key id are repaired (the
// key id taken when the backup is the same, the backup to go up again when not), every received
// profile takes the engine's source id, and the chain token is the current profile's.
TEST_F(PullTest, AReplyRepairsBackupsWithoutKeyAndMarksReceivedProfilesAsTheEngines) {
    currentRecord();
    const std::string same = fnd::makeUUIDString();
    const std::string other = fnd::makeUUIDString();
    for (const auto& id : {same, other}) {
        addListedProfile(id, "Listed " + id);
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(id);
        record->setBackupUID("backup-" + id);
        record->setBackupKeyId(std::string());
        engine->store()->insertOrUpdateProfileRecord(record);
    }
    const auto profileOf = [](const std::string& id, const std::string& backup) {
        return json{{"ProfileId", id},
                    {"Profile", R"({"name":"Received"})"},
                    {"EncryptedBackupUID", {{"UID", backup}, {"KeyId", "key-new"}}},
                    {"LocalModificationDate", 1000},
                    {"LocalRestoreDate", 1000},
                    {"SyncAction", 2},
                    {"Version", 1},
                    {"ServerModificationDate", 5}};
    };
    client->answer(json{{"Status", 0},
                        {"Error", nullptr},
                        {"Response",
                         {{"Users", json::array()},
                          {"Profiles", json::array({profileOf(same, "backup-" + same),
                                                    profileOf(other, "backup-elsewhere")})},
                          {"SyncStates", {{profileKey, {{"ChainToken", 7}}}}},
                          {"Items", json::array()},
                          {"ItemsQueued", false}}}}
                       .dump());
    auto state = engine->createSyncIterationState();
    ASSERT_TRUE(state);
    engine->pullChanges(state);
    ASSERT_FALSE(state->hasError());
    EXPECT_EQ(state->currentProfileChainToken(), 7);
    ASSERT_EQ(state->receivedProfilesChanges().size(), 2u);
    for (const auto& received : state->receivedProfilesChanges()) {
        EXPECT_EQ(received->sourceID(), "OVCSync");
        ASSERT_TRUE(received->profile());
        EXPECT_EQ(received->profile()->sourceID(), "OVCSync");
    }
    auto repaired = engine->store()->fetchProfileRecordWithProfileID(same);
    EXPECT_EQ(repaired->backupUID(), "backup-" + same);
    EXPECT_EQ(repaired->backupKeyId(), "key-new");
    auto cleared = engine->store()->fetchProfileRecordWithProfileID(other);
    EXPECT_EQ(cleared->backupUID().value_or(""), "") << "its backup must go up again";
}

// A user iteration (no current profile) shows status 2 and sends the device with the pull.
TEST_F(PullTest, AUserIterationPullsWithTheDeviceAndShowsItsStatus) {
    client->answer(pullReply(json::array()));
    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
    engine->pullChanges(state);
    EXPECT_FALSE(state->hasError());
    EXPECT_EQ(engine->syncStatusValue(), OVCSyncManager::kStatusUserIteration);
    EXPECT_EQ(client->requests(), 1u);
    ASSERT_TRUE(client->lastRequest());
    EXPECT_TRUE(client->lastRequest()->device());
}

// A maker-side id not yet synchronised for the signed-in user gives the user to push a login
// with the current id, even when nothing else changed; once recorded as sent, nothing.
TEST_F(PullTest, AChangedMakerSideIdSendsTheUserWithALogin) {
    auto helper = std::make_shared<OVKestrixUserIdHelper>(fnd::UbiquitousKeyValueStore::defaultStore());
    engine->setKestrixUserIdHelper(helper);
    auto user = std::make_shared<OVCUser>();
    user->setUserId("u-alice");
    user->setLocalModificationDate(100);
    engine->store()->insertOrUpdateUser(user);
    engine->store()->saveLastSendLocalModificationDate(100, "u-alice");

    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
    engine->handleUserChanges(state);
    ASSERT_TRUE(state->localUserChanges());
    ASSERT_TRUE(state->localUserChanges()->login());
    EXPECT_EQ(state->localUserChanges()->login()->KestrixUserId(), helper->KestrixUserId());

    helper->saveSyncedKestrixUserIdWithOVCUserId("u-alice");
    auto again = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
    engine->handleUserChanges(again);
    EXPECT_FALSE(again->localUserChanges());
}

// The observers of a table that took many received items are told once, on the main thread,
// after the items step, not once an item.
TEST_F(PullTest, ATableThatTookManyItemsTellsItsObserversOnce) {
    currentRecord();
    auto payees = provider->getLogicForType("Payee");
    ASSERT_TRUE(payees);
    auto observer = std::make_shared<fnd::Object>();
    std::atomic<int> told{0};
    std::atomic<bool> onMain{true};
    payees->addTarget(observer, [&] {
        ++told;
        onMain = onMain && fnd::isMainThread();
    });
    const int64_t ms = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970() * 1000);
    json items = json::array();
    for (int i = 0; i < 20; ++i) {
        items.push_back(payeeItem("TOLD-" + std::to_string(i), "payee", ms - 5000, i + 1));
    }
    client->answer(pullReply(items));
    ASSERT_TRUE(pullAndApplyItems());
    fnd::testing::runMainUntil([&] { return told.load() > 0; }, 5);
    fnd::testing::settleQueues();
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE primaryKey LIKE 'TOLD-%'"), 20);
    EXPECT_EQ(told.load(), 1);
    EXPECT_TRUE(onMain.load());
    payees->removeTarget(observer);
}

}  // namespace
}  // namespace orv
