#pragma once

namespace orv {

// What the profile lock registers at start-up: its view and screen classes, the layouts
// "PasswordView" and "PasscodeKeyboard", and "AuthControllerID" in the controller registry
// (a navigation controller holding a new AuthViewController), the password reset as
// "ForgotPasswordViewController" and the log-in screen's "ForgotPasswordSegue", and the password
// screen as the screens' `ProfilePasswordCheck`. Called once by the program after the UI kit's
// registrations; again does nothing new.
class LockScreens {
public:
    LockScreens() = delete;
    static void registerServices();
};

}  // namespace orv
