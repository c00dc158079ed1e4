/*
 * Runs an application without a desktop window, driven by text commands, one a line, and answered
 * on an output stream. `prepare` puts in place the signal pipe, the virtual clock, the device's
 * shape and the notification printers; `run` then settles, writes a picture, and passes each line
 * from `readLine` to `execute` until a quit, a signal or the end of input. Commands act on the
 * shared application, and `settle` lets the main queue, the workers and near timers finish before
 * the reply, so that an answer describes the outcome. Without `prepare` there is no virtual clock:
 * `advance` is refused and settling moves no time.
 */
#include "platform/ui/host/headless/HeadlessHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/spotlight/SearchableIndex.h"
#include "platform/foundation/ArchiveNesting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ISO8601DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TimerScheduler.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/WorkerPool.h"
#include "platform/notifications/RemoteNotifications.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/qr/CaptureSession.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/HostCommands.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Speech.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UniversalLinks.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// "WIDTHxHEIGHT" in whole points, each from 1 to 100000; none for anything else.
std::optional<fnd::Size> parseScreenSize(const std::string& text) {
    // Splits at the first 'x': "390x844" gives 390 and 844, while in "1x2x3" the second side is
    // "2x3" and fails the digit check.
    const size_t cross = text.find('x');
    if (cross == std::string::npos) {
        return std::nullopt;
    }
    // Digits alone rule out signs, fractions, exponents and blanks, and six of them are enough for
    // 100000, so `stod` can neither throw nor overflow. "0" passes the digits and fails the range.
    const auto side = [](const std::string& digits) -> std::optional<double> {
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const double value = std::stod(digits);
        return value >= 1 && value <= 100000 ? std::optional<double>(value) : std::nullopt;
    };
    const auto width = side(text.substr(0, cross));
    const auto height = side(text.substr(cross + 1));
    if (!width || !height) {
        return std::nullopt;
    }
    return fnd::Size{*width, *height};
}

// Virtual time a settling may move on: timers due later wait for `advance`.
constexpr double kSettleHorizonSeconds = 2.0;
// Real time a settling waits for the worker queues before it goes on regardless (a worker
// may sleep on the virtual clock, which only moves when told).
constexpr double kWorkerWaitSeconds = 10.0;
// Ends a settling whose work keeps queuing more work, which would otherwise never come to rest.
constexpr int kSettleRounds = 10000;
// Real time `await-replies` waits for the network transfers on their way.
constexpr double kRepliesWaitSeconds = 30.0;

// The write end of the self-pipe the signal handler writes to; -1 before the host runs.
int hostSignalPipe[2] = {-1, -1};

// Has C linkage for `sigaction` and leaves the work to `signalArrived`, which does no more than a
// handler may.
extern "C" void headlessHostSignalHandler(int /*signal*/) {
    HeadlessHost::signalArrived();
}

