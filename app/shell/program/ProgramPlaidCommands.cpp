/*
 * Runs a bank connection or a transaction load from host commands and keeps its progress in one
 * run object, which the status command prints as JSON. A connect goes through "starting", "link",
 * "exchanging", "binding" and "loading", while a load command begins at "loading". The run is the
 * delegate of the router and of the Link model; provider callbacks hop to the main thread before
 * they touch its state. The latest run stays in a function-local static, so its outcome can be
 * read after it ends, until a newer command replaces it. Registration arms the crash-test kill
 * point before it adds the commands.
 */
#include "app/shell/program/ProgramPlaidCommands.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/HostCommands.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace plaid_commands {

using Call = ui::HostCommandCall;

constexpr const char* kNotConfigured = "error: the cloud service is not configured";
constexpr const char* kRedirectURLKey = "RedirectURL";
// Cast to OBBankSource wherever a bank is built here, so it has to stay in step with that enum.
constexpr int32_t kPlaidSource = 3;

// Gives domain and code only, for example "OrvaneHostErrorDomain 3"; the status JSON carries this
// text both for the run and for single accounts.
std::string errorText(const fnd::Error& error) {
    return error.domain + " " + std::to_string(error.code);
}

// On the main thread the work is done before this returns; from another thread it is queued and
// the caller goes on at once. Work passed in must therefore own what it uses, which is why the
// callers capture by value.
void onMain(std::function<void()> work) {
    if (fnd::isMainThread()) {
        work();
    } else {
        fnd::DispatchQueue::main().async(std::move(work));
    }
}

// Looked up anew on each use and null while there is no manager, so code that runs later than
// refusal() has to check it again.
std::shared_ptr<OBCommonProvidersLogic> router() {
    const auto manager = programOBConfigurationManager();
    return manager ? manager->obProvidersLogic() : nullptr;
}

