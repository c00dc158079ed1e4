#include "extensions/widgets/program/WidgetsCommand.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <sstream>

#include "extensions/widgets/data/testing/GoalsWidgetTestSupport.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace orv::widgets {
namespace {

namespace fs = std::filesystem;
using testing::goalJSON;
using testing::seedApplicationSettings;

TEST(WidgetsCommandTest, TheArgumentsAreTakenOnlyInTheirForms) {
    struct Case {
        std::vector<const char*> arguments;
        bool taken;
    };
    const Case cases[] = {
        {{"--instance", "w1", "--render", "a.png"}, true},
        {{"--data", "D", "--instance", "w1", "--family", "medium", "--goal", "G", "--render",
          "a.png", "--snapshot"},
         true},
        {{"--instance", "w1", "--no-goal", "--render", "a.png", "--placeholder"}, true},
        {{"--list"}, true},
        {{"--data", "D", "--window"}, true},
        {{"--window", "--headless", "--record-links"}, true},
        {{"--list", "--headless"}, false},
        {{"--instance", "w1", "--render", "a.png", "--record-links"}, false},
        {{"--render", "a.png"}, false},                                       // no instance
        {{"--instance", "w1"}, false},                                        // no action
        {{"--instance", "w1", "--family", "large", "--render", "a.png"}, false},
        {{"--instance", "w1", "--goal", "G", "--no-goal", "--render", "a.png"}, false},
        {{"--instance", "w1", "--render", "a.png", "--placeholder", "--snapshot"}, false},
        {{"--instance", "w1", "--list"}, false},
        {{"--list", "--window"}, false},
        {{"--instance", "w1", "--render"}, false},                            // no file
        {{"--frobnicate"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"orvane-widgets"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::ostringstream err;
        const auto options =
            WidgetsCommand::parse(static_cast<int>(argv.size()), argv.data(), err);
        EXPECT_EQ(options.has_value(), c.taken) << argv.size() << " " << argv[1];
        EXPECT_EQ(err.str().empty(), c.taken);
    }
}

class WidgetsProgramTest : public testing::GoalsWidgetSuiteTest {
protected:
    fnd::testing::ProgramRun widgets(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--data", fnd::Sandbox::root().string()});
        return fnd::testing::runPipedProgram(ORVANE_WIDGETS_PROGRAM, arguments);
    }
    // What the program prints on standard error, then "rc=<status>".
    std::string widgetsErrors(const std::string& arguments) {
        return fnd::testing::commandOutput(std::string(ORVANE_WIDGETS_PROGRAM) + " --data '" +
                                           fnd::Sandbox::root().string() + "' " + arguments +
                                           " 2>&1 >/dev/null; echo rc=$?");
    }
    std::string png(const std::string& name) { return (root() / (name + ".png")).string(); }

    // Two goals of profile P1, the open one, with access; G2's current sum is `current`.
    void writeTwoGoals(const std::string& current, const std::string& theme = "0") {
        std::string second = goalJSON("G2", "P1", "Car");
        const std::string from = R"("currentSumString":"$50.00")";
        second.replace(second.find(from), from.size(), R"("currentSumString":")" + current + "\"");
        writeSuite(R"({"goalsArrayKey":{"$json":[)" + goalJSON("G1", "P1", "Rent") + "," + second +
                   R"(]},"profilesPermissionKey":{"P1":true},"currentProfileIdKey":"P1",)"
                   R"("currentColorTheme":)" + theme + "}");
    }
};

TEST_F(WidgetsProgramTest, RendersPlacedWidgetsAndPrintsTheirEntryAndLink) {
    writeTwoGoals("$50.00");
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;
        int pixelWidth;
    };
    const Case cases[] = {
        {{"--instance", "w1", "--family", "small", "--render", png("s")},
         "entry goal G1\nlink orvane-widget://showReport?goalId=G1\n", 510},
        {{"--instance", "w2", "--family", "medium", "--goal", "G2", "--render", png("m")},
         "entry goal G2\nlink orvane-widget://showReport?goalId=G2\n", 1092},
        // The placement is kept: the same instance again shows the same goal.
        {{"--instance", "w2", "--render", png("m2")},
         "entry goal G2\nlink orvane-widget://showReport?goalId=G2\n", 1092},
        {{"--instance", "w2", "--no-goal", "--render", png("m3")},
         "entry goal G1\nlink orvane-widget://showReport?goalId=G1\n", 1092},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        const fnd::testing::ProgramRun run = widgets(c.arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, c.printed);
        const auto image = cg::Image::imageWithContentsOfFile(c.arguments.back());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), 510);
    }
    const fnd::testing::ProgramRun listed = widgets({"--list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output, "w1 small no-goal\nw2 medium no-goal\n");
}

TEST_F(WidgetsProgramTest, AGoalTheIntentDoesNotOfferIsRefusedAndChangesNothing) {
    writeTwoGoals("$50.00");
    ASSERT_EQ(
        widgets({"--instance", "w2", "--family", "medium", "--goal", "G2", "--render", png("a")})
            .status,
        0);
    // What the intents extension offers is what the widget takes.
    const fnd::testing::ProgramRun offered = fnd::testing::runPipedProgram(
        ORVANE_WIDGET_INTENTS_PROGRAM, {"--data", fnd::Sandbox::root().string(), "--list-goals"});
    EXPECT_NE(offered.output.find("\"G2\""), std::string::npos);
    EXPECT_EQ(offered.output.find("\"G9\""), std::string::npos);

    EXPECT_EQ(widgetsErrors("--instance w2 --family small --goal G9 --render '" + png("b") + "'"),
              "orvane-widgets: the goal G9 is not offered\nrc=1\n");
    EXPECT_FALSE(fs::exists(png("b")));
    EXPECT_EQ(widgets({"--list"}).output, "w2 medium goal G2\n");

    // Without access nothing is offered.
    writeSuite(R"({"goalsArrayKey":{"$json":[)" + goalJSON("G1", "P1", "Rent") +
               R"(]},"profilesPermissionKey":{"P1":false},"currentProfileIdKey":"P1"})");
    EXPECT_EQ(widgets({"--instance", "w3", "--goal", "G1", "--render", png("c")}).status, 1);
    EXPECT_EQ(widgets({"--list"}).output, "w2 medium goal G2\n");
}

TEST_F(WidgetsProgramTest, TheNextRenderShowsWhatTheApplicationWroteSince) {
    writeTwoGoals("$50.00");
    ASSERT_EQ(widgets({"--instance", "w2", "--family", "medium", "--goal", "G2", "--render",
                       png("before")})
                  .status,
              0);
    writeTwoGoals("$75.00");
    ASSERT_EQ(widgets({"--instance", "w2", "--render", png("after")}).status, 0);
    const auto before = cg::Image::imageWithContentsOfFile(png("before"));
    const auto after = cg::Image::imageWithContentsOfFile(png("after"));
    ASSERT_TRUE(before && after);
    const auto difference = cg::testing::compareImages(*after, *before, 8);
    EXPECT_GT(difference.differingPixels, 0);
    // Only the current sum changed: its row of the small view, nothing of the chart.
    EXPECT_LT(difference.worstTileY, 170 * 3);
    EXPECT_LT(difference.worstTileX, 364 * 3 * 0.4);
}

TEST_F(WidgetsProgramTest, ThePlaceholderAndSnapshotRendersMatchTheirGoldens) {
    writeSuite("{}");
    for (const char* family : {"small", "medium"}) {
        SCOPED_TRACE(family);
        const struct {
            const char* option;
            std::string golden;
            std::string printed;
        } requests[] = {
            {"--placeholder", std::string("Placeholder-") + family,
             "entry goal test_id\nlink orvane-widget://showReport?goalId=test_id\n"},
            {"--snapshot", std::string("Snapshot-") + family,
             "entry goal test_id\nlink orvane-widget://showReport?goalId=test_id\n"},
        };
        for (const auto& request : requests) {
            const std::string out = png(request.golden);
            const fnd::testing::ProgramRun run = widgets(
                {"--instance", "gallery", "--family", family, "--render", out, request.option});
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output, request.printed);
            const auto image = cg::Image::imageWithContentsOfFile(out);
            ASSERT_TRUE(image);
            EXPECT_TRUE(cg::testing::matchesGolden(
                *image, fs::path(ORVANE_WIDGETS_VIEWS_GOLDENS) / (request.golden + ".png")));
        }
    }
}

