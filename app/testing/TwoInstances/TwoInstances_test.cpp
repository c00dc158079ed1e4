// Two instances of the program beside one server: the comparison of what they hold finds what
// one made and the other lacks, and an instance killed outright starts again usable.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/settings/SettingsHandler.h"
#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// A server for the instances, on the store the environment picks, and A's data folder made by
// a first start, with an expense in the cash account the first start makes (so that the
// account's opening balance stays where it is when more follow).
class TwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string skip, error;
        server = CloudServer::startForEnvironment(skip, error);
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_TRUE(server) << error;
        config = server->writeClientConfig("two-instances");
        ASSERT_TRUE(config);
        a = std::make_unique<AppInstance>("A", folder.path() / "a", config);
        ASSERT_TRUE(a->start()) << a->error();
        const auto first = a->send("txn add 1 first");
        ASSERT_EQ(first.answer.rfind("ok ", 0), 0u) << first.answer;
        ASSERT_EQ(a->quit(), 0);
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<CloudServer> server;
    std::optional<fs::path> config;
    std::unique_ptr<AppInstance> a;
};

// Runs `sql` on a database of a program that is not running.
void execute(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK) << database;
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A copy of A's folder compares equal; each change made to a copy is found as what it is, and a
// column each device keeps for itself is passed over.
TEST_F(TwoInstancesTest, EachChangeToACopyIsFoundAsWhatItIs) {
    const std::string profile = "00000000-0000-0000-0000-000000000001";
    const fs::path copy = folder.path() / "copy";
    const std::string anyTransaction =
        "(SELECT `primaryKey` FROM `transactions` WHERE `transactionType` = 0)";
    struct Case {
        const char* name;
        // Run on the copy's profile list, then on its profile database.
        std::string onList;
        std::string onProfile;
        std::string found;
    };
    const std::vector<Case> cases = {
        {"nothing", "", "", ""},
        {"an account's stored figure", "", "UPDATE `balance` SET `sum` = `sum` + 100", ""},
        {"a note", "",
         "UPDATE `transactions` SET `description` = 'changed' WHERE `primaryKey` = " +
             anyTransaction,
         "transactions description"},
        {"a row gone", "",
         "DELETE FROM `category` WHERE `primaryKey` = (SELECT MIN(`primaryKey`) FROM `category`)",
         "category row"},
        {"an entry older on the copy", "",
         "UPDATE `sync` SET `systemDate` = `systemDate` - 10 WHERE `itemId` = " + anyTransaction,
         "lost older"},
        {"the default currency's entry only on the copy", "",
         "INSERT OR REPLACE INTO `sync` (`itemId`, `tableName`, `systemDate`, `sourceID`) VALUES "
         "('DEFAULT_SYNC_CURRENCY_ID', 'currency', 2000000000, 'APP')",
         ""},
        {"a profile of the copy's own",
         "INSERT INTO `account` (`primaryKey`, `name`) VALUES "
         "('5D6E7F80-9102-4A3B-8C4D-5E6F708192A3', 'Extra')",
         "", "profile only in B"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        fs::remove_all(copy);
        fs::copy(a->dataFolder(), copy, fs::copy_options::recursive);
        if (!each.onList.empty()) {
            execute(copy / "Documents" / ".accounts.sql", each.onList);
        }
        if (!each.onProfile.empty()) {
            execute(copy / "Documents" / ("." + profile) / "database.sql", each.onProfile);
        }
        const auto comparison = ProfileComparison::compare(a->dataFolder(), copy);
        EXPECT_TRUE(comparison.errors.empty()) << comparison.report();
        std::vector<std::string> found;
        found.insert(found.end(), comparison.profilesOnlyInB.size(), "profile only in B");
        for (const auto& [table, rows] : comparison.differences) {
            for (const auto& row : rows) {
                found.push_back(table + " " + (row.column.empty() ? "row" : row.column));
            }
        }
        for (const auto& entry : comparison.lostEntries) {
            EXPECT_EQ(entry.madeBy, "A");
            found.push_back("lost " + entry.how);
        }
        EXPECT_EQ(found, each.found.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{each.found})
            << comparison.report();
        EXPECT_EQ(comparison.equal(), each.found.empty());
    }
}

// B starts from a copy of A's folder and no channel carries changes: an expense typed into A
// is the one row B lacks, and A's journal entry for it is the one entry lost.
TEST_F(TwoInstancesTest, ADeliberateDifferenceIsFound) {
    fs::copy(a->dataFolder(), folder.path() / "b", fs::copy_options::recursive);
    AppInstance b("B", folder.path() / "b", config);
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b.start()) << b.error();
    const auto added = a->send("txn add 7.25 only in A");
    ASSERT_EQ(added.answer.rfind("ok ", 0), 0u) << added.answer;
    const std::string key = added.answer.substr(3);
    EXPECT_EQ(b.send("txn list").answer, "ok 2");
    ASSERT_EQ(a->quit(), 0);
    ASSERT_EQ(b.quit(), 0);

    const auto comparison = ProfileComparison::compare(a->dataFolder(), b.dataFolder());
    EXPECT_FALSE(comparison.equal());
    EXPECT_TRUE(comparison.profilesOnlyInA.empty() && comparison.profilesOnlyInB.empty());
    EXPECT_TRUE(comparison.errors.empty()) << comparison.report();
    ASSERT_EQ(comparison.differences.size(), 1u) << comparison.report();
    const auto& rows = comparison.differences.begin()->second;
    EXPECT_EQ(comparison.differences.begin()->first, "transactions");
    ASSERT_EQ(rows.size(), 1u) << comparison.report();
    EXPECT_EQ(rows[0].key, key);
    EXPECT_EQ(rows[0].a, "present");
    EXPECT_EQ(rows[0].b, "missing");
    ASSERT_EQ(comparison.lostEntries.size(), 1u) << comparison.report();
    EXPECT_EQ(comparison.lostEntries[0].item, key);
    EXPECT_EQ(comparison.lostEntries[0].madeBy, "A");
    EXPECT_EQ(comparison.lostEntries[0].table, "transactions");
    EXPECT_EQ(comparison.lostEntries[0].how, "missing");
}

