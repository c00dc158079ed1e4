#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ApplicationMain.h"

namespace ui::gtk {

// The application in a desktop window: a GTK application with one window showing the key
// window, sized to its points and drawn by the renderer at the monitor's scale. The main
// thread runs the GLib main loop, which also serves the main dispatch queue (and so the timers
// and the workers' hand-backs); input goes through the touch router and the keyboard; the
// user's quit (closing the window, Ctrl+Q, SIGINT, SIGTERM) resigns, backgrounds and ends the
// application in that order, once. Desktop services stand behind the platform interfaces:
// delivered notifications become desktop notifications whose buttons answer the notification
// centre, and URLs the application opens go to the desktop's default programs.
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

    struct Impl;

private:
    Options options_;
    std::unique_ptr<Impl> impl_;
    std::atomic<uint64_t> framesDrawn_{0};
};

}  // namespace ui::gtk
