// Walks every screen the headless host reaches by tapping, from a fresh data folder, and checks
// that everything a person can touch there has an id a script (and assistive technology) can
// name: not empty, no blanks.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/program/ProgramTestData.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The program at the headless host, driven one command at a time.
class HostedProgram {
public:
    HostedProgram(const fs::path& data, const std::string& device) {
        orv::testing::seedFirstRunGuideShown(data);
        program_ = fnd::testing::startPipedProgram(
            ORVANE_BINARY, {"--data", data.string(), "--device", device, "--headless"}, {});
        lines_ = fnd::testing::PipedLines(program_.output);
    }
    ~HostedProgram() {
        if (program_.pid < 0) {
            return;
        }
        ::close(program_.input);
        // Closed input quits; one that does not end in time is stopped.
        bool ended = false;
        for (int wait = 0; wait < 100 && !ended; ++wait) {
            int status = 0;
            ended = ::waitpid(program_.pid, &status, WNOHANG) == program_.pid;
            if (!ended) {
                ::usleep(50'000);
            }
        }
        if (!ended) {
            ::kill(program_.pid, SIGKILL);
            ::waitpid(program_.pid, nullptr, 0);
        }
        ::close(program_.output);
    }
    HostedProgram(const HostedProgram&) = delete;
    HostedProgram& operator=(const HostedProgram&) = delete;

    bool started() const { return program_.pid >= 0; }

    // The program's reply to `command`: its "ok"/"error" line or its tree; empty when it
    // stopped answering.
    std::string send(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(program_.input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return {};
        }
        for (;;) {
            auto reply = readLine();
            if (!reply) {
                // Said, so that a walk cut short names the command it stopped at.
                std::cerr << "no answer to \"" << command << "\" within " << kAnswerSeconds
                          << " s\n";
                return {};
            }
            if (reply->rfind("ok", 0) == 0 || reply->rfind("error", 0) == 0 ||
                reply->rfind("{", 0) == 0 || *reply == "null") {
                return *reply;
            }
        }
    }

    Json tree() {
        const std::string reply = send("tree");
        return reply.empty() ? Json() : Json::parse(reply, nullptr, false);
    }

private:
    // Generous: a loaded machine may take long over one command, and a walk that loses its
    // program ends there.
    static constexpr int kAnswerSeconds = 90;
    std::optional<std::string> readLine() { return lines_.next(kAnswerSeconds); }

    fnd::testing::PipedProgram program_;
    fnd::testing::PipedLines lines_;
};

// What a person can touch: a view that takes touches itself (a control, a row, a tab, a view
// with a tap or long-press recognizer), with interaction on, enabled, and showing.
bool takesTouches(const Json& node) {
    if (!node.contains("input") || node.value("interaction", true) == false) {
        return false;
    }
    const auto attributes = node.value("attributes", Json::object());
    return attributes.value("enabled", std::string("YES")) != "NO";
}

bool shows(const Json& node) {
    if (node.value("hidden", false) || node.value("alpha", 1.0) <= 0) {
        return false;
    }
    const auto& frame = node["frame"];
    return frame.is_array() && frame.size() == 4 && frame[2].get<double>() > 0 &&
           frame[3].get<double>() > 0;
}

bool usableId(const std::string& id) {
    return !id.empty() &&
           std::none_of(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c); });
}

// The first text shown inside `node`, to name a view without an id in the failure.
std::string firstText(const Json& node) {
    const auto attributes = node.value("attributes", Json::object());
    for (const char* key : {"text", "title"}) {
        if (attributes.contains(key) && attributes[key].is_string() &&
            !attributes[key].get<std::string>().empty()) {
            return attributes[key].get<std::string>();
        }
    }
    for (const auto& subview : node.value("subviews", Json::array())) {
        if (auto text = firstText(subview); !text.empty()) {
            return text;
        }
    }
    return {};
}

struct ScreenScan {
    std::vector<std::string> ids;       // the touchable views' ids, in tree order
    std::vector<std::string> unusable;  // the touchable views without a usable id
};

std::string idPattern(const std::string& id);

// Views still without an id, as "Class in nearest-named-ancestor" (its digits as #): each a
// known gap to mend, none to add to. Anything else without a usable id fails the walk.
const std::set<std::string> kNotYetNamed = {};

void scanNode(const Json& node, const std::string& within, ScreenScan& scan) {
    if (!shows(node)) {
        return;
    }
    const std::string id = node.value("id", std::string());
    if (takesTouches(node)) {
        if (usableId(id)) {
            scan.ids.push_back(id);
        } else if (kNotYetNamed.count(node.value("class", std::string("?")) + " in " +
                                      idPattern(within)) == 0) {
            scan.unusable.push_back(node.value("class", std::string("?")) + " \"" + id +
                                    "\" showing \"" + firstText(node) + "\" in " + within);
        }
    }
    const std::string inner = id.empty() ? within : id;
    for (const auto& subview : node.value("subviews", Json::array())) {
        scanNode(subview, inner, scan);
    }
}

