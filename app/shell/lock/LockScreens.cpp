#include "app/shell/lock/LockScreens.h"

#include "app/shell/lock/AuthViewController.h"
#include "app/shell/lock/PasscodeKeyboard.h"
#include "app/shell/lock/PasscodeViewController.h"
#include "app/shell/lock/PasswordTextField.h"
#include "app/shell/lock/PasswordView.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

template <typename T, typename Super>
void registerLockClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

}  // namespace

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
}

}  // namespace orv
