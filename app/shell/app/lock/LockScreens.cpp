#include "app/shell/app/lock/LockScreens.h"

#include "app/core/model/UserAccount.h"
#include "app/shell/app/lock/AuthViewController.h"
#include "app/shell/app/lock/ForgotAmountTextFieldCell.h"
#include "app/shell/app/lock/ForgotPasswordViewController.h"
#include "app/shell/app/lock/PasscodeKeyboard.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "app/kit/uikit/views/PasswordTextField.h"
#include "app/shell/app/lock/PasswordView.h"
#include "app/kit/services/ProfilePasswordCheck.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

template <typename T, typename Super>
void registerLockClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

}  // namespace

namespace lock_screens {

// The screens' password check of a profile: the process's password screen, asking for the
// profile's kind of password (four digits or free text) over the screen that asks.
class PasscodeProfileCheck : public ProfilePasswordCheck {
public:
    void checkPassword(const std::shared_ptr<UserAccount>& profile,
                       const std::shared_ptr<ui::ViewController>& presenter,
                       std::function<void()> onSuccess) override {
        auto passcode = PasscodeViewController::instance();
        passcode->setUserAccountOrBackupFileInfo(profile);
        passcode->setIsSimple(profile->isSimplePassword());
        passcode->setSuccessHandler(std::move(onSuccess));
        passcode->showForEditLoginInViewController(presenter);
    }
};

}  // namespace lock_screens

void LockScreens::registerServices() {
    registerLockClassOnce<PasscodeKeyboard, ui::View>();
    registerLockClassOnce<PasswordView, ui::View>();
    registerLockClassOnce<PasswordTextField, ui::TextField>();
    registerLockClassOnce<AuthViewController, ui::ViewController>();
    PasscodeKeyboard::registerLayout();
    PasswordView::registerLayout();
    ControllerRegistry::add(AuthViewController::kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(
            AuthViewController::instantiateFromStoryboard());
    });
    // The password screen is one instance for the process: its identifier answers that one.
    registerLockClassOnce<PasscodeViewController, ui::ViewController>();
    ControllerRegistry::add(PasscodeViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(PasscodeViewController::instance());
    });
    ProfilePasswordCheck::setShared(std::make_shared<lock_screens::PasscodeProfileCheck>());

    // The password reset: by identifier for the password screen, and the log-in screen's
    // segue, which pushes it with the profile being unlocked.
    registerLockClassOnce<ForgotPasswordViewController, ui::ViewController>();
    ForgotAmountTextFieldCell::registerServices();
    ControllerRegistry::add(ForgotPasswordViewController::kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ForgotPasswordViewController>());
    });
    ui::Segues::add(AuthViewController::kForgotPasswordSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        auto form = ui::create<ForgotPasswordViewController>();
                        if (auto login = std::dynamic_pointer_cast<AuthViewController>(source)) {
                            form->setAccount(login->profile());
                        }
                        return std::make_shared<ui::StoryboardSegue>(
                            AuthViewController::kForgotPasswordSegue, source, form);
                    });
}

}  // namespace orv