// Creates the pipe once, even when called again. The write end does not block, because a handler
// stuck on a full pipe would freeze the program, and both ends close on exec so that no started
// program inherits them.
void installHostSignalHandlers() {
    if (hostSignalPipe[0] < 0 && ::pipe(hostSignalPipe) == 0) {
        ::fcntl(hostSignalPipe[1], F_SETFL, O_NONBLOCK);
        ::fcntl(hostSignalPipe[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(hostSignalPipe[1], F_SETFD, FD_CLOEXEC);
    }
    // The flags stay zero, without SA_RESTART: a read that a signal interrupts fails with EINTR,
    // and `readLine` goes round to look at the pipe.
    struct sigaction action {};
    action.sa_handler = headlessHostSignalHandler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// A carriage return is not a blank here; `execute` strips it from the line's end by itself.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The view itself when it is a wheel, else the first wheel among its subviews, depth first.
std::shared_ptr<ui::PickerView> pickerIn(const std::shared_ptr<ui::View>& view) {
    if (auto picker = std::dynamic_pointer_cast<ui::PickerView>(view)) {
        return picker;
    }
    for (const auto& subview : view->subviews()) {
        if (auto picker = pickerIn(subview)) {
            return picker;
        }
    }
    return nullptr;
}

// The general pasteboard's text as one JSON string, so that any text (lines, quotes, an empty
// copy) stays one answer line.
std::string pasteboardReply() {
    const auto& text = ui::Pasteboard::generalPasteboard().string();
    if (!text) {
        return "error: the pasteboard holds no text";
    }
    // Bytes that are not valid UTF-8 are replaced, where `dump` would throw by default. Two lines
    // "a" and "b" are answered as ok "a\nb", with the break escaped.
    return "ok " + nlohmann::json(*text).dump(-1, ' ', false,
                                             nlohmann::json::error_handler_t::replace);
}

// A command word and how many arguments it takes; a last argument that "keeps the rest" is
// the rest of the line after the blanks before it (typed text, a URL, a path, JSON).
struct HostOwnCommand {
    const char* name;
    const char* arguments;  // as the usage shows them
    // Both bounds count the arguments without the command word.
    size_t minimum;
    size_t maximum;
    // With this set the line is split into at most `maximum` + 1 pieces, so the last piece keeps
    // its inner blanks.
    bool lastKeepsTheRest;
};

// Every command, in the order `help` lists them.
constexpr HostOwnCommand kHostCommands[] = {
    {"tap", "ID", 1, 1, false},
    {"swipe", "ID", 1, 1, false},
    {"longpress", "ID", 1, 1, false},
    {"tap-outside", "[ID]", 0, 1, false},
    {"drag", "FROM TO", 2, 2, false},
    {"type", "ID TEXT", 2, 2, true},
    {"pick", "ID ROW", 2, 2, false},
    {"advance", "S", 1, 1, false},
    {"await-replies", "", 0, 0, false},
    {"resign", "", 0, 0, false},
    {"background", "", 0, 0, false},
    {"foreground", "", 0, 0, false},
    {"active", "", 0, 0, false},
    {"terminate", "", 0, 0, false},
    {"protected-data", "on|off", 1, 1, false},
    {"open", "URL", 1, 1, true},
    {"tree", "", 0, 0, false},
    {"snapshot", "FILE", 1, 1, true},
    {"help", "", 0, 0, false},
    {"quit", "", 0, 0, false},
    {"respond", "ACTION [N]", 1, 2, false},
    {"push", "JSON", 1, 1, true},
    {"shortcut", "TYPE", 1, 1, false},
    {"spotlight", "TEXT", 1, 1, true},
    {"spotlight-open", "ID", 1, 1, false},
    {"speak", "TEXT", 1, 1, true},
    {"speech-error", "CODE", 1, 1, false},
    {"pasteboard", "", 0, 0, false},
    {"camera", "FILE.png", 1, 1, true},
    {"camera-access", "allow|deny", 1, 1, false},
};

// Points into the constant table, so the result stays valid. Null means that the word is not the
// host's, and `execute` then tries the program's commands.
const HostOwnCommand* hostCommandNamed(const std::string& name) {
    for (const HostOwnCommand& command : kHostCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// A command without arguments is shown bare, with no blank after it: "tap ID", but "tree".
std::string usageOf(const HostOwnCommand& command) {
    return *command.arguments ? std::string(command.name) + " " + command.arguments
                              : std::string(command.name);
}

// The JSON object of a `push`, refused when nested deeper than an archive may be (the outermost
// value counting as one), so that nothing is built from hostile depth.
std::optional<nlohmann::json> parsePushPayload(const std::string& text, std::string& error) {
    // A value the callback refuses is dropped while the parse goes on, so the result alone would
    // not show that something was cut. The flag remembers it.
    bool tooDeep = false;
    auto payload = nlohmann::json::parse(
        text,
        [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            // `depth` counts the values around the one that opens.
            if (opens && depth >= fnd::kMaxArchiveNesting) {
                // The outermost value opens at depth 0. Were the limit 3, values at depths 0, 1
                // and 2 would pass and a fourth level, at depth 3, would be refused.
                tooDeep = true;
                return false;
            }
            return true;
        },
        false);
    // Parsing runs without exceptions, so malformed text arrives here as a discarded value. This
    // test comes first: a top-level array is reported as no object, however deep it is.
    if (payload.is_discarded() || !payload.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    if (tooDeep) {
        error = "JSON nested deeper than " + std::to_string(fnd::kMaxArchiveNesting) + " levels";
        return std::nullopt;
    }
    return payload;
}

// The touches `view` answers itself, as the platform's classes take them: "control" (buttons,
// switches, fields, ...), "cell" (table and collection rows), "tab" (tab bar items), "tap" and
// "longpress" (its enabled recognizers). Scripts read them to find what a person can touch,
// whatever the app's own class is called.
nlohmann::ordered_json inputOf(const ui::View& view) {
    auto input = nlohmann::ordered_json::array();
    // One chain, so a view gets at most one of these three words. The recognizers below add theirs
    // to it: a cell with an enabled tap recognizer reads ["cell", "tap"].
    if (dynamic_cast<const ui::Control*>(&view)) {
        input.push_back("control");
    } else if (dynamic_cast<const ui::TableViewCell*>(&view) ||
               dynamic_cast<const ui::CollectionViewCell*>(&view)) {
        input.push_back("cell");
    } else if (dynamic_cast<const ui::TabBarButton*>(&view)) {
        input.push_back("tab");
    }
    for (const auto& recognizer : view.gestureRecognizers()) {
        if (!recognizer->isEnabled()) {
            continue;
        }
        if (dynamic_cast<const ui::TapGestureRecognizer*>(recognizer.get())) {
            input.push_back("tap");
        } else if (dynamic_cast<const ui::LongPressGestureRecognizer*>(recognizer.get())) {
            input.push_back("longpress");
        }
    }
    return input;
}

// Writes the view and then its subviews by recursion. Most keys appear only when they say
// something unusual: no "hidden" means visible, no "alpha" means opaque, and no "input" means the
// view answers no touch itself.
nlohmann::ordered_json viewToJSON(const ui::View& view) {
    nlohmann::ordered_json node;
    node["class"] = view.className();
    if (!view.accessibilityIdentifier().empty()) {
        node["id"] = view.accessibilityIdentifier();
    }
    if (auto input = inputOf(view); !input.empty()) {
        node["input"] = std::move(input);
        // Noted only beside "input", where a reader might otherwise take the view for one that can
        // be touched now.
        if (!view.isUserInteractionEnabled()) {
            node["interaction"] = false;
        }
    }
    const fnd::Rect frame = view.frame();
    // An array in the order x, y, width, height.
    node["frame"] = {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
    if (view.isHidden()) {
        node["hidden"] = true;
    }
    if (view.alpha() < 1) {
        node["alpha"] = view.alpha();
    }
    ui::DumpAttributes attributes;
    view.describeForDump(attributes);
    for (const auto& [key, value] : attributes) {
        // Frame, identifier, visibility and alpha have their own keys.
        if (key != "frame" && key != "id" && key != "hidden" && key != "alpha") {
            node["attributes"][key] = value;
        }
    }
    auto subviews = nlohmann::ordered_json::array();
    for (const auto& subview : view.subviews()) {
        subviews.push_back(viewToJSON(*subview));
    }
    // A leaf has no "subviews" key at all, rather than an empty list.
    if (!subviews.empty()) {
        node["subviews"] = std::move(subviews);
    }
    return node;
}

}  // namespace

// Runs inside a signal handler, where only async-signal-safe calls such as `write` are allowed: no
// settling, printing or allocating. `readLine` wakes on the byte and the ending is done from the
// loop.
void HeadlessHost::signalArrived() {
    if (hostSignalPipe[1] >= 0) {
        const char byte = 's';
        // The result does not matter: the write fails for a full pipe, and then bytes are already
        // waiting to wake the reader.
        [[maybe_unused]] auto written = ::write(hostSignalPipe[1], &byte, 1);
    }
}

const char* HeadlessHost::usage() {
    return "usage: orvane [--data DIR] [--device phone|pad] [--size WxH] [--locked] [--headless] "
           "[--snapshot FILE.png] [--clock-start YYYY-MM-DDTHH:MM:SSZ] [--cloud-config FILE] "
           "[--title TEXT] [--open-url URL]";
}

namespace {

// A moment written "YYYY-MM-DDTHH:MM:SSZ" (UTC, from 1970), read by the internet date-time
// reader; none for anything else (another zone or form, a date that does not exist).
std::optional<fnd::Date> parseClockStart(const std::string& text) {
    // The form has exactly 20 characters. Checking the length and the 'Z' first turns away
    // fractions of a second and zones such as "+02:00".
    if (text.size() != 20 || text.back() != 'Z') {
        return std::nullopt;
    }
    fnd::ISO8601DateFormatter reader;
    auto moment = reader.dateFromString(text);
    // A date past its month's end must not come back as a day of the next month.
    if (!moment || moment->timeIntervalSince1970() < 0 || reader.stringFromDate(*moment) != text) {
        return std::nullopt;
    }
    return moment;
}

}  // namespace

// Goes through the arguments once, each option with a value moving `i` past it. An option given
// twice keeps its last value. The first argument that cannot be used ends the parsing with `error`
// set and no options.
std::optional<HeadlessHost::Options> HeadlessHost::parseArguments(
    const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Whatever comes next counts as the value, even when it starts with "--". An option that
        // needs a value but stands last matches no branch and ends in the "unknown or incomplete"
        // error, except `--open-url`.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--data" && hasValue) {
            options.dataFolder = arguments[++i];
        } else if (argument == "--device" && hasValue) {
            const std::string& device = arguments[++i];
            if (device != "phone" && device != "pad") {
                error = "unknown device \"" + device + "\"";
                return std::nullopt;
            }
            options.pad = device == "pad";
            // Keeps apart a phone that was asked for and the phone that is merely the default;
            // `pad` is false for both.
            options.deviceNamed = true;
        } else if (argument == "--size" && hasValue) {
            options.size = parseScreenSize(arguments[++i]);
            if (!options.size) {
                error = "a size is \"WIDTHxHEIGHT\" in whole points: \"" + arguments[i] + "\"";
                return std::nullopt;
            }
        } else if (argument == "--locked") {
            options.locked = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--snapshot" && hasValue) {
            options.snapshot = arguments[++i];
        } else if (argument == "--clock-start" && hasValue) {
            options.clockStart = parseClockStart(arguments[++i]);
            if (!options.clockStart) {
                error = "a clock start is \"YYYY-MM-DDTHH:MM:SSZ\" (UTC): \"" + arguments[i] + "\"";
                return std::nullopt;
            }
        } else if (argument == "--cloud-config" && hasValue) {
            options.cloudConfig = arguments[++i];
        } else if (argument == "--title" && hasValue && !arguments[i + 1].empty()) {
            // An empty title fails the condition above and is reported as an incomplete option.
            options.title = arguments[++i];
        } else if (argument == "--open-url" && hasValue) {
            options.openURL = arguments[++i];
        } else if (argument == "--open-url") {
            // The desktop entry's "--open-url %u" started without a link (from the menu): a
            // plain start.
        } else {
            error = "unknown or incomplete option \"" + argument + "\"";
            return std::nullopt;
        }
    }
    return options;
}

HeadlessHost::HeadlessHost(Options options, int inputFd, std::FILE* output)
    : options_(std::move(options)), inputFd_(inputFd), output_(output) {
    reserveCommandWords();
}

// Claims the host's own words in the registry of program commands. `execute` looks in its own
// table first, so a program's command with the same name could never run; the ones given up are
// named on standard error, apart from the answers.
void HeadlessHost::reserveCommandWords() {
    std::vector<std::string> words;
    for (const HostOwnCommand& command : kHostCommands) {
        words.emplace_back(command.name);
    }
    for (const auto& dropped : ui::HostCommands::shared().reserve(words)) {
        std::fprintf(stderr, "orvane: the host command \"%s\" is the host's own: dropped\n",
                     dropped.c_str());
    }
}

HeadlessHost::~HeadlessHost() = default;

std::filesystem::path HeadlessHost::launchSnapshotPath() {
    return fnd::Sandbox::caches() / "Snapshots" / "launch.png";
}

void HeadlessHost::prepare(ui::Application& application) {
    // Comes first, so that a signal during the launch is kept in the pipe until `readLine` looks,
    // instead of ending the process at once.
    installHostSignalHandlers();
    // The virtual clock starts at the real time, so that dates read as today's, or where
    // --clock-start puts it (pictures that show dates then stay the same from day to day).
    clock_ = std::make_shared<fnd::ManualClock>(options_.clockStart ? *options_.clockStart
                                                                    : fnd::SystemClock().now());
    fnd::Clock::install(clock_);
    // Midnight and time-zone changes of the virtual clock reach the screens as on a device.
    application.followClockForSignificantTimeChanges(clock_);
    ui::Animation::setMode(ui::AnimationMode::Immediate);
    if (options_.pad) {
        fnd::Device::setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
        ui::Environment::setCurrent(ui::Environment::pad());
    }
    // A window's size: the device lays out for it as the window host's resizing does.
    if (options_.size) {
        // Has to follow the choice of the pad, which replaces the whole environment and would undo
        // a size set before it.
        ui::Environment::setCurrent(ui::Environment::current().resized(*options_.size));
    }
    if (options_.locked) {
        application.setProtectedDataAvailable(false);
    }
    // The printers are in place before `run` settles for the first time, so deliveries during that
    // settling are printed too.
    printNotificationDeliveries();
}

// Brings the application to rest. Each round drains the main queue, waits for the workers and
// drains again; once nothing is queued, the virtual clock jumps to the next timer and another
// round runs what that set off. It returns when no timer is left within the horizon, or when the
// rounds are used up.
void HeadlessHost::settle() {
    auto& loop = fnd::RunLoop::main();
    // Fixed once at the start, so that a repeating timer cannot push it ahead: one that fires
    // every 0.3 seconds runs at 0.3, 0.6 and so on up to 1.8, and the one at 2.1 waits.
    const double horizon = clock_ ? clock_->monotonicSeconds() + kSettleHorizonSeconds : 0;
    for (int round = 0; round < kSettleRounds; ++round) {
        loop.runUntilIdle();
        loop.runUntil(
            [] {
                // Idle workers are not enough: the last thing a worker does may be to post its
                // result to the main queue, so that has to be empty as well.
                return fnd::detail::WorkerPool::shared().isIdle() &&
                       fnd::RunLoop::main().pendingCount() == 0;
            },
            kWorkerWaitSeconds);
        loop.runUntilIdle();
        // Work that arrived in the meantime goes first. Moving the clock now would let a later
        // timer overtake it.
        if (loop.pendingCount() > 0) {
            continue;
        }
        // Without a virtual clock, time passes by itself and timers cannot be brought forward.
        if (!clock_) {
            return;
        }
        const auto next = fnd::detail::TimerScheduler::shared().secondsUntilNextTask(*clock_);
        if (!next || clock_->monotonicSeconds() + *next > horizon) {
            return;
        }
        // Moves by at least a microsecond: a timer that is due already reports no time left, and a
        // jump of zero might leave the loop at the same moment.
        clock_->advance(std::max(*next, 1e-6));
    }
}

// Flushes every line, because output to a pipe is otherwise held back in a buffer while the script
// at the other end waits for its answer.
void HeadlessHost::answer(const std::string& text) {
    std::fprintf(output_, "%s\n", text.c_str());
    std::fflush(output_);
}

// Draws the key window into a PNG file at `path`. False on failure, with the reason and the path
// in `error`, which may be null.
bool HeadlessHost::writeSnapshot(const std::filesystem::path& path, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) {
            *error = reason + ": " + path.string();
        }
        return false;
    };
    auto window = ui::Application::sharedApplication()->keyWindow();
    if (!window) {
        return fail("cannot write");
    }
    // Only a regular file is replaced: the path itself is looked at, never what a link leads
    // to, so a folder, a fifo, a device node or a link stays as it is.
    struct stat existing {};
    // When nothing stands at the path, `lstat` fails and the write goes ahead.
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return fail("not a regular file");
    }
    // A folder that cannot be created is not reported here: the write below then fails and gives
    // the answer.
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    const fnd::Data png = ui::Renderer::pngOfView(*window);
    // Written beside the path and renamed over it: the rename replaces the name, never writes
    // into what the name stood for.
    if (png.empty() || !fnd::FileManager::defaultManager().writeAtomically(path, png).ok()) {
        return fail("cannot write");
    }
    return true;
}

std::string HeadlessHost::snapshotReply(const std::filesystem::path& path) {
    std::string error;
    return writeSnapshot(path, &error) ? "ok " + path.string() : "error: " + error;
}

std::string HeadlessHost::treeJSON() const {
    auto window = ui::Application::sharedApplication()->keyWindow();
    if (!window) {
        // Valid JSON as well, so a script can parse the answer whether or not a window shows.
        return "null";
    }
    // Frames changed since the last layout pass would otherwise be reported at their old places.
    window->layoutIfNeeded();
    return viewToJSON(*window).dump();
}

std::string HeadlessHost::helpText() {
    std::string text = "commands:";
    for (const HostOwnCommand& command : kHostCommands) {
        // The text ends in ':' only before the first command, which picks the separator:
        // "commands: tap ID | swipe ID | ...".
        text += (text.back() == ':' ? " " : " | ") + usageOf(command);
    }
    for (const auto& command : ui::HostCommands::shared().commands()) {
        text += " | " + ui::HostCommands::usageLine(command);
    }
    return text;
}

// Carries out one line and answers it. Other lines may come before the final reply, such as search
// matches or deliveries. False only after `quit` or `terminate`, which tells `run` to stop.
bool HeadlessHost::execute(const std::string& rawLine) {
    std::string line = rawLine;
    // Also lets scripts with CRLF line ends work. Typed text loses the blanks at its end this way,
    // while those inside it stay.
    while (!line.empty() && (line.back() == '\r' || isBlank(line.back()))) {
        line.pop_back();
    }
    // Only the first word is needed to find the command. How the rest is split depends on that
    // command and is decided further down.
    const auto words = ui::HostCommands::splitWords(line, 2);
    if (words.empty()) {
        // A blank line does nothing, and is answered like any other.
        settle();
        answer("ok");
        return true;
    }
    const HostOwnCommand* known = hostCommandNamed(words[0]);
    if (!known) {
        // The program's commands come after the host's own.
        const auto reply = ui::HostCommands::shared().execute(
            line, [this] { settle(); }, [this](const std::string& text) { answer(text); });
        settle();
        // No reply means that the program has no such command either.
        answer(reply ? *reply : "error: unknown command (try help)");
        return true;
    }
    // The command word, then its arguments.
    const auto parts = ui::HostCommands::splitWords(
        line, known->lastKeepsTheRest ? known->maximum + 1 : std::string::npos);
    // "type name Ann Lee" is cut into at most three pieces and gives two arguments, "name" and
    // "Ann Lee". "tap a b" is split throughout, gives two where one is allowed, and is refused
    // with the usage.
    const size_t arguments = parts.size() - 1;
    if (arguments < known->minimum || arguments > known->maximum ||
        (words[0] == "protected-data" && parts[1] != "on" && parts[1] != "off")) {
        settle();
        answer("error: usage: " + usageOf(*known));
        return true;
    }
    // From here on the number of arguments fits the table, so a branch may read `parts` up to the
    // command's minimum without checking. An optional argument still needs a look at the count.
    auto application = ui::Application::sharedApplication();
    const std::string& command = parts[0];
    bool keepRunning = true;
    std::string reply = "ok";
    if (command == "help") {
        reply = helpText();
    } else if (command == "quit" || command == "terminate") {
        application->terminate();
        // Only the loop stops: the settling and the "ok" at the end of this method still happen.
        keepRunning = false;
    } else if (command == "tap") {
        auto view = ui::input::findView(parts[1]);
        if (!view) {
            reply = "error: no view shows " + parts[1];
        } else {
            ui::input::tap(view);
        }
    } else if (command == "swipe") {
        auto view = ui::input::findView(parts[1]);
        // A view may be found and yet have no window; the two cases get different errors.
        auto window = view ? view->window() : nullptr;
        if (!view) {
            reply = "error: no view shows " + parts[1];
        } else if (!window) {
            reply = "error: " + parts[1] + " is not in a window";
        } else {
            // Towards the leading edge across the view, uncovering its trailing buttons.
            const fnd::Rect frame = view->convertRectToView(view->bounds(), window.get());
            const bool rightToLeft = view->effectiveUserInterfaceLayoutDirection() ==
                                     ui::UserInterfaceLayoutDirection::RightToLeft;
            const double y = cg::midY(frame);
            // Starts 20 points inside the trailing edge and ends 40% of the width from the leading
            // one. Over a view from x = 0 to 300 the finger goes from 280 to 120, or from 20 to
            // 180 when the layout runs right to left.
            const double from = rightToLeft ? cg::minX(frame) + 20 : cg::maxX(frame) - 20;
            const double to = rightToLeft ? cg::maxX(frame) - frame.width() * 0.4
                                          : cg::minX(frame) + frame.width() * 0.4;
            ui::input::panAt(window, {from, y}, {to, y});
        }
    } else if (command == "tap-outside") {
        // Beside the topmost popover (or the one ID names), where a person taps to close it.
        const std::string named = arguments == 1 ? parts[1] : std::string();
        if (!ui::input::tapOutsidePopover(named)) {
            reply = named.empty() ? "error: no popover shows" : "error: no popover " + named + " shows";
        }
    } else if (command == "longpress") {
        auto view = ui::input::findView(parts[1]);
        if (!view) {
            reply = "error: no view shows " + parts[1];
        } else {
            ui::input::longPress(view, 0.6);
        }
    } else if (command == "drag") {
        // Held on FROM until a drag may start, moved to TO's centre, lifted there.
        auto from = ui::input::findView(parts[1]);
        auto to = ui::input::findView(parts[2]);
        // Both views must share a window, because the finger's path is given in the coordinates of
        // that one window.
        auto window = from ? from->window() : nullptr;
        if (!from) {
            reply = "error: no view shows " + parts[1];
        } else if (!to) {
            reply = "error: no view shows " + parts[2];
        } else if (!window || to->window() != window) {
            reply = "error: " + parts[1] + " and " + parts[2] + " are not in one window";
        } else {
            // Measured before the press: the finger goes to where TO stood at the start, even when
            // picking up FROM moves other views.
            const fnd::Rect target = to->convertRectToView(to->bounds(), window.get());
            auto finger = ui::input::HeldFinger::pressAndHold(from, 0.6);
            finger.moveTo({cg::midX(target), cg::midY(target)});
            finger.lift();
        }
    } else if (command == "pick") {
        // The wheel the view is, or the first one inside it, turned to the row.
        auto view = ui::input::findView(parts[1]);
        auto picker = view ? pickerIn(view) : nullptr;
        char* end = nullptr;
        // Rows count from 0 in the wheel's first component. The check of `end` refuses "", "3a"
        // and the like, and a number too large for the type is clamped and then fails the row
        // count.
        const long long row = std::strtoll(parts[2].c_str(), &end, 10);
        if (!view) {
            reply = "error: no view shows " + parts[1];
        } else if (!picker) {
            reply = "error: " + parts[1] + " shows no wheel";
        } else if (end == parts[2].c_str() || *end != '\0' || row < 0 ||
                   row >= picker->numberOfRowsInComponent(0)) {
            reply = "error: no row " + parts[2] + " in " + parts[1];
        } else {
            picker->spinToRow(row, 0);
        }
    } else if (command == "type") {
        // Looks for the view first only to tell a missing one from one that takes no text.
        if (!ui::input::findView(parts[1])) {
            reply = "error: no view shows " + parts[1];
        } else if (!ui::input::type(parts[1], parts[2])) {
            reply = "error: " + parts[1] + " takes no text";
        }
    } else if (command == "advance") {
        char* end = nullptr;
        const double seconds = std::strtod(parts[1].c_str(), &end);
        // Written as a negation so that "nan", which compares false with everything, is refused
        // too. "inf" fails the upper limit.
        if (end == parts[1].c_str() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) {
            reply = "error: not a number of seconds: " + parts[1];
        } else if (!clock_) {
            reply = "error: the window runs on the wall clock";
        } else {
            // The settling after the command may go up to two seconds further: with a timer due in
            // 6 seconds, `advance 5` moves to 5, and settling then runs the timer at 6.
            clock_->advance(seconds);
        }
    } else if (command == "await-replies") {
        // Settling waits for worker queues, not for a server's answer: this waits until no
        // transfer is on its way, a reply's handling settled (it may start the next request),
        // and none again; line streams are never waited for.
        auto& loop = fnd::RunLoop::main();
        // Measured in real time, since a server's answer does not follow the virtual clock.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double>(kRepliesWaitSeconds);
        bool arrived = false;
        while (!arrived) {
            // What is left of the one deadline, so that a chain of requests shares the 30 seconds
            // instead of getting them anew each round.
            const double left =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 ||
                !loop.runUntil([] { return fnd::URLSession::transfersInFlight() == 0; }, left)) {
                break;
            }
            settle();
            // Counted again after settling, because handling a reply may have sent the next
            // request; then the loop waits once more.
            arrived = fnd::URLSession::transfersInFlight() == 0;
        }
        if (!arrived) {
            // The number is written out here and has to follow `kRepliesWaitSeconds`.
            reply = "error: replies still on their way after 30 s";
        }
    } else if (command == "resign") {
        // Only an active application resigns. In any other state the command changes nothing and
        // still answers "ok".
        if (application->applicationState() == ui::ApplicationState::Active) {
            application->setApplicationState(ui::ApplicationState::Inactive);
        }
    } else if (command == "background") {
        application->setApplicationState(ui::ApplicationState::Background);
    } else if (command == "foreground") {
        if (application->applicationState() == ui::ApplicationState::Background) {
            // Stops at inactive, the step between background and active; the `active` command
            // takes the next one.
            application->setApplicationState(ui::ApplicationState::Inactive);
        }
    } else if (command == "active") {
        application->setApplicationState(ui::ApplicationState::Active);
    } else if (command == "protected-data") {
        application->setProtectedDataAvailable(parts[1] == "on");
    } else if (command == "open") {
        // A web link under an associated address arrives as a user activity.
        const bool handled = ui::UniversalLinks::openIncomingURL(*application, parts[1]);
        // Not an error: the link was delivered and the application declined it.
        reply = handled ? "ok" : "ok not handled";
    } else if (command == "shortcut") {
        // A home-screen quick action: the installed item of that type, else a bare one.
        ui::ApplicationShortcutItem item;
        // Filled in first, so that a type no installed item has still reaches the application,
        // with nothing but its type.
        item.type = parts[1];
        for (const auto& installed : application->shortcutItems()) {
            if (installed.type == parts[1]) {
                item = installed;
                break;
            }
        }
        // Shared with the completion, which may be called after this method has returned and then
        // still needs somewhere to write.
        auto handled = std::make_shared<bool>(false);
        application->performActionForShortcutItem(
            item, [handled](bool succeeded) { *handled = succeeded; });
        // Gives a completion that comes through the queue its chance before the flag is read.
        settle();
        reply = *handled ? "ok" : "ok not handled";
    } else if (command == "spotlight") {
        // What the device's search finds: one "ID TITLE" line a match, then the reply.
        settle();
        auto index = cs::SearchableIndex::defaultSearchableIndex();
        if (!index) {
            reply = "error: the device has no search index";
        } else {
            // Items the application has just handed over may still be on their way into the index;
            // searching at once could miss them.
            index->waitUntilIdle();
            for (const auto& match : index->search(parts[1])) {
                answer(match.uniqueIdentifier + " " + match.title);
            }
        }
    } else if (command == "spotlight-open") {
        // The user picks a search result: the application continues its activity.
        ui::UserActivity activity;
        activity.activityType = ui::kSearchableItemActionType;
        activity.userInfo =
            fnd::Value::dictionary({{ui::kSearchableItemActivityIdentifier, fnd::Value(parts[1])}});
        auto delegate = application->delegate();
        // The tests are in order: no delegate, or one that does not take this callback, gives "not
        // handled" without calling it.
        const bool handled =
            delegate &&
            delegate->respondsToCallback(ui::ApplicationDelegateCallback::ContinueUserActivity) &&
            delegate->applicationContinueUserActivity(*application, activity, [] {});
        reply = handled ? "ok" : "ok not handled";
    } else if (command == "speak" || command == "speech-error") {
        reply = executeSpeechCommand(parts);
    } else if (command == "pasteboard") {
        reply = pasteboardReply();
    } else if (command == "camera" || command == "camera-access") {
        reply = executeCameraCommand(parts);
    } else if (command == "tree") {
        // Settles before the tree is read and returns directly. Going through the common end would
        // settle again after reading, and the answer could describe a state already gone.
        settle();
        answer(treeJSON());
        return true;
    } else if (command == "snapshot") {
        // As with `tree`, the picture shows the settled state, so nothing may run between drawing
        // it and answering.
        settle();
        const std::filesystem::path path = parts[1];
        answer(snapshotReply(path));
        return true;
    } else {
        // What is left of the table is `respond` and `push`. A new table entry without a branch
        // above would land here and be treated as a push.
        reply = executeNotificationCommand(parts);
    }
    // The reply comes after the settling, so a script that has read it can look at the outcome of
    // its command at once.
    settle();
    answer(reply);
    return keepRunning;
}

