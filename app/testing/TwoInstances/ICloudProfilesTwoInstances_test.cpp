// Two instances of the program on one iCloud account, with the iCloud switch on in both, whose
// profile lists meet through the account's profile records: a profile made, renamed, given
// another default currency, deleted and brought back in A reaches B by B's own profile pass,
// and expenses typed into A while its switch was off reach the account once it is on again.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace icloud_profiles_two_instances {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kAccount = "icloud-profiles";
// The profile a first start makes.
constexpr const char* kFirstProfile = "00000000-0000-0000-0000-000000000001";

// The word after "ok " of an answer, "" for any other answer.
std::string okValue(const std::string& answer) {
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : std::string();
}

// One line of `profiles`.
struct Listed {
    std::string name;
    bool open = false;
    bool loading = false;
};

// The instance's profile list by key, as `profiles` prints it.
std::map<std::string, Listed> profilesOf(AppInstance& instance) {
    std::map<std::string, Listed> listed;
    const auto reply = instance.send("profiles");
    EXPECT_EQ(reply.answer.rfind("ok ", 0), 0u) << instance.name() << ": " << reply.answer;
    for (const auto& line : reply.lines) {
        std::vector<std::string> columns;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            columns.push_back(line.substr(start, tab - start));
        }
        columns.push_back(line.substr(start));
        if (columns.size() == 4) {
            listed[columns[0]] = {columns[1], columns[2] == "open", columns[3] == "loading"};
        }
    }
    return listed;
}

// Whether every state of the channel is ready and the channel active.
bool settled(const json& status) {
    if (!status.is_object() || !status.value("active", false)) {
        return false;
    }
    for (const char* state : {"accountStatus", "userRecordID", "fetchNotificationChanges",
                              "profilesSynchronization", "privateSyncRecords",
                              "privateSubscriptions"}) {
        if (status["states"].value(state, 0) != 4) {
            return false;
        }
    }
    return true;
}

// Rows of a query on a database another process may be writing (read-only, a short wait for
// its lock); none when it cannot be read.
std::optional<std::vector<std::vector<std::string>>> readRows(const fs::path& database,
                                                              const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 2000);
    std::vector<std::vector<std::string>> rows;
    const int result = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int count, char** values, char**) {
            auto& all = *static_cast<std::vector<std::vector<std::string>>*>(out);
            all.emplace_back();
            for (int i = 0; i < count; ++i) {
                all.back().push_back(values[i] ? values[i] : "NULL");
            }
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return result == SQLITE_OK ? std::optional(rows) : std::nullopt;
}

fs::path profileList(const AppInstance& instance) {
    return instance.dataFolder() / "Documents" / ".accounts.sql";
}

fs::path profileDatabase(const AppInstance& instance, const std::string& key) {
    return instance.dataFolder() / "Documents" / ("." + key) / "database.sql";
}

// A profile's `typeDownloadDatabase` in the instance's list, -1 without its row.
int downloadState(const AppInstance& instance, const std::string& key) {
    const auto rows = readRows(profileList(instance),
                               "SELECT `typeDownloadDatabase` FROM `account` WHERE "
                               "`primaryKey` = '" + key + "'");
    return rows && rows->size() == 1 ? std::stoi((*rows)[0][0]) : -1;
}

// The default currency of an instance's profile, "" when it cannot be read.
std::string defaultCurrencyOf(const AppInstance& instance, const std::string& key) {
    const auto rows = readRows(profileDatabase(instance, key),
                               "SELECT `key` FROM `currency` WHERE `isDefault` = 1");
    return rows && rows->size() == 1 ? (*rows)[0][0] : std::string();
}

