#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ImagePickerController;
class Label;
class TabBar;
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
    // A count badge label as an interface file makes it (the shell's rounded
    // badge label, which follows the theme when it is ThemeApplying). By
    // default a plain label: centred white text on the badge colour.
    virtual std::shared_ptr<ui::Label> makeBadgeLabel() const;
    // The application's one image picker, made on first use and kept (on a
    // tablet its view is white); callers set its source, delegate and
    // editing flag before presenting it.
    virtual std::shared_ptr<ui::ImagePickerController> imagePickerController();
    // The one calculator keypad the tablet's amount rows share (docked into
    // their screens in turn), made on first use and kept; none by default.
    virtual std::shared_ptr<ui::View> calculatorKeyboard();
    // The tab bar of the main tab bar controller; none until it exists.
    virtual std::shared_ptr<ui::TabBar> currentTabBar() const;
    // Whether the tablet application shares the screen with another one.
    virtual bool showOnSplitScreen() const;
    // Records whether it does (a screen measuring its window decides); the
    // shell posts its split-screen notice on a change. Nothing by default.
    virtual void setShowOnSplitScreen(bool split);

    // The application's user-action handler: a screen that stands for a
    // user action reports its start when it loads, and the outcome (carried
    // out or abandoned) when it goes. Nothing happens by default.
    virtual void handleStartAction(int32_t actionType);
    virtual void handleAction(int32_t actionType);
    virtual void handleCancelAction(int32_t actionType);

    // The registered environment, or the default one; never null.
    static std::shared_ptr<UIKitEnvironment> shared();
    // Registers an environment; null restores the default.
    static void setShared(std::shared_ptr<UIKitEnvironment> environment);

private:
    std::shared_ptr<ui::ImagePickerController> imagePickerController_;
};

}  // namespace orv
