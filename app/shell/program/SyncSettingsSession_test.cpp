// The sync settings in the running program: the More tab's sync row opens them; under the
// cloud service they list the signed-in user's profiles with the invitation row, and their
// cloud-data row opens the cloud-data rights screens; without a service the profiles are absent.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/RunningProgram.h"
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
    EXPECT_EQ(treesShowing(lines, "syncSettings.peers"), 1u) << "the device-to-device button";
}

// On a tablet the More row shows the settings as a popover whose close button closes it.
TEST(SyncSettingsSessionTest, OnATabletThePopoverHasItsCloseButton) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const auto lines = orv::testing::cloudSessionLines(
        {"--headless", "--data", data.string(), "--device", "pad"},
        kOpenSyncSettings + "tree\ntap syncSettings.close\nadvance 1\ntree\nquit\n");
    std::vector<std::string> trees;
    for (const auto& line : lines) {
        if (line.rfind("{", 0) == 0) trees.push_back(line);
    }
    ASSERT_EQ(trees.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(treesShowing(trees, "syncSettings.table"), 1u) << "the popover of the settings";
    EXPECT_EQ(treesShowing(trees, "syncSettings.close"), 1u) << "no close button";
    EXPECT_EQ(trees[1].find("\"id\":\"syncSettings.table\""), std::string::npos) << "the close button left it open";
    for (const auto& answer : orv::testing::cloudSessionAnswers(lines)) {
        EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << answer;
    }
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
    EXPECT_EQ(treesShowing(lines, "syncSettings.peers"), 0u) << "no device-to-device sync under the cloud service";
    EXPECT_EQ(treesShowing(lines, "cloudData.orvane"), 1u) << "the cloud-data rights screens";
    for (const auto& answer : answers) EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << answer;
}

// The device-to-device button: a backup of the open profile, then the browser of nearby devices
// over the settings; its Cancel closes it, back on the settings. (The exchange between two
// devices is the device-to-device cases' of the two-instance harness.)
TEST(SyncSettingsSessionTest, TheDeviceToDeviceButtonOpensTheBrowserOfNearbyDevices) {
    fnd::testing::TemporaryFolder folder;
    const fs::path runtime = folder.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    orv::testing::RunningProgram program(data, {"XDG_RUNTIME_DIR=" + runtime.string()});
    // Whether the key window shows (or, with `gone`, no longer shows) a view of the id, asked
    // until it does or a minute passed.
    const auto showsSoon = [&program](const std::string& id, bool gone = false) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < until) {
            const bool shown = program.send("tree").find("\"id\":\"" + id + "\"") != std::string::npos;
            if (shown != gone) return true;
            program.send("advance 1");
        }
        return false;
    };
    for (const char* id : {"tab.4", "more.sync", "syncSettings.peers"}) {
        ASSERT_TRUE(showsSoon(id)) << id;
        ASSERT_EQ(program.send(std::string("tap ") + id), "ok") << id;
    }
    ASSERT_TRUE(showsSoon("peer.cancel")) << "no browser";
    EXPECT_TRUE(showsSoon("peer.done"));
    std::size_t backups = 0;
    for (const auto& entry : fs::directory_iterator(data / "Documents")) backups += entry.path().extension() == ".back";
    EXPECT_GE(backups, 1u) << "no backup before browsing";
    ASSERT_EQ(program.send("tap peer.cancel"), "ok");
    EXPECT_TRUE(showsSoon("peer.cancel", true)) << "the browser stayed";
    EXPECT_TRUE(showsSoon("syncSettings.peers")) << "not back on the settings";
    EXPECT_EQ(program.finish(), 0);
}

}  // namespace
