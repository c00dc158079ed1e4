#include "extensions/today/TodayViewController.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The deployment values the extension shares with the application are the application's own.
TEST(TodayExtensionBundle, SharedInfoValuesAreTheApplications) {
    const auto extension = fnd::PropertyList::readFile(std::string(ORVANE_TODAY_BUNDLE) +
                                                       "/Info.plist");
    const auto application = fnd::PropertyList::readFile(std::string(ORVANE_APPLICATION_BUNDLE) +
                                                         "/Info.plist");
    ASSERT_TRUE(extension.ok());
    ASSERT_TRUE(application.ok());
    for (const char* key : {"CFBundleDisplayName", TodayContract::kGroupContainerIdInfoKey,
                            TodayContract::kUrlSchemeInfoKey}) {
        ASSERT_TRUE((*extension)[key].isString()) << key;
        EXPECT_EQ((*extension)[key], (*application)[key]) << key;
    }
    // A link is the stored scheme plus a host, so the scheme carries its "://".
    EXPECT_EQ((*extension)[TodayContract::kUrlSchemeInfoKey].stringOr(""), "orvane-today://");
    // The application takes both widget schemes' links.
    std::vector<std::string> schemes;
    for (const auto& type : *(*application)["CFBundleURLTypes"].array()) {
        for (const auto& scheme : *type["CFBundleURLSchemes"].array()) {
            schemes.push_back(scheme.stringOr(""));
        }
    }
    EXPECT_NE(std::find(schemes.begin(), schemes.end(), "orvane-today"), schemes.end());
    EXPECT_NE(std::find(schemes.begin(), schemes.end(), "orvane-widget"), schemes.end());

    fnd::Bundle bundle(ORVANE_TODAY_BUNDLE);
    for (const char* key : {"TodayViewEmtyText", "WidgetUnlockToViewDataLabelFormat",
                            "ShowAllTitle", "WidgetMoreTitle", "ResheduleTomorrow",
                            "Reshedule3Days", "ResheduleNextWeek", "DeleteFutureEnteres",
                            "DeleteCurrentPlanButtonTitle", "CancelButtonTitle", "SaveButtonTitle"}) {
        EXPECT_NE(bundle.localizedString(key), key) << key;
    }
}

// The program itself, headless with its links recorded: the host's commands reach the widget
// and its answers are the host's.
TEST(TodayExtensionProgram, RunsTheWidgetUnderTheTodayHost) {
    fnd::testing::TemporaryFolder data;
    auto program = fnd::testing::startPipedProgram(
        ORVANE_TODAY_PROGRAM, {"--headless", "--data", data.path().string(), "--record-links"},
        {"DISPLAY=", "WAYLAND_DISPLAY="}, {"ORVANE_EXTENSION_RESOURCES="});
    ASSERT_GT(program.pid, 0);
    fnd::testing::PipedLines lines(program.output);
    // Answers the command's last line, after what it printed before.
    const auto send = [&](const std::string& command, std::vector<std::string>* printed = nullptr) {
        const std::string line = command + "\n";
        EXPECT_EQ(::write(program.input, line.data(), line.size()), ssize_t(line.size()));
        // "ok" or "error: ..." or JSON ends each answer.
        while (auto next = lines.next(20)) {
            if (next->starts_with("ok") || next->starts_with("error") || next->starts_with("{")) {
                return *next;
            }
            if (printed) {
                printed->push_back(*next);
            }
        }
        return std::string("(no answer)");
    };
    // The unlock cover's entry in a tree: hidden or not.
    const auto coverShows = [](const std::string& tree) {
        const size_t at = tree.find(R"("id":"today.unlock")");
        if (at == std::string::npos) {
            return false;
        }
        const size_t end = tree.find("subviews", at);
        return tree.substr(at, end - at).find("hidden") == std::string::npos;
    };
    // The launch: the data folder line, then the launch picture's path.
    EXPECT_EQ(send(""), "ok");
    EXPECT_EQ(send("widget-size"), "ok 359x110 of 359x110 compact");
    EXPECT_EQ(send("widget-mode expanded"), "ok expanded");
    // Nothing shared yet: the strip alone at the smallest height.
    EXPECT_EQ(send("widget-size"), "ok 359x220 of 359x616 expanded");
    // Loaded at start, and the application has written no stamp since.
    EXPECT_EQ(send("widget-update"), "ok noData");
    EXPECT_FALSE(coverShows(send("tree")));
    EXPECT_EQ(send("protected-data off"), "ok");
    const std::string tree = send("tree");
    EXPECT_TRUE(coverShows(tree)) << tree;
    EXPECT_NE(tree.find("Show Less"), std::string::npos) << tree;
    std::vector<std::string> printed;
    EXPECT_EQ(send("widget-open orvane-today://tw_new_transaction", &printed), "ok");
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), "open-url orvane-today://tw_new_transaction");
    EXPECT_EQ(send("quit"), "ok");
    ::close(program.input);
    int status = 0;
    ASSERT_EQ(::waitpid(program.pid, &status, 0), program.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(program.output);
}

// `--mode expanded` starts the widget as the user left it; another mode word is refused.
TEST(TodayExtensionProgram, StartsInTheModeAsked) {
    struct Case {
        const char* mode;
        int exitCode;
        std::string size;
    };
    const Case cases[] = {{"expanded", 0, "ok 359x220 of 359x616 expanded"},
                          {"compact", 0, "ok 359x110 of 359x110 compact"},
                          {"large", 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fnd::testing::TemporaryFolder data;
        auto program = fnd::testing::startPipedProgram(
            ORVANE_TODAY_PROGRAM,
            {"--headless", "--data", data.path().string(), "--record-links", "--mode", c.mode},
            {"DISPLAY=", "WAYLAND_DISPLAY="}, {"ORVANE_EXTENSION_RESOURCES="});
        ASSERT_GT(program.pid, 0);
        fnd::testing::PipedLines lines(program.output);
        const std::string commands = "widget-size\nquit\n";
        EXPECT_EQ(::write(program.input, commands.data(), commands.size()),
                  ssize_t(commands.size()));
        ::close(program.input);
        std::string size;
        while (auto next = lines.next(20)) {
            if (next->starts_with("ok ")) {
                size = *next;
                break;
            }
        }
        EXPECT_EQ(size, c.size);
        int status = 0;
        ASSERT_EQ(::waitpid(program.pid, &status, 0), program.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        ::close(program.output);
    }
}

}  // namespace
}  // namespace orv
