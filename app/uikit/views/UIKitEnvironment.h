#pragma once

#include <memory>
#include <string>

namespace ui {
class View;
class Window;
}  // namespace ui

namespace orv {

class BadgeViewing;

// What the UI kit reads of the running application (its delegate): the main
// window and the tab interface. The application shell registers its
// implementation at start-up; until then there is no window and no tab
// interface. Tests register a fake shell.
class UIKitEnvironment {
public:
    virtual ~UIKitEnvironment() = default;

    // The application's main window; none before the shell made it.
    virtual std::shared_ptr<ui::Window> window() const;
    // The view of the main tab bar controller (whose width decides between the
    // wide and the narrow tablet layouts); none until the tab interface exists.
    virtual std::shared_ptr<ui::View> mainTabbarControllerView() const;
    // A count badge showing `text` (the shell's badge; the plain one by
    // default).
    virtual std::shared_ptr<BadgeViewing> makeBadgeView(const std::string& text) const;

    // The registered environment, or the default one; never null.
    static std::shared_ptr<UIKitEnvironment> shared();
    // Registers an environment; null restores the default.
    static void setShared(std::shared_ptr<UIKitEnvironment> environment);
};

}  // namespace orv