TEST_F(WidgetsProgramTest, AFileThatCannotBeWrittenFailsAndLeavesNoPicture) {
    writeTwoGoals("$50.00");
    const std::string out = (root() / "missing" / "folder" / "s.png").string();
    const std::string errors = widgetsErrors("--instance w1 --render '" + out + "'");
    EXPECT_NE(errors.find("could not be written"), std::string::npos) << errors;
    EXPECT_NE(errors.find("rc=1"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(out));
}

// `orvane-widgets --window --headless --record-links` on the sandbox's data folder, driven over
// its standard input.
class RunningWindow {
public:
    RunningWindow()
        : program_(fnd::testing::startPipedProgram(
              ORVANE_WIDGETS_PROGRAM,
              {"--data", fnd::Sandbox::root().string(), "--window", "--headless", "--record-links"},
              {})),
          lines_(program_.output) {}
    ~RunningWindow() {
        if (program_.pid >= 0 && !ended_) {
            (void)quit();
        }
    }

    bool started() const { return program_.pid >= 0; }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] auto written = ::write(program_.input, text.data(), text.size());
    }
    // Lines up to the first one that starts with `prefix`; none when it never comes.
    std::optional<std::string> until(const std::string& prefix) {
        while (auto line = lines_.next(20)) {
            if (line->rfind(prefix, 0) == 0) {
                return line;
            }
        }
        return std::nullopt;
    }
    // The next `count` "drawn" lines: the timelines answer in any order.
    std::set<std::string> drawn(size_t count) {
        std::set<std::string> lines;
        while (lines.size() < count) {
            auto line = until("drawn ");
            if (!line) {
                break;
            }
            lines.insert(*line);
        }
        return lines;
    }
    // The lines up to the answer "ok" of the last command; none of them may be a drawing.
    void expectNothingDrawnUntilOk() {
        while (auto line = lines_.next(20)) {
            if (*line == "ok") {
                break;
            }
            EXPECT_NE(line->rfind("drawn", 0), 0u) << *line;
        }
    }
    // Quits the window; true when it ended with status 0.
    bool quit() {
        ended_ = true;
        send("quit");
        ::close(program_.input);
        int status = 0;
        ::waitpid(program_.pid, &status, 0);
        ::close(program_.output);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    fnd::testing::PipedProgram program_;
    fnd::testing::PipedLines lines_;
    bool ended_ = false;
};