ScreenScan scanScreen(const Json& tree) {
    ScreenScan scan;
    if (tree.is_object()) {
        scanNode(tree, "the window", scan);
    }
    return scan;
}

// The id with its digits taken out: the rows of one list share it.
std::string idPattern(const std::string& id) {
    std::string pattern;
    for (char c : id) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (pattern.empty() || pattern.back() != '#') {
                pattern += '#';
            }
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Which screen shows: the touchable ids' patterns.
std::string screenOf(const ScreenScan& scan) {
    std::set<std::string> patterns;
    for (const auto& id : scan.ids) {
        patterns.insert(idPattern(id));
    }
    std::string screen;
    for (const auto& pattern : patterns) {
        screen += pattern + " ";
    }
    return screen;
}

// The ids that take a person back from a screen, tried in order.
bool leadsBack(const std::string& id) {
    const auto endsWith = [&](const std::string& end) {
        return id.size() >= end.size() && id.compare(id.size() - end.size(), end.size(), end) == 0;
    };
    return id == "nav.back" || id == "BackButton" || endsWith("cancel") || endsWith("close") || endsWith("Cancel") ||
           endsWith("Close") || endsWith("done") || endsWith("Done");
}

bool isTab(const std::string& id) { return id.rfind("tab.", 0) == 0; }

// The tab the tree shows selected, or none.
std::string selectedTab(const Json& node) {
    const std::string id = node.value("id", std::string());
    if (isTab(id) && node.value("attributes", Json::object()).value("selected", "") == "YES") {
        return id;
    }
    for (const auto& subview : node.value("subviews", Json::array())) {
        if (auto tab = selectedTab(subview); !tab.empty()) {
            return tab;
        }
    }
    return {};
}

// Screens the walk's limits would pass by (their ids share patterns with ones it tapped
// elsewhere), walked to by these taps from launch.
struct Route {
    const char* device;
    const char* name;
    std::vector<std::string> taps;
};

const Route kRoutes[] = {
    // The transactions report's export formats: the list of its filter's last row.
    {"phone", "export formats", {"tab.3", "reports.row.6", "report.filter", "filter.row.7"}},
    {"pad",
     "export formats",
     {"tab.3", "report.type", "report.type.row.6", "report.filter", "filter.row.7"}},
};

struct WalkResult {
    std::map<std::string, std::string> unusable;  // what a person touches, by the path to it
    std::set<std::string> ids;                     // every usable id seen
    std::map<std::string, std::vector<std::string>> routeEnds;  // the ids where each route ends
    size_t screens = 0;
    size_t taps = 0;
    size_t runs = 0;
};

// Taps every touchable id the walk meets (every tab, at most `kPerPattern` ids of one other
// pattern, to `kDepth` taps from launch). It goes back as a person does: by a
// back, cancel, close or done id, a tap beside a popover, or the tab the path starts in (then
// the path's taps again); only where none of these leads back does a new run replay the path.
class ScreenWalk {
public:
    static constexpr size_t kDepth = 4;
    static constexpr size_t kPerPattern = 2;

    ScreenWalk(fs::path folder, std::string device)
        : folder_(std::move(folder)), device_(std::move(device)) {}

    WalkResult run() {
        if (!restart({})) {
            return result_;
        }
        launchTab_ = selectedTab(current());
        std::string launch = screenOf(scanScreen(current()));
        explore({});
        for (const Route& route : kRoutes) {
            if (device_ != route.device || !program_ || !backTo(launch, {})) {
                continue;
            }
            std::vector<std::string> path;
            for (const auto& id : route.taps) {
                path.push_back(id);
                tap(id);
                note(scanScreen(current()), path);
            }
            result_.routeEnds[route.name] = scanScreen(current()).ids;
        }
        return result_;
    }

private:
    void note(const ScreenScan& scan, const std::vector<std::string>& path) {
        std::string route = "launch";
        for (const auto& id : path) {
            route += " > " + id;
        }
        for (const auto& view : scan.unusable) {
            result_.unusable.emplace(view, route);
        }
        result_.ids.insert(scan.ids.begin(), scan.ids.end());
    }

    // A new run on the same data folder, brought to the screen `path` leads to.
    bool restart(const std::vector<std::string>& path) {
        if (std::getenv("ORVANE_WALK_TRACE")) {
            std::string route = "restart:";
            for (const auto& id : path) {
                route += " " + id;
            }
            if (program_) {
                route += "  from: " + screenOf(scanScreen(current()));
            }
            std::cout << route << "\n";
        }
        program_.reset();
        current_.reset();
        program_ = std::make_unique<HostedProgram>(folder_, device_);
        ++result_.runs;
        if (!program_->started()) {
            program_.reset();
            return false;
        }
        for (const auto& id : path) {
            tap(id);
        }
        return true;
    }

    // Taps `id` and lets a second pass; false when nothing showed it.
    bool tap(const std::string& id) {
        current_.reset();
        ++result_.taps;
        if (program_->send("tap " + id).rfind("ok", 0) != 0) {
            return false;
        }
        program_->send("advance 1");
        // A screen that asks a server (a connection list, a sign-in check) shows its answer
        // before it is read, so that a screen reads the same on every visit.
        program_->send("await-replies");
        return true;
    }

    // The tree on screen now, asked for once after each tap.
    const Json& current() {
        if (!current_) {
            current_ = program_->tree();
        }
        return *current_;
    }

    // A tap beside the popover on top; false when none shows.
    bool tapOutside() {
        current_.reset();
        ++result_.taps;
        const bool closed = program_->send("tap-outside").rfind("ok", 0) == 0;
        program_->send("await-replies");
        return closed;
    }

    // Back on the screen `path` leads to: by its back, cancel, close or done ids and taps beside
    // popovers; from a tab's first screen by the path's tab and its taps again; else by a new
    // run that replays the path. Either replay may show that screen changed by what the walk did
    // (a row deleted, a goal made): `screen` becomes what it shows now.
    bool backTo(std::string& screen, const std::vector<std::string>& path) {
        for (int step = 0; step < 8; ++step) {
            const ScreenScan now = scanScreen(current());
            if (screenOf(now) == screen) {
                return true;
            }
            auto back = std::find_if(now.ids.begin(), now.ids.end(), leadsBack);
            if (back != now.ids.end()) {
                tap(*back);
            } else if (!tapOutside()) {
                break;
            }
        }
        const ScreenScan now = scanScreen(current());
        const bool onTabs = std::any_of(now.ids.begin(), now.ids.end(), isTab);
        const bool startsInTab = !path.empty() && isTab(path.front());
        if (onTabs && (startsInTab || !launchTab_.empty())) {
            tap(startsInTab ? path.front() : launchTab_);
            for (size_t index = startsInTab ? 1 : 0; index < path.size(); ++index) {
                tap(path[index]);
            }
            screen = screenOf(scanScreen(current()));
            return true;
        }
        if (!restart(path)) {
            return false;
        }
        screen = screenOf(scanScreen(current()));
        return true;
    }

    void explore(const std::vector<std::string>& path) {
        const ScreenScan scan = scanScreen(current());
        note(scan, path);
        std::string screen = screenOf(scan);
        if (!screens_.insert(screen).second || path.size() >= kDepth) {
            return;
        }
        ++result_.screens;
        // The tabs first, each of them: what they open is reached at the least depth.
        auto ids = scan.ids;
        std::stable_partition(ids.begin(), ids.end(), isTab);
        for (const auto& id : ids) {
            if (leadsBack(id) || !tried_.insert(id).second ||
                (!isTab(id) && ++perPattern_[idPattern(id)] > kPerPattern)) {
                continue;
            }
            if (!program_ || !backTo(screen, path)) {
                return;
            }
            const std::string before = screenOf(scanScreen(current()));
            if (!tap(id)) {
                continue;
            }
            const ScreenScan after = scanScreen(current());
            if (screenOf(after) == before) {
                note(after, path);
                continue;
            }
            auto deeper = path;
            deeper.push_back(id);
            explore(deeper);
        }
    }

    fs::path folder_;
    std::string device_;
    std::unique_ptr<HostedProgram> program_;
    std::optional<Json> current_;
    std::set<std::string> screens_;
    std::set<std::string> tried_;
    std::map<std::string, size_t> perPattern_;
    std::string launchTab_;
    WalkResult result_;
};

class ReachableIdsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReachableIdsTest, EverythingAPersonTouchesHasAnIdWithoutBlanks) {
    fnd::testing::TemporaryFolder folder;
    const auto started = std::chrono::steady_clock::now();
    const WalkResult walk = ScreenWalk(folder.path() / "data", GetParam()).run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The walk reached the tabs' screens and what opens from them, and the export formats.
    EXPECT_GE(walk.screens, 20u) << walk.taps << " taps";
    const auto formats = walk.routeEnds.find("export formats");
    ASSERT_NE(formats, walk.routeEnds.end());
    for (const char* row : {"filterList.row.0.0", "filterList.row.0.1", "filterList.row.0.2"}) {
        EXPECT_NE(std::find(formats->second.begin(), formats->second.end(), row),
                  formats->second.end())
            << row;
    }
    std::string listed;
    for (const auto& [view, route] : walk.unusable) {
        listed += "  " + view + "\n    reached by " + route + "\n";
    }
    EXPECT_TRUE(walk.unusable.empty()) << walk.unusable.size() << " without a usable id:\n"
                                       << listed;
    std::cout << GetParam() << ": " << walk.screens << " screens, " << walk.taps << " taps, "
              << walk.runs << " runs, " << seconds << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Devices, ReachableIdsTest, ::testing::Values("phone", "pad"));

}  // namespace
}  // namespace orv
