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

// The "on" attribute of the switch `id` in a host's tree (its node's attributes follow its
// id; "" when it does not show).
std::string switchState(const std::string& tree, const std::string& id) {
    const auto at = tree.find("\"id\":\"" + id + "\"");
    if (at == std::string::npos) return {};
    const auto on = tree.find("\"on\":\"", at);
    if (on == std::string::npos) return {};
    return tree.substr(on + 6, tree.find('"', on + 6) - (on + 6));
}

// Through the guide's pages to its end (the consent page last), then until the consent log's
// request has its answer (an advance alone does not wait for the network).
const std::string kThroughTheGuide =
    "tap guide.start\ntap guide.start\ntap guide.start\ntap guide.start\ntap guide.start\n"
    "tap guide.start\ntap guide.start\nadvance 2\nawait-replies\n";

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

    lines = orv::testing::cloudSessionLines(arguments, "advance 3\nawait-replies\nquit\n");
    const auto log = consentLogOf(server);
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::to_string(log[0]["actionDate"].get<long long>()), date);
    EXPECT_EQ(appWideValue(data, "Online Banking_Accept_isSentToServer"), "True");
}

// More > Settings > the mailing row of a signed-in user shows the server's flags (tips on and
// sales off for a new user); switching sales on and leaving the screen sends the flags to
// "/notifications/subscribe", and the next visit reads sales on from the server.
TEST_F(ConsentSessionTest, ASignedInUsersMailingChoiceReachesTheServerWhenTheScreenIsLeft) {
    ASSERT_FALSE(server.url().empty()) << server.startError();
    orv::testing::seedFirstRunGuideShown(data);
    // A user whose address is verified: the settings show the mailing row to such a user only.
    const nlohmann::json user = {
        {"attributes",
         {{"email", "mia@example.com"}, {"name", "mia"}, {"email_verified", "true"}}},
        {"password", orv::testing::cloudTestPassword()}};
    ASSERT_EQ(server.control("POST", "/identity/users", user.dump()).status, 200);
    const std::string signIn = "cloud signin mia@example.com " + orv::testing::cloudTestPassword();
    // The flags on the screen come from the server's answer to the check on opening.
    const std::string toMailing = "tap tab.4\nadvance 1\ntap more.settings\nadvance 1\n"
                                  "tap settings.maillist\nadvance 2\nawait-replies\n";
    const long long before = server.requestLogEnd();
    auto lines = orv::testing::cloudSessionLines(
        arguments, signIn + "\nadvance 2\nawait-replies\n" + toMailing +
                       "tree\ntap maillist.sales\nadvance 1\ntap nav.back\nadvance 2\n"
                       "await-replies\nquit\n");
    const std::string all = joined(lines);
    EXPECT_EQ(switchState(all, "maillist.tips"), "YES") << all.substr(0, 2000);
    EXPECT_EQ(switchState(all, "maillist.sales"), "NO");
    // The sign-in's own reading of the flags, the check on opening and the update on leaving.
    EXPECT_EQ(server.requestsTo("/api/notifications/subscribe", before), 3) << all.substr(0, 2000);

    // The check's answer held back: the screen waits for it before it is read.
    ASSERT_TRUE(server.armFault(R"({"match": {"path": "/api/notifications/subscribe"}, )"
                                R"("action": "delay", "ms": 1500, "times": 1})"));
    const long long later = server.requestLogEnd();
    lines = orv::testing::cloudSessionLines(arguments, toMailing + "tree\nquit\n");
    EXPECT_GE(server.requestsTo("/api/notifications/subscribe", later), 1);
    EXPECT_EQ(switchState(joined(lines), "maillist.sales"), "YES");
}

}  // namespace
