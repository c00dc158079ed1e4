/*
 * Supplies the common steps for connect flows that work over ledger accounts already in place. A
 * derived class opens with beginStart, and the session's address comes back through
 * openUrlWithUrl. For the accounts, loadAccountsThenRun fetches the list, checkLoadedAccounts
 * screens the answer and loadTransactionsOf queues the loads that follow. Answers from the
 * provider are moved to the main queue with only a weak reference to the model, so a pending
 * request does not keep a closed page's model alive.
 */
#include "app/features/banking/saltedge/OBSaltedgeExistingConnectionViewModel.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

OBSaltedgeExistingConnectionViewModel::OBSaltedgeExistingConnectionViewModel(
    Ledger ledger, BankPtr bank, std::shared_ptr<OBConfigurationManager> obConfigurationManager,
    ProviderPtr provider, const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate)
    : OBSaltedgeBaseLoginViewModel(std::move(bank), std::move(obConfigurationManager),
                                   std::move(provider), delegate),
      ledger_(std::move(ledger)) {}

void OBSaltedgeExistingConnectionViewModel::openUrlWithUrl(const std::string& url) {
    // The provider's session answers on the client's thread; the screen is the main thread's.
    std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak, url] {
        // The static cast needs no check, because the weak reference was taken from this same
        // object.
        auto model = std::static_pointer_cast<OBSaltedgeExistingConnectionViewModel>(weak.lock());
        if (!model) {
            return;
        }
        auto screen = model->loginViewModelUIDelegate();
        if (model->bank() && model->bank()->isOAuth()) {
            if (screen) {
                screen->openUrlInExternalAppWithRedirectUrl(url);
            }
            return;
        }
        model->stopActivity();
        if (screen) {
            screen->openUrlWithRedirectUrl(url);
        }
    });
}

void OBSaltedgeExistingConnectionViewModel::cancelConnect() {
    clearConnectionDelegate();
    sendDidCancel();
}

// Unlike cancelConnect, this does not tell the owner to close at once: the page stays behind the
// alert until its button is pressed.
void OBSaltedgeExistingConnectionViewModel::failedCreateConnection(const fnd::Error& error) {
    clearConnectionDelegate();
    if (provider()) {
        provider()->cancelConnectBankWithBank(bank());
    }
    showFailureAlert(error);
}

// The screen starts the connect at each appearance, so this has to stand repeated calls. On a
// second call the date still moves, but wasStarted is already true, so the result is false and no
// second activity begins.
bool OBSaltedgeExistingConnectionViewModel::beginStart() {
    moveStartDate();
    if (wasStarted()) {
        return false;
    }
    setWasStarted();
    startActivity();
    return true;
}

void OBSaltedgeExistingConnectionViewModel::loadTransactionsOf(
    const std::vector<std::shared_ptr<Balance>>& balances) {
    // Without a router nothing is queued, and the caller is not told.
    if (auto logic = router()) {
        logic->loadTransactionsForBalances(balances, ledger_.profile, false, false,
                                           ledger_.transactionsDelegate);
    }
}

bool OBSaltedgeExistingConnectionViewModel::checkLoadedAccounts(
    const std::string& logName, const std::string& purpose,
    const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>& accounts,
    const std::optional<fnd::Error>& error) {
    constexpr const char* kMethod = "successCreateConnection(connection:)";
    // The error is tested first, so a list that arrives together with an error is not used.
    if (error) {
        const std::string description = error->localizedDescription();
        OVLogServiceFacade::obLogErrorWithMethodName(
            kMethod, __LINE__,
            logName + ": Load accounts for " + purpose + " error: " + description);
        if (auto screen = loginViewModelUIDelegate()) {
            screen->baseViewModelUIDelegateShowAlertWithMessage(description);
        }
        sendDidCancel();
        return false;
    }
    if (!accounts) {
        OVLogServiceFacade::obLogErrorWithMethodName(kMethod, __LINE__,
                                                     logName + ": Accounts list is nil!");
        sendDidCancel();
        return false;
    }
    return true;
}

// True means only that the request was handed over, not that accounts arrived. On false the step
// has not run and will not, so the caller has to end the flow itself.
bool OBSaltedgeExistingConnectionViewModel::loadAccountsThenRun(AccountsStep step) {
    const auto logic = router();
    const auto source = bank() ? OBBankSource(bank()->source()) : OBBankSource(0);
    const auto through = logic ? logic->providerForBankSourceWithSource(source) : nullptr;
    if (!through) {
        return false;
    }
    // The accounts arrive on the client's thread; the ledger writes and every message to the
    // screen and the owner are the main thread's.
    std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
    through->loadAccountsWithBank(
        bank(), false, [weak, step = std::move(step)](const auto& accounts, const auto& error) {
            // The answer is captured by value, since the references passed to the callback need
            // not outlive it. If the model is gone when this turn runs, the step is dropped.
            fnd::DispatchQueue::main().async([weak, step, accounts, error] {
                if (weak.lock()) {
                    step(accounts, error);
                }
            });
        });
    return true;
}

}  // namespace orv
