/*
 * Connects the banking flow's screens, requirement checks and embedded sign-in to the program
 * through callbacks set once by the registration at the end. One connections coordinator sits in a
 * static slot, empty until the program asks for it with a window; the refresh, reconnect and
 * connect callbacks look it up at each call, so they can be registered before it exists.
 * Requirement checks don't use that slot: each gets a checker of its own, held in a static set
 * until it has answered.
 */
#include "app/shell/program/OnlineBankingFlowShellHooks.h"

#include <set>

#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/features/account/flow/OVAAuthenticationCoordinator.h"
#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/features/banking/flow/OnlineBankingCoordinator.h"
#include "app/features/banking/flow/OnlineBankingFlowScreens.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Returned by reference so that the creating callback can assign the same slot the others read.
std::shared_ptr<OBConnectionsCoordinator>& coordinatorSlot() {
    static std::shared_ptr<OBConnectionsCoordinator> coordinator;
    return coordinator;
}

// The newer sign-in flow embedded in the connect flow's container screen, reporting to it.
class EmbeddedSignIn : public OVCoordinator,
                       public OVAAuthenticationCoordinatorDelegate,
                       public std::enable_shared_from_this<EmbeddedSignIn> {
public:
    EmbeddedSignIn(std::shared_ptr<OVAAuthenticationCoordinator> flow,
                   OnlineBankingSignIn::Handlers handlers)
        : flow_(std::move(flow)), handlers_(std::move(handlers)) {}
    // The delegate is set here and not in the constructor, where weak_from_this() would still be
    // empty. As the link is weak, the flow doesn't keep this object alive: whoever receives it
    // from the maker must hold it until the flow ends.
    void start() override {
        flow_->setDelegate(weak_from_this());
        flow_->start();
    }
    void authenticationCoordinatorDidFinish(OVAAuthenticationCoordinator&,
                                            int64_t source) override {
        if (handlers_.finished)
            handlers_.finished(source);
    }
    void authenticationCoordinatorDidCancel(OVAAuthenticationCoordinator&) override {
        if (handlers_.cancelled)
            handlers_.cancelled();
    }

private:
    std::shared_ptr<OVAAuthenticationCoordinator> flow_;
    OnlineBankingSignIn::Handlers handlers_;
};

// The key window's top controller: its root, or the last controller presented over it.
std::shared_ptr<ui::ViewController> keyWindowTopController() {
    const auto window = ui::Application::sharedApplication()->keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    // With a root that presents A, which in turn presents B, the walk ends at B. Without a key
    // window or a root it gives null.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

// The checkers the accounts screens started, each kept until it answers.
std::set<std::shared_ptr<OBAvailabilityChecker>>& runningChecks() {
    static std::set<std::shared_ptr<OBAvailabilityChecker>> checks;
    return checks;
}

// Runs one check of `requirements` over the top controller and passes the checker's four answers
// on as a single RequirementResult. An account that is null or has no bank is checked without a
// bank.
void checkAccountsRequirements(const std::shared_ptr<Balance>& account, uint64_t requirements,
                               AccountsScreenHooks::RequirementCompletion completion) {
    auto checker = std::make_shared<OBAvailabilityChecker>();
    checker->setActivityManager(&ActivityManager::sharedInstance());
    checker->setPresentingController(keyWindowTopController());
    checker->setBalance(account);
    const auto* online = account ? account->onlineBankAccount() : nullptr;
    if (online && online->bank()) {
        const auto& bank = *online->bank();
        // The account keeps its bank as plain fields, so the bank object the checker takes is
        // rebuilt from code, name and source.
        checker->setBank(banking::OBBank::bankWithBankCode(
            bank.bankCode(), bank.name(), static_cast<OBBankSource>(bank.source())));
    }
    // Must come before the check starts: the local pointer ends with this function, while the
    // answer may arrive later.
    runningChecks().insert(checker);
    // Captured weakly, since a checker storing a completion that owned it would never be freed.
    std::weak_ptr<OBAvailabilityChecker> weak = checker;
    checker->checkRequirements(
        requirements,
        [weak, completion](bool result, bool reselect, const std::optional<fnd::Error>& error,
                           const std::optional<std::string>& code) {
            AccountsScreenHooks::RequirementResult answer;
            answer.success = result;
            answer.needReselectAccounts = reselect;
            answer.error = error;
            answer.bankCode = code;
            if (completion)
                completion(answer);
            // Let go on a later turn: the checker is the caller of this completion.
            fnd::DispatchQueue::main().async([weak] {
                // `done` holds a reference across the erase, so the checker isn't destroyed while
                // the set is being changed. A second answer would find nothing left to erase.
                if (const auto done = weak.lock())
                    runningChecks().erase(done);
            });
        });
}

std::shared_ptr<OBConfigurationManager> manager() {
    return programOBConfigurationManager();
}

}  // namespace

