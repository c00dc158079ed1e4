// The cloud service's host commands over the running program and a loopback cloud server that
// takes test logins: the sign-in stores the user on both sides, the device list names this
// device, turning the switch off when it is not on changes nothing, and the sign-out marks the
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
                                         "cloud status\ncloud on\ncloud signin alice@example.com password-1\nquit\n");
    EXPECT_EQ(lineStarting(lines, "error", 0), "error: the cloud service is not configured");
    EXPECT_EQ(lineStarting(lines, "error", 1), "error: the cloud service is not configured");
    EXPECT_EQ(lineStarting(lines, "error", 2), "error: the cloud service is not configured");
}

TEST(CloudServiceSessionTest, AUserSignsInWithThePasswordListsTheDeviceAndSignsOut) {
    fnd::testing::CloudServerProcess server({"--allow-test-logins"});
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());
    const std::string alice = orv::testing::makeCloudUser(server, "alice");
    const std::string bob = orv::testing::makeCloudUser(server, "bob");

    const auto lines = cloudSessionLines(
        {"--headless", "--data", data.string(), "--cloud-config", config.string()},
        "cloud status\ncloud off\ncloud signin alice@example.com wrong-password\n" + alice +
            "\ncloud status\ncloud devices\ncloud signout\ncloud status\n" + bob + "\nquit\n");
    const auto answers = orv::testing::cloudSessionAnswers(lines);
    ASSERT_EQ(answers.size(), 10u) << ::testing::PrintToString(lines);  // and the quit
    const auto before = statusOf(answers[0]);
    EXPECT_EQ(before["available"], false);
    EXPECT_EQ(before["active"], false);
    EXPECT_EQ(before["statusText"], nullptr);
    EXPECT_EQ(answers[1], "ok");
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

// The sharing commands as a person types them: nothing is sent before a sign-in, a profile the
// list lacks or a key of another form never reaches the service, and the service's refusals (a
// profile it does not hold, a code it does not know) come back as the answer.
TEST(CloudServiceSessionTest, TheSharingCommandsCheckTheirWordsAndPassTheRefusalsOn) {
    fnd::testing::CloudServerProcess server({"--allow-test-logins"});
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());
    const std::string alice = orv::testing::makeCloudUser(server, "alice");
    const std::string first = "00000000-0000-0000-0000-000000000001";
    const std::string chosen = "5E000000-0000-4000-8000-00000000C0DE";
    struct Step {
        std::string command;
        std::string answer;  // a prefix for the server's own refusal texts
        bool prefixOnly;
    };
    const std::vector<Step> steps = {
        {"cloud share " + first, "error: No user is signed in", false},
        {"cloud accept 12345678 " + chosen, "error: No user is signed in", false},
        {"cloud share", "error: usage: cloud share PROFILE", false},
        {"cloud accept 12345678", "error: usage: cloud accept CODE PROFILE", false},
        {alice, "ok", false},
        {"cloud share 5E000000-0000-4000-8000-000000000000", "error: no profile 5E000000-0000-4000-8000-000000000000", false},
        // The first profile was never pushed: the service owns no such profile of alice's.
        {"cloud share " + first, "error: ", true},
        {"cloud accept 12345678 ../escape", "error: not a profile key: ../escape", false},
        {"cloud accept 12345678 " + chosen, "error: The invitation code is not valid.", false},
    };
    std::string input;
    for (const auto& step : steps) {
        input += step.command + "\n";
    }
    input += "quit\n";
    const auto lines = cloudSessionLines(
        {"--headless", "--data", data.string(), "--cloud-config", config.string()}, input);
    const auto answers = orv::testing::cloudSessionAnswers(lines);
    ASSERT_GE(answers.size(), steps.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].command);
        if (steps[i].prefixOnly) {
            EXPECT_EQ(answers[i].rfind(steps[i].answer, 0), 0u) << answers[i];
            EXPECT_EQ(answers[i].find("no profile"), std::string::npos) << answers[i];
        } else {
            EXPECT_EQ(answers[i], steps[i].answer);
        }
    }
    // No code was ever made, and the unknown one counts against alice.
    EXPECT_EQ(cloudStoreAnswer(server, "SELECT COUNT(*) FROM sync_share_codes"), "0");
    EXPECT_EQ(cloudStoreAnswer(server, "SELECT COUNT(*) FROM sync_share_failures"), "1");
}

// A data folder signed in through the account session, opened again locked: once protected data
// comes the session resumes and the More tab's account row names the user. The user deleted on
// the server (its identity with it), the next start meets the identity pool's ResourceNotFound:
// the row shows the signed-out state and the sync service is none.
TEST(CloudServiceSessionTest, ALockedLaunchResumesAndADeletedUserIsSignedOutAtTheNextStart) {
    fnd::testing::CloudServerProcess server;
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());
    const std::string alice = orv::testing::makeCloudUser(server, "alice");
    const std::vector<std::string> start = {"--headless", "--data", data.string(), "--cloud-config",
                                            config.string()};
    const auto first = orv::testing::cloudSessionAnswers(cloudSessionLines(start, alice + "\ncloud on\nquit\n"));
    ASSERT_GE(first.size(), 2u);
    ASSERT_EQ(first[0], "ok");
    ASSERT_EQ(first[1], "ok");

    auto locked = start;
    locked.push_back("--locked");
    const auto resumed = cloudSessionLines(locked, "protected-data on\ncloud status\ntap tab.4\ntree\nquit\n");
    std::string tree;
    for (const auto& line : resumed) {
        if (line.rfind("{", 0) == 0 && line.find("more.account") != std::string::npos) tree = line;
    }
    ASSERT_FALSE(tree.empty()) << ::testing::PrintToString(resumed);
    // The row's title label (the tree quotes a label's text).
    const std::string row = tree.substr(tree.find("more.account"), 1200);
    EXPECT_NE(row.find(R"("text":"\"alice\"")"), std::string::npos) << "the account row names the user: " << row;

    ASSERT_EQ(server.control("DELETE", "/identity/users/alice@example.com").status, 200);
    const auto goneLines = cloudSessionLines(start, "cloud sync\ncloud sync\ncloud status\ntap tab.4\ntree\nquit\n");
    const auto gone = orv::testing::cloudSessionAnswers(goneLines);
    ASSERT_GE(gone.size(), 3u);
    const auto status = statusOf(gone[2]);
    EXPECT_EQ(status["available"], false) << gone[2];
    EXPECT_EQ(status["enabled"], false) << "the sync service is none";
    std::string after;
    for (const auto& line : goneLines) {
        if (line.rfind("{", 0) == 0 && line.find("more.account") != std::string::npos) after = line;
    }
    ASSERT_FALSE(after.empty());
    const std::string signedOut = after.substr(after.find("more.account"), 1200);
    EXPECT_EQ(signedOut.find(R"("text":"\"alice\"")"), std::string::npos) << "signed out: " << signedOut;
}

}  // namespace