// Lines of the instance's general log, its rolled files ("orvane.N.log", the highest number
// oldest) first.
std::vector<std::string> logLines(const AppInstance& instance) {
    const fs::path folder = instance.dataFolder() / "Library" / "Caches" / "Logs";
    std::map<int, fs::path, std::greater<>> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "orvane.log") {
            files[0] = entry.path();
        } else if (name.rfind("orvane.", 0) == 0 && name.size() > 11 &&
                   name.compare(name.size() - 4, 4, ".log") == 0) {
            files[std::atoi(name.c_str() + 7)] = entry.path();
        }
    }
    std::vector<std::string> lines;
    for (const auto& [number, file] : files) {
        std::ifstream log(file);
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The instance's log lines of the iCloud channel and the backups, for a failure's message.
std::string channelLog(const AppInstance& instance) {
    std::string text;
    for (const auto& line : logLines(instance)) {
        if (line.find("CloudKit") != std::string::npos ||
            line.find("Backuper") != std::string::npos) {
            text += line + "\n";
        }
    }
    return text;
}

// Whether a log line ends with `tail`.
bool logged(const AppInstance& instance, const std::string& tail) {
    for (const auto& line : logLines(instance)) {
        if (line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

// A server on the store the environment picks and two instances of one iCloud account, one
// device token each. B's data folder starts as a copy of A's first start with an expense
// (without A's
// keychain, so B is a device of its own): both hold the first profile with one ledger, as a
// person's second device holds it after a restore, and B takes nothing from A's journal records
// (the receiving of journal records is not part of the program yet) that would make them
// differ.
class ICloudProfilesTwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto skip = CloudServer::skipReasonForEnvironment(); !skip.empty()) {
            GTEST_SKIP() << skip;
        }
        std::string error;
        const auto store = CloudServer::storeFromEnvironment(error);
        ASSERT_TRUE(store) << error;
        server = std::make_unique<CloudServer>(*store);
        ASSERT_FALSE(server->url().empty()) << server->startError();
        const auto written = server->writeClientConfig(kAccount);
        ASSERT_TRUE(written);
        const fs::path configA = folder.path() / "a.json";
        fs::copy_file(*written, configA);
        const auto configB = server->writeClientConfig(kAccount);  // another device token
        ASSERT_TRUE(configB);
        a = std::make_unique<AppInstance>("A", folder.path() / "a", configA);
        b = std::make_unique<AppInstance>("B", folder.path() / "b", *configB);

        // An expense in the first start's cash account keeps the account's opening balance
        // where it is when more expenses follow.
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_FALSE(okValue(a->send("txn add 1 first").answer).empty());
        ASSERT_EQ(a->quit(), 0);
        fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
        fs::remove_all(b->dataFolder() / "Library" / "Keychains");
        startWithICloud(*a);
        ASSERT_FALSE(HasFatalFailure());
        startWithICloud(*b);
        ASSERT_FALSE(HasFatalFailure());
        // B has joined its first profile with the account's copy.
        EXPECT_TRUE(waitUntil([&] { return downloadState(*b, kFirstProfile) == 2; }))
            << channelLog(*b);
    }

    void TearDown() override {
        std::vector<std::unique_ptr<AppInstance>> instances;
        instances.push_back(std::move(a));
        instances.push_back(std::move(b));
        for (auto& instance : instances) {
            if (instance && instance->running()) {
                instance->quit();
            }
            // The whole log of a failed case, once the instance has written it out.
            if (instance && HasFailure()) {
                std::cout << "--- " << instance->name() << "\n" << channelLog(*instance);
            }
        }
        server.reset();
    }

    // Starts (or restarts) the instance, turns the switch on and waits on its virtual clock
    // until the channel is active and every state ready.
    void startWithICloud(AppInstance& instance) {
        ASSERT_TRUE(instance.running() ? true : instance.start()) << instance.error();
        ASSERT_EQ(instance.send("icloud on").answer, "ok");
        json status;
        ASSERT_TRUE(waitUntil([&] { return settled(status = icloudStatusOf(instance)); }))
            << instance.name() << ": " << status.dump() << "\n" << channelLog(instance);
    }

    // Turns both instances' virtual clocks a second at a time, with a short pause of wall time
    // for the work on the network, until `done` holds or `wallSeconds` passed; whether it held.
    bool waitUntil(const std::function<bool()>& done, double wallSeconds = 40) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            for (auto* instance : {a.get(), b.get()}) {
                if (instance->running() && instance->send("advance 1").answer != "ok") {
                    return false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Both instances' channels settled with nothing left in their send queues.
    bool bothSettled() {
        for (auto* instance : {a.get(), b.get()}) {
            const json status = icloudStatusOf(*instance);
            if (!settled(status) || icloudQueuedItems(status) != 0) {
                return false;
            }
        }
        return true;
    }

    // Every record of the account.
    std::vector<ServerRecord> serverRecords() const { return serverRecordsOf(*server, kAccount); }

    // The profile record of a profile key, none when the account has none.
    std::optional<ServerRecord> profileRecord(const std::string& key) const {
        for (const auto& record : serverRecords()) {
            if (record.type == "OrvaneUserAccount" && record.field("profilePK") == key) {
                return record;
            }
        }
        return std::nullopt;
    }

    // Quits both instances and compares their folders.
    ProfileComparison quitAndCompare() {
        EXPECT_EQ(a->quit(), 0);
        EXPECT_EQ(b->quit(), 0);
        return ProfileComparison::compare(a->dataFolder(), b->dataFolder());
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<CloudServer> server;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;
};

// A profile made in A is uploaded by A's pass; B, started while the account's first answer to
// the lookup of the profile's files is "try again later", lists it as loading, and its next
// pass downloads it: listed, not loading, synchronised, and it opens.
TEST_F(ICloudProfilesTwoInstancesTest, AProfileMadeInAIsDownloadedByB) {
    ASSERT_EQ(b->quit(), 0);
    const std::string travel = okValue(a->send("profile add Travel plans").answer);
    ASSERT_FALSE(travel.empty());
    EXPECT_TRUE(waitUntil([&] {
        return profileRecord(travel).has_value() && downloadState(*a, travel) == 2;
    })) << channelLog(*a);
    const auto armed = server->control(
        "POST", "/icloud/fault",
        R"({"kind": "ck-error", "serverErrorCode": "TRY_AGAIN_LATER", "retryAfter": 1,)"
        R"( "call": "records/lookup", "count": 1})");
    ASSERT_EQ(armed.status, 200) << armed.body;

    ASSERT_TRUE(b->start()) << b->error();
    bool sawLoading = false;
    std::map<std::string, Listed> listed;
    EXPECT_TRUE(waitUntil([&] {
        listed = profilesOf(*b);
        const auto found = listed.find(travel);
        sawLoading = sawLoading || (found != listed.end() && found->second.loading);
        return found != listed.end() && !found->second.loading && downloadState(*b, travel) == 2;
    })) << channelLog(*b);
    EXPECT_TRUE(sawLoading) << channelLog(*b);
    EXPECT_EQ(listed[travel].name, "Travel plans");
    EXPECT_FALSE(listed[travel].open);
    EXPECT_EQ(b->send("profile open " + travel).answer, "ok " + travel);
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); }));

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
}

