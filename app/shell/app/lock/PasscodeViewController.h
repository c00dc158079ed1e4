#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/ViewController.h"

namespace fnd {
class Object;
}

namespace ui {
class BarButtonItem;
class Label;
class NavigationController;
}  // namespace ui

namespace orv {

class AccountDataProvider;
class BackupFilePassword;
class NavigationControllerDelegate;
class PasswordView;
class UserAccount;

// The one password screen with which the profile, settings, sharing, data-rights and backup
// flows set, change or remove a profile's password and prove that the user knows the password
// of a profile or of a backup file. One instance serves the whole process: a caller configures
// it (the profile or backup, the entry mode, the handlers) and shows it with one of the six
// entry points, which wrap it in a fresh navigation controller presented over the caller.
//
// Flows (every accepted entry moves one step on, after 0.15 s, with a push transition):
// - enabling: new password → confirmation → saved;
// - changing (also switching between the simple and the free mode): old password → new
//   password → confirmation → saved;
// - turning off: current password → removed;
// - log-in, edit log-in, sharing: password (or a biometric unlock) → success handler.
//
// Every check against a profile goes through the profile's PasswordAttemptLimiter: wrong
// entries count there (also a wrong old password while changing) and a check asked for while
// the limiter says wait is refused with the wait text. The password that passed the last check
// (enteredPassord) is forgotten at every entry point and once the success handler has run.
//
// Controls: "passcode.prompt", "passcode.entry" (keypad keys "keypad.0" … "keypad.9", the free
// field "auth.password.field" and its "auth.password.ok"), "passcode.error", "passcode.cancel"
// (the Cancel bar button).
class PasscodeViewController : public ViewController {
public:
    static constexpr const char* kClassName = "PasscodeViewController";
    static constexpr const char* kForgotPasswordIdentifier = "ForgotPasswordViewController";
    static constexpr const char* kStepTransitionKey = "swipe";
    // The single-precision delays, widened as the run loop receives them.
    static constexpr double kStepDelay = static_cast<double>(0.15f);
    static constexpr double kPromptResetDelay = static_cast<double>(0.1f);
    static constexpr double kStepTransitionDuration = 0.15;
    static constexpr double kSuccessAnimationDuration = 0.15;
    static constexpr double kHandlerDelay = 0.3;
    static constexpr double kBiometricFillDelay = 0.1;
    static constexpr double kBiometricCloseDelay = 0.5;
    static constexpr int64_t kForgotPasswordAlertCount = 3;

    using Handler = std::function<void()>;

    PasscodeViewController();
    ~PasscodeViewController() override;

    // The screen of the process, made on first use.
    static std::shared_ptr<PasscodeViewController> instance();

    // MARK: configuration
    // Takes a profile or a backup file; the other becomes none (both for anything else).
    void setUserAccountOrBackupFileInfo(const std::shared_ptr<fnd::Object>& object);
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    const std::shared_ptr<BackupFilePassword>& backupFileInfo() const { return backupFileInfo_; }
    // The mode of the step on show: while switching modes the old password is asked in the
    // mode opposite to the stored one; otherwise the stored mode.
    bool isSimple() const;
    bool storedIsSimple() const { return isSimple_; }
    void setIsSimple(bool simple);
    bool isUserSwitchingBetweenPasscodeModes() const { return switching_; }
    void setIsUserSwitchingBetweenPasscodeModes(bool switching) { switching_ = switching; }
    const std::string& customTitle() const { return customTitle_; }
    void setCustomTitle(std::string title) { customTitle_ = std::move(title); }
    void setSuccessHandler(Handler handler) { successHandler_ = std::move(handler); }
    void setCancelHandler(Handler handler) { cancelHandler_ = std::move(handler); }
    // The profile list the profile's password is saved in: the shared one unless set.
    void setAccountsProvider(std::shared_ptr<AccountDataProvider> accounts) {
        accounts_ = std::move(accounts);
    }

    // MARK: entry points
    void showForEnablingPasscodeInViewController(const std::shared_ptr<ui::ViewController>& over);
    void showForChangingPasscodeInViewController(const std::shared_ptr<ui::ViewController>& over);
    void showForTurningOffPasscodeInViewController(const std::shared_ptr<ui::ViewController>& over);
    void showForLoginInViewController(const std::shared_ptr<ui::ViewController>& over);
    void showForEditLoginInViewController(const std::shared_ptr<ui::ViewController>& over);
    void showForSharingInViewController(const std::shared_ptr<ui::ViewController>& over);