// Answers the next line without its line break. None means either a signal, with `signalled` true,
// or that the input has ended or cannot be waited on.
std::optional<std::string> HeadlessHost::readLine(bool& signalled) {
    signalled = false;
    for (;;) {
        // Lines already read are handed out before anything is polled, since one read may bring
        // several. A signal is therefore noticed only once no whole line is waiting.
        const size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        pollfd fds[2] = {{inputFd_, POLLIN, 0}, {hostSignalPipe[0], POLLIN, 0}};
        // Waits without a limit. While there is no signal pipe, only the input is polled.
        const int ready = ::poll(fds, hostSignalPipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        // Checked before the input, so that a signal is not kept waiting by a steady stream of
        // commands.
        if (hostSignalPipe[0] >= 0 && (fds[1].revents & POLLIN)) {
            char byte = 0;
            [[maybe_unused]] auto got = ::read(hostSignalPipe[0], &byte, 1);
            signalled = true;
            return std::nullopt;
        }
        // A closed pipe may report only a hang-up, without POLLIN. It is read all the same, and
        // the read then gives the end.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t got = ::read(inputFd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                // Input that ends without a line break still yields its last line. The next call
                // finds `pending_` empty, reads the end again and answers none.
                if (pending_.empty()) {
                    return std::nullopt;
                }
                std::string last = std::move(pending_);
                pending_.clear();
                return last;
            }
            // May be half a line or several; the search at the top of the loop sorts that out.
            pending_.append(buffer, static_cast<size_t>(got));
        }
    }
}