// Null when there is no account provider, and also when the last account is not a UserAccount,
// since the cast then fails.
std::shared_ptr<UserAccount> openProfile() {
    const auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

std::shared_ptr<BalanceLogic> balanceLogic() {
    const auto database = ModelEnvironment::shared()->openProfileProvider();
    return database ? database->getLogic<BalanceLogic>() : nullptr;
}

// One connect (or load) as the online-banking screens will run it, with the program's
// stand-ins for the screens: Link over the key window, every account of the item bound to a
// new ledger account, their first load. Main thread for its state; the provider's calls may
// come from its threads and move there.
class PlaidConnectRun : public OBConnectionDelegate,
                        public banking::OBPlaidLoginViewModelDelegate,
                        public OBTransactionsDelegate,
                        public std::enable_shared_from_this<PlaidConnectRun> {
public:
    // The caller picks the first state: connectPlaid passes "starting", loadPlaid passes "loading"
    // because it skips Link and the binding.
    PlaidConnectRun(std::string bankCode, std::string state)
        : bankCode_(std::move(bankCode)), state_(std::move(state)) {}
    // The observer holds only a weak pointer to the run, so the run can die while still observing;
    // the registration has to be taken back here.
    ~PlaidConnectRun() override { stopObservingRedirects(); }

    const std::string& state() const { return state_; }
    // Covers the steps up to the creation of the ledger accounts. "loading" and "renewal" do not
    // count, so a new command may replace a run whose transactions are still being loaded.
    bool isConnecting() const {
        return state_ == "starting" || state_ == "link" || state_ == "exchanging" || state_ == "binding";
    }
    // Keeps the primary keys alone. They are the list that the per-account results are checked
    // against, so this has to be called before a load starts. Entries must not be null.
    void setAccounts(const std::vector<std::shared_ptr<Balance>>& accounts) {
        accounts_.clear();
        for (const auto& account : accounts) accounts_.push_back(account->primaryKey());
    }

    // "item" and "error" are JSON null until they are known. "link" is true from the moment the
    // page is built until closeLink(), so it still reads true during "exchanging".
    nlohmann::json status() const {
        nlohmann::json made = {{"state", state_},
                               {"bank", bankCode_},
                               {"item", item_ ? nlohmann::json(*item_) : nlohmann::json()},
                               {"selected", selected_},
                               {"accounts", accounts_},
                               {"loaded", loaded_},
                               {"renewals", renewals_},
                               {"error", error_ ? nlohmann::json(*error_) : nlohmann::json()},
                               {"link", static_cast<bool>(navigation_)}};
        return made;
    }

    // OBConnectionDelegate
    void openPlaidWithLinkToken(const std::string& linkToken, PlaidLinkCompletion completion) override {
        // The strong pointer keeps the run alive until the queued work has run. It requires that
        // the run is already owned by a shared_ptr, as both commands arrange.
        auto self = shared_from_this();
        onMain([self, linkToken, completion] { self->showLink(linkToken, completion); });
    }
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override {
        auto self = shared_from_this();
        onMain([self, connection] { self->connected(connection); });
    }
    void failedCreateConnectionWithError(const fnd::Error& error) override {
        auto self = shared_from_this();
        // This can arrive with or without the Link page showing; closeLink() copes with both.
        onMain([self, error] {
            self->closeLink();
            self->end("failed", error);
        });
    }

    // OBPlaidLoginViewModelDelegate (main thread)
    void didExit(banking::OBPlaidLoginViewModel&) override {
        // Leaving Link is an outcome of its own: the state becomes "exit" and no error is
        // recorded.
        closeLink();
        end("exit", std::nullopt);
    }
    void didConnect(banking::OBPlaidLoginViewModel&, const std::string& publicToken,
                    const std::string& institutionId, const std::string& institutionName,
                    const std::vector<std::string>&) override {
        // The page stays up during the exchange; connected() or a failure closes it.
        state_ = "exchanging";
        // The member is emptied before the call, so a second answer from Link finds nothing to
        // call, and a completion that leads straight back into closeLink() does not have itself
        // cleared while it runs.
        auto completion = std::move(linkCompletion_);
        linkCompletion_ = nullptr;
        if (completion) completion(publicToken, institutionId, institutionName, {});
    }
    void didFail(banking::OBPlaidLoginViewModel&, const std::optional<fnd::Error>& error) override {
        closeLink();
        end("failed", error);
    }
    void didSelectInstitution(banking::OBPlaidLoginViewModel&,
                              const std::shared_ptr<banking::OBBank>& bank) override {
        // Appended rather than replaced, so the status shows repeated choices in the order they
        // were made.
        selected_.push_back(bank ? bank->bankCode() : std::string("none"));
    }

    // OBTransactionsDelegate (main queue)
    void didFinishLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>&,
                                           const std::optional<fnd::Error>& error) override {
        // Cancelling for a renewal passes no error, so without this check the end of that load
        // would turn "renewal" into "loaded".
        if (state_ == "renewal") {
            return;  // the hand-off ended this load already
        }
        end(error ? "load failed" : "loaded", error);
    }
    void didFinishLoadTransactionsWithBalance(const std::shared_ptr<Balance>& balance,
                                              const std::optional<fnd::Error>& error) override {
        // An account may be told more than once (the load's own end, then the router's): the
        // last word counts.
        loaded_[balance ? balance->primaryKey() : std::string("?")] = error ? errorText(*error) : std::string("ok");
        // A load that cannot run (an item gone at the relay) ends its accounts without ending
        // the request: once every account was told, the load is over.
        if (state_ != "loading" || accounts_.empty()) return;
        // With accounts A and B, an "ok" for A finds B missing and returns, leaving "loading".
        // When B is then told with an error, both are present, failed becomes true and the state
        // ends as "load failed". The error text stays in the per-account map; error_ is not set
        // here. The empty-list check above matters because this loop would otherwise pass at once
        // and report "loaded".
        bool failed = false;
        for (const auto& key : accounts_) {
            const auto told = loaded_.find(key);
            if (told == loaded_.end()) return;
            failed = failed || told->second != "ok";
        }
        state_ = failed ? "load failed" : "loaded";
    }
    void needsRefreshConnectionWithDataRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>&,
                                                   const std::string&) override {
        // A redirect address is not followed here: the load is cancelled without an error, and the
        // state is left to what the delegate is told afterwards.
        if (const auto logic = router()) logic->cancelLoadTransactionsWithError(std::nullopt);
    }
    // The item needs the user in Link (update mode): the screens that run it come later, so the
    // load ends here without an error and the queue goes on. The token is never shown.
    void needsRefreshConnectionWithDataLinkToken(const std::shared_ptr<OBLoadTransactionsData>&,
                                                 const std::string& linkToken) override {
        ++renewals_;
        // Set before the cancel below, because the router may report the end of the load from
        // inside that call and didFinishLoadTransactionsWithData() tests for this state.
        state_ = "renewal";
        OV_LOG_INFO(std::string("ob: the load asks for Link in update mode (a token of ") +
                    std::to_string(linkToken.size()) + " characters)");
        if (const auto logic = router()) logic->cancelLoadTransactionsWithError(std::nullopt);
    }

