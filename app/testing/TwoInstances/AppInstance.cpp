/*
 * Runs one copy of the program as a child process and talks to it over two pipes: a command goes
 * in as a line, and printed lines are read until one has the form of an answer. The program runs
 * headless on a virtual clock or in a window in real time; virtualNow_ carries the virtual clock
 * from one run to the next. The ways to end a run meet in reap(), which closes the pipes and
 * collects the process. Sign-in and sign-out are scripts of taps on top of this, each waiting for
 * the next view in the printed tree.
 */
#include "app/testing/TwoInstances/AppInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>
#include <cstdio>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/shell/program/ProgramTestData.h"
#include "app/testing/TwoInstances/CloudServer.h"

namespace orv::testing {
namespace {

// Whether a line is the answer to a command rather than something printed before it.
bool isAnswer(const std::string& line) {
    // The space after "ok" keeps a line such as "okay" from counting as an answer. A leading "{"
    // and "null" let JSON answers through, such as the view tree.
    return line == "ok" || line.rfind("ok ", 0) == 0 || line.rfind("error: ", 0) == 0 ||
           line.rfind("commands:", 0) == 0 || line.rfind("{", 0) == 0 || line == "null";
}

// Keeps a pipe end out of the programs started later (the other instance, the server), so
// that each instance alone holds its own.
void closeOnExec(int fd) {
    if (fd >= 0) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// The latest moment of the program's log lines in the folder ("2026-12-20 18:37:37.455996+0000
// ..."; on the virtual clock), 0 without any. Commands that settle the program (a tap waits for
// its animations) move the clock too: the log tells where it stood last.
double lastLoggedSecond(const std::filesystem::path& dataFolder) {
    double latest = 0;
    // With an error code a missing log folder gives an empty iteration instead of an exception,
    // and the result stays 0.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(dataFolder / "Library" / "Caches" / "Logs", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("orvane", 0) != 0 || entry.path().extension() != ".log") continue;
        std::ifstream log(entry.path());
        for (std::string line; std::getline(log, line);) {
            std::tm parts{};
            double seconds = 0;
            // 26 is the length of the stamp up to its microseconds, "2026-12-20 18:37:37.455996".
            // Lines without a leading stamp, such as the rest of a message of several lines, are
            // passed over.
            if (line.size() < 26 ||
                std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%lf", &parts.tm_year, &parts.tm_mon,
                            &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &seconds) != 6) {
                continue;
            }
            // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. The
            // seconds stay out of it to keep their fraction, and timegm() reads the parts as UTC.
            parts.tm_year -= 1900;
            parts.tm_mon -= 1;
            latest = std::max(latest, static_cast<double>(::timegm(&parts)) + seconds);
        }
    }
    return latest;
}

}  // namespace

AppInstance::AppInstance(std::string name, std::filesystem::path dataFolder,
                         std::optional<std::filesystem::path> cloudConfig)
    : name_(std::move(name)),
      dataFolder_(std::move(dataFolder)),
      cloudConfig_(std::move(cloudConfig)) {}

AppInstance::~AppInstance() {
    // A program still running is asked to quit and collected, so it does not outlive the object
    // that holds its pipes.
    if (running()) {
        quit();
    }
}