// Takes the application through the background first, so that it gets the chance to save that this
// change of state gives. The settling in between lets that work finish before `terminate`.
void HeadlessHost::endBySignal(ui::Application& application) {
    application.setApplicationState(ui::ApplicationState::Background);
    settle();
    application.terminate();
    settle();
}

// Answers the process's exit status: 1 only when the one requested snapshot could not be written.
int HeadlessHost::run(ui::Application& application) {
    settle();
    // With `--snapshot` the picture is the whole job, and no command is read.
    if (options_.snapshot) {
        std::string error;
        const bool written = writeSnapshot(*options_.snapshot, &error);
        answer(written ? "snapshot " + options_.snapshot->string() : "error: " + error);
        return written ? 0 : 1;
    }
    const auto launchPicture = launchSnapshotPath();
    std::string error;
    // A launch picture that fails is only reported; the commands are read all the same.
    answer(writeSnapshot(launchPicture, &error) ? "snapshot " + launchPicture.string()
                                                : "error: " + error);
    for (;;) {
        bool signalled = false;
        auto line = readLine(signalled);
        // Has to be asked before the missing line is, since a signal also comes back without one
        // and would be taken for the end of input.
        if (signalled) {
            endBySignal(application);
            return 0;
        }
        if (!line) {
            // The end of input ends the application as quit does.
            application.terminate();
            settle();
            return 0;
        }
        // `execute` has already terminated the application and answered, so nothing is left to do.
        if (!execute(*line)) {
            return 0;
        }
    }
}

