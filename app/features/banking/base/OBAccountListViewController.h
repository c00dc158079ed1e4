#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/features/banking/base/OBDiagnosticDataSwitchView.h"
#include "app/features/banking/base/OBRequirementsChecker.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/foundation/Error.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class Button;
class Label;
}  // namespace ui

namespace orv {

class Balance;
class BalanceLogic;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class OBTransactionsDelegate;
class OVAnalyticSystemConnectOnlineBankingDataSource;
class UserAccount;
namespace banking {
class OBAccount;
class OBBank;
}  // namespace banking

// What the account selection asks of the screen that opened it when the bank's connection has
// to be renewed (it went inactive) or made again (the provider no longer knows it).
class OBAccountListViewControllerDelegate {
public:
    virtual ~OBAccountListViewControllerDelegate() = default;
    virtual void needUpdateBankConnection(const std::shared_ptr<banking::OBBank>& bank) = 0;
    virtual void needReconnectBank(const std::shared_ptr<banking::OBBank>& bank) = 0;
};

// The accounts of one connected bank, to decide which of them the ledger keeps. Its showing
// loads them through the router once (an activity on top). Accounts some ledger account of the
// bank is already bound to (by identifier or by name) are ticked at alpha 0.5 and ignore taps.
// - Modes 4 and 5 ("obaccounts.cancel", "obaccounts.done"): every other account starts ticked;
//   a tap ticks or unticks, Done is enabled exactly while one is ticked and runs once: the
//   ticked accounts become the signed-in user's and one new ledger account each, the bank is
//   used for the open profile, the bank's accounts that can refresh load, the stack closes.
//   Mode 5 first gives the ledger accounts bound to the bank their renamed accounts'
//   identifiers with empty cursors.
// - Other modes (the back item): a tap binds the online account to `balance` when their kinds
//   agree, then returns to an open account editor (which saves), or, from a bank list, saves,
//   marks the bank used, loads and dismisses the stack, or else returns to the root.
// Load errors leave the screen: an inactive connection asks the delegate to renew it, a lost
// one shows the repair alert of the first bound account (without one, asks to reconnect), any
// other one an alert. A bank without accounts offers a support mail with the diagnostics.
// Main thread only.
class OBAccountListViewController : public BaseScreen,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public OBSupportRequest::Presenter {
public:
    static constexpr const char* kClassName = "OBAccountListViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    // The one ledger account `balance` is bound.
    static constexpr OBControllerMode kModeBindAccount = 0;
    // Online accounts are added as new ledger accounts.
    static constexpr OBControllerMode kModeAddAccounts = 4;
    // As 4, after a renewed connection: the bank's bound accounts are first re-identified.
    static constexpr OBControllerMode kModeRenewAccounts = 5;
    // The providers' error domain and the codes the screen answers itself.
    static constexpr const char* kProviderErrorDomain = "OBPartnersProviderError";
    static constexpr int64_t kConnectionNotFoundCode = 6;
    static constexpr int64_t kConnectionInactiveCode = 7;

    // Where the screen finds the open profile, its ledger accounts, the signed-in user, the
    // transactions delegate of loads and the maker's home page; each has a default (the profile
    // list's open profile, that profile's `BalanceLogic`, the cloud account session's user,
    // none, the configured "HomePageURL").
    struct Environment {
        std::function<std::shared_ptr<UserAccount>()> openProfile;
        std::function<std::shared_ptr<BalanceLogic>()> balanceLogic;
        std::function<std::optional<std::string>()> signedInUserId;
        std::function<std::shared_ptr<OBTransactionsDelegate>()> transactionsDelegate;
        std::function<std::string()> homePageURL;
    };
    static void setEnvironment(Environment environment);

