#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/today/WidgetProviding.h"

namespace nc {

// The widget's view of the Today host: the display modes, the room each gives, and opening the
// application with a link. A context made outside a host (no `Host` set) opens nothing.
class ExtensionContext {
public:
    // What the host tells its context: where the application's data lives and how links go.
    struct Host {
        std::filesystem::path dataFolder;
        // The application's program; started as `PROGRAM --data DATA --open-url URL`.
        std::filesystem::path program;
        // Print "open-url URL" on `output` instead of starting the program.
        bool recordLinks = false;
        std::FILE* output = stdout;
        // Called when the widget changes its largest mode (the header's button follows).
        std::function<void()> largestModeChanged;
    };

    ExtensionContext() = default;
    explicit ExtensionContext(Host host);

    // Compact until the widget sets it.
    DisplayMode widgetLargestAvailableDisplayMode() const { return largest_; }
    void setWidgetLargestAvailableDisplayMode(DisplayMode mode);
    DisplayMode widgetActiveDisplayMode() const { return active_; }
    // Compact: W × 110; expanded: W × 616 on a phone, W × 720 on a pad; W is the screen's width
    // less 16.
    fnd::Size widgetMaximumSizeForDisplayMode(DisplayMode mode) const;

    // Opens the application with `url`: starts the program detached and never waits for it
    // (or records the link). `completion`, when given, learns whether the start was made.
    void openURL(const std::string& url, const std::function<void(bool)>& completion = {});

    // For the host: the mode it shows the widget in.
    void setWidgetActiveDisplayMode(DisplayMode mode) { active_ = mode; }
    bool hasHost() const { return hasHost_; }

    // The application's program an extension at `executable` starts: ORVANE_PROGRAM when set,
    // else "orvane" beside it.
    static std::filesystem::path applicationProgram(const std::filesystem::path& executable);

private:
    Host host_;
    bool hasHost_ = false;
    DisplayMode largest_ = DisplayMode::compact;
    DisplayMode active_ = DisplayMode::compact;
};

}  // namespace nc