// The window form under the headless host: it draws every placed widget, draws them again when
// the reload stamp moves (the application's reload), and a tap opens the widget's link.
TEST_F(WidgetsProgramTest, TheWindowDrawsAgainOnTheReloadStampAndATapOpensTheLink) {
    writeTwoGoals("$50.00");
    ASSERT_EQ(widgets({"--instance", "w1", "--render", png("s")}).status, 0);
    ASSERT_EQ(
        widgets({"--instance", "w2", "--family", "medium", "--goal", "G2", "--render", png("m")})
            .status,
        0);
    RunningWindow window;
    ASSERT_TRUE(window.started());
    const std::set<std::string> both{"drawn w1 entry goal G1", "drawn w2 entry goal G2"};
    EXPECT_EQ(window.drawn(2), both);

    // Nothing changed: half-second looks draw nothing; a reload of the application does.
    window.send("advance 2");
    window.expectNothingDrawnUntilOk();
    writeTwoGoals("$75.00");
    wk::WidgetCenter::shared().reloadAllTimelines();
    window.send("advance 1");
    EXPECT_EQ(window.drawn(2), both);

    window.send("tap widget.w2");
    EXPECT_EQ(window.until("open-url"), "open-url orvane-widget://showReport?goalId=G2");
    EXPECT_TRUE(window.quit());
}

// The keys the application's commands answered ("ok KEY" after the launch picture), in order.
std::vector<std::string> answeredKeys(const std::string& output) {
    std::vector<std::string> keys;
    std::istringstream lines(output);
    bool launched = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("snapshot ", 0) == 0) {
            launched = true;
        } else if (launched && line.rfind("ok ", 0) == 0) {
            keys.push_back(line.substr(3));
        }
    }
    return keys;
}

// How many pixels of `image` inside the pixel rectangle differ from `background` by more than a
// rounding's worth in some component.
int drawnPixels(const cg::Image& image, const cg::Pixel& background, int left, int top, int right,
                int bottom) {
    const auto apart = [](uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) > 8; };
    int drawn = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const cg::Pixel pixel = image.pixelAt(x, y);
            drawn += apart(pixel.red, background.red) || apart(pixel.green, background.green) ||
                             apart(pixel.blue, background.blue) ||
                             apart(pixel.alpha, background.alpha)
                         ? 1
                         : 0;
        }
    }
    return drawn;
}

