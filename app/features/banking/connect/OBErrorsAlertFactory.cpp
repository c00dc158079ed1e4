/*
 * Turns an online-banking error into an alert whose buttons run the repair for that error. The
 * factory method gathers the error, the account, its bank and the collaborators into one shared
 * context, picks a branch by error case, and gives each repairing button a closure that holds the
 * context. The router, provider, open profile and error store are looked up when a button runs,
 * not when the alert is made, so an action works on the state of that moment. Repairs that unbind
 * accounts go through one background helper that brackets them with the wait view, while
 * reconnecting, moving and acknowledging start directly on the calling thread.
 */
#include "app/features/banking/connect/OBErrorsAlertFactory.h"

#include <optional>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeBaseProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/OBBankMigrationItem.h"
#include "app/domain/banking/saltedge/loading/OBBanksMigrationLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/banking/base/OBErrorAlertMaker.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace {

using Case = OBPartnersProviderError::Case;
using BankPtr = std::shared_ptr<banking::OBBank>;

// Everything an action needs, held by the action until the alert is gone.
struct AlertContext {
    // Kept whole because acknowledging clears the stored errors by comparing them with it.
    fnd::Error error;
    std::shared_ptr<Balance> balance;
    // Null when there is no balance or its online account is not an OBAccount; the bank is then
    // null too, and the actions that need a bank skip that step.
    std::shared_ptr<banking::OBAccount> online;
    BankPtr bank;
    std::shared_ptr<OBConfigurationManager> manager;
    std::shared_ptr<OBConnectionsCoordinator> coordinator;

    // Asked of the manager at each call, so a router set or removed after the alert was made is
    // the one the action sees.
    std::shared_ptr<OBCommonProvidersLogic> router() const {
        return manager ? manager->obProvidersLogic() : nullptr;
    }
    std::shared_ptr<OBErrorStorage> errorStorage() const {
        return manager ? manager->errorStorage() : nullptr;
    }
    // Chosen by the bank's source, so it needs both a router and a bank and is null without
    // either.
    std::shared_ptr<OBBankProviderProtocol> provider() const {
        const auto logic = router();
        return logic && bank ? logic->providerForBankSourceWithSource(bank->bankSource())
                             : nullptr;
    }
    // The coordinator's callback wins whenever it is set, even if it returns null; the last
    // account of the shared provider is used only without a coordinator or callback. That account
    // counts only if it is a UserAccount.
    std::shared_ptr<UserAccount> openProfile() const {
        if (coordinator && coordinator->environment().openProfile) {
            return coordinator->environment().openProfile();
        }
        const auto list = AccountDataProvider::sharedProvider();
        return list ? std::dynamic_pointer_cast<UserAccount>(list->lastAccount()) : nullptr;
    }
    // Follows the same precedence as the open profile: the coordinator's own callback first, then
    // the standard environment.
    std::shared_ptr<BalanceLogic> balanceLogic() const {
        if (coordinator && coordinator->environment().balanceLogic) {
            return coordinator->environment().balanceLogic();
        }
        return OBConnectionsCoordinator::Environment::standard().balanceLogic();
    }
};
using ContextPtr = std::shared_ptr<const AlertContext>;

// Domain and code must both match, because a code has a meaning only within its domain. An error
// of domain "OtherDomain" that carries the code of customerNotFound gives false here and ends in
// the plain OK alert.
bool isCase(const fnd::Error& error, Case errorCase) {
    return error.domain == OBPartnersProviderError::kDomain &&
           error.code == static_cast<int64_t>(errorCase);
}

bool isAnyCase(const fnd::Error& error, std::initializer_list<Case> cases) {
    for (const auto errorCase : cases) {
        if (isCase(error, errorCase)) {
            return true;
        }
    }
    return false;
}

// Both Salt Edge sources count, the direct one and the partners one. The consent reconnect and the
// move use this as their gate, so a bank of another source starts neither.
bool isSaltedgeSource(OBBankSource source) {
    return source == OBBankHelper::kSaltedge || source == OBBankHelper::kSaltedgePartners;
}

