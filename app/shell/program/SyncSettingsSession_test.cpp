// The sync settings in the running program: the More tab's sync row opens them; under the
// cloud service they list the signed-in user's profiles with the invitation row, and their
// cloud-data row opens the cloud-data rights screens; without a service the profiles are absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

const std::string kOpenSyncSettings = "tap tab.4\nadvance 1\ntap more.sync\nadvance 1\n";

// The number of tree dumps among the lines that show a view of that id.
size_t treesShowing(const std::vector<std::string>& lines, const std::string& id) {
    size_t count = 0;
    for (const auto& line : lines) {
        if (line.find("\"id\":\"" + id + "\"") != std::string::npos) ++count;
    }
    return count;
}

TEST(SyncSettingsSessionTest, WithoutAServiceTheSettingsShowTheServicesAndTheCloudData) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const auto lines = orv::testing::cloudSessionLines({"--headless", "--data", data.string()},
                                                       kOpenSyncSettings + "tree\nquit\n");
    for (const char* id : {"syncSettings.service.0", "syncSettings.service.1", "syncSettings.service.2",
                           "syncSettings.cloudData"}) {
        EXPECT_EQ(treesShowing(lines, id), 1u) << id;
    }
    EXPECT_EQ(treesShowing(lines, "syncSettings.accept"), 0u);
    EXPECT_EQ(treesShowing(lines, "syncSettings.profile.0"), 0u);
}

TEST(SyncSettingsSessionTest, UnderTheCloudServiceTheProfilesShowAndTheCloudDataOpens) {
    fnd::testing::CloudServerProcess server({"--allow-test-logins"});
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());
    const std::string alice = orv::testing::makeCloudUser(server, "alice", true);
    const auto lines = orv::testing::cloudSessionLines(
        {"--headless", "--data", data.string(), "--cloud-config", config.string()},
        alice + "\ncloud on\ncloud sync\n" + kOpenSyncSettings + "tree\ntap syncSettings.cloudData\nadvance 1\ntree\nquit\n");
    const auto answers = orv::testing::cloudSessionAnswers(lines);
    ASSERT_GE(answers.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(answers[0], "ok");
    EXPECT_EQ(answers[1], "ok");
    EXPECT_EQ(treesShowing(lines, "syncSettings.profile.0"), 1u) << "the profile of the data folder";
    EXPECT_EQ(treesShowing(lines, "syncSettings.accept"), 1u);
    EXPECT_EQ(treesShowing(lines, "cloudData.orvane"), 1u) << "the cloud-data rights screens";
    for (const auto& answer : answers) EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << answer;
}

}  // namespace
