// Two instances of the program signed in to the cloud service with test logins, as two devices
// of one person: each stores the user in its engine's store and lists both devices; an instance
// that signs in as another user afterwards starts its store over for that user. With the switch
// on in both, an expense typed in one reaches the other's register.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// The rows a query answers on the engine's store of a program that is not running, each row's
// columns joined by "|".
std::vector<std::string> storeRows(const fs::path& dataFolder, const std::string& sql) {
    std::vector<std::string> rows;
    const fs::path database = dataFolder / "Documents" / ".ovc" / "syncStore.db";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "no store at " << database;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = sqlite3_column_text(statement, column);
            row += (column ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// A server on the store the environment picks, the client configuration of the cloud service
// and two instances A and B on it, not started.
class CloudServicePairTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string skip, error;
        server = CloudServer::startForEnvironment(skip, error);
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_TRUE(server) << error;
        config = server->writeClientConfig("cloud-service");
        ASSERT_TRUE(config);
        a = std::make_unique<AppInstance>("A", folder.path() / "a", *config);
        b = std::make_unique<AppInstance>("B", folder.path() / "b", *config);
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<CloudServer> server;
    std::optional<fs::path> config;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;
};

class CloudServiceTwoInstancesTest : public CloudServicePairTest {
protected:
    void SetUp() override {
        CloudServicePairTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_TRUE(b->start()) << b->error();
    }

    // The devices an instance lists: "ok N" with one line a device.
    static std::vector<std::string> devicesOf(AppInstance& instance, std::string* answer) {
        const auto reply = instance.send("cloud devices");
        *answer = reply.answer;
        return reply.lines;
    }
};

// `cloud signin alice` on both: each store keeps alice's row, signed in, and the list of each
// names both devices, this one marked. B then signs out and in as bob: its store is bob's alone,
// while A's still is alice's.
TEST_F(CloudServiceTwoInstancesTest, OneUserOnTwoInstancesListsBothDevicesAndAnotherStartsOver) {
    ASSERT_EQ(a->send("cloud signin alice").answer, "ok");
    ASSERT_EQ(b->send("cloud signin alice").answer, "ok");
    for (AppInstance* instance : {a.get(), b.get()}) {
        SCOPED_TRACE(instance->name());
        std::string answer;
        const auto lines = devicesOf(*instance, &answer);
        EXPECT_EQ(answer, "ok 2");
        size_t marked = 0;
        for (const auto& line : lines) {
            marked += line.find(" (this device)") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(marked, 1u) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(b->send("cloud signout").answer, "ok");
    EXPECT_EQ(b->send("cloud signin bob").answer, "ok");
    std::string answer;
    devicesOf(*b, &answer);
    EXPECT_EQ(answer, "ok 1") << "bob has this device alone";
    ASSERT_EQ(a->quit(), 0);
    ASSERT_EQ(b->quit(), 0);

    const std::string users = "SELECT email, loggedIn FROM `user` ORDER BY email";
    EXPECT_EQ(storeRows(a->dataFolder(), users), std::vector<std::string>{"alice@example.com|1"});
    EXPECT_EQ(storeRows(b->dataFolder(), users), std::vector<std::string>{"bob@example.com|1"})
        << "alice's rows went when bob signed in";
    EXPECT_EQ(storeRows(a->dataFolder(), "SELECT COUNT(*) FROM `device`"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(storeRows(b->dataFolder(), "SELECT COUNT(*) FROM `device`"),
              std::vector<std::string>{"1"});
}

// Two devices of alice on the cloud service. B starts on a copy of A's first start without A's
// keychain (a device of its own holding the same first profile, as after a restore), both sign
// in and turn the switch on.
class CloudServiceConvergeTest : public CloudServicePairTest {
protected:
    void SetUp() override {
        CloudServicePairTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_FALSE(okValue(a->send("txn add 1 first").answer).empty());
        ASSERT_EQ(a->quit(), 0);
        fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
        fs::remove_all(b->dataFolder() / "Library" / "Keychains");
        for (AppInstance* instance : {a.get(), b.get()}) {
            ASSERT_TRUE(instance->start()) << instance->error();
            ASSERT_EQ(instance->send("cloud signin alice").answer, "ok");
            ASSERT_EQ(instance->send("cloud on").answer, "ok");
        }
    }

    void TearDown() override {
        for (AppInstance* instance : {a.get(), b.get()}) {
            if (instance && instance->running()) {
                instance->quit();
            }
            if (instance && HasFailure()) {
                std::cout << "--- " << instance->name() << "\n";
                for (const auto& line : logLines(*instance)) {
                    if (line.find("OVC") != std::string::npos || line.find("ERROR") != std::string::npos ||
                        line.find("WARN") != std::string::npos) {
                        std::cout << line << "\n";
                    }
                }
            }
        }
    }

    static nlohmann::json statusOf(AppInstance& instance) {
        const auto reply = instance.send("cloud status");
        if (reply.answer.rfind("ok {", 0) != 0) {
            return nlohmann::json();
        }
        return nlohmann::json::parse(reply.answer.substr(3), nullptr, false);
    }
    // The live transactions of the open profile, key → amount, as `txn list` shows them.
    static std::map<std::string, std::string> ledgerOf(AppInstance& instance) {
        std::map<std::string, std::string> ledger;
        for (const auto& line : instance.send("txn list").lines) {
            const auto first = line.find('\t');
            const auto second = line.find('\t', first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                ledger[line.substr(0, first)] = line.substr(first + 1, second - first - 1);
            }
        }
        return ledger;
    }
    bool holds(AppInstance& instance, const std::string& key, const std::string& amount) {
        const auto ledger = ledgerOf(instance);
        const auto found = ledger.find(key);
        return found != ledger.end() && found->second == amount;
    }
    // Turns both clocks a second at a time, asking both engines to sync, until `done` holds.
    bool waitUntil(const std::function<bool()>& done, double wallSeconds = 60) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            for (AppInstance* instance : {a.get(), b.get()}) {
                if (instance->send("advance 1").answer != "ok" ||
                    instance->send("cloud sync").answer != "ok") {
                    return false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    bool bothIdle() {
        for (AppInstance* instance : {a.get(), b.get()}) {
            const auto status = statusOf(*instance);
            if (!status.is_object() || status.value("running", true) ||
                status.value("status", 0) != 1) {
                return false;
            }
        }
        return true;
    }
};

// An expense typed in A appears in B's register, and the two ledgers end equal with no entry
// lost.
TEST_F(CloudServiceConvergeTest, AnExpenseTypedInAReachesBsRegister) {
    const auto added = a->send("txn add 12.34 lunch");
    const std::string lunch = okValue(added.answer);
    ASSERT_FALSE(lunch.empty()) << added.answer;
    EXPECT_TRUE(waitUntil([&] { return holds(*b, lunch, "12.34") && bothIdle(); }))
        << statusOf(*a).dump() << statusOf(*b).dump();
    ASSERT_EQ(a->quit(), 0);
    ASSERT_EQ(b->quit(), 0);
    const auto comparison = ProfileComparison::compare(a->dataFolder(), b->dataFolder());
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
}

}  // namespace
}  // namespace orv::testing