// Gives an empty string without a bank or with an unnamed one, so the message formats still
// receive their one argument.
std::string bankName(const AlertContext& context) {
    return context.bank ? context.bank->name() : std::string();
}

// Shows the wait view, runs `work` on a user-initiated global queue, then hides the wait view
// on the main queue whatever the work did, and runs `then` there.
void inBackground(std::function<void()> work, std::function<void()> then = {}) {
    // Shown before the work is queued, so the wait view is already up when this function returns
    // and a caller can wait for it to disappear.
    ActivityManager::sharedInstance().showWaitView();
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
        .async([work = std::move(work), then = std::move(then)] {
            work();
            // Back to the main queue, as hiding the wait view and the follow-up touch the
            // interface. Hiding comes first so that a screen opened by the follow-up does not
            // appear under the wait view.
            fnd::DispatchQueue::main().async([then] {
                ActivityManager::sharedInstance().hideWaitView();
                if (then) {
                    then();
                }
            });
        });
}

// Acts on the whole source of the bank, not just on the account of the alert: the ledger step gets
// the provider, and the error step clears by bank source. For an account at source 1, the accounts
// of another bank at source 1 are unbound too, while those at source 3 stay.
void disconnectProvider(const ContextPtr& context) {
    inBackground([context] {
        const auto router = context->router();
        const auto profile = context->openProfile();
        const auto provider = context->provider();
        // The ledger step needs the router, its accounts logic, the profile and the provider
        // together. If one is missing the step is skipped and the stored errors below are still
        // cleared.
        if (router && profile && provider && router->accountsLogic()) {
            router->accountsLogic()->disconnectProvider(provider, profile);
        }
        if (const auto errors = context->errorStorage(); errors && context->bank) {
            errors->clearErrorForProviderSource(context->bank->bankSource());
        }
    });
}

// Clears the error of this one account; other accounts of the same bank keep theirs. The context
// owns the online account, so the raw pointer stays valid during the call.
void clearAccountError(const AlertContext& context) {
    if (const auto errors = context.errorStorage()) {
        errors->clearErrorForAccount(context.online.get());
    }
}

// Clears the stored error first and outside the guard, so it goes even when no router, profile or
// provider is there to unbind the account.
void disconnectAccount(const ContextPtr& context) {
    inBackground([context] {
        clearAccountError(*context);
        const auto router = context->router();
        const auto profile = context->openProfile();
        const auto provider = context->provider();
        if (router && profile && provider && router->accountsLogic()) {
            // The bank is reported unused only when no other account is bound to it.
            router->accountsLogic()->disconnectBalance(context->balance, profile, provider, true);
        }
    });
}

// Runs in two stages: the background part unbinds the accounts of the bank, and the follow-up on
// the main queue lets the user connect a bank again for the same balance. The second stage does
// not depend on the first, so the bank list opens even if the ledger step was skipped.
void renewConnection(const ContextPtr& context) {
    inBackground(
        [context] {
            clearAccountError(*context);
            const auto router = context->router();
            const auto profile = context->openProfile();
            const auto provider = context->provider();
            if (router && profile && provider && router->accountsLogic()) {
                router->accountsLogic()->disconnectBank(context->bank, provider, profile);
            }
        },
        [context] {
            // Presents a screen, so it belongs in the follow-up and not in the background work.
            if (context->coordinator) {
                context->coordinator->connectBankWithBalance(context->balance);
            }
        });
}

// Runs directly on the calling thread without a wait view. The light redraw follows the clearing
// so that it sees the updated errors, and it also runs when there was no bank or store to clear.
void acknowledge(const ContextPtr& context) {
    if (const auto errors = context->errorStorage(); errors && context->bank) {
        errors->clearErrorForBank(*context->bank, context->error);
    }
    if (const auto logic = context->balanceLogic()) {
        logic->litePerform();
    }
}

