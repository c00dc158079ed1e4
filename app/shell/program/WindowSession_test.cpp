// Runs the program itself in a window on a private X server, as a person at a desktop would
// see and click it, and holds the window to the headless pictures of the same state.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <functional>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/program/ProgramTestData.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"
#include "platform/ui/host/gtk/testing/DesktopDialogs.h"
#include "platform/ui/host/gtk/testing/VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using ui::gtk::testing::acceptPrintDialog;
using ui::gtk::testing::chooseInFileDialog;
using ui::gtk::testing::FileDialogKind;
using ui::gtk::testing::focusWindowNamed;
using ui::gtk::testing::pdfText;
using ui::gtk::testing::Screenshot;
using ui::gtk::testing::waitForText;
using ui::gtk::testing::xdotool;

// The picture the window shows is the headless one at the phone's three pixels a point; the
// screen holds it whole.
constexpr int kScale = 3;

ui::gtk::testing::VirtualDisplay* sharedDisplay(std::string& whyNot) {
    static std::string why;
    // Room for the phone at three pixels a point and the tablet at two, with the menu bar.
    static auto* display = ui::gtk::testing::VirtualDisplay::start(2400, 2600, why).release();
    whyNot = why;
    return display;
}

// The program with its standard input and output on pipes, so that commands go in and the
// answers come out line by line while its window shows.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
        // Fresh folders start on the tabs, past the first-run guide.
        for (size_t index = 0; index + 1 < arguments.size(); ++index) {
            if (arguments[index] == "--data") {
                orv::testing::seedFirstRunGuideShown(arguments[index + 1]);
            }
        }
        // A display of the test's own, never the desktop's compositor.
        const auto program = fnd::testing::startPipedProgram(ORVANE_BINARY, arguments,
                                                             environment, {"WAYLAND_DISPLAY="});
        pid_ = program.pid;
        input_ = program.input;
        output_ = program.output;
        lines_ = fnd::testing::PipedLines(output_);
    }

    ~RunningProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            finish();
        }
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] auto written = ::write(input_, text.data(), text.size());
    }

    // The next line the program prints, waiting at most a minute for it.
    std::optional<std::string> readLine() {
        auto line = lines_.next(60);
        if (line) {
            transcript_ += *line + "\n";
        }
        return line;
    }

    // The first line starting with `prefix`, the lines before it skipped.
    std::optional<std::string> readLineStarting(const std::string& prefix) {
        while (auto line = readLine()) {
            if (line->rfind(prefix, 0) == 0) {
                return line;
            }
        }
        return std::nullopt;
    }

    // Ends the input and waits for the exit status.
    int finish() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
        int status = 0;
        if (pid_ > 0) {
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (output_ >= 0) {
            ::close(output_);
            output_ = -1;
            lines_.outputClosed();
        }
        // Ended by a signal: minus its number.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    const std::string& transcript() const { return transcript_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    fnd::testing::PipedLines lines_;
    std::string transcript_;
};

// Where the headless host's picture shows in the window: the top left the program printed.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int scale = 1;
    std::string windowId;
};

class WindowSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program that ended early fails the test, not the test program.
        ::signal(SIGPIPE, SIG_IGN);
        std::string whyNot;
        display_ = sharedDisplay(whyNot);
        if (!display_) {
            GTEST_SKIP() << whyNot;
        }
        for (const char* tool : {"xdotool", "xwd"}) {
            if (!ui::gtk::testing::programExists(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
            }
        }
    }

    std::vector<std::string> windowEnvironment(int scale = kScale) const {
        return {"DISPLAY=" + display_->name(), "GDK_BACKEND=x11",
                "GDK_SCALE=" + std::to_string(scale), "GSETTINGS_BACKEND=memory",
                "GTK_A11Y=none", "NO_AT_BRIDGE=1",
                // No session bus: the program must not start one of the machine's.
                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    }

    std::optional<WindowPlace> waitForWindow(RunningProgram& program) {
        auto line = program.readLineStarting("window ");
        if (!line) {
            return std::nullopt;
        }
        WindowPlace place;
        if (std::sscanf(line->c_str(), "window %d %d scale %d", &place.x, &place.y,
                        &place.scale) != 3) {
            return std::nullopt;
        }
        auto found = ui::gtk::testing::runCommand(
            {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Orvane$"},
            {"DISPLAY=" + display_->name()});
        place.windowId = found.output.substr(0, found.output.find('\n'));
        if (place.windowId.empty()) {
            return std::nullopt;
        }
        return place;
    }

    // The view tree the program answers `tree` with, once it settled.
    nlohmann::json tree(RunningProgram& program) {
        program.send("tree");
        auto line = program.readLineStarting("{");
        return line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    }

    // The tree once `holds` says it shows what is awaited (ten seconds at most; the last tree
    // asked for otherwise). The window runs on the wall clock: screens slide in and load
    // while the test asks.
    nlohmann::json treeWhen(RunningProgram& program,
                            const std::function<bool(const nlohmann::json&)>& holds) {
        nlohmann::json shown;
        for (int asked = 0; asked < 100; ++asked) {
            shown = tree(program);
            if (holds(shown)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return shown;
    }

    // Taps the view of `id` once it shows, then lets the screen it opens slide in; false when
    // it never showed.
    bool tapWhenShown(RunningProgram& program, const std::string& id);
    nlohmann::json openAmountEntry(RunningProgram& program);
    bool clickAll(const WindowPlace& place, const nlohmann::json& shown,
                  const std::vector<std::string>& ids);

    // The window's picture, cut to the application's part.
    std::optional<Screenshot> capture(const WindowPlace& place, int width, int height) {
        // The redraw that follows the last command is on its way: let it land.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto shot = ui::gtk::testing::captureWindow(display_->name(), place.windowId);
        if (!shot || shot->width < place.x + width || shot->height < place.y + height) {
            return std::nullopt;
        }
        Screenshot part;
        part.width = width;
        part.height = height;
        for (int y = 0; y < height; ++y) {
            const auto* row = shot->rgb.data() + ((size_t(place.y + y) * shot->width) + place.x) * 3;
            part.rgb.insert(part.rgb.end(), row, row + size_t(width) * 3);
        }
        return part;
    }

    ui::gtk::testing::VirtualDisplay* display_ = nullptr;
};

// The headless picture, over white as the window shows it.
std::optional<Screenshot> headlessPicture(const fs::path& file) {
    auto image = cg::Image::imageWithContentsOfFile(file);
    if (!image) {
        return std::nullopt;
    }
    Screenshot picture;
    picture.width = image->pixelWidth();
    picture.height = image->pixelHeight();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const cg::Pixel p = image->pixelAt(x, y);
            for (const int c : {p.red, p.green, p.blue}) {
                picture.rgb.push_back(
                    static_cast<uint8_t>((c * p.alpha + 255 * (255 - p.alpha) + 127) / 255));
            }
        }
    }
    return picture;
}

// How many pixels differ by more than `tolerance` in a channel.
size_t pixelsApart(const Screenshot& a, const Screenshot& b, int tolerance) {
    size_t apart = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > tolerance) {
                ++apart;
                break;
            }
        }
    }
    return apart;
}

void writePicture(const Screenshot& shot, const fs::path& file) {
    std::vector<cg::Pixel> pixels;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        pixels.push_back({shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2], 255});
    }
    auto image = cg::Image::imageWithPixels(shot.width, shot.height, pixels);
    EXPECT_TRUE(fnd::FileManager::defaultManager().writeAtomically(file, image->pngData()).ok());
}

// The headless host's picture of `data` after `commands` (the phone unless `device` names
// other options, such as the tablet at a window's size).
std::optional<Screenshot> headlessAfter(const fs::path& data, const fs::path& file,
                                        const std::vector<std::string>& commands,
                                        const std::vector<std::string>& device = {}) {
    std::vector<std::string> arguments{"--headless", "--data", data.string()};
    arguments.insert(arguments.end(), device.begin(), device.end());
    RunningProgram program(arguments, {});
    for (const auto& command : commands) {
        program.send(command);
    }
    program.send("snapshot " + file.string());
    program.send("quit");
    program.finish();
    return headlessPicture(file);
}