bool AppInstance::start() {
    error_.clear();
    if (running()) {
        error_ = name_ + " runs already";
        return false;
    }
    seedFirstRunGuideShown(dataFolder_);
    if (inWindow()) {
        return startInWindow();
    }
    std::vector<std::string> arguments{"--headless", "--data", dataFolder_.string()};
    {
        std::lock_guard lock(clockMutex_);
        // The exchange spends the request, so it applies to this one start. With virtualNow_ at 0
        // no start time is passed below, and the clock is not carried over.
        if (std::exchange(clockBackAtNextStart_, false)) {
            virtualNow_ = 0;
        } else {
            // Both sources are needed: virtualNow_ knows the moves made by commands, the log those
            // the program made by itself. The later one wins, so time does not run backwards over
            // a restart.
            virtualNow_ = std::max(virtualNow_, lastLoggedSecond(dataFolder_));
        }
        const double wall = std::chrono::duration<double>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        // A start time is passed only when the virtual clock is ahead of the real one; otherwise
        // the program starts without one.
        if (virtualNow_ > wall) {
            // The argument holds whole seconds, so the time is rounded up: 12:00:00.4 becomes
            // 12:00:01. Rounding down would start the program before moments it has already
            // logged.
            const auto second = static_cast<std::time_t>(std::ceil(virtualNow_));
            std::tm parts{};
            ::gmtime_r(&second, &parts);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
            arguments.insert(arguments.end(), {"--clock-start", text});
        }
    }
    if (cloudConfig_) {
        arguments.insert(arguments.end(), {"--cloud-config", cloudConfig_->string()});
    }
    // No window: a display in the test's environment must not reach the program.
    program_ = fnd::testing::startPipedProgram(ORVANE_BINARY, arguments, environment_,
                                               {"DISPLAY=", "WAYLAND_DISPLAY="});
    if (program_.pid < 0) {
        error_ = name_ + ": the program could not be started";
        return false;
    }
    closeOnExec(program_.input);
    closeOnExec(program_.output);
    lines_ = fnd::testing::PipedLines(program_.output);
    // The launch is over once the launch picture is written (or could not be).
    while (auto line = lines_.next(120)) {
        // A move to 0 is expected to be refused with the clock's present time, which followClock()
        // reads from the answer, so virtualNow_ holds the program's own time from here on.
        if (line->rfind("snapshot ", 0) == 0) {
            // The clock's start, as the program answers a move back.
            send("clock set 0");
            return true;
        }
        // This counts as started, with the reason left in error_; callers that care about the
        // picture have to look there and not just at the result.
        if (line->rfind("error: ", 0) == 0) {
            error_ = name_ + ": " + *line;
            return true;
        }
    }
    error_ = name_ + ": the program did not finish launching";
    // Killing also collects the process and closes the pipes, so a later start() does not find a
    // half-launched program. error_ keeps the text set above.
    kill9();
    return false;
}

// Neither --headless nor a start time is passed here: a window runs in real time, which is why
// advanceUntil() sleeps for it instead of sending "advance".
bool AppInstance::startInWindow() {
    std::vector<std::string> arguments{"--data", dataFolder_.string(), "--title", "Orvane " + name_};
    if (cloudConfig_) {
        arguments.insert(arguments.end(), {"--cloud-config", cloudConfig_->string()});
    }
    // The test's X server through X11, without the desktop's settings, accessibility bus or
    // session bus: nothing of the machine's desktop is used. An entry of setEnvironment's of
    // the same name wins (a test's own session bus).
    std::vector<std::string> environment = environment_;
    for (const std::string& entry :
         {"DISPLAY=" + windowDisplay_, std::string("GDK_BACKEND=x11"),
          std::string("GSETTINGS_BACKEND=memory"), std::string("GTK_A11Y=none"),
          std::string("NO_AT_BRIDGE=1"),
          std::string("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")}) {
        // The name keeps its "=", so a given "DISPLAY_NUMBER=1" does not pass for "DISPLAY=". Only
        // the first "=" counts, as the bus address holds another one in its value.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(environment_.begin(), environment_.end(),
                         [&](const std::string& given) { return given.rfind(name, 0) == 0; })) {
            environment.push_back(entry);
        }
    }
    program_ = fnd::testing::startPipedProgram(ORVANE_BINARY, arguments, environment,
                                               {"WAYLAND_DISPLAY="});
    if (program_.pid < 0) {
        error_ = name_ + ": the program could not be started";
        return false;
    }
    closeOnExec(program_.input);
    closeOnExec(program_.output);
    lines_ = fnd::testing::PipedLines(program_.output);
    // The window prints where its picture lies once it drew the launched application.
    while (auto line = lines_.next(120)) {
        if (line->rfind("window ", 0) == 0) {
            return true;
        }
        // As in start(), an error line ends the wait with true and its text in error_.
        if (line->rfind("error: ", 0) == 0) {
            error_ = name_ + ": " + *line;
            return true;
        }
    }
    error_ = name_ + ": the window never showed";
    kill9();
    return false;
}

