#pragma once

namespace ui {
class View;
}

namespace orv {

// A view that restyles itself when the theme changes. Views that are not
// ThemeApplying do nothing on a theme change (search bars excepted, which
// UISearchBarApplyTheme restyles).
class ThemeApplying {
public:
    virtual ~ThemeApplying() = default;
    // Takes the current theme's colours, fonts and pictures again and redraws.
    virtual void applyTheme() = 0;
};

// The theme hook of views: a registered view runs applyTheme whenever the
// theme manager announces a new theme ("ThemeManagerThemeChanged"). The
// observation is kept on the view itself, so it ends with the view at the
// latest.
class UIViewThemeTarget {
public:
    // Starts observing theme changes; a view observes once, however often
    // it is registered.
    static void addThemeTarget(ui::View& view);
    // Ends that observation (nothing when there is none).
    static void removeThemeTarget(ui::View& view);
    static bool isThemeTarget(const ui::View& view);

    // What a theme change runs on a registered view: its own applyTheme
    // when it is ThemeApplying, the search bar theming for search bars,
    // nothing otherwise.
    static void applyTheme(ui::View& view);
};

}  // namespace orv
