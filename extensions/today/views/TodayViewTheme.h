#pragma once

#include <cstdint>
#include <optional>

namespace ui {
class View;
}

namespace orv::today {

// The theme index a view of the extension carries, attached to the view under "theme". The
// extension's views call `setViewTheme` first in their own `setTheme` and then colour
// themselves from it.
class TodayViewTheme {
public:
    TodayViewTheme() = delete;

    static constexpr const char* kThemeKey = "theme";

    // The index stored on `view`; 0 when none was stored.
    static int64_t theme(const ui::View& view);
    // The stored index, none when nothing was stored.
    static std::optional<int64_t> storedTheme(const ui::View& view);
    // Stores `theme` on `view`, replacing an earlier one.
    static void setTheme(ui::View& view, int64_t theme);

    // The theme-target hooks of the application's views: the extension has no theme manager,
    // so registering, unregistering and applying a theme do nothing.
    static void addThemeTarget(ui::View& /*view*/) {}
    static void removeThemeTarget(ui::View& /*view*/) {}
    static void applyTheme(ui::View& /*view*/) {}
};

}  // namespace orv::today