// The first profile renamed in A: A's pass writes the name into the profile record, B hears of
// it and its pass takes the name over.
TEST_F(ICloudProfilesTwoInstancesTest, ARenameInAReachesB) {
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("profile rename " + std::string(kFirstProfile) + " Shared ledger").answer,
              std::string("ok ") + kFirstProfile);
    EXPECT_TRUE(waitUntil([&] { return profilesOf(*b)[kFirstProfile].name == "Shared ledger"; }))
        << channelLog(*a) << channelLog(*b);
    const auto listed = profilesOf(*b);
    EXPECT_TRUE(listed.at(kFirstProfile).open);
    EXPECT_EQ(downloadState(*b, kFirstProfile), 2);
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); }));

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
}

// The open profile's default currency changed in A travels in the profile record: B's pass
// makes the same currency the default of its open copy, its rates re-based as A's were.
TEST_F(ICloudProfilesTwoInstancesTest, ADefaultCurrencyChangedInAReachesBsOpenCopy) {
    const auto codes = readRows(profileDatabase(*a, kFirstProfile),
                                "SELECT `key` FROM `currency` WHERE `isDefault` = 0 ORDER BY "
                                "`key` LIMIT 1");
    ASSERT_TRUE(codes && codes->size() == 1);
    const std::string code = (*codes)[0][0];
    ASSERT_NE(defaultCurrencyOf(*b, kFirstProfile), code);
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("currency default " + code).answer, "ok " + code);
    EXPECT_TRUE(waitUntil([&] { return defaultCurrencyOf(*b, kFirstProfile) == code; }))
        << channelLog(*a) << channelLog(*b);
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); }));

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
}

