/*
 * Opens a bank's Connect page and, for a refresh, settles the transaction load that waits on it.
 * startConnect registers the view model with the provider and hands the address to the screen.
 * Each refresh outcome drops that registration first, then tells the router, then closes the page
 * or shows the alert.
 */
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"

namespace orv {

OBSaltedgeLoginViewModel::OBSaltedgeLoginViewModel(
    BankPtr bank, std::string redirectUrl,
    std::shared_ptr<OBConfigurationManager> obConfigurationManager, ProviderPtr provider,
    const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate)
    : OBSaltedgeBaseLoginViewModel(std::move(bank), std::move(obConfigurationManager),
                                   std::move(provider), delegate),
      redirectUrl_(std::move(redirectUrl)) {}

void OBSaltedgeLoginViewModel::startConnect() {
    // Comes before the guard because the cancel test compares a connection's attempt with the
    // latest showing, not the first.
    moveStartDate();
    if (wasStarted()) {
        return;
    }
    setWasStarted();
    if (provider()) {
        provider()->setConnectionDelegate(asConnectionDelegate());
    }
    auto screen = loginViewModelUIDelegate();
    // The activity runs even without a screen to open the address.
    if (bank() && bank()->isOAuth()) {
        startActivity();
        if (screen) {
            screen->openUrlInExternalAppWithRedirectUrl(redirectUrl_);
        }
        return;
    }
    if (screen) {
        screen->openUrlWithRedirectUrl(redirectUrl_);
    }
}

// MARK: Refresh

void OBSaltedgeRefreshConnectionViewModel::cancelConnect() {
    clearConnectionDelegate();
    if (auto logic = router()) {
        logic->cancelLoadTransactionsWithError(std::nullopt);
    }
    sendDidCancel();
}

bool OBSaltedgeRefreshConnectionViewModel::isSuccessFinishedConnection(
    const OVAPIOnlineBankingConnection& connection) {
    return !isCancelDidPress(connection);
}

void OBSaltedgeRefreshConnectionViewModel::successCreateConnection(
    const ConnectionPtr& connection) {
    // A null connection counts as cancelled, and testing it first keeps it from being
    // dereferenced.
    const bool cancelled = !connection || isCancelDidPress(*connection);
    clearConnectionDelegate();
    if (auto logic = router()) {
        if (cancelled) {
            // With no load data left there is nothing to continue, so the router is not called.
            logic->cancelLoadTransactionsWithError(std::nullopt);
        } else if (logic->currentLoadTransactionsData()) {
            logic->continueLoadTransactions();
        }
    }
    // Sent after a success too: here the message just closes the page.
    sendDidCancel();
}

void OBSaltedgeRefreshConnectionViewModel::failedCreateConnection(const fnd::Error& error) {
    clearConnectionDelegate();
    if (auto logic = router()) {
        logic->cancelLoadTransactionsWithError(error);
    }
    showFailureAlert(error);
}

}  // namespace orv
