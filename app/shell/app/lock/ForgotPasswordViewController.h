#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/app/lock/ClosingLockScreen.h"
#include "app/shell/app/lock/ForgotPasswordScreen.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableView.h"

namespace ui {
class Label;
}  // namespace ui

namespace orv {

class AccountDataProvider;
class ButtonCell;
class ForgotAmountTextFieldCell;
class SelectDateCell;
class TextFieldCell;
class UserAccount;

// The reset of a forgotten password: the user names one transaction of the profile by its
// account's name, its amount and its day. When the profile's ledger holds such an income or
// expense (AccountDataProvider::resetAccountPassword), the password is gone, the profile
// becomes the last one and opens without a password.
//
// Reached from the log-in screen through "ForgotPasswordSegue" (the form is pushed onto the
// lock's navigation controller with the profile being unlocked), or from the password screen,
// which makes it by the identifier "ForgotPasswordViewController" and sets a reset handler.
//
// Refused proofs count on a counter of their own per profile (PasswordAttemptLimiter under the
// profile key with kResetAttemptsSuffix): while it says wait, a reset shows the wait instead
// of trying. Controls: "forgot.account", "forgot.amount", "forgot.date" (the rows' fields),
// "forgot.reset" (the button), "forgot.ok" (the success alert's button).
class ForgotPasswordViewController : public ViewController,
                                     public ClosingLockScreen,
                                     public ForgotPasswordScreen,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ForgotPasswordViewController";
    static constexpr const char* kStoryboardIdentifier = "ForgotPasswordViewController";
    static constexpr const char* kResetAttemptsSuffix = "#reset";
    static constexpr double kRowHeight = 50;
    static constexpr double kResetSectionHeaderHeight = 30;

    using Cells = std::vector<std::vector<std::shared_ptr<ui::TableViewCell>>>;

    ForgotPasswordViewController();
    ~ForgotPasswordViewController() override;

    // The key of the profile's reset counter.
    static std::string resetAttemptsKey(const std::string& profileKey);

    // MARK: configuration
    void setAccount(std::shared_ptr<UserAccount> account) override {
        account_ = std::move(account);
    }
    const std::shared_ptr<UserAccount>& account() const { return account_; }
    void setResetHandler(std::function<void()> handler) override {
        resetHandler_ = std::move(handler);
    }
    const std::function<void()>& resetHandler() const { return resetHandler_; }
    // The profile list that checks the proof: the shared one unless set.
    void setAccountsProvider(std::shared_ptr<AccountDataProvider> accounts) {
        accounts_ = std::move(accounts);
    }
    std::shared_ptr<AccountDataProvider> accountsProvider() const;

    // MARK: state
    const std::optional<fnd::Date>& date() const { return date_; }
    bool needSelectAccount() const { return needSelectAccount_; }
    bool needSelectAmount() const { return needSelectAmount_; }
    bool needReset() const { return needReset_; }
    bool closing() const override { return closing_; }
    const Cells& cellArray() const { return cellArray_; }

    // MARK: parts
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& tableHeaderView() const { return tableHeaderView_; }
    const std::shared_ptr<ui::Label>& forgotTextView() const { return forgotTextView_; }
    const std::shared_ptr<TextFieldCell>& accountCell() const { return accountCell_; }
    const std::shared_ptr<ForgotAmountTextFieldCell>& amountCell() const { return amountCell_; }
    const std::shared_ptr<SelectDateCell>& dateCell() const { return dateCell_; }
    const std::shared_ptr<ButtonCell>& resetCell() const { return resetCell_; }

    // MARK: operations
    // The reset button: after the date picker has closed when it is open, else at once.
    void resetButtonTap();
    // Checks the proof and reports the answer in an alert.
    void resetPassword();
    // Completes an accepted reset: the reset handler when set, else the profile opens and the
    // password screen goes away.
    void finishResetPassword();

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;

private:
    void buildRows();
    void localizeTexts();
    void applyColours();
    // Closes the open picker; the deferred step runs when it has closed.
    void closePickerThen(bool& need);
    void datePickerDidClose();
    void reloadDateRow();
    void presentResetAlert(bool accepted);
    void presentMessage(const std::string& message);
    // The log-in screen's completion when no reset handler is set.
    void closePasswordScreen();
    cg::Color themeTint() const;

    std::shared_ptr<UserAccount> account_;
    std::function<void()> resetHandler_;
    std::shared_ptr<AccountDataProvider> accounts_;
    std::optional<fnd::Date> date_;
    bool needSelectAccount_ = false;
    bool needSelectAmount_ = false;
    bool needReset_ = false;
    bool closing_ = false;
    Cells cellArray_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> tableHeaderView_;
    std::shared_ptr<ui::Label> forgotTextView_;
    std::shared_ptr<TextFieldCell> accountCell_;
    std::shared_ptr<ForgotAmountTextFieldCell> amountCell_;
    std::shared_ptr<SelectDateCell> dateCell_;
    std::shared_ptr<ButtonCell> resetCell_;
};

}  // namespace orv
