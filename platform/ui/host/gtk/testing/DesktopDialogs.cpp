#include "platform/ui/host/gtk/testing/DesktopDialogs.h"

#include <algorithm>
#include <thread>

#include "platform/ui/host/gtk/testing/VirtualDisplay.h"

namespace ui::gtk::testing {

namespace {

using DialogClock = std::chrono::steady_clock;

// The first id of the visible windows titled exactly `title`; empty when none.
std::string visibleWindowNamed(const std::string& display, const std::string& title) {
    std::string id = xdotool(display, {"search", "--onlyvisible", "--name", "^" + title + "$"});
    return id.substr(0, id.find('\n'));
}

// Whether a window titled exactly `title` still shows on `display`.
bool windowShows(const std::string& display, const std::string& title) {
    return !visibleWindowNamed(display, title).empty();
}

// Asks `holds` every tenth of a second until it is true (true) or `until` passed (false).
template <typename Condition>
bool pollUntil(DialogClock::time_point until, Condition holds) {
    for (;;) {
        if (holds()) {
            return true;
        }
        if (DialogClock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

DialogClock::time_point soonerOf(DialogClock::time_point a, std::chrono::seconds fromNow) {
    return std::min(a, DialogClock::now() + fromNow);
}

// Gives `window` the keyboard and waits until the server names it as the focus.
bool focusWindow(const std::string& display, const std::string& window,
                 DialogClock::time_point until) {
    return pollUntil(until, [&] {
        xdotool(display, {"windowfocus", window});
        return xdotool(display, {"getwindowfocus"}) == window;
    });
}

// The text the focused entry holds, selected whole and read from the primary selection it then
// offers (other programs' clipboard is left alone).
std::string focusedEntryText(const std::string& display) {
    xdotool(display, {"key", "ctrl+a"});
    return runCommand({"timeout", "5", "xclip", "-selection", "primary", "-o"},
                      {"DISPLAY=" + display})
        .output;
}

}  // namespace

std::string xdotool(const std::string& display, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string output = runCommand(all, {"DISPLAY=" + display}).output;
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

std::string focusWindowNamed(const std::string& display, const std::string& title) {
    const auto until = DialogClock::now() + kDialogPatience;
    std::string id;
    pollUntil(until, [&] { return !(id = visibleWindowNamed(display, title)).empty(); });
    if (!id.empty() && !focusWindow(display, id, until)) {
        // Shown but never given the keyboard: typing would go elsewhere.
        return {};
    }
    return id;
}

std::string chooseInFileDialog(const std::string& display, const std::string& title,
                               FileDialogKind kind, const std::filesystem::path& path) {
    const auto until = DialogClock::now() + kDialogPatience;
    const std::string dialog = focusWindowNamed(display, title);
    if (dialog.empty()) {
        return dialog;
    }
    const std::string wanted = path.string();
    const auto closed = [&] { return !windowShows(display, title); };
    while (DialogClock::now() < until && !closed()) {
        if (!focusWindow(display, dialog, until)) {
            continue;
        }
        if (focusedEntryText(display) != wanted) {
            if (kind == FileDialogKind::Open) {
                // The location entry, shown and focused (an open dialog lists files at first).
                xdotool(display, {"key", "ctrl+l"});
            }
            // Over what the entry holds: the proposed name, or a path typed before.
            xdotool(display, {"key", "ctrl+a"});
            xdotool(display, {"type", "--delay", "30", wanted});
            // The keys reach the entry in their time; it may also complete a name inline.
            if (!pollUntil(soonerOf(until, std::chrono::seconds(10)),
                           [&] { return focusedEntryText(display) == wanted; })) {
                continue;
            }
        }
        // An open dialog's entry takes a Return that comes while it still looks the typed
        // folder up (at once after typing, or later on a loaded machine) for itself: while the
        // dialog still shows, holding the path, Return is pressed again. (A Return the dialog
        // had not yet handled goes to it too, and is dropped once it closed.)
        xdotool(display, {"key", "Return"});
        pollUntil(soonerOf(until, std::chrono::seconds(3)), closed);
    }
    return dialog;
}

std::string acceptPrintDialog(const std::string& display, const std::string& title) {
    const auto until = DialogClock::now() + kDialogPatience;
    const std::string dialog = focusWindowNamed(display, title);
    if (dialog.empty()) {
        return dialog;
    }
    const auto closed = [&] { return !windowShows(display, title); };
    while (DialogClock::now() < until && !closed()) {
        if (!focusWindow(display, dialog, until)) {
            continue;
        }
        xdotool(display, {"key", "Return"});
        // Return prints once a printer is chosen; until then the dialog stays.
        pollUntil(soonerOf(until, std::chrono::seconds(5)), closed);
    }
    return dialog;
}

std::string pdfText(const std::filesystem::path& file) {
    return runCommand({"pdftotext", file.string(), "-"}).output;
}

std::string waitForText(const std::filesystem::path& file) {
    std::string text;
    pollUntil(DialogClock::now() + kDialogPatience,
              [&] { return !(text = pdfText(file)).empty(); });
    return text;
}

}  // namespace ui::gtk::testing