// The bank migration item of the error: the caller's, else the one the Salt Edge provider of
// the bank keeps for it.
std::shared_ptr<OBBankMigrationItem> migrationItemOf(const AlertContext& context,
                                                     const fnd::ObjectPtr& given) {
    // An object of another type counts as not given, and the lookup below takes over.
    if (auto item = std::dynamic_pointer_cast<OBBankMigrationItem>(given)) {
        return item;
    }
    // The cast gives null for a provider that is not a Salt Edge one as well as for no provider,
    // so the guard covers both.
    const auto saltedge = std::dynamic_pointer_cast<OBSaltedgeBaseProvider>(context.provider());
    if (!saltedge || !saltedge->banksMigrationLogic() || !context.bank) {
        return nullptr;
    }
    // The flag decides, not the pointer: an item returned with a false flag is dropped.
    const auto [found, item] = saltedge->banksMigrationLogic()->migrationItem(*context.bank);
    return found ? item : nullptr;
}

// A button titled with the text of `key`, known to the tests and the screen walk by
// "oberror.<name>" whatever the language.
std::shared_ptr<OVAlertAction> action(const std::string& key, const std::string& name,
                                      std::function<void()> run) {
    auto made = OVAlertAction::actionWithTitle(localizedText(key), OVAlertAction::Default,
                                               [run = std::move(run)](const OVAlertAction&) {
                                                   // An empty function is allowed and makes a button
                                                   // that does nothing of its own, which is what Cancel
                                                   // relies on.
                                                   if (run) {
                                                       run();
                                                   }
                                               });
    made->setAccessibilityIdentifier("oberror." + name);
    return made;
}

std::shared_ptr<OVAlertAction> cancel() {
    return action("CancelButtonTitle", "cancel", nullptr);
}

}  // namespace