// Answers do not name their command, so they are matched by order alone: read the answer to one
// command before posting the next to the same instance. With post() and answerTo() called apart,
// two instances can work at the same time.
AppInstance::Reply AppInstance::send(const std::string& command, double patienceSeconds) {
    if (!post(command)) {
        return Reply{"error: no answer", {}};
    }
    return answerTo(command, patienceSeconds);
}

bool AppInstance::post(const std::string& command) {
    if (!running()) {
        return false;
    }
    // The harness's users sign in by name; the program is given their address and password.
    const std::string line = CloudServer::expandSignIn(command) + "\n";
    // A partly written line counts as a failure, and send() then does not wait for an answer.
    return ::write(program_.input, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

AppInstance::Reply AppInstance::answerTo(const std::string& command, double patienceSeconds) {
    Reply reply;
    if (!running()) {
        reply.answer = "error: no answer";
        return reply;
    }
    // The patience is given anew for each printed line, so a program that keeps printing can take
    // longer in total. Lines before the answer are handed back in reply.lines.
    while (auto printed = lines_.next(patienceSeconds)) {
        if (isAnswer(*printed)) {
            reply.answer = *printed;
            followClock(command, reply.answer);
            return reply;
        }
        reply.lines.push_back(*printed);
    }
    reply.answer = "error: no answer";
    return reply;
}

// Mirrors the program's clock from the commands that move it, so that the next start() can go on
// from there. An answer of another form leaves virtualNow_ alone.
void AppInstance::followClock(const std::string& command, const std::string& answer) {
    const auto number = [](const std::string& text, double& value) {
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        // strtod() leaves the end at the beginning when it finds no number; text after a number is
        // ignored.
        return end != text.c_str();
    };
    double value = 0;
    std::lock_guard lock(clockMutex_);
    // The 8 below is the length of "advance ": "advance 2.5" answered with "ok" adds 2.5 seconds.
    if (command.rfind("advance ", 0) == 0 && answer == "ok" && number(command.substr(8), value)) {
        virtualNow_ += value;
    } else if (command.rfind("clock set ", 0) == 0 && answer == "ok" &&
               number(command.substr(10), value)) {
        virtualNow_ = std::max(virtualNow_, value);
    } else if (constexpr std::string_view at = "error: the clock is at ";
               command.rfind("clock set ", 0) == 0 && answer.rfind(at, 0) == 0 &&
               number(answer.substr(at.size()), value)) {
        // A refused move tells where the clock stands: "clock set 0" answered with "error: the
        // clock is at 500.5" raises virtualNow_ to 500.5, unless it is already later.
        virtualNow_ = std::max(virtualNow_, value);
    }
}

// No quit command is sent, so the program ends without a chance to finish its work, as in a crash.
// The data folder stays as it was at that moment.
void AppInstance::kill9() {
    if (!running()) {
        return;
    }
    ::kill(program_.pid, SIGKILL);
    reap(30);
}

// Only sends the signal. The process is not collected here, so a signal meant to end it should be
// followed by waitForEnd(), one meant to stop it by waitForStop().
bool AppInstance::signal(int number) {
    return running() && ::kill(program_.pid, number) == 0;
}

// Answers -1 both without a program and when the time runs out; in the second case the program is
// left running and its pipes stay open.
int AppInstance::waitForEnd(double patienceSeconds) {
    if (!running()) {
        return -1;
    }
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(patienceSeconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        // Looked at without collecting it: reap() collects it and reads its status.
        siginfo_t ended{};
        // With WNOHANG waitid() also answers 0 when nothing has happened yet. The zeroed si_pid
        // then stays 0, so comparing it with the child's pid is what tells that the program ended.
        if (::waitid(P_PID, static_cast<id_t>(program_.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == program_.pid) {
            return reap(patienceSeconds);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool AppInstance::waitForStop(double patienceSeconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(patienceSeconds * 1000));
    while (running() && std::chrono::steady_clock::now() < until) {
        siginfo_t stopped{};
        // WNOWAIT leaves the stop to be reported again, so a second call still sees a program that
        // is stopped.
        if (::waitid(P_PID, static_cast<id_t>(program_.pid), &stopped,
                     WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
            stopped.si_pid == program_.pid && stopped.si_code == CLD_STOPPED) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool AppInstance::restart() {
    if (running()) {
        quit();
    }
    return start();
}

// The limit is real time for a window and virtual time for a headless program, whose waits can
// therefore pass much faster than the seconds they name.
bool AppInstance::advanceUntil(const std::function<bool()>& done, double stepSeconds,
                               double limitSeconds) {
    if (inWindow()) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(limitSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until || !running()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    // The condition is asked before the limit is tested, so it also gets a look after the last
    // step: with a step of 1 and a limit of 3 it is asked four times around three advances.
    for (double passed = 0;; passed += stepSeconds) {
        if (done()) {
            return true;
        }
        if (passed >= limitSeconds || !running()) {
            return false;
        }
        char step[32];
        // %g writes 0.5 as "advance 0.5", a form that followClock() can read back.
        std::snprintf(step, sizeof step, "advance %g", stepSeconds);
        if (send(step).answer != "ok") {
            return false;
        }
    }
}

namespace {

// The first view of the tree whose id is `id` and that is not hidden, depth first.
const nlohmann::json* findShown(const nlohmann::json& node, const std::string& id) {
    if (!node.is_object()) return nullptr;
    // A hidden view closes off its whole branch, since a child that is not hidden itself still
    // does not show inside it.
    if (node.value("hidden", false)) return nullptr;
    if (node.contains("id") && node["id"] == id) return &node;
    if (node.contains("subviews")) {
        for (const auto& child : node["subviews"]) {
            if (const auto* found = findShown(child, id)) return found;
        }
    }
    return nullptr;
}

}  // namespace

bool AppInstance::shows(const std::string& id) {
    // Parsing without exceptions turns an answer that is not JSON, such as "error: no answer",
    // into a discarded value, so the view counts as not shown.
    const auto tree = nlohmann::json::parse(send("tree").answer, nullptr, false);
    return !tree.is_discarded() && findShown(tree, id) != nullptr;
}

bool AppInstance::signIn(const std::string& email, const std::string& password) {
    const auto step = [&](const std::string& line) {
        const std::string answer = send(line).answer;
        if (answer.rfind("ok", 0) == 0) return true;
        // Just the first two words of the command go into the message: "type signInForm.password
        // abc" is cut to "type signInForm.password", which keeps the typed password out of test
        // output. A command of two words stays whole.
        error_ = "sign-in: " + line.substr(0, line.find(' ', line.find(' ') + 1)) + ": " + answer;
        return false;
    };
    const auto waitFor = [&](const std::string& id) {
        if (advanceUntil([&] { return shows(id); })) return true;
        // What showed instead: the texts of the screen.
        std::string texts;
        const auto tree = nlohmann::json::parse(send("tree").answer, nullptr, false);
        // A std::function, because the lambda has to call itself by name for the subviews.
        std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& node) {
            if (!node.is_object() || node.value("hidden", false)) return;
            if (node.contains("attributes") && node["attributes"].contains("text")) {
                texts += " " + node["attributes"]["text"].get<std::string>();
            }
            if (node.contains("subviews")) {
                for (const auto& child : node["subviews"]) collect(child);
            }
        };
        if (!tree.is_discarded()) collect(tree);
        error_ = "sign-in: " + id + " did not show; the screen shows" + texts.substr(0, 1500);
        return false;
    };
    // Each tap waits for the view that the next command needs. The chain stops at the first
    // failure, whose step or wait has already set error_.
    if (!step("tap tab.4") || !waitFor("more.account") || !step("tap more.account") ||
        !waitFor("registration.showMore") || !step("tap registration.showMore") || !waitFor("registration.email") ||
        !step("tap registration.email") || !waitFor("registrationData.signIn") || !step("tap registrationData.signIn") ||
        !waitFor("signInForm.email") || !step("type signInForm.email " + email) ||
        !step("type signInForm.password " + password) || !step("tap signInForm.submit") ||
        !waitFor("welcome.continue") || !step("tap welcome.continue")) {
        return false;
    }
    // The welcome screen closing is not enough: the sign-in views must be gone and the account row
    // must hold the address. The row is searched as dumped text, so the address may stand in any
    // of its subviews.
    const bool rowShowsUser = advanceUntil([&] {
        const auto tree = nlohmann::json::parse(send("tree").answer, nullptr, false);
        if (tree.is_discarded() || findShown(tree, "authSwitcher")) return false;
        const auto* row = findShown(tree, "more.account");
        return row && row->dump().find(email) != std::string::npos;
    });
    if (!rowShowsUser) {
        error_ = "sign-in: the account row did not show " + email;
        return false;
    }
    return step("tap tab.1");
}

bool AppInstance::signOut(const std::string& email) {
    const auto step = [&](const std::string& line) {
        const std::string answer = send(line).answer;
        if (answer.rfind("ok", 0) == 0) return true;
        error_ = "sign-out: " + line + ": " + answer;
        return false;
    };
    const auto waitFor = [&](const std::string& id) {
        if (advanceUntil([&] { return shows(id); })) return true;
        error_ = "sign-out: " + id + " did not show";
        return false;
    };
    if (!step("tap tab.4") || !waitFor("more.account") || !step("tap more.account") || !waitFor("account.signOut")) {
        return false;
    }
    // An unverified address brings the verification over the account screen once it shows:
    // closed, Sign Out is tapped again.
    bool asked = false;
    // Up to three rounds. If the first tap brings the verification, it is closed and the second
    // round taps again; once the confirmation shows, asked ends the loop.
    for (int tries = 0; tries < 3 && !asked; ++tries) {
        if (!step("tap account.signOut")) return false;
        const bool answered = advanceUntil([&] { return shows("account.signOut.confirm") || shows("verifyCode.close"); });
        // Neither view came up within the limit, so another tap is not tried; the check after the
        // loop sets the error.
        if (!answered) break;
        asked = shows("account.signOut.confirm");
        // Waiting for the close button to go as well as for Sign Out to show keeps the next tap
        // from landing while the verification still lies on top.
        if (!asked && (!step("tap verifyCode.close") ||
                       !advanceUntil([&] { return !shows("verifyCode.close") && shows("account.signOut"); }))) {
            error_ = "sign-out: the verification over the account screen did not close";
            return false;
        }
    }
    if (!asked) {
        error_ = "sign-out: account.signOut.confirm did not show";
        return false;
    }
    if (!step("tap account.signOut.confirm")) return false;
    // Three signs are asked together: the user is gone from the screen, the account row is back,
    // and the program itself reports the cloud service off.
    const bool signedOut = advanceUntil([&] {
        return !shows("account.user") && shows("more.account") &&
               send("cloud status").answer.find("\"enabled\":false") != std::string::npos;
    });
    if (!signedOut) {
        error_ = "sign-out: the account screen of " + email + " did not close with the cloud service off";
        return false;
    }
    return step("tap tab.1");
}

int AppInstance::quit() {
    if (!running()) {
        return -1;
    }
    const std::string line = "quit\n";
    // The result is not needed: if the line does not arrive, reap() still ends the program by
    // force once its patience is over.
    [[maybe_unused]] auto written = ::write(program_.input, line.data(), line.size());
    return reap(120);
}

// Expects a program that is ending or was told to end. The order matters: closing the input tells
// it that no command follows, the output is drained to its end, and only then is the exit awaited.
// The patience starts anew after the draining, so the whole call can take longer than
// patienceSeconds.
int AppInstance::reap(double patienceSeconds) {
    ::close(program_.input);
    program_.input = -1;
    // What is still printed is read, so that the program never blocks on a full pipe.
    while (lines_.next(patienceSeconds)) {
    }
    ::close(program_.output);
    program_.output = -1;
    // The old reader was built on the descriptor just closed, whose number the system may give to
    // another file, so it is replaced.
    lines_ = fnd::testing::PipedLines();
    int status = 0;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(patienceSeconds * 1000));
    bool ended = false;
    // ended stays false only if the loop is left through the forced kill below.
    while (!(ended = ::waitpid(program_.pid, &status, WNOHANG) == program_.pid)) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(program_.pid, SIGKILL);
            ::waitpid(program_.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    program_.pid = -1;
    // A program that had to be killed here answers -1 and not 137 (128 + 9), so one that hung can
    // be told from one that a signal ended earlier.
    if (!ended) {
        return -1;
    }
    // A program ended by a signal answers 128 plus its number, as a shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
}

}  // namespace orv::testing