// Null until makeConnectionsCoordinator has run.
std::shared_ptr<OBConnectionsCoordinator> programConnectionsCoordinator() {
    return coordinatorSlot();
}

void registerOnlineBankingFlowShellHooks() {
    OnlineBankingFlowScreens::registerServices();
    OBAvailabilityChecker::setSessionSource([] { return OVCAuth::sharedInstance(); });
    OBAvailabilityChecker::setConfigurationManagerSource(&manager);
    OnlineBankingSignIn::setMaker(
        [](const std::shared_ptr<OVCAuth>& ovcAuth,
           const std::shared_ptr<ui::ViewController>& container,
           OnlineBankingSignIn::Handlers handlers) -> std::shared_ptr<OVCoordinator> {
            // Falls back to the shared session when the flow passes none; with neither there is no
            // sign-in coordinator and the caller gets null.
            const auto session = ovcAuth ? ovcAuth : OVCAuth::sharedInstance();
            if (!session)
                return nullptr;
            return std::make_shared<EmbeddedSignIn>(
                OVAAuthenticationCoordinator::initWithOVCAuth(session, container, true),
                std::move(handlers));
        });

    ProgramBankingScreens screens;
    screens.makeConnectionsCoordinator = [](const std::shared_ptr<ui::Window>& window) {
        // The first window wins: a later call keeps the existing coordinator and ignores its own
        // window.
        if (coordinatorSlot())
            return;
        auto environment = OBConnectionsCoordinator::Environment::standard();
        // Wrapped in a lambda so that the load requester is looked up when the coordinator asks
        // for it, not when it is built.
        environment.transactionsDelegate = [] { return programLoadRequester(); };
        coordinatorSlot() =
            OBConnectionsCoordinator::initWithWindow(window, manager(), std::move(environment));
    };
    screens.refreshPage = [](const std::shared_ptr<banking::OBBank>& bank, const std::string& url) {
        const auto coordinator = coordinatorSlot();
        // False tells the caller that nothing was shown, for want of a coordinator or of a
        // controller to present on. True means only that the refresh was started.
        if (!coordinator || !coordinator->topController())
            return false;
        coordinator->refreshConnectionWithBank(bank, url);
        return true;
    };
    screens.refreshLink = [](const std::shared_ptr<banking::OBBank>& bank,
                             const std::string& token) {
        const auto coordinator = coordinatorSlot();
        // Link tokens are for Plaid banks only: a bank of another source gets false before the
        // coordinator is touched.
        if (!coordinator || !coordinator->topController() || !bank ||
            bank->source() != OBBankHelper::kPlaid)
            return false;
        coordinator->refreshConnectionWithBankLinkToken(bank, token);
        return true;
    };
    screens.checkRequirements = &checkAccountsRequirements;
    screens.reconnectWithBank = [](const std::shared_ptr<banking::OBBank>& bank) {
        if (const auto coordinator = coordinatorSlot())
            coordinator->reconnectWithBank(bank);
    };
    // A Plaid bank is connected by its provider, with the coordinator showing Link and
    // finishing the connection.
    screens.connectBankWithBank = [](const std::shared_ptr<banking::OBBank>& bank) {
        const auto coordinator = coordinatorSlot();
        const auto configuration = manager();
        const auto logic = configuration ? configuration->obProvidersLogic() : nullptr;
        // The condition covers both `logic` and `bank`, so a missing configuration, logic or bank
        // ends in a null provider and the call does nothing.
        const auto provider =
            logic && bank ? logic->providerForBankSourceWithSource(bank->source()) : nullptr;
        if (coordinator && provider)
            provider->connectBankWithBank(bank, coordinator);
    };
    // Comes last because `screens` is moved from here; a callback set afterwards wouldn't reach
    // the program.
    setProgramBankingScreens(std::move(screens));
}

}  // namespace orv
