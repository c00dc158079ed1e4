#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/base/OBRequirementsChecker.h"
#include "app/features/banking/connect/OBConnectView.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace orv {

class Balance;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class OBConnection;
class OBConnectionsCoordinator;
class OVAnalyticSystemConnectOnlineBankingDataSource;
class OVCAuth;
class TableCellViewModelProtocol;
namespace banking {
class OBBank;
}

// Where the user starts adding online accounts: the bank connections the user has at the
// providers, one row each ("obconnect.row.<n>"), and below them the connect panel for a new
// bank. The rows follow the connection list's state: nothing before the first load (and while
// signed out; signing in loads the list once), a spinner while it loads, the connections, or an
// error row with a retry ("obconnect.row.0.retry") alone or before the connections of a partial
// load.
//
// A tapped connection's bank, or a fresh Plaid bank (empty code, source 3) from Connect, goes
// through the requirement check (all three requirements for a known bank, the data provider and
// the connection for the fresh one); on success, on the next turn, the account selection is
// pushed ("AccountListSegue") with the bank the check reported, the account, the mode (5 when
// the accounts must be chosen again, 0 with an account) and the screen as its delegate. Connect with
// Salt Edge pushes the Salt Edge bank list onto the screen's stack instead (it brings its own
// white look). Main thread only.
class OBConnectViewController : public BaseScreen,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public OBConnectViewDelegate,
                                public OBAccountListViewControllerDelegate,
                                public OBConnectionListControllerDelegate {
public:
    static constexpr const char* kClassName = "OBConnectViewController";
    static constexpr const char* kStoryboardIdentifier = "OnlineBanking/OBConnectViewControllerId";
    static constexpr const char* kAccountListSegue = "AccountListSegue";
    static constexpr const char* kUserChangedNotification = "OVCUserChangedNotification";
    static constexpr const char* kRowIdentifierPrefix = "obconnect.row.";
    static constexpr const char* kCloseIdentifier = "obconnect.close";
    // The requirement sets of a check: every requirement, or the data provider and the connection.
    static constexpr uint64_t kAllRequirements = 0;
    static constexpr uint64_t kProviderAndConnection = 4 | 8;

    // The connections coordinator that renews or makes a connection the account selection asks
    // for; the program registers it at start-up.
    static void setConnectionsCoordinatorSource(
        std::function<std::shared_ptr<OBConnectionsCoordinator>()> source);

    using BaseScreen::BaseScreen;
    std::string className() const override { return kClassName; }

    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    OBControllerMode mode() const { return mode_; }
    void setMode(OBControllerMode mode) { mode_ = mode; }
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager() const {
        return obConfigurationManager_;
    }
    void setObConfigurationManager(std::shared_ptr<OBConfigurationManager> manager) {
        obConfigurationManager_ = std::move(manager);
    }
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>
    analyticsConnectBankingDataSource() const {
        return analytics_.lock();
    }
    void setAnalyticsConnectBankingDataSource(
        std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> source) {
        analytics_ = std::move(source);
    }
    const std::shared_ptr<OBConnectionListController>& connectionListController() const {
        return connectionListController_;
    }
    void setConnectionListController(std::shared_ptr<OBConnectionListController> controller) {
        connectionListController_ = std::move(controller);
    }
    const std::shared_ptr<OBCommonProvidersLogic>& providersLogic() const { return providersLogic_; }
    void setProvidersLogic(std::shared_ptr<OBCommonProvidersLogic> logic) {
        providersLogic_ = std::move(logic);
    }
    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    void setOvcAuth(std::shared_ptr<OVCAuth> auth) { ovcAuth_ = std::move(auth); }
    // Whether a user is signed in; by default the account session's answer (tests replace it).
    void setSignedInCheck(std::function<bool()> check) { signedInCheck_ = std::move(check); }
    // The screen's delegate hears of an account selection it pushed being dismissed (a tablet).
    std::shared_ptr<fnd::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<fnd::Object>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<OBConnectView>& connectView() const { return connectView_; }
    const std::shared_ptr<OBRequirementsChecker>& obAvailabilityChecker() const {
        return obAvailabilityChecker_;
    }
    const std::vector<std::shared_ptr<TableCellViewModelProtocol>>& viewModelsArray() const {
        return viewModelsArray_;
    }
    const std::shared_ptr<banking::OBBank>& selectedBank() const { return selectedBank_; }
    bool bankWasSelected() const { return bankWasSelected_; }
    bool connectionStartLoad() const { return connectionStartLoad_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Starts connecting `bank` through the requirement check.
    void openBank(const std::shared_ptr<banking::OBBank>& bank);
    // On the next turn: hides the wait view and pushes the account selection.
    void continueWithBank();
    // Loads the connection list once, while signed in.
    void updateConnections();
    // The rows for the connection list's state; reloads the table.
    void updateviewModelsArray();
    // The connection a row shows: the row itself while loaded, one less after the error row of
    // a partial load, none otherwise.
    std::shared_ptr<OBConnection> connectionByRow(int64_t row) const;
    void sendEndAnalytic();
    // Back (pushed) and Cancel (first in its stack).
    void cancelButtonClick();
    void closeButtonClick();

    // OBConnectViewDelegate
    void obConnectViewConnectAction() override;
    void obConnectViewSelectProviderAction() override;

    // OBAccountListViewControllerDelegate
    void needUpdateBankConnection(const std::shared_ptr<banking::OBBank>& bank) override;
    void needReconnectBank(const std::shared_ptr<banking::OBBank>& bank) override;

    // OBConnectionListControllerDelegate
    void obConnectionListControllerDidChangeState(
        const std::shared_ptr<OBConnectionListController>& controller) override;

    // ui::TableViewDataSource, ui::TableViewDelegate
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                  const ui::IndexPath& indexPath) override;
    void tableViewDidEndDisplayingCell(ui::TableView& table, ui::TableViewCell& cell,
                                       const ui::IndexPath& indexPath) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;
    void applyTheme() override;

private:
    bool isSignedIn() const;
    bool isFirstInStack() const;
    void updateLeftItem();
    void updateFooterHeight();
    std::shared_ptr<banking::OBBank> bankWithCode(const std::string& code) const;
    void showAlert(const std::shared_ptr<class OVAlertModel>& alert,
                   const std::shared_ptr<ui::View>& anchor = nullptr);

    std::shared_ptr<Balance> balance_;
    OBControllerMode mode_ = OBAccountListViewController::kModeAddAccounts;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analytics_;
    std::shared_ptr<OBConnectionListController> connectionListController_;
    std::shared_ptr<OBCommonProvidersLogic> providersLogic_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::function<bool()> signedInCheck_;
    std::weak_ptr<fnd::Object> delegate_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<OBConnectView> connectView_;
    std::shared_ptr<OBRequirementsChecker> obAvailabilityChecker_;
    std::vector<std::shared_ptr<TableCellViewModelProtocol>> viewModelsArray_;
    std::shared_ptr<banking::OBBank> selectedBank_;
    bool bankWasSelected_ = false;
    bool connectionStartLoad_ = false;
    std::shared_ptr<ui::BarButtonItem> leftItem_;
};

}  // namespace orv