// MARK: Notifications: deliveries printed, responses and pushes

namespace {

// Converts the payload of a push, going down into lists and objects by recursion.
// `parsePushPayload` limits the depth beforehand, which also bounds the recursion here.
fnd::Value valueOfJSON(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::boolean:
            return fnd::Value(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return fnd::Value::integer(json.get<int64_t>());
        case nlohmann::json::value_t::number_float:
            return fnd::Value(json.get<double>());
        case nlohmann::json::value_t::string:
            return fnd::Value(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            fnd::Value::Array items;
            for (const auto& item : json) {
                items.push_back(valueOfJSON(item));
            }
            return fnd::Value(std::move(items));
        }
        case nlohmann::json::value_t::object: {
            fnd::Value::Dictionary entries;
            for (const auto& [key, item] : json.items()) {
                entries[key] = valueOfJSON(item);
            }
            return fnd::Value(std::move(entries));
        }
        default:
            // JSON's null ends up here and becomes an empty value, whose key stays in the
            // dictionary.
            return fnd::Value();
    }
}

// A payload as one line of JSON.
nlohmann::json jsonOfValue(const fnd::Value& value) {
    if (const auto* dictionary = value.dictionary()) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : *dictionary) {
            object[key] = jsonOfValue(item);
        }
        return object;
    }
    if (const auto* array = value.array()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& item : *array) {
            list.push_back(jsonOfValue(item));
        }
        return list;
    }
    if (const auto* text = value.string()) {
        return *text;
    }
    if (value.isBool()) {
        return value.boolValue();
    }
    // Integers are tried before numbers in general: as a double, 5 would be written "5.0".
    if (value.isInteger()) {
        return value.integerValue();
    }
    if (value.type() == fnd::Value::Type::Unsigned) {
        return value.unsignedValue();
    }
    if (value.isNumber()) {
        return value.doubleValue();
    }
    // A value of any other kind, an empty one included, is written as null, so the line stays
    // valid JSON.
    return nullptr;
}

}  // namespace

