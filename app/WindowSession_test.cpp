// Runs the program itself in a window on a private X server, as a person at a desktop would
// see and click it, and holds the window to the headless pictures of the same state.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ProgramTestData.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"
#include "platform/ui/host/gtk/testing/VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using ui::gtk::testing::Screenshot;

// The picture the window shows is the headless one at the phone's three pixels a point; the
// screen holds it whole.
constexpr int kScale = 3;

ui::gtk::testing::VirtualDisplay* sharedDisplay(std::string& whyNot) {
    static std::string why;
    static auto* display = ui::gtk::testing::VirtualDisplay::start(1200, 2560, why).release();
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

    // The next line the program prints, waiting at most a minute.
    std::optional<std::string> readLine() {
        for (int waited = 0; waited < 600;) {
            const size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                transcript_ += line + "\n";
                return line;
            }
            pollfd ready{output_, POLLIN, 0};
            const int got = ::poll(&ready, 1, 100);
            if (got == 0) {
                ++waited;
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            char buffer[65536];
            const ssize_t count = got < 0 ? -1 : ::read(output_, buffer, sizeof buffer);
            if (count <= 0) {
                return std::nullopt;
            }
            pending_.append(buffer, static_cast<size_t>(count));
        }
        return std::nullopt;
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
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& transcript() const { return transcript_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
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

    std::vector<std::string> windowEnvironment() const {
        return {"DISPLAY=" + display_->name(), "GDK_BACKEND=x11",
                "GDK_SCALE=" + std::to_string(kScale), "GSETTINGS_BACKEND=memory",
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

// The headless host's picture of `data` after `commands`.
std::optional<Screenshot> headlessAfter(const fs::path& data, const fs::path& file,
                                        const std::vector<std::string>& commands) {
    RunningProgram program({"--headless", "--data", data.string()}, {});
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
    RunningProgram program({"--data", data.string()}, windowEnvironment());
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
    writePicture(*shown, ORVANE_WINDOW_PICTURE);
    EXPECT_EQ(headless->width, 375 * kScale);
    EXPECT_EQ(pixelsApart(*shown, *headless, 8), 0u)
        << "window picture: " << ORVANE_WINDOW_PICTURE;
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

    RunningProgram program({"--data", data.string()}, windowEnvironment());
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

    RunningProgram program({"--data", data.string()}, windowEnvironment());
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
    RunningProgram program({"--data", data.string()}, windowEnvironment());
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
