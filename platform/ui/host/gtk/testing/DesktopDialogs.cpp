#include "platform/ui/host/gtk/testing/DesktopDialogs.h"

#include <chrono>
#include <thread>

#include "platform/ui/host/gtk/testing/VirtualDisplay.h"

namespace ui::gtk::testing {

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
    std::string id;
    for (int round = 0; round < 100 && id.empty(); ++round) {
        id = xdotool(display, {"search", "--onlyvisible", "--name", "^" + title + "$"});
        id = id.substr(0, id.find('\n'));
        if (id.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!id.empty()) {
        xdotool(display, {"windowfocus", "--sync", id});
        // The dialog settles its focus once mapped.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    return id;
}

std::string chooseInFileDialog(const std::string& display, const std::string& title,
                               FileDialogKind kind, const std::filesystem::path& path) {
    const std::string dialog = focusWindowNamed(display, title);
    if (dialog.empty()) {
        return dialog;
    }
    xdotool(display, {"key", "--delay", "60", kind == FileDialogKind::Open ? "ctrl+l" : "ctrl+a"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool(display, {"type", "--delay", "30", path.string()});
    // The entry looks the typed path up before it takes Return.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    xdotool(display, {"key", "--delay", "60", "Return"});
    return dialog;
}

std::string pdfText(const std::filesystem::path& file) {
    return runCommand({"pdftotext", file.string(), "-"}).output;
}

}  // namespace ui::gtk::testing
