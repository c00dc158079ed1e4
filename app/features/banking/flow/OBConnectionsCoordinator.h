#pragma once

// The one coordinator of the online-banking flows that do not start in the connect flow: the
// bank list for an account, a connection's refresh when a load asks for it (a Salt Edge page or
// Plaid Link in update mode), a rebind of a connection's accounts, a Salt Edge reconnect, and a
// bank's move to another Salt Edge provider. Screens without a flow of their own hand it to the
// providers as their connection delegate, so it opens Link for a provider and finishes the Plaid
// connection afterwards. The program makes it once at start-up and keeps it.
//
// Every page is presented over the window's top controller (its root, or what the root presents:
// one level) in a white, black-tinted navigation controller of its own; on a tablet a 375 by 568
// form sheet whatever style was asked; the bar is hidden unless the page is full screen.
// Operations that do not fit (the wrong source, no URL, no router, no provider, no open profile)
// do nothing. Main thread, except that a provider may report a connection from any thread: the
// work is taken onto the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewModel.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModelDelegate.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewTypes.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace orv {

class Balance;
class BalanceLogic;
class OBAvailabilityChecker;
class OBBankProviderProtocol;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class OBSaltedgeBaseLoginViewModel;
class OBTransactionsDelegate;
class OVAPIClientProtocol;
class UserAccount;
namespace banking {
class OBBank;
}

class OBConnectionsCoordinator : public BaseCoordinatorImpl,
                                 public OBConnectionDelegate,
                                 public OBSaltedgeLoginViewModelDelegate,
                                 public banking::OBPlaidLoginViewModelDelegate,
                                 public std::enable_shared_from_this<OBConnectionsCoordinator> {
public:
    using BankPtr = std::shared_ptr<banking::OBBank>;
    // The bank list's scene ("OnlineBanking/BankListViewControllerId").
    static constexpr const char* kBankListIdentifier = "OnlineBanking/BankListViewControllerId";

    // What the coordinator reaches of the program: the open profile and its ledger, the
    // requester of the loads it starts, the interface client of the Salt Edge connection list.
    struct Environment {
        std::function<std::shared_ptr<UserAccount>()> openProfile;
        std::function<std::shared_ptr<BalanceLogic>()> balanceLogic;
        std::function<std::shared_ptr<OBTransactionsDelegate>()> transactionsDelegate;
        std::function<std::shared_ptr<OVAPIClientProtocol>()> apiClient;
        // The open profile and its ledger of the model environment, no requester, the cloud
        // service's client.
        static Environment standard();
    };

    static std::shared_ptr<OBConnectionsCoordinator> initWithWindow(
        std::shared_ptr<ui::Window> window,
        std::shared_ptr<OBConfigurationManager> obConfigurationManager,
        Environment environment = Environment::standard());

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager() const {
        return obConfigurationManager_;
    }
    const std::shared_ptr<OBAvailabilityChecker>& obAvailabilityChecker() const {
        return obAvailabilityChecker_;
    }
    const Environment& environment() const { return environment_; }
    bool hasPlaidHandler() const { return static_cast<bool>(plaidHandler_); }
    bool rebindAccounts() const { return rebindAccounts_; }
    // The window's root, or what it presents (one level).
    std::shared_ptr<ui::ViewController> topController() const;

    void start() override {}
    // The bank list for binding one ledger account (mode 0).
    void connectBankWithBalance(const std::shared_ptr<Balance>& balance);
    void refreshConnectionWithBank(const BankPtr& bank,
                                   const std::optional<std::string>& redirectUrl);
    void refreshConnectionWithBankLinkToken(const BankPtr& bank, const std::string& linkToken);
    void rebindAccountsWithBank(const BankPtr& bank);
    void reconnectWithBank(const BankPtr& bank);
    void migrateBankFromBank(const BankPtr& fromBank, const BankPtr& toBank);

    // OBConnectionDelegate
    void openPlaidWithLinkToken(const std::string& linkToken,
                                PlaidLinkCompletion completion) override;
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override;
    void failedCreateConnectionWithError(const fnd::Error& error) override;

    // OBSaltedgeLoginViewModelDelegate
    void loginViewControllerDidCancel() override;

    // OBPlaidLoginViewModelDelegate
    void didExit(banking::OBPlaidLoginViewModel& viewModel) override;
    void didConnect(banking::OBPlaidLoginViewModel& viewModel, const std::string& publicToken,
                    const std::string& institutionId, const std::string& institutionName,
                    const std::vector<std::string>& accountIds) override;
    void didFail(banking::OBPlaidLoginViewModel& viewModel,
                 const std::optional<fnd::Error>& error) override;
    void didSelectInstitution(banking::OBPlaidLoginViewModel&, const BankPtr&) override {}

private:
    OBConnectionsCoordinator(std::shared_ptr<ui::Window> window,
                             std::shared_ptr<OBConfigurationManager> obConfigurationManager,
                             Environment environment);

    std::shared_ptr<OBCommonProvidersLogic> router() const;
    std::shared_ptr<OBBankProviderProtocol> providerFor(const BankPtr& bank) const;
    void present(const std::shared_ptr<ui::ViewController>& screen,
                 ui::ModalPresentationStyle style);
    void showSaltedgePage(const std::shared_ptr<OBSaltedgeBaseLoginViewModel>& model);
    void showLink(const std::string& linkToken);
    void closePage();
    void showErrorAlert(const fnd::Error& error);
    void reloadBank(const BankPtr& bank);
    void rebindThenReload(const BankPtr& bank);
    // The Plaid bank a ledger account of this institution is bound to; none when no account is.
    BankPtr boundPlaidBank(const std::string& bankCode) const;

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    std::shared_ptr<OBAvailabilityChecker> obAvailabilityChecker_;
    PlaidLinkCompletion plaidHandler_;
    bool rebindAccounts_ = false;
    Environment environment_;
};

}  // namespace orv
