// Analytics over the running program and a loopback cloud server: a fresh data folder driven
// through tabs, two reports and the background sends nothing; with the choice switched on the
// next launch uploads the device endpoint's attributes, the background submits the reports'
// events and the signed-in user's id reaches the endpoint. The server's analytics.jsonl and its
// store are the oracle.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

std::vector<nlohmann::json> analyticsLogOf(const fnd::testing::CloudServerProcess& server) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(fs::path(server.dataFolder()) / "data" / "logs" / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Sets an app-wide boolean in the data folder's settings file, as a settings screen would have
// stored it (read with python3's plistlib, apart from our own reader).
void setAppWideBool(const fs::path& data, const std::string& key, bool value) {
    const std::string file = orv::testing::settingsFileIn(data).string();
    const std::string script =
        "import plistlib,sys\n"
        "p=sys.argv[1]\n"
        "d=plistlib.load(open(p,'rb'))\n"
        "d[sys.argv[2]]=sys.argv[3]=='1'\n"
        "plistlib.dump(d,open(p,'wb'),fmt=plistlib.FMT_XML)\n";
    const fs::path scriptFile = data.parent_path() / "set.py";
    std::ofstream(scriptFile) << script;
    const std::string command = "python3 '" + scriptFile.string() + "' '" + file + "' '" + key +
                                "' " + (value ? "1" : "0");
    ASSERT_EQ(0, std::system(command.c_str())) << command;
}

// The tabs, then the report of `row` (a report screen has no way back to the list headless, so
// each launch opens one).
std::string tabsAndReport(int row) {
    return "tap tab.1\ntap tab.2\ntap tab.3\nadvance 1\ntap reports.row." + std::to_string(row) +
           "\nadvance 1\n";
}

TEST(AnalyticsSessionTest, SilentOnAFreshFolderThenUploadsOnceSwitchedOn) {
    fnd::testing::CloudServerProcess server({"--allow-test-logins"});
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());
    const std::vector<std::string> arguments = {"--headless", "--data", data.string(),
                                                "--cloud-config", config.string()};

    std::vector<std::string> lines;
    for (int row : {4, 1}) {
        lines = orv::testing::cloudSessionLines(
            arguments, tabsAndReport(row) + "resign\nbackground\nadvance 2\nquit\n");
    }
    EXPECT_TRUE(fs::exists(fs::path(server.dataFolder()) / "data" / "logs" / "analytics.jsonl"));
    EXPECT_TRUE(analyticsLogOf(server).empty()) << ::testing::PrintToString(lines);

    setAppWideBool(data, "FlurryStateKey", true);
    const std::string signIn = orv::testing::makeCloudUser(server, "alice");
    lines = orv::testing::cloudSessionLines(
        arguments, signIn + "\nadvance 1\n" + tabsAndReport(4) +
                       "resign\nbackground\nadvance 2\nforeground\nactive\nquit\n");
    lines = orv::testing::cloudSessionLines(
        arguments, tabsAndReport(1) + "resign\nbackground\nadvance 2\nquit\n");
    const auto log = analyticsLogOf(server);
    ASSERT_FALSE(log.empty()) << ::testing::PrintToString(lines);
    std::set<std::string> attributes;
    std::vector<std::string> events;
    std::string deviceEndpoint;
    for (const auto& line : log) {
        if (line["operation"] == "UpdateEndpoint") {
            deviceEndpoint = line["endpoint"];
            for (const auto& name : line["attributes"]) attributes.insert(name);
        }
        for (const auto& type : line["events"]) events.push_back(type);
    }
    for (const char* key : {"SyncType", "OnlineBanking", "AnalitycsDisabled", "EndpointLocalization",
                            "goalSaveMoney", "goalPayOffDebt"}) {
        EXPECT_TRUE(attributes.count(key)) << key << " " << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(2, std::count(events.begin(), events.end(), "ReportCall"))
        << ::testing::PrintToString(events) << ::testing::PrintToString(lines);

    // The endpoint as the server keeps it: the values the sources gave and the user signed in.
    const std::string body = orv::testing::cloudStoreAnswer(
        server, "SELECT body FROM analytics_endpoints WHERE endpoint_id = '" + deviceEndpoint + "'");
    const auto endpoint = nlohmann::json::parse(body, nullptr, false);
    ASSERT_TRUE(endpoint.is_object()) << body;
    EXPECT_EQ(nlohmann::json({"False"}), endpoint["Attributes"]["AnalitycsDisabled"]);
    EXPECT_EQ(nlohmann::json({"None"}), endpoint["Attributes"]["OnlineBanking"]);
    EXPECT_EQ(nlohmann::json({"Disabled"}), endpoint["Attributes"]["SyncType"]);
    EXPECT_FALSE(endpoint["User"].value("UserId", nlohmann::json()).is_null()) << body;
}

}  // namespace
