#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/host/gtk/DesktopFiles.h"

namespace ui::gtk {

// The application in a desktop window: a GTK application with one resizable window (a menu bar
// above the key window) drawn by the renderer at the monitor's scale. Resizing it changes the
// device the interface lays out for, as a tablet's split screen does; the size is kept between
// runs. The main thread runs the GLib main loop, which also serves the main dispatch queue (and
// so the timers and the workers' hand-backs); input goes through the touch router and the
// keyboard; the user's quit (closing the window, Ctrl+Q, SIGINT, SIGTERM) resigns, backgrounds
// and ends the application in that order, once. Desktop services stand behind the platform
// interfaces: delivered notifications become desktop notifications whose buttons answer the
// notification centre, URLs the application opens go to the desktop's default programs, files
// chosen in File > Open (Ctrl+O) or dropped on the window reach the application delegate as
// opened files, the share sheet offers the desktop's save dialog, printing runs the desktop's
// print dialog, and the pasteboard is the desktop's clipboard (Edit menu, Ctrl+X/C/V, a text
// field's context menu).
class WindowHost final : public ApplicationHost {
public:
    struct Options {
        // The desktop's name for the application; empty: none (several may run at once).
        std::string applicationId;
        std::string title = "Window";
        // The icon theme's name of the window's icon; empty: none.
        std::string iconName;
        // Lines of the control input (`controlFd`, standard input by default) go here one by
        // one, on the main thread; false ends the application. The end of that input ends
        // only the reading. Null: nothing is read.
        std::function<bool(const std::string& line)> controlLine;
        int controlFd = 0;
        // Called once the window has been drawn for the first time, with its position of the
        // picture in the window system's pixels (the picture's top left in the top-level
        // surface) and the scale.
        std::function<void(int x, int y, int scale)> firstFrame;
        // Where the host keeps what it remembers between runs (the window's size, the print
        // settings); empty: nothing is kept.
        std::filesystem::path stateFolder;
        // The size to open at, in points, instead of the one kept.
        std::optional<fnd::Size> size;
        // The kinds of file File > Open offers and the window takes when dropped; none: the
        // menu item and dropping take nothing.
        std::vector<DesktopFiles::FileType> openableFiles;
    };

    explicit WindowHost(Options options);
    ~WindowHost() override;

    // Whether a display can be asked for: WAYLAND_DISPLAY or DISPLAY is set.
    static bool displayAvailable();

    void prepare(Application& application) override;
    int run(Application& application) override;

    // The user's quit: resign, background, terminate (once), then the loop ends.
    void quit();

    // Pictures drawn into the window so far (readable from any thread).
    uint64_t framesDrawn() const { return framesDrawn_.load(); }

    // Hands `url` (a file:// URL) to the application delegate as a file opened with the
    // application, as a chosen or dropped file goes. False when the delegate takes none.
    bool openFile(const std::string& url);
    // Files dropped on the window (file:// URLs): those of the openable kinds are opened as
    // above, the others left alone. False when none was taken.
    bool openDroppedFiles(const std::vector<std::string>& urls);

    struct Impl;

private:
    Options options_;
    std::unique_ptr<Impl> impl_;
    std::atomic<uint64_t> framesDrawn_{0};
};

}  // namespace ui::gtk