void HeadlessHost::printNotificationDeliveries() {
    // The observers keep only the stream and not the host, so the stream has to stay open for as
    // long as they may be called.
    std::FILE* output = output_;
    // Every push handed to the application, as the push service or the "push" command sent it.
    un::RemoteNotifications::setDeliveryObserver([output](const fnd::Value& payload) {
        // `dump` without an indent escapes line breaks inside strings, so one push is always one
        // line.
        const std::string line = "remote-notification " + jsonOfValue(payload).dump();
        std::fprintf(output, "%s\n", line.c_str());
        std::fflush(output);
    });
    un::UserNotificationCenter::currentNotificationCenter()->setDeliveryObserver(
        [output](const un::Notification& notification) {
            const auto& content = notification.request.content;
            // A full line reads: delivered lunch badge 3 "Time to eat". The badge and the title
            // are left out when the notification has none.
            std::string line = "delivered " + notification.request.identifier;
            if (content.badge) {
                line += " badge " + std::to_string(*content.badge);
            }
            if (!content.title.empty()) {
                line += " \"" + content.title + "\"";
            }
            std::fprintf(output, "%s\n", line.c_str());
            std::fflush(output);
        });
}

std::string HeadlessHost::executeSpeechCommand(const std::vector<std::string>& parts) {
    // A recording that an earlier command set off may still be starting; it has to be running
    // before it can be spoken to.
    settle();
    bool delivered = false;
    if (parts[0] == "speak") {
        delivered = ui::SpeechScript::speak(parts[1]);
    } else {
        const std::string& text = parts[1];
        // At most nine digits, so `stoll` can neither throw nor overflow. A sign is refused as
        // well.
        const bool numeric =
            !text.empty() && text.size() <= 9 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!numeric) {
            return "error: usage: speech-error CODE";
        }
        delivered = ui::SpeechScript::fail(std::stoll(text));
    }
    // Both calls answer whether a recording was there to take the words or the error.
    if (!delivered) {
        return "error: no recording";
    }
    // The recogniser's answer reaches the screen through the main queue.
    ui::SpeechScript::waitForAnswers();
    return "ok";
}

