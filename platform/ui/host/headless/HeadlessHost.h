#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/ApplicationMain.h"

namespace fnd {
class ManualClock;
}

namespace ui {

// The program's headless host: the application runs on a virtual clock with
// no screen; the host settles it after every step, renders the key window to
// PNG and takes commands one a line on its input:
//   tap ID | type ID TEXT | advance S |
//   resign | background | foreground | active | terminate |
//   protected-data on|off | open URL | tree | snapshot FILE | help | quit |
//   respond ACTION [N] | push JSON | shortcut TYPE | ...
// then the commands the program registered in `ui::HostCommands`.
// Words are separated by runs of blanks; the last argument of type, open,
// snapshot and push is the rest of the line. Every line, a blank one too, is
// answered with one line ("ok ...", or "error: ...", "error: usage: ..." for
// the wrong number of arguments, or a JSON tree for `tree`), after the
// application settled. SIGINT and SIGTERM
// reach the loop through a self-pipe and end it as the system would: resign,
// background, terminate, exit status 0. Typed text is never logged or echoed.
class HeadlessHost : public ui::ApplicationHost {
public:
    struct Options {
        std::optional<std::filesystem::path> dataFolder;
        bool pad = false;
        // Whether --device named the device (the window takes the tablet otherwise).
        bool deviceNamed = false;
        // The screen's size in points (--size WxH), the device's own when none.
        std::optional<fnd::Size> size;
        bool locked = false;
        std::optional<std::filesystem::path> snapshot;
        // No window even where a display exists.
        bool headless = false;
        // Where the virtual clock starts (--clock-start, UTC); the real time when none. A
        // start of its own runs the headless host, as the window follows the wall clock.
        std::optional<fnd::Date> clockStart;
        // A cloud-services client configuration to take at start (--cloud-config FILE).
        std::optional<std::filesystem::path> cloudConfig;
        // The window's title in place of the bundle's display name (--title TEXT), so that two
        // windows on one desktop can be told apart.
        std::optional<std::string> title;
        // A link to hand to the running instance of the data folder (--open-url URL), which
        // this start becomes when none runs.
        std::optional<std::string> openURL;
    };

    // The options of `orvane [--data DIR] [--device phone|pad] [--size WxH] [--locked]
    // [--headless] [--snapshot FILE.png] [--clock-start YYYY-MM-DDTHH:MM:SSZ]
    // [--cloud-config FILE] [--title TEXT] [--open-url URL]`; none with
    // `error` set for anything else.
    static std::optional<Options> parseArguments(const std::vector<std::string>& arguments,
                                                 std::string& error);
    static const char* usage();

    // Reads commands from `inputFd` and answers on `output`.
    HeadlessHost(Options options, int inputFd, std::FILE* output);
    ~HeadlessHost() override;

    void prepare(ui::Application& application) override;
    int run(ui::Application& application) override;

    // Drains the main queue, waits (bounded) for the worker queues and fires
    // the timers falling due within 2 s of virtual time, until nothing is
    // left to do. Without the virtual clock (commands reaching a window that
    // runs on the wall clock) only the queues are waited for.
    void settle();
    // Runs one command line and answers it; false once the application
    // should end (quit, terminate).
    bool execute(const std::string& line);
    // Renders the key window into a new file or over a regular one (written
    // beside it, then renamed into place); anything else at the path (a
    // folder, a fifo, a device node, a link) is left as it is. False, with
    // `error` set to the reason and the path, when there is no window, the
    // path is not a regular file or the file cannot be written.
    bool writeSnapshot(const std::filesystem::path& path, std::string* error = nullptr);
    // The command lines `help` lists: the host's own, then those the program registered
    // (`ui::HostCommands`).
    static std::string helpText();
    // Reserves the host's command words in `ui::HostCommands`, so that the program cannot
    // register a command the host would shadow (the constructor does it too; the program
    // calls it before registering its own).
    static void reserveCommandWords();
    // The key window's view tree as JSON.
    std::string treeJSON() const;
    // Where the launch picture goes: Library/Caches/Snapshots/launch.png of
    // the data folder.
    static std::filesystem::path launchSnapshotPath();

    const std::shared_ptr<fnd::ManualClock>& clock() const { return clock_; }

    // Ends the loop as a signal does (callable from a signal handler).
    static void signalArrived();

private:
    void answer(const std::string& text);
    void endBySignal(ui::Application& application);
    // One line of input, or none at the end of input; sets `signalled` when a
    // signal arrived instead.
    std::optional<std::string> readLine(bool& signalled);

    // Notifications: deliveries are printed as "delivered ID [badge N] ["TITLE"]";
    // `respond ACTION [N]` answers the N-th delivered notification (the latest without N;
    // "open" opens it) and `push JSON` hands a remote notification to the delegate (refused
    // when nested deeper than an archive may be). `parts` are the command and its arguments.
    void printNotificationDeliveries();
    std::string executeNotificationCommand(const std::vector<std::string>& parts);
    // Speech: `speak TEXT` is the final result of the running recording, `speech-error CODE`
    // ends it with that error of the recogniser's domain; both answer "error: no recording"
    // when no recognition runs.
    std::string executeSpeechCommand(const std::vector<std::string>& parts);
    // Camera: `camera FILE.png` is a frame for the running capture sessions (their QR
    // symbols read), "error: no camera is reading" when none runs; `camera-access allow|deny`
    // sets the camera's status for video and the user's answer when asked.
    std::string executeCameraCommand(const std::vector<std::string>& parts);
    // The reply to `snapshot FILE`.
    std::string snapshotReply(const std::filesystem::path& path);

    Options options_;
    int inputFd_;
    std::FILE* output_;
    std::string pending_;
    std::shared_ptr<fnd::ManualClock> clock_;
};

}  // namespace ui
