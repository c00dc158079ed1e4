#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app/lock/ClosingLockScreen.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class AuthenticationContext;
class Label;
class NavigationController;
class TableViewCell;
}  // namespace ui

namespace orv {

class AccountDataProvider;
class BaseTableCell;
class ButtonCell;
class PasswordView;
class TextFieldCell;
class UserAccount;
class UserAccountSyncLogic;

// The profile lock: the screen that unlocks a password-protected profile at start, on return
// to the foreground and when the user switches to such a profile. It shows the application's
// name, the profile about to open (a tap chooses another one through the profile list) and one
// password entry: the four-digit entry with its keypad for a simple password, or a secure
// field with a log-in button otherwise. A correct entry (or a biometric unlock) makes the
// profile the last one, asks the application delegate to open it and dismisses the screen.
//
// Wrong entries are counted; from the third on, a profile that allows it is offered the reset.
// The checks themselves are rationed per profile by PasswordAttemptLimiter.
//
// The application delegate instantiates it as the top controller of the navigation
// controller registered as "AuthControllerID" (see LockScreens) and presents that; it reaches
// the delegate through AuthApplicationDelegate. Controls: "auth.profile" (the profile row),
// "auth.password" (the free field), "auth.login" (the log-in button), "auth.code" (the code
// entry, whose keypad keys are "keypad.0" … "keypad.9" and "keypad.delete"),
// "auth.wrongPassword" (the message under the code entry), "auth.newProfile"; in the alerts
// "auth.close" and "auth.reset".
class AuthViewController : public ViewController,
                           public ClosingLockScreen,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "AuthViewController";
    static constexpr const char* kStoryboardIdentifier = "AuthControllerID";
    static constexpr const char* kForgotPasswordSegue = "ForgotPasswordSegue";
    static constexpr double kSimplePasswordRowHeight = 100;
    static constexpr double kCreateProfileRowHeight = 30;
    static constexpr double kRowHeight = 50;
    static constexpr double kBiometricUnlockDelay = 0.1;
    static constexpr double kLoginAfterFullPasskeyDelay = 0.5;
    static constexpr double kCloseDelay = 0.3;

    using Cells = std::vector<std::vector<std::shared_ptr<ui::TableViewCell>>>;

    AuthViewController();
    ~AuthViewController() override;

    // A navigation controller holding a new lock screen, as "AuthControllerID" makes it.
    static std::shared_ptr<ui::NavigationController> instantiateFromStoryboard();

    // The profile list the screen works on: the shared one unless set before the view loads.
    void setAccountsProvider(std::shared_ptr<AccountDataProvider> accounts) {
        accounts_ = std::move(accounts);
    }
    std::shared_ptr<AccountDataProvider> accountsProvider() const;

    // MARK: state
    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    const std::shared_ptr<UserAccountSyncLogic>& logic() const { return logic_; }
    const std::shared_ptr<AuthCloudSession>& ovcAuth() const { return ovcAuth_; }
    void setOvcAuth(std::shared_ptr<AuthCloudSession> session) { ovcAuth_ = std::move(session); }
    int64_t errorNumber() const { return errorNumber_; }
    bool closing() const override { return closing_; }
    const Cells& cellArray() const { return cellArray_; }

    // MARK: parts
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& roundedView() const { return roundedView_; }
    const std::shared_ptr<TextFieldCell>& accountCell() const { return accountCell_; }
    const std::shared_ptr<TextFieldCell>& passwordCell() const { return passwordCell_; }
    const std::shared_ptr<ButtonCell>& loginCell() const { return loginCell_; }
    const std::shared_ptr<BaseTableCell>& simplePasswordViewCell() const {
        return simplePasswordViewCell_;
    }
    const std::shared_ptr<BaseTableCell>& createProfileCell() const { return createProfileCell_; }
    const std::shared_ptr<PasswordView>& passwordView() const { return passwordView_; }
    const std::shared_ptr<ui::Label>& wrongPasswordLabel() const { return wrongPasswordLabel_; }
    // The height of the panel behind the rows: down to the bottom edge of the password row.
    double heightConstraint() const { return panelHeight_; }
    // The height of the information area above the panel (0 on short phones).
    double infoHeightConstraint() const { return infoHeight_; }

    // MARK: operations
    void reloadCells(bool reloadTable);
    // Simple layout: a profile with a password that is a simple one.
    bool showSimpleInterface() const;
    void laContextEvaluatePolicyIfNeeded();
    // The application came back to the foreground with this screen on top.
    void didBecomeActive();
    void showFullPasskeyAndLogin();
    void loginButtonClick();
    void validatePassword(const std::string& password);
    void presentResetPasswordAlert();
    void login();
    // Makes `profile` the last opened profile as a correct entry does: the others lose the
    // mark, the list is saved, and when a profile database is open the delegate reopens it for
    // this profile. False when that reopening failed.
    static bool makeLastProfile(const std::shared_ptr<UserAccount>& profile,
                                const std::shared_ptr<AccountDataProvider>& accounts,
                                const std::shared_ptr<UserAccountSyncLogic>& logic);
    void close();
    void selectProfile(const std::shared_ptr<UserAccount>& profile);
    // The return handler given to the profile list.
    AuthProfileScreens::ProfileHandler accountBlock();
    void newProfileClick();
    void beginEditingSimplePassword();
    void configureForSplitScreen() override;
    void clearObservers();
    bool disablesAutomaticKeyboardDismissal() const { return false; }

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    void buildRows();
    void localizeTexts();
    void showWrongPasswordText(const std::string& text);
    // Whether the profile's checks are refused for now; shows the wait when they are.
    bool refuseWhileWaiting();
    void presentLoginAlert(bool offerReset);
    // An alert of `message` with one cancel-style "CloseButtonTitle".
    void presentCloseAlert(const std::string& message);
    void showProfileList();
    void closeProfileList();
    void finishLogin();
    cg::Color themeTint() const;

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<UserAccountSyncLogic> logic_;
    std::shared_ptr<AuthCloudSession> ovcAuth_;
    int64_t errorNumber_ = 0;
    bool closing_ = false;
    Cells cellArray_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> logoView_;
    std::shared_ptr<ui::View> roundedView_;
    std::shared_ptr<TextFieldCell> accountCell_;
    std::shared_ptr<TextFieldCell> passwordCell_;
    std::shared_ptr<ButtonCell> loginCell_;
    std::shared_ptr<BaseTableCell> simplePasswordViewCell_;
    std::shared_ptr<BaseTableCell> createProfileCell_;
    std::shared_ptr<PasswordView> passwordView_;
    std::shared_ptr<ui::Label> wrongPasswordLabel_;
    std::shared_ptr<ui::AuthenticationContext> laContext_;
    std::weak_ptr<ui::ViewController> profileList_;
    double titleTop_ = 15;
    double logoTop_ = 50;
    double tableTop_ = 10;
    double infoHeight_ = 90;
    double panelHeight_ = 0;
};

}  // namespace orv
