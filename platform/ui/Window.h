#pragma once

#include <memory>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

// Levels of windows: higher ones show above lower ones.
using WindowLevel = double;
inline constexpr WindowLevel kWindowLevelNormal = 0;
inline constexpr WindowLevel kWindowLevelStatusBar = 1000;
inline constexpr WindowLevel kWindowLevelAlert = 2000;

// The root of a view tree on the screen. A window starts hidden; showing it
// (makeKeyAndVisible, or setHidden(false)) adds it to the application's
// windows. It keeps its first responder and lays out its tree once per turn
// of the main run loop when some view asked for layout.
class Window : public View {
public:
    // A window over the whole main screen.
    Window();
    explicit Window(const fnd::Rect& frame);

    std::shared_ptr<Screen> screen() const { return Screen::mainScreen(); }

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Called when the window gained or lost key status.
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    WindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(WindowLevel level) { windowLevel_ = level; }

    void setHidden(bool hidden) override;

    // The controller whose view fills the window. Setting it puts its view
    // in (as large as the window, resizing with it) in place of the former
    // root's; on a visible window the two disappear and appear.
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // The responder that receives key input, or null.
    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
    // The screen's safe area, as far as it overlaps this window.
    cg::EdgeInsets safeAreaInsets() const override;
    std::shared_ptr<Responder> nextResponder() const override;

    // Lays the tree out on the next turn of the main run loop (once however
    // often asked).
    void scheduleLayoutPass();

    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    friend class View;
    friend class Application;

    bool makeFirstResponder(const std::shared_ptr<Responder>& responder);
    void clearFirstResponder();

    std::weak_ptr<Responder> firstResponder_;
    std::shared_ptr<ViewController> rootViewController_;
    WindowLevel windowLevel_ = kWindowLevelNormal;
    int responderSwitches_ = 0;
    bool layoutScheduled_ = false;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace ui
