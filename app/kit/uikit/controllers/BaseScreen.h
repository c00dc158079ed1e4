#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"

namespace ui {
class BarButtonItem;
}  // namespace ui

namespace orv {

// The base of a screen on the kit. When its view loads it builds the content (loadContent),
// follows theme changes with applyTheme, makes its back button and sets its texts (relabel),
// which it sets again on every language change; the close button that the base controller
// makes for a screen shown alone on a tablet is relabelled with it. Observers, hooks and control
// actions go through connections(), which end with the screen.
class BaseScreen : public ViewController {
public:
    // When the screen makes a back button in its bar.
    enum class BackButton {
        None,
        // When it is not the first screen of its navigation stack.
        WhenPushed,
        Always,
    };

    using ViewController::ViewController;
    ~BaseScreen() override;

    ScreenConnections& connections() { return connections_; }
    // The back button, once made.
    const std::shared_ptr<ui::BarButtonItem>& backButton() const { return backButton_; }

    // The back button's action: pops the screen.
    virtual void backButtonClick();
    // Makes the close button of a screen shown on its own (a tablet's form) and puts it on the
    // left of the bar: a plain item titled "CloseButtonTitle", relabelled with the screen, whose
    // action is closeButtonClick, with the accessibility identifier `identifier`.
    std::shared_ptr<ui::BarButtonItem> makeCloseButton(const std::string& identifier);

    void viewDidLoad() override;

protected:
    virtual BackButton backButtonStyle() const { return BackButton::WhenPushed; }
    // Builds what the screen shows; runs when the view loads, before the texts are set.
    virtual void loadContent() {}
    // Sets the screen's texts: once when the view loads and on every language change.
    virtual void relabel() {}
    // The title of the close button; by default the foundation's text of "CloseButtonTitle".
    virtual std::string closeButtonTitle() const;

private:
    void relabelCloseButton();

    ScreenConnections connections_;
    std::shared_ptr<ui::BarButtonItem> backButton_;
};

}  // namespace orv
