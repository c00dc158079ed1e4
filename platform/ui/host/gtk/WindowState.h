#pragma once

#include <filesystem>
#include <optional>

#include "platform/foundation/Geometry.h"

namespace ui {
class Application;
}

namespace ui::gtk {

// The window's size between runs and its effect on the interface. The size, in points, is kept
// in the file "window-size" of the host's state folder ("<width> <height>"); resizing the window
// changes the device the interface lays out for as a tablet's split screen does: the screen's
// size, and with it the width class (compact below 700 points on a tablet, regular from there).
// No GTK: the drawing area's size comes in as points.
class WindowState {
public:
    // The smallest window the interface is laid out for.
    static constexpr fnd::Size kMinimumSize{360, 600};
    static constexpr const char* kSizeFileName = "window-size";

    // The size kept in `folder`; none when there is none or it cannot be read as a size.
    static std::optional<fnd::Size> readSize(const std::filesystem::path& folder);
    // Keeps `size` in `folder` (made when missing), replacing the file whole; false on failure.
    static bool writeSize(const std::filesystem::path& folder, fnd::Size size);
    // `size` made at least the minimum, in whole points.
    static fnd::Size clamped(fnd::Size size);

    // The window now shows `size` points: when that differs from the screen the interface is
    // laid out for, the application changes its environment to that size (controllers hear of
    // the new size and traits, full-screen windows follow). False when nothing changed.
    static bool applySize(Application& application, fnd::Size size);
};

}  // namespace ui::gtk