// The settings file of a data folder's one profile.
fs::path settingsFileOf(const fs::path& data) {
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.path().filename() == "SettingsData.plist") {
            return entry.path();
        }
    }
    return {};
}

// Two devices of one account, each with a device token of its own: a key-value entry set in A
// reaches B once B synchronizes, and so does the budget period A's settings mirror, which B's
// open profile adopts.
TEST_F(TwoInstancesTest, InstancesShareAKeyValueEntryAndTheBudgetPeriod) {
    fs::copy(a->dataFolder(), folder.path() / "b", fs::copy_options::recursive);
    const fs::path configA = folder.path() / "a.json";
    fs::copy_file(*config, configA);
    const auto configB = server->writeClientConfig("two-instances");  // another device token
    ASSERT_TRUE(configB);
    AppInstance deviceA("A", a->dataFolder(), configA);
    AppInstance deviceB("B", folder.path() / "b", *configB);
    ASSERT_TRUE(deviceA.start()) << deviceA.error();
    ASSERT_TRUE(deviceB.start()) << deviceB.error();

    EXPECT_EQ(deviceA.send(R"(kvs set shared {"from": "A"})").answer, "ok");
    EXPECT_EQ(deviceA.send("kvs sync").answer, "ok");
    EXPECT_EQ(deviceB.send("kvs get shared").answer, "ok null");
    EXPECT_EQ(deviceB.send("kvs sync").answer, "ok");
    EXPECT_EQ(deviceB.send("kvs get shared").answer, R"(ok {"from": "A"})");

    for (const char* step : {"tap tab.2", "advance 1", "tap budget.period", "advance 1",
                             "tap budgetPeriod.type.2", "advance 1"}) {
        EXPECT_EQ(deviceA.send(step).answer, "ok") << step;
    }
    EXPECT_EQ(deviceB.send("kvs sync").answer, "ok");
    ASSERT_EQ(deviceA.quit(), 0);
    ASSERT_EQ(deviceB.quit(), 0);
    for (const fs::path& data : {deviceA.dataFolder(), deviceB.dataFolder()}) {
        const fs::path settings = settingsFileOf(data);
        ASSERT_FALSE(settings.empty()) << data;
        EXPECT_EQ(SettingsHandler::initWithSettingsFilePath(settings)->budgetFiltrPeriod(), 2)
            << data;
    }
}