private:
    void showLink(const std::string& linkToken, PlaidLinkCompletion completion) {
        // Link is presented from the topmost screen: the loop walks from the root through each
        // presented controller until one presents nothing further.
        const auto window = ui::Application::sharedApplication()->keyWindow();
        auto top = window ? window->rootViewController() : nullptr;
        while (top && top->presentedViewController()) top = top->presentedViewController();
        if (!top) {
            // The codes of this domain tell where a run stopped: 1 no screen to present Link on, 2
            // no router after connecting, 3 no accounts to bind or a needed service gone, 4 fewer
            // or more ledger accounts than online accounts.
            end("failed", fnd::Error("OrvaneHostErrorDomain", 1));
            return;
        }
        linkCompletion_ = std::move(completion);
        model_ = std::make_shared<banking::OBPlaidLoginViewModel>(linkToken);
        // The delegate is in place before the page is presented, so no event from Link is missed.
        model_->setDelegate(shared_from_this());
        auto screen = ui::create<banking::OBPlaidLoginViewController>();
        screen->setViewModel(model_);
        navigation_ = ui::create<ui::NavigationController>(screen);
        navigation_->setNavigationBarHidden(true, false);
        navigation_->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        top->presentViewController(navigation_, false, nullptr);
        state_ = "link";
        // A bank's own sign-in sends the user back through the redirect address, which the
        // application delegate posts; the shown Link page continues with it.
        std::weak_ptr<PlaidConnectRun> weak = weak_from_this();
        // The callback captures a weak pointer so that the notification center does not keep the
        // run alive. The address is read out before the hop to the main thread; a missing one
        // becomes an empty string and is ignored. By the time the work runs Link may have been
        // closed, hence the second look at model_.
        redirects_ = fnd::NotificationCenter::defaultCenter().addObserver(
            notifications::kPlaidRedirectURLNotification, [weak](const fnd::Notification& note) {
                const std::string url = note.userInfo[kRedirectURLKey].stringOr("");
                onMain([weak, url] {
                    const auto self = weak.lock();
                    if (self && self->model_ && !url.empty()) self->model_->handleOAuthRedirectUrl(url);
                });
            });
    }

    // Takes down all that showLink() set up and does nothing if Link was never shown or is already
    // closed. The delegate is cleared before the dismissal, so that taking the page down cannot
    // come back as an exit or a failure. The state is left alone; the caller sets the next one.
    void closeLink() {
        stopObservingRedirects();
        if (model_) model_->setDelegate(nullptr);
        linkCompletion_ = nullptr;
        if (navigation_) {
            navigation_->dismissViewControllerAnimated(false, nullptr);
            navigation_.reset();
        }
        model_.reset();
    }

    // Both closeLink() and the destructor come here; the reset token makes the later call do
    // nothing.
    void stopObservingRedirects() {
        if (redirects_) {
            fnd::NotificationCenter::defaultCenter().removeObserver(redirects_);
            redirects_.reset();
        }
    }

    // Without an error only the state changes, so an error recorded earlier stays in the status.
    void end(const std::string& state, const std::optional<fnd::Error>& error) {
        state_ = state;
        if (error) error_ = errorText(*error);
    }

    void connected(const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) {
        closeLink();
        item_ = connection ? connection->identifier : std::nullopt;
        // The connection's own code wins over the one typed. If the command named bank A and the
        // user signed in to B in Link, the status, the account request and the binding all go on
        // with B. A missing or empty code keeps A.
        if (connection && connection->bankCode && !connection->bankCode->empty()) bankCode_ = *connection->bankCode;
        const auto logic = router();
        if (!logic) {
            end("failed", fnd::Error("OrvaneHostErrorDomain", 2));
            return;
        }
        state_ = "binding";
        // Only the code is at hand, so it serves as the bank's name too.
        const auto bank = banking::OBBank::bankWithBankCode(bankCode_, bankCode_, static_cast<OBBankSource>(kPlaidSource));
        std::weak_ptr<PlaidConnectRun> weak = weak_from_this();
        // The pending request does not keep the run alive; if the run is gone when the answer
        // comes, no ledger accounts are made. The list and the error are copied into the inner
        // closure because they arrive by reference and the work may run after this callback has
        // returned.
        logic->loadAccountsWithBank(bank, [weak, bank](const auto& accounts, const std::optional<fnd::Error>& error) {
            onMain([weak, bank, accounts, error] {
                if (const auto self = weak.lock()) self->bind(bank, accounts, error);
            });
        });
    }

    // Every account of the item gets a ledger account bound to it, as the account selection
    // screen does when it creates them, and their first load starts.
    void bind(const std::shared_ptr<banking::OBBank>& bank,
              const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>& accounts,
              const std::optional<fnd::Error>& error) {
        // Fetched again because the profile may have closed, or the router gone, since the command
        // checked them.
        const auto balances = balanceLogic();
        const auto profile = openProfile();
        const auto logic = router();
        if (error || !accounts || accounts->empty() || !balances || !profile || !logic) {
            // The provider's own error is kept when there is one. An empty account list without an
            // error counts as a failure as well, with code 3.
            end("failed", error ? error : std::optional<fnd::Error>(fnd::Error("OrvaneHostErrorDomain", 3)));
            return;
        }
        // The ledger call takes plain object pointers, so the accounts are copied into a vector of
        // the base type; the objects themselves are shared.
        std::vector<fnd::ObjectPtr> online(accounts->begin(), accounts->end());
        const auto made = balances->createBalancesWithOnlineBankingAccounts(online);
        // Recorded before the count is compared, so a partial result can be seen: with 3 online
        // accounts and 2 made, the status lists the 2 keys next to the failure, and no load is
        // started.
        setAccounts(made);
        if (made.size() != accounts->size()) {
            end("failed", fnd::Error("OrvaneHostErrorDomain", 4));
            return;
        }
        logic->bankUsed(bank, profile);
        // Comes before the request because a per-account result can finish the run only while the
        // state is "loading", and one may arrive during the call.
        state_ = "loading";
        logic->loadTransactionsForBalances(made, profile, false, shared_from_this());
    }

    std::string bankCode_;
    std::string state_;
    std::optional<std::string> item_;
    std::vector<std::string> selected_;
    std::vector<std::string> accounts_;
    std::map<std::string, std::string> loaded_;
    int renewals_ = 0;
    std::optional<std::string> error_;
    PlaidLinkCompletion linkCompletion_;
    std::shared_ptr<banking::OBPlaidLoginViewModel> model_;
    std::shared_ptr<ui::NavigationController> navigation_;
    fnd::NotificationObserverToken redirects_;
};

