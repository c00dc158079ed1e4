/*
 * Moves a ledger's accounts from one bank record to another once the user has connected the new
 * bank. startConnect hands the new bank to the router's provider with this object as the
 * connection delegate, and successCreateConnection receives the outcome. A finished connection
 * leads to an asynchronous account load, whose result goes to moveAccounts. There the ledger is
 * rebound first and the old bank let go afterwards, so the order of the steps matters. Failure and
 * completion both end in sendDidCancel.
 */
#include "app/features/banking/saltedge/OBBanksMigrationViewModel.h"

#include "app/core/model/Balance.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"

namespace orv {

OBBanksMigrationViewModel::OBBanksMigrationViewModel(
    Ledger ledger, BankPtr fromBank, BankPtr toBank,
    std::shared_ptr<OBConnectionListController> connectionListController,
    std::shared_ptr<OBConfigurationManager> obConfigurationManager, ProviderPtr provider,
    const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate)
    : OBSaltedgeExistingConnectionViewModel(std::move(ledger), std::move(toBank),
                                            std::move(obConfigurationManager), std::move(provider),
                                            delegate),
      fromBank_(std::move(fromBank)),
      connectionListController_(std::move(connectionListController)) {}

bool OBBanksMigrationViewModel::matches(const banking::OBAccount& listed, const OBAccount& bound) {
    return listed.type() == bound.type() &&
           (listed.name() == bound.name() || listed.accountName() == bound.accountName());
}

void OBBanksMigrationViewModel::startConnect() {
    if (!beginStart()) {
        return;
    }
    const auto logic = router();
    // The provider comes from the new bank's source, not from the one given to the constructor,
    // which moveAccounts uses later.
    const auto through =
        logic && bank() ? logic->providerForBankSourceWithSource(bank()->source()) : nullptr;
    if (through) {
        through->connectBankWithBank(bank(), asConnectionDelegate());
    }
}

void OBBanksMigrationViewModel::successCreateConnection(const ConnectionPtr& connection) {
    // A null or unfinished connection ends the flow here, before any ledger account is touched.
    if (!connection || !isSuccessFinishedConnection(*connection)) {
        clearConnectionDelegate();
        sendDidCancel();
        return;
    }
    setSuccessFinished();
    clearConnectionDelegate();
    const auto storage =
        obConfigurationManager() ? obConfigurationManager()->errorStorage() : nullptr;
    if (storage && fromBank_) {
        storage->clearErrorForBank(*fromBank_);
    }
    // The load can finish after the screen is gone, so the callback holds only a weak reference.
    // weak_from_this gives the base type, hence the cast back.
    std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
    loadAccountsThenRun([weak](const auto& accounts, const auto& error) {
        auto model = std::static_pointer_cast<OBBanksMigrationViewModel>(weak.lock());
        // The check comes before accounts is dereferenced.
        if (model &&
            model->checkLoadedAccounts("BankMigrationViewModel", "migration", accounts, error)) {
            model->moveAccounts(*accounts);
        }
    });
}

void OBBanksMigrationViewModel::moveAccounts(
    const std::vector<std::shared_ptr<banking::OBAccount>>& accounts) {
    const auto& logic = balanceLogic();
    const auto router = this->router();
    if (logic && fromBank_) {
        for (const auto& balance : logic->arrayAllAccountForBank(fromBank_->bankCode())) {
            const OBAccount* bound = balance->onlineBankAccount();
            if (!bound) {
                continue;
            }
            for (const auto& listed : accounts) {
                if (!listed || !matches(*listed, *bound)) {
                    continue;
                }
                // Kept so that a refused edit can put the old binding back on the in-memory
                // balance.
                const fnd::ObjectPtr previous = balance->onlineAccount();
                balance->setOnlineAccount(listed);
                // With perform false the edits are only collected; the single perform after the
                // loop carries out the whole batch. One refused edit does not stop the other
                // balances.
                if (!logic->editObject(balance, {.perform = false}).ok()) {
                    balance->setOnlineAccount(previous);
                }
                // The first match in list order wins. Leaving the loop also keeps bound, read
                // before setOnlineAccount, from being compared again.
                break;
            }
        }
        logic->perform();
    }
    if (provider()) {
        provider()->continueConnectBankWithBank(bank(), profile());
        provider()->bankUsedWithBank(bank(), profile());
    }
    const auto fromProvider = router && fromBank_
                                  ? router->providerForBankSourceWithSource(fromBank_->source())
                                  : nullptr;
    // The id is read before disconnectBank runs further down.
    const auto oldId = fromProvider ? fromProvider->connectionWithBank(fromBank_) : std::nullopt;
    const auto source = fromBank_ ? OBBankSource(fromBank_->source()) : OBBankSource(0);
    // Only sources 1 and 2 have their connection deleted through the controller; a bank of source
    // 3 skips this and is still disconnected below.
    if (oldId && connectionListController_ && (source == 1 || source == 2)) {
        auto old = std::make_shared<OBConnection>();
        old->connectionId = oldId;
        old->serviceProviderId = OBBankHelper::shortSourceKeyWithBankSource(source);
        connectionListController_->deleteConnection(old, nullptr);
    }
    // fromProvider is non-null only when router is, so router needs no check of its own.
    if (fromProvider && router->accountsLogic()) {
        router->accountsLogic()->disconnectBank(fromBank_, fromProvider, profile());
    }
    if (logic) {
        loadTransactionsOf(logic->arrayAllAccountForBank(bank()->bankCode()));
    }
    sendDidCancel();
}

}  // namespace orv