// Two devices of one account, each with its own data folder (and so its own push token) and its
// own device token: each registers its push token at start, so that a key-value entry A sends
// reaches B as a push, and B takes it in by itself, asked for no synchronization.
TEST_F(TwoInstancesTest, AKeyValueChangeReachesTheOtherInstanceByPush) {
    const fs::path configA = folder.path() / "a.json";
    fs::copy_file(*config, configA);
    const auto configB = server->writeClientConfig("two-instances");  // another device token
    ASSERT_TRUE(configB);
    const std::string registration = "/database/1/" +
                                     server->clientConfig("ICLOUD_CONTAINER_IDENTIFIER") +
                                     "/development/private/tokens/register";
    // Each instance's token is known to the services before A writes.
    const auto startRegistered = [&](AppInstance& instance) {
        const long long before = server->requestLogEnd();
        ASSERT_TRUE(instance.start()) << instance.error();
        EXPECT_TRUE(instance.advanceUntil(
            [&] { return server->requestsTo(registration, before) >= 1; }, 1, 60))
            << instance.name() << " registered no push token";
    };
    AppInstance deviceA("A", a->dataFolder(), configA);
    AppInstance deviceB("B", folder.path() / "b", *configB);
    startRegistered(deviceA);
    startRegistered(deviceB);

    EXPECT_EQ(deviceA.send(R"(kvs set shared {"from": "A"})").answer, "ok");
    EXPECT_EQ(deviceA.send("kvs sync").answer, "ok");
    std::string seen;
    EXPECT_TRUE(deviceB.advanceUntil(
        [&] {
            seen = deviceB.send("kvs get shared").answer;
            return seen == R"(ok {"from": "A"})";
        },
        1, 60))
        << seen;
    ASSERT_EQ(deviceA.quit(), 0);
    ASSERT_EQ(deviceB.quit(), 0);
}

TEST_F(TwoInstancesTest, AnInstanceKilledOutrightStartsAgainUsable) {
    ASSERT_TRUE(a->start()) << a->error();
    const auto first = a->send("txn add 3");
    ASSERT_EQ(first.answer.rfind("ok ", 0), 0u) << first.answer;
    a->kill9();
    EXPECT_FALSE(a->running());
    ASSERT_TRUE(a->restart()) << a->error();
    // What was answered before the kill is stored; the instance takes new work and its clock.
    const std::string key = first.answer.substr(3);
    const auto listed = a->send("txn list");
    EXPECT_EQ(listed.answer, "ok 3");
    EXPECT_EQ(
        std::count_if(listed.lines.begin(), listed.lines.end(),
                      [&key](const std::string& line) { return line.rfind(key + "\t", 0) == 0; }),
        1);
    EXPECT_EQ(a->send("txn add 4").answer.rfind("ok ", 0), 0u);
    int turns = 0;
    EXPECT_TRUE(a->advanceUntil([&turns] { return ++turns == 3; }, 1, 10));
    EXPECT_FALSE(a->advanceUntil([] { return false; }, 2, 4));
    EXPECT_EQ(a->quit(), 0);
}

}  // namespace
}  // namespace orv::testing