// Returns a reference so that the commands can assign a new run through it. There is no lock, so
// they all have to run on the same thread.
std::shared_ptr<PlaidConnectRun>& lastRun() {
    static std::shared_ptr<PlaidConnectRun> run;
    return run;
}

// What every command needs: the cloud services, a signed-in user, the router, an open profile.
std::optional<std::string> refusal() {
    // The order decides which message the user sees when several things are missing. A null result
    // means that the router, the profile and the balance logic were all there, which lets the
    // commands use them without checking again.
    if (!aws::ServiceEndpoint::cloudServices().isConfigured()) return std::string(kNotConfigured);
    const auto session = CloudAccountSession::shared();
    const auto user = session ? session->userId() : std::nullopt;
    if (!user || user->empty()) return std::string("error: No user is signed in");
    if (!router()) return std::string("error: online banking is not running");
    if (!openProfile() || !balanceLogic()) return std::string("error: no profile is open");
    return std::nullopt;
}

std::string connectPlaid(const Call& call) {
    if (const auto refused = refusal()) return *refused;
    const std::string& code = call.arguments[0];
    if (lastRun() && lastRun()->isConnecting()) return "error: a connection is being made";
    auto run = std::make_shared<PlaidConnectRun>(code, "starting");
    // Stored before the router is called, so that the status and the check above see the run even
    // if the connect calls back at once. The "ok" below says only that the connect was asked for;
    // how it ends shows in the status.
    lastRun() = run;
    // The bank the user picked in the bank list; Link may connect another, whose code the
    // provider gives this object.
    router()->connectBankWithBank(
        banking::OBBank::bankWithBankCode(code, code, static_cast<OBBankSource>(kPlaidSource)), run);
    return "ok";
}

