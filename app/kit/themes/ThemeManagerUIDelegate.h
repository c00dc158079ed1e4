#pragma once

namespace orv {

class ThemeManager;

// Told by the theme manager after every switch, before the change is
// announced to everyone else (the shell re-applies the bar appearance here).
class ThemeManagerUIDelegate {
public:
    virtual ~ThemeManagerUIDelegate() = default;
    virtual void themeManagerDidChangeTheme(ThemeManager& manager) = 0;
};

}  // namespace orv