    // MARK: state
    // The password that passed the last check, for the success handler to read.
    const std::string& enteredPassord() const { return enteredPassord_; }
    const std::string& tempPasscode() const { return tempPasscode_; }
    int64_t errorPasswordCount() const { return errorPasswordCount_; }
    bool isUserEnablingPasscode() const { return enabling_; }
    bool isUserChangingPasscode() const { return changing_; }
    bool isUserTurningPasscodeOff() const { return turningOff_; }
    bool isUserLogin() const { return login_; }
    bool isCheckForgotPassword() const { return checkForgotPassword_; }
    bool isUserBeingAskedForNewPasscode() const { return askingNew_; }
    bool isUserConfirmingPasscode() const { return confirming_; }
    const std::string& oldPasswordString() const { return oldPasswordString_; }
    const std::string& theNewPasswordString() const { return newPasswordString_; }
    const std::string& confirmPasswordString() const { return confirmPasswordString_; }

    // MARK: parts
    const std::shared_ptr<ui::View>& animatingView() const { return animatingView_; }
    const std::shared_ptr<ui::Label>& enterPasscodeLabel() const { return enterPasscodeLabel_; }
    const std::shared_ptr<ui::Label>& failedAttemptLabel() const { return failedAttemptLabel_; }
    const std::shared_ptr<PasswordView>& passcodeView() const { return passcodeView_; }
    const std::shared_ptr<NavigationControllerDelegate>& navDelegate() const {
        return navDelegate_;
    }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }
    // The view behind the popover on a tablet that a tap removes, while it is there.
    std::shared_ptr<ui::View> tapView() const { return tapView_.lock(); }

    // MARK: operations
    // The entry view's complete entry; answers whether it was taken as a step.
    bool validatePasscode(const std::string& text);
    void cancel();
    bool disablesAutomaticKeyboardDismissal() const override { return false; }

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void updateViewConstraints() override;
    void applyTheme() override;

private:
    enum class Mode { Enabling, Changing, TurningOff, Login };

    void prepareMode(Mode mode);
    void present(const std::shared_ptr<ui::ViewController>& over, const std::string& titleKey);
    void showForLogin(const std::shared_ptr<ui::ViewController>& over,
                      const std::string& fallbackTitleKey);
    void addTapView();
    void removeTapView();
    void localizeTexts();

    // Checks `text` against the profile through its limiter: none while it says wait (the
    // wait text shows), else whether the profile takes it.
    std::optional<bool> checkProfilePassword(const std::string& text);
    bool refuseWhileWaiting();
    void showError(const std::string& text);

    void askForNewPassword();
    void askForConfirmation();
    void askForNewPasswordAgain();
    void runStepTransition();
    void resetPrompt();
    void resetPromptLater();
    void deny();
    void presentForgotPasswordAlert();
    void showForgotPassword();
    void dismissAfterSuccess();
    void finishAfterSuccess();
    void laContextEvaluatePolicyIfNeeded();
    void showFullPasskey();
    // `step` after `delay` while the screen lives.
    void after(double delay, void (PasscodeViewController::*step)(), bool releasesTouches = false);
    cg::Color themeTint() const;
    cg::Color backgroundColor() const;

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccount> userAccount_;
    std::shared_ptr<BackupFilePassword> backupFileInfo_;
    bool isSimple_ = true;
    bool switching_ = false;
    std::string customTitle_;
    Handler successHandler_;
    Handler cancelHandler_;
    std::string enteredPassord_;
    std::string tempPasscode_;
    int64_t errorPasswordCount_ = 0;
    bool enabling_ = false;
    bool changing_ = false;
    bool turningOff_ = false;
    bool login_ = false;
    bool checkForgotPassword_ = false;
    bool askingNew_ = false;
    bool confirming_ = false;
    std::string oldPasswordString_;
    std::string newPasswordString_;
    std::string confirmPasswordString_;

    std::shared_ptr<ui::View> animatingView_;
    std::shared_ptr<ui::Label> enterPasscodeLabel_;
    std::shared_ptr<ui::Label> failedAttemptLabel_;
    std::shared_ptr<PasswordView> passcodeView_;
    std::shared_ptr<NavigationControllerDelegate> navDelegate_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::weak_ptr<ui::NavigationController> shownNavigation_;
    std::weak_ptr<ui::View> tapView_;
};

}  // namespace orv
