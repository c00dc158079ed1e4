// The cloud service's host commands over the running program and a loopback cloud server that
// takes test logins: the sign-in stores the user on both sides, the device list names this
// device, the switch cannot be turned on before iterations exist, and the sign-out marks the
// user signed out.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

using orv::testing::cloudSessionLines;

// The line starting with `prefix` after the launch picture, "" when none.
std::string lineStarting(const std::vector<std::string>& lines, const std::string& prefix,
                         size_t nth = 0) {
    bool launched = false;
    for (const auto& line : lines) {
        launched = launched || line.rfind("snapshot ", 0) == 0;
        if (launched && line.rfind(prefix, 0) == 0 && nth-- == 0) {
            return line;
        }
    }
    return "";
}

using orv::testing::cloudStoreAnswer;

nlohmann::json statusOf(const std::string& line) {
    const std::string prefix = "ok ";
    if (line.rfind(prefix, 0) != 0) {
        ADD_FAILURE() << line;
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(line.substr(prefix.size()), nullptr, false);
}

TEST(CloudServiceSessionTest, WithoutTheCloudServicesTheCommandsSaySo) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const auto lines = cloudSessionLines({"--headless", "--data", data.string()},
                                         "cloud status\ncloud on\ncloud signin alice\nquit\n");
    EXPECT_EQ(lineStarting(lines, "error", 0), "error: the cloud service is not configured");
    EXPECT_EQ(lineStarting(lines, "error", 1), "error: the cloud service is not configured");
    EXPECT_EQ(lineStarting(lines, "error", 2), "error: the cloud service is not configured");
}

TEST(CloudServiceSessionTest, ATestLoginSignsInListsTheDeviceAndSignsOut) {
    fnd::testing::CloudServerProcess server({"--allow-test-logins"});
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    ASSERT_EQ(server.clientConfig("CLOUD_SERVICES_TEST_LOGINS"), "test.orvane-cloud");
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());

    const auto lines = cloudSessionLines(
        {"--headless", "--data", data.string(), "--cloud-config", config.string()},
        "cloud status\ncloud on\ncloud signin Not/A/Name\ncloud signin alice\ncloud status\n"
        "cloud devices\ncloud signout\ncloud status\ncloud signin bob\nquit\n");
    const auto answers = orv::testing::cloudSessionAnswers(lines);
    ASSERT_EQ(answers.size(), 10u) << ::testing::PrintToString(lines);  // and the quit
    const auto before = statusOf(answers[0]);
    EXPECT_EQ(before["available"], false);
    EXPECT_EQ(before["active"], false);
    EXPECT_EQ(before["statusText"], nullptr);
    EXPECT_EQ(answers[1], "error: not available yet");
    EXPECT_EQ(answers[2].rfind("error: ", 0), 0u) << answers[2];
    EXPECT_EQ(answers[3], "ok");
    const auto signedIn = statusOf(answers[4]);
    EXPECT_EQ(signedIn["available"], true);
    EXPECT_EQ(signedIn["enabled"], false);
    EXPECT_EQ(answers[5], "ok 1");
    bool listed = false;
    for (const auto& line : lines) {
        listed = listed || line.find(" (this device)") != std::string::npos;
    }
    EXPECT_TRUE(listed) << ::testing::PrintToString(lines);
    EXPECT_EQ(answers[6], "ok");
    EXPECT_EQ(statusOf(answers[7])["available"], false);
    EXPECT_EQ(answers[8], "ok") << "bob signs in after alice";
    EXPECT_EQ(cloudStoreAnswer(server, "SELECT COUNT(*) FROM sync_users"), "2");
    // The engine's store was reset for bob: alice's row is gone, bob's alone is kept.
    fs::path store = data / "Documents" / ".ovc" / "syncStore.db";
    ASSERT_TRUE(fs::exists(store)) << store;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM `user`", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
