// Consents over the running program and a loopback cloud server: on a fresh data folder the
// help guide's consent page accepts the active purposes and the server's consent log holds
// the record; a record the log's route failed stays unsent and the next launch sends it with
// its own date; the start-up request for sales and promotions shows once, and accepting while
// signed out keeps the consent across restarts. The server's consent.jsonl, its store and the
// settings file (read with python3's plistlib) are the oracles.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

std::vector<nlohmann::json> consentLogOf(const fnd::testing::CloudServerProcess& server) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(fs::path(server.dataFolder()) / "data" / "logs" / "consent.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The configuration the program takes, with the consent log's base.
fs::path consentConfig(const fnd::testing::CloudServerProcess& server, const fs::path& folder) {
    const fs::path config = orv::testing::writeCloudConfig(server, folder);
    nlohmann::json settings = nlohmann::json::parse(std::ifstream(config));
    settings["ConsentLogBaseURL"] = server.clientConfig("ConsentLogBaseURL");
    std::ofstream(config) << settings.dump();
    return config;
}

// An app-wide setting of the data folder as python3's plistlib reads it ("missing" when unset).
std::string appWideValue(const fs::path& data, const std::string& key) {
    const std::string command =
        "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
        "print(d.get(sys.argv[2], 'missing'))\" '" +
        orv::testing::settingsFileIn(data).string() + "' '" + key + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

// Through the guide's pages to its end (the consent page last), then a moment for the log.
const std::string kThroughTheGuide =
    "tap guide.start\ntap guide.start\ntap guide.start\ntap guide.start\ntap guide.start\n"
    "tap guide.start\ntap guide.start\nadvance 2\n";

// A fresh data folder configured for a server of its own that takes consent records.
class ConsentSessionTest : public ::testing::Test {
protected:
    fnd::testing::CloudServerProcess server{std::vector<std::string>{"--allow-test-logins"}};
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path config = consentConfig(server, folder.path());
    const std::vector<std::string> arguments = {"--headless", "--data", data.string(),
                                                "--cloud-config", config.string()};
};

TEST_F(ConsentSessionTest, TheGuidesConsentPageReachesTheLogAndTheSalesRequestShowsOnce) {
    ASSERT_FALSE(server.url().empty()) << server.startError();

    // The request for sales and promotions follows the guide in the same run: accepted signed
    // out.
    auto lines = orv::testing::cloudSessionLines(
        arguments, kThroughTheGuide + "tree\ntap sales.accept\nadvance 2\nquit\n");
    EXPECT_NE(joined(lines).find("\"sales.accept\""), std::string::npos);
    auto log = consentLogOf(server);
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(log[0]["action"], "Accept");
    // Analytics is off and iCloud sync too: online banking is the one active purpose.
    EXPECT_EQ(log[0]["consents"], nlohmann::json::parse(R"([{"type":"Online Banking","version":"1"}])"));
    EXPECT_EQ(log[0]["deviceId"].get<std::string>().size(), 32u);
    EXPECT_EQ(orv::testing::cloudStoreAnswer(server, "SELECT COUNT(*) FROM consent_records"), "1");
    EXPECT_EQ(appWideValue(data, "Online Banking_Accept_isSentToServer"), "True");
    EXPECT_EQ(appWideValue(data, "SalesAndPromotionsEnabledKey"), "True");
    EXPECT_EQ(appWideValue(data, "SalesAndPromotionsRequestShown"), "True");

    // Later starts neither ask again nor clear the consent.
    for (int run = 0; run < 2; ++run) {
        lines = orv::testing::cloudSessionLines(arguments, "advance 2\ntree\nquit\n");
        EXPECT_EQ(joined(lines).find("\"sales.accept\""), std::string::npos) << run;
        EXPECT_EQ(appWideValue(data, "SalesAndPromotionsEnabledKey"), "True") << run;
    }
    EXPECT_EQ(consentLogOf(server).size(), 1u);
}

TEST_F(ConsentSessionTest, ARecordTheLogsRouteFailedGoesAtTheNextLaunch) {
    ASSERT_FALSE(server.url().empty()) << server.startError();
    ASSERT_TRUE(server.armFault(
        R"({"match": {"service": "consent"}, "action": "status", "status": 503, "times": 5})"));
    auto lines = orv::testing::cloudSessionLines(arguments, kThroughTheGuide + "quit\n");
    EXPECT_TRUE(consentLogOf(server).empty()) << ::testing::PrintToString(lines);
    EXPECT_EQ(appWideValue(data, "Online Banking_Accept_isSentToServer"), "False");
    const std::string date = appWideValue(data, "Online Banking_Accept_ActionDate");
    ASSERT_NE(date, "missing");
    ASSERT_EQ(server.control("DELETE", "/faults").status, 200);

    lines = orv::testing::cloudSessionLines(arguments, "advance 3\nquit\n");
    const auto log = consentLogOf(server);
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::to_string(log[0]["actionDate"].get<long long>()), date);
    EXPECT_EQ(appWideValue(data, "Online Banking_Accept_isSentToServer"), "True");
}

}  // namespace