// A profile deleted in A: A's pass turns its record into a deletion record, and B's pass,
// after a silent backup of its copy, deletes it. Restored in A from the backup its deletion
// made, the profile is back in A's list and, through A's next pass, in B's.
TEST_F(ICloudProfilesTwoInstancesTest, AProfileDeletedInAGoesFromBAndComesBackWithItsRestore) {
    const std::string travel = okValue(a->send("profile add Travel plans").answer);
    ASSERT_FALSE(travel.empty());
    EXPECT_TRUE(waitUntil([&] {
        const auto listed = profilesOf(*b);
        const auto found = listed.find(travel);
        return found != listed.end() && !found->second.loading && downloadState(*b, travel) == 2;
    })) << channelLog(*a) << channelLog(*b);
    ASSERT_EQ(a->send("profile open " + std::string(kFirstProfile)).answer,
              std::string("ok ") + kFirstProfile);
    std::set<fs::path> backupsBefore;
    for (const auto& entry : fs::directory_iterator(a->dataFolder() / "Documents")) {
        backupsBefore.insert(entry.path());
    }
    ASSERT_EQ(a->send("profile delete " + travel).answer, "ok " + travel);

    EXPECT_TRUE(waitUntil([&] {
        const auto record = profileRecord(travel);
        return record && record->field("action") == "3" && !profilesOf(*b).contains(travel);
    })) << channelLog(*a) << channelLog(*b);
    EXPECT_FALSE(fs::exists(profileDatabase(*b, travel)));

    // The backup A's deletion made brings the profile back.
    std::string backup;
    for (const auto& entry : fs::directory_iterator(a->dataFolder() / "Documents")) {
        if (entry.path().extension() == ".back" && !backupsBefore.contains(entry.path())) {
            backup = entry.path().filename().string();
        }
    }
    ASSERT_FALSE(backup.empty());
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("backup restore " + backup).answer, "ok " + travel);
    EXPECT_TRUE(profilesOf(*a).contains(travel));
    EXPECT_TRUE(waitUntil([&] {
        const auto record = profileRecord(travel);
        const auto listed = profilesOf(*b);
        const auto found = listed.find(travel);
        return record && record->field("action") != "3" && found != listed.end() &&
               !found->second.loading && downloadState(*b, travel) == 2;
    })) << channelLog(*a) << channelLog(*b);
    EXPECT_TRUE(profilesOf(*a).contains(travel));
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); }));

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    // B's deletion was preceded by a silent backup of its copy (its log, whole once B quit).
    EXPECT_TRUE(logged(*b, "CloudKitSyncManager: DeleteLocalProfile with pk = " + travel));
    EXPECT_TRUE(logged(*b, "Backuper: Create backup silent mode for account: " + travel));
    EXPECT_TRUE(logged(*b, "Backuper: Successfully created backup silent mode"));
}

// Three expenses typed into A while its switch is off: switched on again, A's pass joins its
// profile with the account's copy and the three reach the account as journal records of A.
// B does not apply journal records it receives (that part of the channel is not in the
// program yet), so the comparison finds exactly the three as A's, lost to B.
TEST_F(ICloudProfilesTwoInstancesTest, ExpensesTypedWhileTheSwitchWasOffReachTheAccount) {
    ASSERT_EQ(a->send("icloud off").answer, "ok");
    std::set<std::string> keys;
    for (const char* amount : {"1.25", "2.50", "3.75"}) {
        const std::string key = okValue(a->send(std::string("txn add ") + amount + " offline").answer);
        ASSERT_FALSE(key.empty());
        keys.insert(key);
    }
    startWithICloud(*a);
    const auto sent = [&] {
        std::set<std::string> found;
        for (const auto& record : serverRecords()) {
            for (const auto& key : keys) {
                const std::string tail = "." + key;
                if (record.type == "OrvaneSync" && record.name.size() > tail.size() &&
                    record.name.compare(record.name.size() - tail.size(), tail.size(), tail) == 0) {
                    found.insert(key);
                }
            }
        }
        return found;
    };
    EXPECT_TRUE(waitUntil([&] { return sent() == keys && bothSettled(); }))
        << channelLog(*a);
    EXPECT_EQ(downloadState(*a, kFirstProfile), 2);
    const auto listed = profilesOf(*a);
    EXPECT_TRUE(listed.at(kFirstProfile).open);
    const auto transactions = a->send("txn list");
    for (const auto& key : keys) {
        bool there = false;
        for (const auto& line : transactions.lines) {
            there = there || line.rfind(key + "\t", 0) == 0;
        }
        EXPECT_TRUE(there) << key;
    }

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.errors.empty()) << comparison.report();
    EXPECT_TRUE(comparison.profilesOnlyInA.empty() && comparison.profilesOnlyInB.empty());
    std::set<std::string> lost;
    for (const auto& entry : comparison.lostEntries) {
        EXPECT_EQ(entry.madeBy, "A") << comparison.report();
        EXPECT_EQ(entry.how, "missing") << comparison.report();
        lost.insert(entry.item);
    }
    EXPECT_EQ(lost, keys) << comparison.report();
    std::set<std::string> differing;
    for (const auto& [table, rows] : comparison.differences) {
        for (const auto& row : rows) {
            if (table == "transactions") {
                differing.insert(row.key);
                EXPECT_EQ(row.a, "present");
                EXPECT_EQ(row.b, "missing");
            }
        }
    }
    EXPECT_EQ(differing, keys) << comparison.report();
}

}  // namespace icloud_profiles_two_instances
}  // namespace orv::testing