std::string HeadlessHost::executeCameraCommand(const std::vector<std::string>& parts) {
    if (parts[0] == "camera-access") {
        const std::string& answer = parts[1];
        if (answer != "allow" && answer != "deny") {
            return "error: usage: camera-access allow|deny";
        }
        const bool allows = answer == "allow";
        // Sets the current status and the answer to a later request together, so that the two
        // agree.
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                               allows ? ui::CaptureAuthorizationStatus::Authorized
                                                      : ui::CaptureAuthorizationStatus::Denied);
        ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, allows);
        return "ok";
    }
    // Lets a camera screen opened by the command before get its session running, so that the frame
    // finds it.
    settle();
    int sessions = 0;
    // True here means failure: the file could not be read as a picture. `sessions` counts who
    // received the frame, and a good picture that nobody was reading is an error of its own.
    if (qr::CaptureSession::deliverFrameFromFile(parts[1], &sessions)) {
        return "error: not a PNG or JPEG picture: " + parts[1];
    }
    // What the camera read reaches the screen through the session's queue and the main queue.
    return sessions > 0 ? "ok" : "error: no camera is reading";
}

std::string HeadlessHost::executeNotificationCommand(const std::vector<std::string>& parts) {
    const std::string& command = parts[0];
    if (command == "respond") {
        // The N-th delivered notification (from 1), the latest without N.
        auto center = un::UserNotificationCenter::currentNotificationCenter();
        const auto delivered = center->deliveredNotifications();
        // Starts at the count, which is the number of the latest one. With three delivered, no N
        // picks 3 and so `delivered[2]`; with none it is 0, which the range check below refuses.
        size_t index = delivered.size();
        if (parts.size() == 3) {
            char* end = nullptr;
            const long number = std::strtol(parts[2].c_str(), &end, 10);
            // Refuses text that is not wholly a number, and anything below 1, before the
            // conversion to an unsigned type could turn a negative number into a huge one.
            if (end == parts[2].c_str() || *end != '\0' || number < 1) {
                return "error: not a notification number: " + parts[2];
            }
            index = static_cast<size_t>(number);
        }
        if (index == 0 || index > delivered.size()) {
            return "error: no such delivered notification";
        }
        // "open" stands for tapping the notification itself; any other word is passed on as the
        // identifier of an action.
        const std::string action = parts[1] == "open" ? un::kDefaultActionIdentifier : parts[1];
        center->respond(delivered[index - 1].request.identifier, action);
        return "ok";
    }
    // push
    std::string error;
    const auto payload = parsePushPayload(parts[1], error);
    if (!payload) {
        return "error: " + error;
    }
    // Shared with the completion handler, which may be called long after this reply. Being empty
    // tells "not answered yet" from each of the three results.
    auto result = std::make_shared<std::optional<ui::BackgroundFetchResult>>();
    un::RemoteNotifications::deliverRemoteNotification(
        valueOfJSON(*payload), [result](ui::BackgroundFetchResult answer) { *result = answer; });
    settle();
    // The application has not called the handler within the settling. The push was delivered, so
    // this is still an "ok".
    if (!*result) {
        return "ok pending";
    }
    switch (**result) {
        case ui::BackgroundFetchResult::NewData:
            return "ok new data";
        case ui::BackgroundFetchResult::NoData:
            return "ok no data";
        case ui::BackgroundFetchResult::Failed:
            return "ok failed";
    }
    // Reached only by a value outside the three named results.
    return "ok";
}

}  // namespace ui
