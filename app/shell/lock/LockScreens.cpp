/*
 * Registers what is needed to reach the lock screens by name: their classes, the layouts of their
 * views, the controllers behind their identifiers and the segue from log-in to the password reset.
 * Nothing is shown here; the lambdas build or fetch a controller when they are run.
 */
#include "app/shell/lock/LockScreens.h"

#include "app/shell/lock/AuthViewController.h"
#include "app/shell/lock/ForgotAmountTextFieldCell.h"
#include "app/shell/lock/ForgotPasswordViewController.h"
#include "app/shell/lock/PasscodeKeyboard.h"
#include "app/shell/lock/PasscodeViewController.h"
#include "app/shell/lock/PasswordTextField.h"
#include "app/shell/lock/PasswordView.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

// Super is the base class recorded with T, and T must have a kClassName. A name that is already
// taken is left alone, so calling registerServices again does not register the class twice.
template <typename T, typename Super>
void registerLockClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

}  // namespace

// Classes are registered ahead of the layouts and controllers that belong to them. Unlike the
// class registrations, the ControllerRegistry and Segues entries are added again on each call.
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
        // The lambda puts off the call to instance() until it runs, so registering does not itself
        // create the password screen.
        return std::static_pointer_cast<ui::ViewController>(PasscodeViewController::instance());
    });

    // The password reset: by identifier for the password screen, and the log-in screen's
    // segue, which pushes it with the profile being unlocked.
    registerLockClassOnce<ForgotPasswordViewController, ui::ViewController>();
    ForgotAmountTextFieldCell::registerServices();
    // A form made through this identifier has no account set here, unlike one made by the segue
    // below.
    ControllerRegistry::add(ForgotPasswordViewController::kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ForgotPasswordViewController>());
    });
    ui::Segues::add(AuthViewController::kForgotPasswordSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        auto form = ui::create<ForgotPasswordViewController>();
                        // The account is copied over from a log-in screen only. From a source of
                        // another class the segue still leads to a form, but with no account set.
                        if (auto login = std::dynamic_pointer_cast<AuthViewController>(source)) {
                            form->setAccount(login->profile());
                        }
                        return std::make_shared<ui::StoryboardSegue>(
                            AuthViewController::kForgotPasswordSegue, source, form);
                    });
}

}  // namespace orv