// The origin of the view whose identifier is `id` in window points, and its size.
// The tree's root is the window: its subviews' frames are in window points.
std::optional<std::array<double, 4>> frameInWindow(const nlohmann::json& node,
                                                   const std::string& id, double x = 0,
                                                   double y = 0, bool root = true) {
    if (!node.is_object() || !node.contains("frame")) {
        return std::nullopt;
    }
    const auto& frame = node["frame"];
    const double left = root ? 0 : x + frame[0].get<double>();
    const double top = root ? 0 : y + frame[1].get<double>();
    if (node.value("id", "") == id) {
        return std::array<double, 4>{left, top, frame[2].get<double>(), frame[3].get<double>()};
    }
    if (node.contains("subviews")) {
        for (const auto& subview : node["subviews"]) {
            if (auto found = frameInWindow(subview, id, left, top, false)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// The window's size in pixels at `scale`.
std::pair<int, int> pixelSize(const nlohmann::json& tree, int scale) {
    const auto& frame = tree["frame"];
    return {static_cast<int>(std::ceil(frame[2].get<double>() * scale)),
            static_cast<int>(std::ceil(frame[3].get<double>() * scale))};
}

// On a fresh data folder the window opens and shows, pixel for pixel within a small tolerance,
// the picture the headless host takes of the same folder.
TEST_F(WindowSessionTest, TheWindowShowsTheHeadlessPictureOfTheSameState) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    EXPECT_EQ(place->scale, kScale);
    const auto settled = tree(program);
    ASSERT_TRUE(settled.is_object()) << program.transcript();
    const auto [width, height] = pixelSize(settled, place->scale);
    auto shown = capture(*place, width, height);
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();
    ASSERT_TRUE(shown);

    // The same folder, now under the headless host alone.
    auto headless = headlessAfter(data, folder.path() / "headless.png", {});
    ASSERT_TRUE(headless);
    ASSERT_EQ(headless->width, shown->width);
    ASSERT_EQ(headless->height, shown->height);
    EXPECT_EQ(headless->width, 375 * kScale);
    EXPECT_EQ(pixelsApart(*shown, *headless, 8), 0u);
}

// A click on a tab item, found from the tree's frame and converted to the window's pixels,
// selects that tab: the tree says so and the window shows the headless picture of that tab.
TEST_F(WindowSessionTest, AClickOnATabShowsThatTab) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    // The tab's picture is taken first, under the headless host, from a copy of a finished data
    // folder, so the window below starts from exactly the same folder.
    ASSERT_TRUE(headlessAfter(data, folder.path() / "first.png", {}));
    const fs::path copy = folder.path() / "copy";
    fs::copy(data, copy, fs::copy_options::recursive);
    const auto headless = headlessAfter(copy, folder.path() / "tab.png", {"tap tab.2"});
    ASSERT_TRUE(headless);

    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    const auto before = tree(program);
    const auto item = frameInWindow(before, "tab.2");
    ASSERT_TRUE(item) << before.dump();
    const int x = place->x + static_cast<int>(((*item)[0] + (*item)[2] / 2) * place->scale);
    const int y = place->y + static_cast<int>(((*item)[1] + (*item)[3] / 2) * place->scale);
    ui::gtk::testing::runCommand({"xdotool", "mousemove", "--window", place->windowId,
                                  std::to_string(x), std::to_string(y), "click", "1"},
                                 {"DISPLAY=" + display_->name()});
    // The click travels through the X server while the commands come on standard input: ask
    // until the tab shows (a few seconds at most).
    nlohmann::json after;
    for (int asked = 0; asked < 50; ++asked) {
        after = tree(program);
        if (after.dump().find("\"selected\":\"2\"") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(after.dump().find("\"selected\":\"2\""), std::string::npos) << after.dump();
    // The tab loads its figures on a queue and draws them when they arrive, later on a busy
    // machine: look again until the window shows the headless picture (ten seconds at most).
    const auto [width, height] = pixelSize(after, place->scale);
    std::optional<Screenshot> shown;
    size_t apart = 0;
    for (int looked = 0; looked < 20; ++looked) {
        shown = capture(*place, width, height);
        if (!shown || shown->width != headless->width || shown->height != headless->height) {
            break;
        }
        apart = pixelsApart(*shown, *headless, 8);
        if (apart == 0) {
            break;
        }
    }
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();
    ASSERT_TRUE(shown);
    ASSERT_EQ(headless->width, shown->width);
    ASSERT_EQ(headless->height, shown->height);
    EXPECT_EQ(apart, 0u);
}

}  // namespace

namespace {

// A click on the lock screen's profile row, in the window, opens the profile list there.
TEST_F(WindowSessionTest, AClickOnTheLockScreensProfileRowOpensTheProfileList) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_TRUE(headlessAfter(data, folder.path() / "first.png", {}));
    // The default profile gets the password "1234" as the session tests give it.
    const auto protect = ui::gtk::testing::runCommand(
        {ORVANE_SESSION_TESTS, "--gtest_also_run_disabled_tests",
         "--gtest_filter=OrvaneSessionTest.DISABLED_ProtectDefaultProfile"},
        {"ORVANE_PROTECT_DATA=" + data.string()});
    ASSERT_EQ(protect.status, 0) << protect.output;

    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    const auto locked = tree(program);
    const auto row = frameInWindow(locked, "auth.profile");
    ASSERT_TRUE(row) << locked.dump();
    const int x = place->x + static_cast<int>(((*row)[0] + (*row)[2] / 2) * place->scale);
    const int y = place->y + static_cast<int>(((*row)[1] + (*row)[3] / 2) * place->scale);
    ui::gtk::testing::runCommand({"xdotool", "mousemove", "--window", place->windowId,
                                  std::to_string(x), std::to_string(y), "click", "1"},
                                 {"DISPLAY=" + display_->name()});
    // The click travels through the X server while the commands come on standard input: ask
    // until the list shows (a few seconds at most).
    nlohmann::json after;
    for (int asked = 0; asked < 50; ++asked) {
        after = tree(program);
        if (frameInWindow(after, "profiles.row.Personal")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();
    EXPECT_TRUE(frameInWindow(after, "profiles.row.Personal")) << after.dump();
    EXPECT_TRUE(frameInWindow(after, "profiles.table")) << after.dump();
}

// A click on the planner's goals hint, in the window, opens the goal editor there.
TEST_F(WindowSessionTest, AClickOnThePlannersGoalsHintOpensTheGoalEditor) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    program.send("tap tab.0");
    std::optional<std::array<double, 4>> hint;
    nlohmann::json planner;
    for (int asked = 0; asked < 50 && !hint; ++asked) {
        planner = tree(program);
        hint = frameInWindow(planner, "planner.goalsHint");
        if (!hint) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_TRUE(hint) << planner.dump();
    const int x = place->x + static_cast<int>(((*hint)[0] + (*hint)[2] / 2) * place->scale);
    const int y = place->y + static_cast<int>(((*hint)[1] + (*hint)[3] / 2) * place->scale);
    ui::gtk::testing::runCommand({"xdotool", "mousemove", "--window", place->windowId,
                                  std::to_string(x), std::to_string(y), "click", "1"},
                                 {"DISPLAY=" + display_->name()});
    // The click travels through the X server: ask until the editor shows.
    nlohmann::json after;
    for (int asked = 0; asked < 50; ++asked) {
        after = tree(program);
        if (frameInWindow(after, "goal.save")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();
    EXPECT_TRUE(frameInWindow(after, "goal.save")) << after.dump();
    EXPECT_TRUE(frameInWindow(after, "goal.type")) << after.dump();
}

}  // namespace

namespace {

// The identifiers of a tree's views with their frames in window points, in tree order: two
// trees laid out alike give the same list.
void layoutOf(const nlohmann::json& node, double x, double y, bool root,
              std::vector<std::string>& out) {
    if (!node.is_object() || !node.contains("frame")) {
        return;
    }
    const auto& frame = node["frame"];
    const double left = root ? 0 : x + frame[0].get<double>();
    const double top = root ? 0 : y + frame[1].get<double>();
    // Views nobody sees (a hidden cover) keep whatever frame they were last given.
    if (node.contains("alpha") && node["alpha"].get<double>() == 0) {
        return;
    }
    if (node.contains("id")) {
        char text[160];
        std::snprintf(text, sizeof text, " %.1f %.1f %.1f %.1f", left, top,
                      frame[2].get<double>(), frame[3].get<double>());
        out.push_back(node["id"].get<std::string>() + text);
    }
    if (node.contains("subviews")) {
        for (const auto& subview : node["subviews"]) {
            layoutOf(subview, left, top, false, out);
        }
    }
}

std::vector<std::string> layoutOf(const nlohmann::json& tree) {
    std::vector<std::string> out;
    layoutOf(tree, 0, 0, true, out);
    return out;
}

// The tree the headless host answers for `data` on the tablet at `size`.
nlohmann::json headlessTree(const fs::path& data, const std::string& size) {
    RunningProgram program({"--headless", "--data", data.string(), "--device", "pad", "--size",
                            size},
                           {});
    program.send("tree");
    auto line = program.readLineStarting("{");
    program.send("quit");
    program.finish();
    return line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
}

bool WindowSessionTest::tapWhenShown(RunningProgram& program, const std::string& id) {
    const auto shown =
        treeWhen(program, [&](const nlohmann::json& t) { return frameInWindow(t, id).has_value(); });
    if (!frameInWindow(shown, id)) {
        return false;
    }
    program.send("tap " + id);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return true;
}

// The first node of the tree, in tree order, that `matches` (null when none).
nlohmann::json findNode(const nlohmann::json& node,
                        const std::function<bool(const nlohmann::json&)>& matches) {
    if (!node.is_object()) {
        return {};
    }
    if (matches(node)) {
        return node;
    }
    if (node.contains("subviews")) {
        for (const auto& subview : node["subviews"]) {
            if (auto found = findNode(subview, matches); !found.is_null()) {
                return found;
            }
        }
    }
    return {};
}

// The node of the view whose identifier is `id` (null when none).
nlohmann::json nodeWithId(const nlohmann::json& tree, const std::string& id) {
    return findNode(tree, [&](const nlohmann::json& node) { return node.value("id", "") == id; });
}

// The identifier of the category cell that shows `name` (a label's text, quoted in the dump).
std::string categoryNamed(const nlohmann::json& tree, const std::string& name) {
    const std::string quoted = "\\\"" + name + "\\\"";
    const auto cell = findNode(tree, [&](const nlohmann::json& node) {
        return node.value("id", "").rfind("category.", 0) == 0 &&
               node.dump().find(quoted) != std::string::npos;
    });
    return cell.is_null() ? std::string() : cell.value("id", "");
}

// The entries of `a` missing from `b` and those of `b` missing from `a`, for a failure's message.
std::string layoutDifferences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string out;
    for (const auto& entry : a) {
        if (std::find(b.begin(), b.end(), entry) == b.end()) {
            out += "\n  window only: " + entry;
        }
    }
    for (const auto& entry : b) {
        if (std::find(a.begin(), a.end(), entry) == a.end()) {
            out += "\n  headless only: " + entry;
        }
    }
    return out;
}

// The window is the tablet's: dragged wider than 700 points it lays out as the tablet does at
// that size (the same tree as the headless tablet's), and narrower again as the tablet's split
// screen does; the window shows the headless picture of the wide layout; the size is kept for
// the next run.
TEST_F(WindowSessionTest, ResizingAcrossSevenHundredPointsSwitchesBetweenTheLayouts) {
    constexpr int kPadScale = 2;
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    // A finished folder first, copied for the headless side.
    ASSERT_TRUE(headlessAfter(data, folder.path() / "first.png", {}, {"--device", "pad"}));
    const fs::path copy = folder.path() / "copy";
    fs::copy(data, copy, fs::copy_options::recursive);
    const auto wideTree = headlessTree(copy, "800x1000");
    const auto narrowTree = headlessTree(copy, "600x1000");
    const auto widePicture =
        headlessAfter(copy, folder.path() / "wide.png", {}, {"--device", "pad", "--size", "800x1000"});
    ASSERT_TRUE(wideTree.is_object());
    ASSERT_TRUE(widePicture);

    RunningProgram program({"--data", data.string(), "--size", "600x1000"},
                           windowEnvironment(kPadScale));
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    const int menu = place->y / place->scale;
    const auto widthIs = [](double width) {
        return [width](const nlohmann::json& t) {
            return t.is_object() && t["frame"][2].get<double>() == width;
        };
    };
    const auto narrow = treeWhen(program, widthIs(600));
    const auto resize = [&](int width, int height) {
        xdotool(display_->name(),
                {"windowsize", "--sync", place->windowId, std::to_string(width * place->scale),
                 std::to_string((height + menu) * place->scale)});
    };
    resize(800, 1000);
    const auto wide = treeWhen(program, widthIs(800));
    const auto shown = capture(*place, 800 * place->scale, 1000 * place->scale);
    resize(600, 1000);
    const auto narrowAgain = treeWhen(program, widthIs(600));
    resize(800, 1000);
    treeWhen(program, widthIs(800));
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();

    EXPECT_TRUE(layoutOf(narrow) == layoutOf(narrowTree))
        << layoutDifferences(layoutOf(narrow), layoutOf(narrowTree));
    EXPECT_TRUE(layoutOf(wide) == layoutOf(wideTree))
        << layoutDifferences(layoutOf(wide), layoutOf(wideTree));
    EXPECT_TRUE(layoutOf(narrowAgain) == layoutOf(narrowTree))
        << layoutDifferences(layoutOf(narrowAgain), layoutOf(narrowTree));
    EXPECT_NE(layoutOf(wide), layoutOf(narrow));
    ASSERT_TRUE(shown);
    writePicture(*shown, ORVANE_WINDOW_PICTURE);
    EXPECT_EQ(pixelsApart(*shown, *widePicture, 8), 0u) << "window picture: " << ORVANE_WINDOW_PICTURE;

    // The next run opens at the size the window had.
    RunningProgram again({"--data", data.string()}, windowEnvironment(kPadScale));
    ASSERT_TRUE(waitForWindow(again)) << again.transcript();
    const auto reopened = treeWhen(again, widthIs(800));
    again.send("quit");
    EXPECT_EQ(again.finish(), 0) << again.transcript();
    EXPECT_EQ(reopened["frame"][2].get<double>(), 800);
}

// A statement chosen in File > Open (Ctrl+O) goes the way of a file opened with the program:
// after picking the account, its import preview shows the statement's lines.
TEST_F(WindowSessionTest, AStatementChosenInTheFileChooserOpensItsImportPreview) {
    if (!ui::gtk::testing::programExists("xclip")) {
        GTEST_SKIP() << "xclip is not installed (scripts/setup installs it; the file dialog's "
                        "entry is read back through it)";
    }
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path statement = folder.path() / "march.ofx";
    {
        std::ofstream out(statement, std::ios::binary);
        out << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
               "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
               "<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n<CODE>0\n"
               "<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n<BANKID>1\n"
               "<ACCTID>CHK-9\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n"
               "<DTSTART>20240301\n<DTEND>20240331\n"
               "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240305120000\n<TRNAMT>-12.40\n"
               "<FITID>M1\n<NAME>Bakery\n</STMTTRN>\n"
               "<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20240315120000\n<TRNAMT>250.00\n"
               "<FITID>M2\n<NAME>Refund\n</STMTTRN>\n"
               "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>300.00\n<DTASOF>20240331120000\n"
               "</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    }
    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    tree(program);
    xdotool(display_->name(), {"windowfocus", "--sync", place->windowId});
    xdotool(display_->name(), {"key", "ctrl+o"});
    const std::string dialog = chooseInFileDialog(display_->name(), "Open statement or backup",
                                                  FileDialogKind::Open, statement);
    const auto picker = treeWhen(program, [](const nlohmann::json& t) {
        return t.dump().find("Select account") != std::string::npos;
    });
    tapWhenShown(program, "accounts.row.0.0");
    const auto preview = treeWhen(program, [](const nlohmann::json& t) {
        return frameInWindow(t, "ofx.row.0.1").has_value();
    });
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();
    ASSERT_FALSE(dialog.empty()) << "no file chooser showed";
    EXPECT_NE(picker.dump().find("Select account"), std::string::npos) << picker.dump();
    EXPECT_TRUE(frameInWindow(preview, "ofx.row.0.1")) << preview.dump();
    EXPECT_TRUE(frameInWindow(preview, "ofx.import")) << preview.dump();
}

// The transactions report's export in a window: the share sheet's "Save As…" writes the file
// where the user chose, readable by its owner only, and the sheet says where. Then the report
// prints (Ctrl+P) through the desktop's print dialog to a file whose text is the report's.
TEST_F(WindowSessionTest, TheReportSavesWhereChosenAndPrintsItsPages) {
    if (!ui::gtk::testing::programExists("xclip")) {
        GTEST_SKIP() << "xclip is not installed (scripts/setup installs it; the file dialog's "
                        "entry is read back through it)";
    }
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path printed = folder.path() / "printed.pdf";
    // The print-to-file printer, as if chosen in an earlier print.
    const fs::path state = data / "Library" / "Preferences" / "Window";
    fs::create_directories(state);
    // The folder exists now: past the first-run guide by hand.
    orv::testing::writeFirstRunGuideShown(data);
    std::ofstream(state / "print-settings.ini")
        << "[Print Settings]\nprinter=Print to File\noutput-uri=file://" << printed.string()
        << "\noutput-file-format=pdf\n";
    const fs::path chosen = folder.path() / "saved" / "march report.csv";
    fs::create_directories(chosen.parent_path());

    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    ASSERT_TRUE(tapWhenShown(program, "tab.3"));
    ASSERT_TRUE(tapWhenShown(program, "reports.row.6"));
    ASSERT_TRUE(tapWhenShown(program, "report.export"));
    ASSERT_TRUE(tapWhenShown(program, "share.saveAs"));
    const std::string saveDialog =
        chooseInFileDialog(display_->name(), "Save As", FileDialogKind::Save, chosen);
    const auto saved = treeWhen(program, [](const nlohmann::json& t) {
        return t.dump().find("Saved to ") != std::string::npos;
    });
    tapWhenShown(program, "share.close");

    // Print: the report's own PDF lies in the profile's folder while the dialog shows.
    treeWhen(program, [](const nlohmann::json& t) {
        return !frameInWindow(t, "share.close").has_value();
    });
    xdotool(display_->name(), {"windowfocus", "--sync", place->windowId});
    xdotool(display_->name(), {"key", "ctrl+p"});
    const std::string printDialog = focusWindowNamed(display_->name(), "Print");
    fs::path reportPdf;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.path().filename().string().find(" - Transactions.pdf") != std::string::npos) {
            reportPdf = folder.path() / "report.pdf";
            fs::copy_file(entry.path(), reportPdf);
            break;
        }
    }
    if (!printDialog.empty()) {
        // The print-to-file printer kept from the earlier print is preselected: print.
        acceptPrintDialog(display_->name());
    }
    waitForText(printed);
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();

    ASSERT_FALSE(saveDialog.empty()) << "no save dialog showed";
    EXPECT_NE(saved.dump().find("Saved to " + chosen.string()), std::string::npos) << saved.dump();
    struct stat info {};
    ASSERT_EQ(::stat(chosen.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_GT(info.st_size, 0);

    ASSERT_FALSE(printDialog.empty()) << "no print dialog showed";
    ASSERT_FALSE(reportPdf.empty()) << "the report wrote no PDF to print";
    const std::string expected = pdfText(reportPdf);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(pdfText(printed), expected);
}

// Opens a new expense in the first account's register, in Food > Groceries, and taps its
// amount; the tree once the calculator keypad shows (its "=" among the keys), null when some
// step never showed.
nlohmann::json WindowSessionTest::openAmountEntry(RunningProgram& program) {
    for (const char* id : {"tab.1", "accounts.row.0.0", "register.add"}) {
        if (!tapWhenShown(program, id)) {
            return {};
        }
    }
    for (const char* name : {"Food", "Groceries"}) {
        const auto shown = treeWhen(
            program, [&](const nlohmann::json& t) { return !categoryNamed(t, name).empty(); });
        if (!tapWhenShown(program, categoryNamed(shown, name))) {
            return {};
        }
    }
    // On a loaded machine the first tap can arrive while the editor is still settling after
    // the category picker closed, and bring up nothing: the amount is tapped again while the
    // keypad has not come up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!tapWhenShown(program, "editor.amount.0")) {
            return {};
        }
        const auto withKeypad = treeWhen(program, [](const nlohmann::json& t) {
            return frameInWindow(t, "calc.18").has_value();
        });
        if (frameInWindow(withKeypad, "calc.18")) {
            return withKeypad;
        }
    }
    return {};
}

// Clicks the views of `ids` in `shown` one after the other with the mouse; false when one of
// them is not in the tree.
bool WindowSessionTest::clickAll(const WindowPlace& place, const nlohmann::json& shown,
                                 const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        const auto frame = frameInWindow(shown, id);
        if (!frame) {
            return false;
        }
        const int x = place.x + static_cast<int>(((*frame)[0] + (*frame)[2] / 2) * place.scale);
        const int y = place.y + static_cast<int>(((*frame)[1] + (*frame)[3] / 2) * place.scale);
        xdotool(display_->name(), {"mousemove", "--window", place.windowId, std::to_string(x),
                                   std::to_string(y), "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// The first amount field's text as the tree quotes it, `text` in quotes.
std::string amountFieldShows(const std::string& text) {
    return R"("text":"\")" + text + R"(\"")";
}

bool amountFieldHolds(const nlohmann::json& tree, const std::string& text) {
    return nodeWithId(tree, "editor.categoryAmountCell.0").dump().find(amountFieldShows(text)) !=
           std::string::npos;
}

// In a window, an amount field shows the phone's calculator keypad; its keys clicked with the
// mouse compute: 4 + 5 = gives 9.
TEST_F(WindowSessionTest, TheCalculatorKeypadComputesByMouse) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    const auto withKeypad = openAmountEntry(program);
    ASSERT_FALSE(withKeypad.is_null()) << tree(program).dump();
    ASSERT_TRUE(clickAll(*place, withKeypad, {"calc.4", "calc.14", "calc.5", "calc.18"}));
    const auto computed =
        treeWhen(program, [](const nlohmann::json& t) { return amountFieldHolds(t, "9"); });
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();
    EXPECT_FALSE(amountFieldHolds(withKeypad, "9"));
    EXPECT_TRUE(amountFieldHolds(computed, "9"))
        << nodeWithId(computed, "editor.categoryAmountCell.0").dump();
}

// In a window, an amount another program copied is pasted into the amount field with Ctrl+V
// (the calculator takes it as typed, its zeros kept), and the amount computed from it is copied
// with Ctrl+C to the desktop's clipboard, where another program reads it.
TEST_F(WindowSessionTest, AnAmountIsPastedFromAndCopiedToTheDesktopsClipboard) {
    if (!ui::gtk::testing::programExists("xclip")) {
        GTEST_SKIP() << "xclip is not installed (scripts/setup installs it)";
    }
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path copied = folder.path() / "copied.txt";
    std::ofstream(copied) << "12.50";
    RunningProgram program({"--data", data.string(), "--device", "phone"}, windowEnvironment());
    auto place = waitForWindow(program);
    ASSERT_TRUE(place) << program.transcript();
    const auto withKeypad = openAmountEntry(program);
    ASSERT_FALSE(withKeypad.is_null()) << tree(program).dump();

    const std::vector<std::string> onDisplay{"DISPLAY=" + display_->name()};
    // Another program copies an amount (serving a few requests, then gone); Ctrl+V pastes it.
    ui::gtk::testing::runCommand(
        {"sh", "-c",
         "xclip -selection clipboard -loops 4 -i '" + copied.string() + "' >/dev/null 2>&1"},
        onDisplay);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool(display_->name(), {"windowfocus", "--sync", place->windowId});
    xdotool(display_->name(), {"key", "--delay", "60", "ctrl+v"});
    const auto pasted =
        treeWhen(program, [](const nlohmann::json& t) { return amountFieldHolds(t, "12.50"); });
    // + 5 = by mouse, then Ctrl+C; another program reads the result.
    ASSERT_TRUE(clickAll(*place, withKeypad, {"calc.14", "calc.5", "calc.18"}));
    const auto computed =
        treeWhen(program, [](const nlohmann::json& t) { return amountFieldHolds(t, "17.5"); });
    xdotool(display_->name(), {"key", "--delay", "60", "ctrl+c"});
    std::string readOutside;
    for (int round = 0; round < 50 && readOutside != "17.5"; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        readOutside =
            ui::gtk::testing::runCommand({"xclip", "-selection", "clipboard", "-o"}, onDisplay)
                .output;
    }
    program.send("quit");
    EXPECT_EQ(program.finish(), 0) << program.transcript();
    EXPECT_TRUE(amountFieldHolds(pasted, "12.50"))
        << nodeWithId(pasted, "editor.categoryAmountCell.0").dump();
    EXPECT_TRUE(amountFieldHolds(computed, "17.5"))
        << nodeWithId(computed, "editor.categoryAmountCell.0").dump();
    EXPECT_EQ(readOutside, "17.5");
}

}  // namespace