std::string loadPlaid(const Call& call) {
    if (const auto refused = refusal()) return *refused;
    const std::string& code = call.arguments[0];
    if (lastRun() && lastRun()->isConnecting()) return "error: a connection is being made";
    const auto accounts = balanceLogic()->arrayAllAccountForBank(code);
    if (accounts.empty()) return "error: no account is bound to " + code;
    auto run = std::make_shared<PlaidConnectRun>(code, "loading");
    // Has to come before the load: with an empty list the per-account results could never finish
    // the run.
    run->setAccounts(accounts);
    lastRun() = run;
    router()->loadTransactionsForBalances(accounts, openProfile(), false, run);
    // The number is how many bound accounts were asked for, for example "ok 2"; it says nothing
    // yet about their results.
    return "ok " + std::to_string(accounts.size());
}

std::string plaidStatus(const Call&) {
    if (!lastRun()) return "ok {\"state\":\"none\"}";
    return "ok " + lastRun()->status().dump();
}

// With ORVANE_KILL_AT_FAULT_POINT naming a point of the bank loads and their imports ("POINT",
// or "POINT#N" for the N-th time it is reached) the process kills itself there (SIGKILL), as a
// crash would stop it (the crash tests).
void armBankingKillPoint() {
    const char* given = std::getenv("ORVANE_KILL_AT_FAULT_POINT");
    if (!given) return;
    std::string point = given;
    long count = 1;
    // "POINT#3" gives count 3 and cuts the name to "POINT"; a name without '#' keeps count 1. Text
    // after '#' that is not a number parses as 0 and is turned away below.
    if (const size_t hash = point.find('#'); hash != std::string::npos) {
        count = std::strtol(point.c_str() + hash + 1, nullptr, 10);
        point.resize(hash);
    }
    namespace bfp = banking_fault_points;
    bool known = false;
    for (const char* each : {bfp::kAfterTransaction, bfp::kBeforeCommit, bfp::kAfterCommit,
                             bfp::kBeforeLoadBookkeeping, bfp::kAfterSyncLastPage, bfp::kBetweenImports}) {
        known = known || point == each;
    }
    // An unknown name or a count below 1 installs no handler and prints nothing, so the program
    // then runs as if the variable were not set.
    if (!known || count < 1) return;
    // Shared, so that copies of the handler count together, and atomic in case points are reached
    // on several threads.
    auto reached = std::make_shared<std::atomic<long>>(0);
    BankingFaultPoints::setHandler([point, count, reached](const std::string& name) {
        // The name is compared first, so other points do not raise the count. With count 3 the
        // first two passes go on and the third kills. SIGKILL cannot be caught, so no destructor
        // or exit handler gets to tidy up.
        if (name == point && ++*reached == count) std::raise(SIGKILL);
        return true;
    });
}

}  // namespace plaid_commands

void registerPlaidCommands() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    namespace pc = plaid_commands;
    // Armed before the commands exist, so none of them can start a load ahead of the handler.
    pc::armBankingKillPoint();
    for (const auto& each : {ui::hostCommand("ob connect plaid", "BANK", 1, 1, pc::connectPlaid),
                             ui::hostCommand("ob plaid load", "BANK", 1, 1, pc::loadPlaid),
                             ui::hostCommand("ob plaid status", "", 0, 0, pc::plaidStatus)}) {
        std::string error;
        // A command that cannot be added is reported on stderr and the loop goes on with the rest.
        if (!ui::HostCommands::shared().add(each, &error)) std::fprintf(stderr, "orvane: %s\n", error.c_str());
    }
}

}  // namespace orv
