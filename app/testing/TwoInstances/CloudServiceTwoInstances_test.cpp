// Two instances of the program signed in to the cloud service with test logins, as two devices
// of one person: each stores the user in its engine's store and lists both devices; an instance
// that signs in as another user afterwards starts its store over for that user.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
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

class CloudServiceTwoInstancesTest : public ::testing::Test {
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
        a = std::make_unique<AppInstance>("A", folder.path() / "a", config);
        b = std::make_unique<AppInstance>("B", folder.path() / "b", config);
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_TRUE(b->start()) << b->error();
    }

    // The devices an instance lists: "ok N" with one line a device.
    static std::vector<std::string> devicesOf(AppInstance& instance, std::string* answer) {
        const auto reply = instance.send("cloud devices");
        *answer = reply.answer;
        return reply.lines;
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<CloudServer> server;
    std::optional<fs::path> config;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;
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

    const std::string users = "SELECT cognitoUserId, loggedIn FROM `user` ORDER BY cognitoUserId";
    EXPECT_EQ(storeRows(a->dataFolder(), users), std::vector<std::string>{"alice|1"});
    EXPECT_EQ(storeRows(b->dataFolder(), users), std::vector<std::string>{"bob|1"})
        << "alice's rows went when bob signed in";
    EXPECT_EQ(storeRows(a->dataFolder(), "SELECT COUNT(*) FROM `device`"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(storeRows(b->dataFolder(), "SELECT COUNT(*) FROM `device`"),
              std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace orv::testing
