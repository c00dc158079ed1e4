// The sync-service switch in the running program beside a loopback cloud server: a settings
// file with both sync switches on, as an older build leaves it, is repaired at launch to
// iCloud with the cloud switch off (a WARN line in the log) before the cloud engine starts,
// and `cloud on` / `cloud off` go through the switch.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// What the program answered after its launch picture ("ok …" and "error: …" lines).
std::vector<std::string> switchSessionAnswers(const std::vector<std::string>& arguments,
                                              const std::string& input) {
    return orv::testing::cloudSessionAnswers(orv::testing::cloudSessionLines(arguments, input));
}

// The two switches of the settings file as Python's own property-list reader finds them
// ("absent" for a key the file does not hold).
std::string switchesReadByPython(const fs::path& file) {
    return fnd::testing::commandOutput(
        "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
        "print(d.get(\"useiCloud\",\"absent\"), d.get(\"OVCSync_enabled\",\"absent\"))' '" +
        file.string() + "'");
}

// The settings file an older build leaves: the start-up prompts shown and both sync switches
// on.
void writeBothSwitchesOn(const fs::path& data) {
    const fs::path file = orv::testing::settingsFileIn(data);
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>firstRunGuideShowed</key>\n\t<true/>\n"
                           "\t<key>SalesAndPromotionsRequestShown</key>\n\t<true/>\n"
                           "\t<key>useiCloud</key>\n\t<true/>\n"
                           "\t<key>OVCSync_enabled</key>\n\t<true/>\n"
                           "</dict>\n</plist>\n";
}

// How many times the general log of the data folder says it repaired the switches.
size_t repairWarningsIn(const fs::path& data) {
    std::ifstream log(data / "Library" / "Caches" / "Logs" / "orvane.log");
    std::stringstream text;
    text << log.rdbuf();
    const std::string all = text.str();
    size_t count = 0;
    for (size_t at = all.find("both sync switches were on"); at != std::string::npos;
         at = all.find("both sync switches were on", at + 1)) {
        ++count;
    }
    return count;
}

TEST(SyncSwitchSessionTest, BothSwitchesOnAreRepairedToICloudAtLaunch) {
    fnd::testing::CloudServerProcess server({"--allow-test-logins"});
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    writeBothSwitchesOn(data);
    ASSERT_EQ(switchesReadByPython(orv::testing::settingsFileIn(data)), "True True\n");
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());

    const auto answers =
        switchSessionAnswers({"--headless", "--data", data.string(), "--cloud-config", config.string()},
                             "cloud status\nquit\n");
    ASSERT_GE(answers.size(), 1u);
    ASSERT_EQ(answers[0].rfind("ok ", 0), 0u) << answers[0];
    const auto status = nlohmann::json::parse(answers[0].substr(3), nullptr, false);
    EXPECT_EQ(status["enabled"], false) << "the cloud engine started with its switch off";
    EXPECT_EQ(switchesReadByPython(orv::testing::settingsFileIn(data)), "True False\n");
    EXPECT_EQ(repairWarningsIn(data), 1u);

    // A second launch finds nothing to repair: iCloud stays the service, no new WARN line.
    (void)switchSessionAnswers({"--headless", "--data", data.string(), "--cloud-config", config.string()},
                               "quit\n");
    EXPECT_EQ(switchesReadByPython(orv::testing::settingsFileIn(data)), "True False\n");
    EXPECT_EQ(repairWarningsIn(data), 1u);
}

// `cloud off` under iCloud leaves iCloud on; `cloud on` then moves the service to the cloud:
// the iCloud switch goes off and the cloud switch on, in the file as well.
TEST(SyncSwitchSessionTest, TheHostsCloudSwitchGoesThroughTheSyncSwitch) {
    fnd::testing::CloudServerProcess server({"--allow-test-logins"});
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    writeBothSwitchesOn(data);
    const fs::path config = orv::testing::writeCloudConfig(server, folder.path());
    const auto answers =
        switchSessionAnswers({"--headless", "--data", data.string(), "--cloud-config", config.string()},
                             "cloud off\ncloud on\nquit\n");
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers[0], "ok");
    EXPECT_EQ(answers[1], "ok");
    EXPECT_EQ(switchesReadByPython(orv::testing::settingsFileIn(data)), "False True\n");
}

}  // namespace