// Expects to be called on the main thread. An error that fits no branch, including one from
// another domain, reaches the OK alert at the end, so an alert is made for it as well.
std::shared_ptr<OVAlertModel> OBErrorsAlertFactory::alertModelForError(
    const fnd::Error& error, const std::shared_ptr<Balance>& balance,
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager,
    const std::shared_ptr<OBConnectionsCoordinator>& coordinator,
    const fnd::ObjectPtr& migrationItem) {
    auto made = std::make_shared<AlertContext>();
    made->error = error;
    made->balance = balance;
    // Each step tolerates a missing one before it: without a balance there is no online account,
    // and without that no bank.
    made->online =
        balance ? std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount()) : nullptr;
    made->bank = made->online ? made->online->onlineBank() : nullptr;
    made->manager = obConfigurationManager;
    made->coordinator = coordinator;
    // From here on the context is read-only and shared by the closures of all buttons, which keep
    // it alive for as long as the alert holds its actions.
    const ContextPtr context = made;
    const std::string description = error.localizedDescription();
    const auto alertWith = [](const std::string& message) {
        return OVAlertModel::alertWithTitle(std::nullopt, message, OVAlertModel::Alert);
    };

    if (isCase(error, Case::customerNotFound)) {
        auto alert = alertWith(description);
        alert->addAction(action("OBDisconnectButtonTitle", "disconnect",
                                [context] { disconnectProvider(context); }));
        alert->addAction(cancel());
        return alert;
    }
    if (isAnyCase(error, {Case::connectionNotFound, Case::connectionInactive})) {
        auto alert = alertWith(description);
        alert->addAction(action("OBReconnectButtonTitle", "reconnect", [context] {
            // Salt Edge shows its rebinding page; Plaid opens Link with the coordinator as the
            // connection's delegate. Other sources have nothing to rebind.
            if (context->coordinator && context->bank) {
                context->coordinator->rebindAccountsWithBank(context->bank);
            }
        }));
        alert->addAction(cancel());
        return alert;
    }
    if (isCase(error, Case::accountNotFound)) {
        auto alert = alertWith(description);
        alert->addAction(action("OBDisconnectButtonTitle", "disconnect",
                                [context] { disconnectAccount(context); }));
        alert->addAction(cancel());
        return alert;
    }
    if (isAnyCase(error, {Case::aispConsentExpired, Case::aispConsentRevoked})) {
        auto alert = alertWith(description);
        // The button is offered for a bank of any source, but the flow starts only for the two
        // Salt Edge sources; for the others the tap changes nothing and the disconnect button
        // remains.
        alert->addAction(action("OBReconnectButtonTitle", "reconnect", [context] {
            if (context->coordinator && context->bank &&
                isSaltedgeSource(context->bank->bankSource())) {
                context->coordinator->reconnectWithBank(context->bank);
            }
        }));
        alert->addAction(action("OBDisconnectButtonTitle", "disconnect",
                                [context] { disconnectAccount(context); }));
        alert->addAction(cancel());
        return alert;
    }
    if (isCase(error, Case::bankDisabled)) {
        // The message comes from a localized format that names the bank, not from the description
        // of the error.
        auto alert = alertWith(
            formatLocalized(localizedText("OBRenewConnectionAlertMessageFormat"), {bankName(*context)}));
        alert->addAction(action("OBRenewConnectionAlertTitle", "renew",
                                [context] { renewConnection(context); }));
        alert->addAction(cancel());
        return alert;
    }
    if (isAnyCase(error, {Case::partialFetchConnection, Case::cantLoadBalanceForAccount,
                          Case::interactiveStageRequired})) {
        // The description is a format of the bank's name; the name is only ever an argument.
        auto alert = alertWith(formatLocalized(
            "%@ %@", {formatLocalized(description, {bankName(*context)}), localizedText("FSOtherError")}));
        alert->addAction(action("OkButtonTitle", "ok", [context] { acknowledge(context); }));
        return alert;
    }
    if (isCase(error, Case::needsMigrateToBank)) {
        const auto item = migrationItemOf(*context, migrationItem);
        OV_LOG_DEBUG("OBErrorsAlertFactory: item: " + (item ? item->debugDescription() : "(null)"));
        // The target bank is worked out while the alert is made and captured by the button, unlike
        // the provider and router, which are looked up on the tap. Without a migration item it is
        // built with source 0.
        const BankPtr toBank = banking::OBBank::bankWithBankCode(
            item ? item->bankCodeTo() : std::string(), std::string(),
            item ? OBBankMigrationItem::bankSourceWithProviderWord(item->providerTo()) : 0);
        auto alert = alertWith(
            formatLocalized(localizedText("OBRenewConnectionAlertMessageFormat"), {bankName(*context)}));
        alert->addAction(action("OBRenewConnectionAlertTitle", "move", [context, toBank] {
            // The target's source is checked, not that of the current bank. An item whose provider
            // word is "partners" or "v5" leads to a Salt Edge source and starts the move; the word
            // "other" does not.
            if (context->coordinator && context->bank && toBank &&
                isSaltedgeSource(toBank->bankSource())) {
                context->coordinator->migrateBankFromBank(context->bank, toBank);
            }
        }));
        alert->addAction(cancel());
        return alert;
    }
    auto alert = alertWith(description);
    alert->addAction(action("OkButtonTitle", "ok", [context] { acknowledge(context); }));
    return alert;
}

// The source is called again for each alert, so a coordinator that was replaced after registration
// is picked up; an empty source gives a null coordinator. No migration item is passed on this
// path, so a move looks its item up at the provider.
void OBErrorsAlertFactory::registerMaker(
    std::function<std::shared_ptr<OBConnectionsCoordinator>()> source) {
    OBErrorAlertMaker::setMaker(
        [source = std::move(source)](const fnd::Error& error, const std::shared_ptr<Balance>& balance,
                                     const std::shared_ptr<OBConfigurationManager>& manager) {
            return alertModelForError(error, balance, manager, source ? source() : nullptr);
        });
}

}  // namespace orv
