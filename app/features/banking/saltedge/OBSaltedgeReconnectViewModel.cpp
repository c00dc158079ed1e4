/*
 * Both view models finish the consent page of a bank that the ledger already uses. startConnect
 * asks the provider for a session with the view model itself as the delegate, and the provider's
 * answer comes back through successCreateConnection or failedCreateConnection. A success drops the
 * delegate, clears the bank's stored errors, tells the provider that the bank is in use and queues
 * the loads. The rebind variant has to load the new connection's accounts first, so its closing
 * steps run inside an asynchronous completion.
 */
#include "app/features/banking/saltedge/OBSaltedgeReconnectViewModel.h"

#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"

namespace orv {

namespace {

// An absent manager, error storage or bank makes this a no-op, so callers can pass what they hold
// without checking it.
void clearErrorsOf(const std::shared_ptr<OBConfigurationManager>& manager,
                   const banking::OBBank* bank) {
    const auto storage = manager ? manager->errorStorage() : nullptr;
    if (storage && bank) {
        storage->clearErrorForBank(*bank);
    }
}

}  // namespace

void OBSaltedgeReconnectViewModel::startConnect() {
    // beginStart() is evaluated first, so it runs even when there is no provider; a false from it
    // ends the call before any session is requested.
    if (!beginStart() || !provider()) {
        return;
    }
    if (provider()->isBankConnectedForBank(bank(), profile())) {
        provider()->reconnectBankWithBank(bank(), asConnectionDelegate());
    } else {
        provider()->connectBankWithBank(bank(), asConnectionDelegate());
    }
}

void OBSaltedgeReconnectViewModel::successCreateConnection(const ConnectionPtr& connection) {
    if (connection && isSuccessFinishedConnection(*connection)) {
        setSuccessFinished();
        clearConnectionDelegate();
        clearErrorsOf(obConfigurationManager(), bank().get());
        // Collected before the provider is told to continue; without the ledger logic or the bank
        // the list is empty and the later steps still run.
        const auto balances = balanceLogic() && bank()
                                  ? balanceLogic()->arrayAllAccountsForBank(bank()->bankCode())
                                  : std::vector<std::shared_ptr<Balance>>{};
        if (provider()) {
            // Continuing prefers the profile that is open now and falls back to the view model's
            // own. The bank is marked as used for the view model's own profile in either case.
            const auto open = openProfile();
            provider()->continueConnectBankWithBank(bank(), open ? open : profile());
            provider()->bankUsedWithBank(bank(), profile());
        }
        loadTransactionsOf(balances);
    } else {
        clearConnectionDelegate();
    }
    // Both branches end here: the owner hears the cancel message after a success too.
    sendDidCancel();
}

// MARK: Rebind

void OBSaltedgeRebindAccountViewModel::successCreateConnection(const ConnectionPtr& connection) {
    if (!connection || !isSuccessFinishedConnection(*connection)) {
        clearConnectionDelegate();
        sendDidCancel();
        return;
    }
    setSuccessFinished();
    clearConnectionDelegate();
    clearErrorsOf(obConfigurationManager(), bank().get());
    // Held weakly, so an answer that arrives after the view model is gone leaves the ledger
    // untouched.
    std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
    loadAccountsThenRun([weak](const auto& accounts, const auto& error) {
        auto model = std::static_pointer_cast<OBSaltedgeRebindAccountViewModel>(weak.lock());
        if (!model ||
            !model->checkLoadedAccounts("RebindAccountsViewModel", "rebind", accounts, error)) {
            return;
        }
        const std::string code = model->bank()->bankCode();
        std::vector<std::shared_ptr<Balance>> balances;
        if (const auto& logic = model->balanceLogic()) {
            // Each account of the bank takes the identifier of the first listed account of its
            // name; one without a match keeps its own.
            logic->rebindAccounts(std::vector<fnd::ObjectPtr>(accounts->begin(), accounts->end()),
                                  code);
            balances = logic->arrayAllAccountForBank(code);
        }
        if (model->provider()) {
            model->provider()->continueConnectBankWithBank(model->bank(), model->profile());
            model->provider()->bankUsedWithBank(model->bank(), model->profile());
        }
        model->loadTransactionsOf(balances);
        model->sendDidCancel();
    });
}

void OBSaltedgeRebindAccountViewModel::failedCreateConnection(const fnd::Error& error) {
    const auto known = OBPartnersProviderError::fromError(error);
    // Only connectionNotFound goes on to a new connection; connectionInactive, for example, takes
    // the inherited failure handling.
    if (!known || known->errorCase() != OBPartnersProviderError::Case::connectionNotFound) {
        OBSaltedgeReconnectViewModel::failedCreateConnection(error);
        return;
    }
    const auto logic = router();
    // The provider is looked up by the bank's own source instead of being taken from provider().
    const auto through =
        logic && bank() ? logic->providerForBankSourceWithSource(bank()->source()) : nullptr;
    if (through) {
        through->connectBankWithBank(bank(), asConnectionDelegate());
    }
}

void OBSaltedgeRebindAccountViewModel::failedWithForeignConnection(const fnd::Error& error) {
    // Another bank's connection is no missing one: asking for a new connection would not help.
    OBSaltedgeReconnectViewModel::failedCreateConnection(error);
}

}  // namespace orv
