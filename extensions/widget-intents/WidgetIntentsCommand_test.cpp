/*
 * Runs the intents program as a separate process on a test's own data folder and compares its
 * JSON, as python3 reads it, with what the widgets suite holds. The first test writes the suite by
 * hand; the second lets the application write it, then follows the same goals through the program,
 * the configuration store and the data provider's choice of content. The program, the provider and
 * the suite path all follow the sandbox root, so the root must be set before they are used.
 */
#include "extensions/widget-intents/WidgetIntentsCommand.h"

#include <gtest/gtest.h>

#include <fstream>

#include "extensions/widgets/data/SelectGoalIntent.h"
#include "extensions/widgets/data/testing/GoalsWidgetTestSupport.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/widgetkit/WidgetCenter.h"
#include "platform/widgetkit/WidgetConfigurationStore.h"

namespace orv::widgets {
namespace {

namespace fs = std::filesystem;
using testing::goalJSON;
using testing::seedApplicationSettings;

// What python3's json reads of the program's output: [[id, displayString, profileId, section
// title], ...] as JSON, or "null".
std::string optionsAsPythonReadsThem(const std::string& output) {
    const fs::path file = fnd::Sandbox::root() / "intents-output.txt";
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before python3 opens the file.
    std::ofstream(file) << output;
    std::string read = fnd::testing::commandOutput(std::string("python3 ") +
                                                   ORVANE_WIDGETS_SUITE_ORACLE + " options '" +
                                                   file.string() + "'");
    // The expected texts carry no line break at their end, so the command's own are dropped.
    while (!read.empty() && read.back() == '\n') {
        read.pop_back();
    }
    return read;
}

class WidgetIntentsProgramTest : public testing::GoalsWidgetSuiteTest {
protected:
    // The root is read at each call, so the program works on whichever data folder the test has
    // set last.
    fnd::testing::ProgramRun listGoals() {
        return fnd::testing::runPipedProgram(ORVANE_WIDGET_INTENTS_PROGRAM,
                                 {"--data", fnd::Sandbox::root().string(), "--list-goals"});
    }
};

TEST_F(WidgetIntentsProgramTest, TheOptionsAreOneLineOfJSON) {
    struct Case {
        const char* name;
        std::string suite;
        std::string options;
    };
    const Case cases[] = {
        {"granted",
         R"({"goalsArrayKey":{"$json":[)" + goalJSON("G1", "P1", "Café \\\"Ü\\\"") + "," +
             goalJSON("G2", "P1", "Café \\\"Ü\\\"") +
             R"(]},"profilesPermissionKey":{"P1":true},"currentProfileIdKey":"P1"})",
         R"([["G1", "Caf\u00e9 \"\u00dc\"", "P1", null], ["G2", "Caf\u00e9 \"\u00dc\"", "P1", null]])"},
        {"refused",
         R"({"goalsArrayKey":{"$json":[)" + goalJSON("G1", "P1", "Rent") +
             R"(]},"profilesPermissionKey":{"P1":false}})",
         "null"},
        {"no suite at all", "", "null"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, row0 to row2, so the last one really finds no suite
        // left by the rows before it.
        useDataFolder("row" + std::to_string(row++));
        if (!c.suite.empty()) {
            writeSuite(c.suite);
        }
        const fnd::testing::ProgramRun run = listGoals();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(optionsAsPythonReadsThem(run.output), c.options) << run.output;
    }
    // A valid option does not rescue an unknown one after it: the run ends with 2 and the goals
    // are not listed.
    const fnd::testing::ProgramRun wrong = fnd::testing::runPipedProgram(ORVANE_WIDGET_INTENTS_PROGRAM,
                                                      {"--list-goals", "--frobnicate"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.output.empty());
}

// Names the content by the first part that is set, the goal before the information state; with
// neither it is the placeholder.
std::string shownBy(const GoalsWidgetContent& content) {
    if (content.goalModel) {
        return "goal " + content.goalModel->identifier;
    }
    if (!content.infoType) {
        return "placeholder";
    }
    return *content.infoType == InfoType::selectGoal  ? "selectGoal"
           : *content.infoType == InfoType::noGoals   ? "noGoals"
                                                      : "grantAccess";
}

// The application saves two goals in a fresh profile; on the same data folder the intents
// program lists them, the widget's rule follows the suite as it changes, and a placed widget
// is what the widget service reports.
TEST_F(WidgetIntentsProgramTest, WhatTheApplicationWritesTheWidgetsRead) {
    const fs::path data = root() / "data";
    seedApplicationSettings(data);
    // The script saves a goal of 250 from the planner's hint and then one of 900 from the goals
    // header, which gives the two goals expected below.
    const fnd::testing::ProgramRun app = fnd::testing::runPipedProgram(
        ORVANE_BINARY, {"--headless", "--data", data.string()},
        "tap tab.0\nadvance 2\ntap planner.goalsHint\nadvance 1\n"
        "type goal.amount 250\nadvance 1\ntap goal.save\nadvance 2\n"
        "tap goals.header.action\nadvance 1\ntype goal.amount 900\nadvance 1\n"
        "tap goal.save\nadvance 2\nquit\n");
    ASSERT_EQ(app.status, 0) << app.output;
    // From here the suite path, the provider and the intents program use the folder the
    // application has just written; suitePath() is therefore asked only afterwards.
    fnd::Sandbox::setRoot(data);
    const std::string suite = suitePath().string();

    // The suite as python3 reads it: the application's order and the open profile.
    const std::string goals = fnd::testing::commandOutput(
        std::string("python3 ") + ORVANE_WIDGETS_SUITE_ORACLE + " goals '" + suite + "'");
    auto parsed = GoalsWidgetDataProvider::make()->loadGoals();
    ASSERT_EQ(parsed.size(), 2u) << goals;
    const std::string profile = parsed[0].profileId;
    ASSERT_FALSE(profile.empty());
    ASSERT_NE(goals.find("\"current\": \"" + profile + "\""), std::string::npos) << goals;

    // The intents program lists both, in that order, with their profile.
    const fnd::testing::ProgramRun listed = listGoals();
    ASSERT_EQ(listed.status, 0);
    std::string expected = "[";
    for (const GoalWidgetModel& goal : parsed) {
        ASSERT_NE(goals.find("[\"" + goal.identifier + "\""), std::string::npos) << goals;
        // The text starts as "[", one character long, so the first goal gets no comma and the
        // second does. The name goes in unescaped, which matches only while python3 prints it
        // unchanged.
        expected += std::string(expected.size() > 1 ? ", " : "") + "[\"" + goal.identifier +
                    "\", \"" + goal.name + "\", \"" + profile + "\", null]";
    }
    EXPECT_EQ(optionsAsPythonReadsThem(listed.output), expected + "]");
    // The identifiers' positions in python3's text show that the provider keeps the stored order.
    EXPECT_LT(goals.find(parsed[0].identifier), goals.find(parsed[1].identifier)) << goals;

    // A widget configured with the second goal, placed as the widget service keeps it.
    SelectGoalIntent configuration;
    auto second = std::make_shared<GoalIntent>(parsed[1].identifier, parsed[1].name);
    second->setProfileId(profile);
    configuration.setGoal(second);
    ASSERT_TRUE(wk::WidgetConfigurationStore().save(
        {"goals-1", "Orvane_Goals_Widget", wk::WidgetFamily::systemMedium,
         configuration.parametersJSON()}));
    wk::WidgetCenter::shared().reset();
    std::vector<wk::WidgetInfo> placed;
    wk::WidgetCenter::shared().getCurrentConfigurations(
        [&](const fnd::Result<std::vector<wk::WidgetInfo>>& answer) {
            // A failed ASSERT leaves only the lambda; `placed` then stays empty and the comparison
            // below fails as well.
            ASSERT_TRUE(answer.ok());
            placed = *answer;
        });
    EXPECT_EQ(placed, (std::vector<wk::WidgetInfo>{
                          {"Orvane_Goals_Widget", wk::WidgetFamily::systemMedium}}));
    // The intent is rebuilt from the stored parameters, so the goal's identifier and profile must
    // survive the round trip; chooseContent needs both to find the goal.
    SelectGoalIntent restored;
    ASSERT_TRUE(restored.setParametersJSON(
        wk::WidgetConfigurationStore().configuration("goals-1")->intentParameters));

    // One provider serves all three checks, so the later ones also show that it picks up what
    // another process writes to the suite.
    auto provider = GoalsWidgetDataProvider::make();
    EXPECT_EQ(shownBy(provider->chooseContent(restored.goal().get())),
              "goal " + parsed[1].identifier);
    ASSERT_EQ(std::system((std::string("python3 ") + ORVANE_WIDGETS_SUITE_ORACLE +
                           " drop-goal '" + suite + "' '" + parsed[1].identifier + "'")
                              .c_str()),
              0);
    // The first goal is still in the list, so the widget asks for another choice and does not
    // report an empty list.
    EXPECT_EQ(shownBy(provider->chooseContent(restored.goal().get())), "selectGoal");
    ASSERT_EQ(std::system((std::string("python3 ") + ORVANE_WIDGETS_SUITE_ORACLE +
                           " set-access '" + suite + "' '" + profile + "' false")
                              .c_str()),
              0);
    // Access is checked before the goal is looked up, so this state wins although the configured
    // goal is gone too.
    EXPECT_EQ(shownBy(provider->chooseContent(restored.goal().get())), "grantAccess");
    EXPECT_EQ(optionsAsPythonReadsThem(listGoals().output), "null");
}

}  // namespace
}  // namespace orv::widgets