    using BaseScreen::BaseScreen;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<banking::OBBank>& bank() const { return bank_; }
    void setBank(std::shared_ptr<banking::OBBank> bank) { bank_ = std::move(bank); }
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager() const {
        return obConfigurationManager_;
    }
    void setObConfigurationManager(std::shared_ptr<OBConfigurationManager> manager) {
        obConfigurationManager_ = std::move(manager);
    }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    OBControllerMode mode() const { return mode_; }
    void setMode(OBControllerMode mode) { mode_ = mode; }
    std::shared_ptr<OBAccountListViewControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(const std::shared_ptr<OBAccountListViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    // The connect funnel's source handed on by the screen before (none when no funnel runs).
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>
    analyticsConnectBankingDataSource() const {
        return analytics_.lock();
    }
    void setAnalyticsConnectBankingDataSource(
        std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> source) {
        analytics_ = std::move(source);
    }

    // The loaded accounts (none until the first load ended, or after a support request).
    const std::vector<std::shared_ptr<banking::OBAccount>>& accounts() const { return accounts_; }
    bool isLoaded() const { return accountsArray_.has_value(); }
    // Ticked by the user (or at load), or already bound to a ledger account of the bank.
    bool isChosen(size_t row) const;
    bool isAlreadyBound(size_t row) const;
    const std::vector<std::string>& selectedIdentifiersArray() const {
        return selectedIdentifiersArray_;
    }
    bool createStarted() const { return createStarted_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::BarButtonItem>& doneItem() const { return doneItem_; }
    const std::shared_ptr<ui::View>& footerView() const { return footerView_; }
    const std::shared_ptr<ui::Label>& footerLabel() const { return footerLabel_; }
    const std::shared_ptr<ui::Button>& termsButton() const { return termsButton_; }
    const std::shared_ptr<ui::Button>& privacyButton() const { return privacyButton_; }
    const std::shared_ptr<OBDiagnosticDataSwitchView>& diagnosticActionSheetView() const {
        return diagnosticActionSheetView_;
    }
    // The accounts Done created or the tap bound, once it ran.
    const std::vector<std::shared_ptr<Balance>>& boundAccounts() const { return bound_; }

    // The screen's requirement check, made on first use by the registered factory (none while
    // no connect flow registered one); kept for the screen's life and reused.
    const std::shared_ptr<OBRequirementsChecker>& obAvailabilityChecker() {
        if (!obAvailabilityChecker_)
            obAvailabilityChecker_ = OBRequirementsChecker::make();
        return obAvailabilityChecker_;
    }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void closeButtonClick();
    // Done: runs once per screen.
    void createButtonClick();
    void termsButtonClick();
    void privacyButtonClick();
    // No control sends it: it only hides the table behind the activity.
    void signOutButtonClick();
    void configureFooterView();
    void setNewAccountIdentifiersInExistsBalances();
    void showZeroAccountsErrorAlert();
    void showSendDiagnosticDataActionSheet();
    void didFinishLoadAccounts(const std::vector<std::shared_ptr<banking::OBAccount>>& accounts);
    void didFinishLoadAccountsWithError(const fnd::Error& error);
    void finish();

    // OBSupportRequest::Presenter: the support mail's composer.
    void presentMailViewController(const std::shared_ptr<ui::ViewController>& mail) override;
    void dismissMailController(const std::shared_ptr<ui::ViewController>& mail) override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;

protected:
    BackButton backButtonStyle() const override;
    void backButtonClick() override { closeButtonClick(); }
    void relabel() override;
    void applyTheme() override;

private:
    bool createsAccounts() const;
    std::shared_ptr<OBCommonProvidersLogic> router() const;
    void loadAccounts();
    void bindTappedAccount(const std::shared_ptr<banking::OBAccount>& account);
    void showError(const std::string& message);
    void goBack();
    void updateDoneItem();
    void openMakerPage(const std::string& path);

    std::shared_ptr<banking::OBBank> bank_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    std::shared_ptr<OBRequirementsChecker> obAvailabilityChecker_;
    std::shared_ptr<Balance> balance_;
    OBControllerMode mode_ = kModeAddAccounts;
    std::weak_ptr<OBAccountListViewControllerDelegate> delegate_;
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analytics_;
    // None until the first load ended; emptied by a support request so no load runs again.
    std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> accountsArray_;
    std::vector<std::shared_ptr<banking::OBAccount>> accounts_;
    std::vector<std::shared_ptr<banking::OBAccount>> selectedAccountsArray_;
    std::vector<std::string> selectedIdentifiersArray_;
    bool accountsIsLoading_ = false;
    bool loading_ = false;
    bool createStarted_ = false;
    std::vector<std::shared_ptr<Balance>> bound_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Label> footerLabel_;
    std::shared_ptr<ui::Button> termsButton_;
    std::shared_ptr<ui::Button> privacyButton_;
    std::shared_ptr<OBDiagnosticDataSwitchView> diagnosticActionSheetView_;
};

}  // namespace orv
