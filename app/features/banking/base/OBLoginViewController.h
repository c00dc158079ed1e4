#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/controllers/BaseScreen.h"

namespace orv {

namespace banking {
class OBBank;
}

// The base screen of a bank login. Its bar holds a close button ("oblogin.close") when the screen
// is its navigation controller's only one, else the back item; both end in cancelButtonClick,
// which switches the idle timer back on, posts "CloseOBLoginControllerNotification" and closes:
// the whole navigation controller when it holds fewer than two screens, else this screen. An
// earlier account list on the stack is dropped once this screen is shown.
class OBLoginViewController : public BaseScreen {
public:
    static constexpr const char* kCloseNotification = "CloseOBLoginControllerNotification";
    static constexpr const char* kAccountListClassName = "OBAccountListViewController";

    using BaseScreen::BaseScreen;

    // The bank the screen logs into; its name titles the screen.
    virtual std::shared_ptr<banking::OBBank> loginBank() const { return nullptr; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    virtual void cancelButtonClick();

    void backButtonClick() override { cancelButtonClick(); }
    void closeButtonClick() override { cancelButtonClick(); }

protected:
    BackButton backButtonStyle() const override { return BackButton::WhenPushed; }
};

}  // namespace orv
