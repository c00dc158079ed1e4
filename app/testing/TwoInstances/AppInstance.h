#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/testing/PipedProgram.h"

namespace orv::testing {

// One running program, `orvane --headless --data FOLDER [--cloud-config FILE]`, driven over its
// standard input as a person at the headless host drives it, on the host's virtual clock.
// Started on a folder that does not exist yet, the program starts on the tabs (the first-run
// guide marked as shown). Quit when destroyed (killed when it does not end).
class AppInstance {
public:
    // One command's answer ("ok ...", "error: ...", a tree or the help line) and the lines the
    // program printed before it (a listing, deliveries).
    struct Reply {
        std::string answer;
        std::vector<std::string> lines;
    };

    AppInstance(std::string name, std::filesystem::path dataFolder,
                std::optional<std::filesystem::path> cloudConfig = std::nullopt);
    ~AppInstance();
    AppInstance(const AppInstance&) = delete;
    AppInstance& operator=(const AppInstance&) = delete;

    // Starts the program and waits until it launched (its launch picture written); false, with
    // error() saying why, when it did not. Started again, the program's virtual clock goes on
    // from where the last run's stood when that was ahead of the real time, as a device's clock
    // goes on over a restart (a clock set back would date new changes before those sent).
    bool start();
    // Sends one command line and waits for its answer; an answer of "error: no answer" when the
    // program printed none within `patienceSeconds` or ended.
    Reply send(const std::string& command, double patienceSeconds = 60);
    // Sends one command line without waiting for its answer (a command after which the program
    // may stop itself before answering); answerTo(command) reads that answer later. Nothing else
    // may be sent in between. False when it could not be written.
    bool post(const std::string& command);
    Reply answerTo(const std::string& command, double patienceSeconds = 60);
    // Ends the program at once (SIGKILL), as a crash or a power cut would.
    void kill9();
    // Sends the running program a signal (SIGSTOP, SIGCONT: a device that stops answering and
    // comes back); false when it is not running or the signal could not be sent.
    bool signal(int number);
    // From the next start on, the program opens its window on the X server `display` (":N")
    // instead of running headless, titled "Orvane NAME". The same control lines drive it, on the
    // wall clock: `advance` and `clock set` are refused there, and advanceUntil polls instead.
    void showInWindow(std::string display) { windowDisplay_ = std::move(display); }
    bool inWindow() const { return !windowDisplay_.empty(); }
    // Environment entries ("NAME=value") the starts from here on give the program.
    void setEnvironment(std::vector<std::string> environment) { environment_ = std::move(environment); }
    // Waits until the program ended by itself (a crash it was told to have): the exit status as
    // quit() answers it; -1 when it was not running or still ran after `patienceSeconds`.
    int waitForEnd(double patienceSeconds = 120);
    // Waits until the program stopped (SIGSTOP, by itself or not); whether it did within
    // `patienceSeconds`.
    bool waitForStop(double patienceSeconds = 120);
    // Starts the program again on the same folder; after kill9 or quit.
    bool restart();
    // The next start runs on the real time even where the last run's clock stood ahead of it,
    // as a device whose clock was set back while the program was off.
    void setClockBackAtNextStart() { clockBackAtNextStart_ = true; }
    // Advances the virtual clock `stepSeconds` at a time until `done` holds or `limitSeconds` of
    // virtual time passed; whether it held. In a window, asks `done` on the wall clock every
    // tenth of a second until `limitSeconds` passed.
    bool advanceUntil(const std::function<bool()>& done, double stepSeconds = 1,
                      double limitSeconds = 120);
    // Signs the instance in as a person does (it must be signed out): the More tab's account row
    // opens registration, its e-mail path leads to the sign-in form, the e-mail and password go
    // in, the welcome page's Continue closes the sheet (the sync switch left as the page sets it),
    // and the account row shows the address; back on the first tab. False, with error() saying
    // which step did not come, otherwise.
    bool signIn(const std::string& email, const std::string& password);
    // Signs the signed-in instance out as a person does: the More tab's account row opens the
    // account screen (the verification over it closed), whose Sign Out is confirmed; the screen
    // closes and the cloud service is off; back on the first tab. False, with error() saying
    // which step did not come (`email` names the user there), otherwise.
    bool signOut(const std::string& email);
    // Whether the key window shows a view with the id (not hidden).
    bool shows(const std::string& id);
    // Sends "quit" and waits for the end: the exit status, 128 plus the signal's number when a
    // signal ended it (-1 when it was not running or did not end by itself, then it is killed).
    int quit();

    bool running() const { return program_.pid > 0; }
    const std::string& name() const { return name_; }
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    const std::string& error() const { return error_; }

private:
    // Collects the program's end: closes the pipes and waits for it; its exit status.
    int reap(double patienceSeconds);
    // start() in the window form: launched once the window drew its first frame.
    bool startInWindow();
    // Follows the program's virtual clock through the commands that move it.
    void followClock(const std::string& command, const std::string& answer);

    std::string name_;
    std::filesystem::path dataFolder_;
    std::optional<std::filesystem::path> cloudConfig_;
    std::vector<std::string> environment_;
    std::string windowDisplay_;
    fnd::testing::PipedProgram program_;
    fnd::testing::PipedLines lines_;
    std::string error_;
    // Where the program's virtual clock stands (seconds since 1970; 0 before the first start).
    std::mutex clockMutex_;
    bool clockBackAtNextStart_ = false;
    double virtualNow_ = 0;
};

}  // namespace orv::testing
