#pragma once

// The widgets suite of a test's own data folder, written as another program writes it
// (python3's plistlib, never our writer), and goal snapshots in the JSON the application sends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::widgets::testing {

// One goal snapshot's JSON object, every required key present, written by hand.
inline std::string goalJSON(const std::string& identifier, const std::string& profileId,
                            const std::string& name) {
    return R"({"identifier":")" + identifier +
           R"(","goalType":0,"periodicityType":2,"name":")" + name +
           R"(","isCompleted":false,"isAchieved":false,"totalSumString":"$200.00",)"
           R"("currentSumString":"$50.00","currentSumColorType":2,"isStandardImage":true,)"
           R"("goalImageTintColorType":2,"profileId":")" +
           profileId +
           R"(","arcViewModel":{"isNegativeColor":false,"isDisabledColor":false,)"
           R"("percent":0.25,"fillBackground":false,"fillBorder":true,"clockwiseFill":true}})";
}

// The application's first-run prompts already answered, as its own program tests seed them, so
// a script run by the application on `data` starts on the tabs.
inline void seedApplicationSettings(const std::filesystem::path& data) {
    const std::filesystem::path file =
        data / "Library" / "Application Support" / "com.kestrix.Orvane" / ".userDefaults.plist";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>firstRunGuideShowed</key>\n\t<true/>\n"
                           "\t<key>SalesAndPromotionsRequestShown</key>\n\t<true/>\n"
                           "\t<key>Online Banking_Accept_Version</key>\n\t<integer>1</integer>\n"
                           "\t<key>Online Banking_Accept_isSentToServer</key>\n\t<true/>\n"
                           "</dict>\n</plist>\n";
}

class GoalsWidgetSuiteTest : public fnd::testing::SandboxTest {
protected:
    static std::string groupName() {
        return fnd::Bundle::mainBundle()
            .objectForInfoDictionaryKey("WIDGETS_GROUP_CONTAINER_ID")
            .stringOr({});
    }
    static std::filesystem::path suitePath() {
        const std::string group = groupName();
        return fnd::Sandbox::appGroupContainer(group) / "Library" / "Preferences" /
               (group + ".plist");
    }
    // Moves to a data folder of its own (a table row's), so its suite is read afresh.
    void useDataFolder(const std::string& name) { fnd::Sandbox::setRoot(root() / name); }

    // Writes the suite from `spec` (see write_suite.py) through python3's plistlib.
    void writeSuite(const std::string& spec) {
        const std::filesystem::path specFile = fnd::Sandbox::root() / "suite-spec.json";
        std::ofstream(specFile) << spec;
        const std::string command = std::string("python3 ") + ORVANE_WIDGETS_SUITE_WRITER + " '" +
                                    specFile.string() + "' '" + suitePath().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << spec;
    }
    // The suite's file as our property-list reader sees it; null when there is none.
    static fnd::Value storedSuite() {
        auto read = fnd::PropertyList::readFile(suitePath());
        return read.ok() ? *read : fnd::Value();
    }
    // The text of a data entry of the suite's file.
    static std::optional<std::string> storedText(const std::string& key) {
        const fnd::Value suite = storedSuite();
        const fnd::Value* entry = suite.find(key);
        if (!entry || !entry->data()) {
            return std::nullopt;
        }
        return entry->data()->toString();
    }

    static std::shared_ptr<GoalsWidgetDataProvider> provider() {
        auto made = GoalsWidgetDataProvider::make();
        EXPECT_TRUE(made);
        return made;
    }
};

}  // namespace orv::widgets::testing