// The application makes a savings goal and an expense-reduction goal with its own commands on a
// data folder; the widgets there show them, the expense goal's widget follows an expense it
// counts, and a running window draws again when the application reloads the widgets.
TEST_F(WidgetsProgramTest, TheApplicationsTwoGoalsAreWhatItsWidgetsShow) {
    const fs::path data = root() / "data";
    seedApplicationSettings(data);
    auto application = [&](const std::string& commands) {
        return fnd::testing::runPipedProgram(ORVANE_BINARY, {"--headless", "--data", data.string()},
                                             commands + "quit\n");
    };
    const fnd::testing::ProgramRun made =
        application("goal add savings 250 Holiday\nadvance 2\ngoal add expenses 400 Groceries\n");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<std::string> keys = answeredKeys(made.output);
    ASSERT_EQ(keys.size(), 2u) << made.output;
    const std::string& savings = keys[0];
    const std::string& expenses = keys[1];
    fnd::Sandbox::setRoot(data);

    // The suite holds both, oldest first, the expense goal with all of its 400 left to spend.
    const auto written = provider()->loadGoals();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].identifier, savings);
    EXPECT_EQ(written[1].identifier, expenses);
    EXPECT_EQ(written[1].goalType, GoalTypeReduceExpenses);
    const std::string leftBefore = written[1].currentSumString;
    EXPECT_NE(leftBefore.find("400"), std::string::npos) << leftBefore;

    const std::string link = "link orvane-widget://showReport?goalId=";
    const fnd::testing::ProgramRun small =
        widgets({"--instance", "w1", "--family", "small", "--render", png("s")});
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.output, "entry goal " + savings + "\n" + link + savings + "\n");
    const fnd::testing::ProgramRun medium = widgets(
        {"--instance", "w2", "--family", "medium", "--goal", expenses, "--render", png("m")});
    EXPECT_EQ(medium.status, 0);
    EXPECT_EQ(medium.output, "entry goal " + expenses + "\n" + link + expenses + "\n");
    const auto before = cg::Image::imageWithContentsOfFile(png("m"));
    ASSERT_TRUE(before);
    ASSERT_EQ(before->pixelWidth(), 1092);
    // The chart takes the medium widget's trailing part: its grid, labels and line stand out
    // from the background above it.
    const cg::Pixel background = before->pixelAt(1092 * 7 / 10, 6);
    const int chart =
        drawnPixels(*before, background, 1092 * 4 / 10, 510 * 15 / 100, 1092 - 48, 510 * 85 / 100);
    EXPECT_GT(chart, 2000) << chart;

    RunningWindow window;
    ASSERT_TRUE(window.started());
    const std::set<std::string> shown{"drawn w1 entry goal " + savings,
                                      "drawn w2 entry goal " + expenses};
    EXPECT_EQ(window.drawn(2), shown);

    // An expense in an expense category: the goal counts it and the application reloads the
    // widgets, which the running window sees on its next look.
    const fnd::testing::ProgramRun spent = application("txn expense 30 market\n");
    ASSERT_EQ(spent.status, 0) << spent.output;
    ASSERT_EQ(answeredKeys(spent.output).size(), 1u) << spent.output;
    const auto rewritten = provider()->loadGoals();
    ASSERT_EQ(rewritten.size(), 2u);
    // What is left of the month's 400 after spending 30.
    const std::string leftAfter = rewritten[1].currentSumString;
    EXPECT_NE(leftAfter.find("370"), std::string::npos) << leftAfter;
    window.send("advance 1");
    EXPECT_EQ(window.drawn(2), shown);
    EXPECT_TRUE(window.quit());

    const fnd::testing::ProgramRun again = widgets({"--instance", "w2", "--render", png("m2")});
    EXPECT_EQ(again.output, "entry goal " + expenses + "\n" + link + expenses + "\n");
    const auto after = cg::Image::imageWithContentsOfFile(png("m2"));
    ASSERT_TRUE(after);
    EXPECT_GT(cg::testing::compareImages(*after, *before, 8).differingPixels, 0);
}

}  // namespace
}  // namespace orv::widgets
