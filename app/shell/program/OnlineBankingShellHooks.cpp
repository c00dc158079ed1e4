/*
 * Joins the app's general online-banking hooks to the router of one shared configuration manager.
 * configure() builds that manager, hands its router to the cloud sync engine where the cloud
 * services are configured, and publishes it last in a mutex-guarded slot. The launch, profile,
 * accounts, editor and ledger hooks look it up again at each call instead of keeping it, so they
 * can be registered before it exists and give a neutral answer until then. Actions that need a
 * screen go through a second set of callbacks, registered separately, and some have a fallback for
 * when none is set.
 */
#include "app/shell/program/OnlineBankingShellHooks.h"

#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/OBCategoryLogic.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/router/AutomaticUpdateOnlineBalances.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/features/banking/base/OBErrorAlertMaker.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingCoordinator.h"
#include "app/features/banking/matching/OnlineCategoryMatchHelper.h"
#include "app/features/editor/editor/EditorHooks.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/features/import/statements/OfxImportScreens.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/router/OBAccountOwnerUserIdHandler.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/engine/OVCSyncBankingLoads.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/program/OnlineBankingConnectShellHooks.h"
#include "app/shell/program/SaltedgeScreensShellHooks.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

// Guards managerSlot() and is held only while the pointer is copied or replaced, so router calls
// run outside it. As a function-local static it is made at first use, whatever the order in which
// other statics are set up.
std::mutex& managerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty until configure() has finished. Touch it only with managerMutex() held; other code goes
// through programOBConfigurationManager(), which takes the lock and returns a copy.
std::shared_ptr<OBConfigurationManager>& managerSlot() {
    static std::shared_ptr<OBConfigurationManager> manager;
    return manager;
}

// Empty until setProgramDuplicatesOpener() is called; the accounts screens' openDuplicates() does
// nothing in the meantime.
ProgramDuplicatesOpener& duplicatesOpener() {
    static ProgramDuplicatesOpener opener;
    return opener;
}

// The callbacks can be empty one by one, so each reader tests the one it needs right before
// calling it and chooses its own fallback.
ProgramBankingScreens& bankingScreens() {
    static ProgramBankingScreens screens;
    return screens;
}

// Null before configure(), so callers test the result each time. The pointer they receive keeps
// the router alive until their call ends, even if the manager in the slot is replaced meanwhile.
std::shared_ptr<OBCommonProvidersLogic> router() {
    const auto manager = programOBConfigurationManager();
    return manager ? manager->obProvidersLogic() : nullptr;
}

// The cloud sync engine's view of the router: what it cancels and resets when it replaces or
// deletes a profile.
class RouterForCloudSync : public OVCSyncBankingLoads {
public:
    // Unlike the other hooks, this adapter holds the router it was made with and does not consult
    // the slot. A new manager therefore reaches the sync engine only through the new adapter that
    // configure() passes to it.
    explicit RouterForCloudSync(std::shared_ptr<OBCommonProvidersLogic> router)
        : router_(std::move(router)) {}
    void cancelAllOperations() override {
        if (router_) {
            router_->cancelAllOperations();
        }
    }
    void resetLoadInfoWithProfilePrimaryKey(const std::string& profilePrimaryKey) override {
        if (router_) {
            router_->resetLoadInfoWithProfilePrimaryKey(profilePrimaryKey);
        }
    }

private:
    std::shared_ptr<OBCommonProvidersLogic> router_;
};

// The ledger and online banking have separate bank types; code, name and source are what crosses
// over. The source is carried as a bare number by the cast, so both sides have to number their
// sources alike.
std::shared_ptr<banking::OBBank> bankingBankOf(const OBBank& bank) {
    return banking::OBBank::bankWithBankCode(bank.bankCode(), bank.name(),
                                             static_cast<OBBankSource>(bank.source()));
}

class ProgramOnlineBanking : public OnlineBankingHook,
                             public OnlineBankingPushHook,
                             public ProfileOnlineBankingCleanup {
public:
    // The order matters: the manager is set up and connected to its listeners while it is still
    // local to this method, and only the last step makes it visible to the other hooks.
    void configure(const std::shared_ptr<AccountDataProvider>& accounts,
                   const std::shared_ptr<OVDatabaseProviderObserver>& observer) override {
        auto owners = std::make_shared<OBAccountOwnerUserIdHandler>(
            CloudAccountSession::shared(),
            [](const std::string& profileKey) {
                // Asked anew for each profile key; while there is no sync manager, a profile
                // counts as not invited.
                const auto sync = OVCloudSyncManager::sharedInstance();
                return sync && sync->isInvitedProfile(profileKey);
            },
            accounts);
        // The callback captures the account provider by shared pointer, so the provider stays
        // alive for as long as the manager keeps the callback.
        auto manager = std::make_shared<OBConfigurationManager>(
            owners, OBConfigurationManager::Environment{
                        nullptr, {}, [accounts] { return accounts; }, nullptr});
        manager->configure();
        // The sync engine exists only where the cloud services are configured.
        if (aws::ServiceEndpoint::cloudServices().isConfigured()) {
            if (const auto sync = OVCSyncManager::sharedInstance()) {
                sync->setObProvidersLogic(
                    std::make_shared<RouterForCloudSync>(manager->obProvidersLogic()));
            }
        }
        // Has to stay ahead of the std::move below, which leaves the local pointer empty.
        if (observer) {
            observer->addNotifyTarget(manager);
        }
        // The lock covers just the assignment. A hook running at the same time sees either the
        // previous content of the slot or the finished manager, never one in the middle of its
        // set-up.
        std::lock_guard lock(managerMutex());
        managerSlot() = std::move(manager);
    }
    // The connections coordinator belongs to the online-banking screens, which register it.
    void makeConnectionsCoordinator(const std::shared_ptr<ui::Window>& window) override {
        if (const auto& make = bankingScreens().makeConnectionsCoordinator) make(window);
    }
    // False also covers the time before configure(): a URL that arrives then is reported as not
    // handled, and it is not stored for later.
    bool openURL(const std::string& url,
                 const std::optional<std::string>& sourceApplication) override {
        const auto logic = router();
        return logic && logic->openURL(url, sourceApplication);
    }

    void loadTransactionsForBalances(
        const std::vector<std::shared_ptr<Balance>>& accounts,
        const std::shared_ptr<UserAccountRecord>& profile, bool isReloading,
        bool isPushNotification, const std::shared_ptr<OBTransactionsDelegate>& delegate) override {
        // The hook's signature carries the base record while the router takes a UserAccount, so a
        // profile of another type reaches the router as null. Without a router the request ends
        // here and the delegate gets no call.
        if (const auto logic = router()) {
            logic->loadTransactionsForBalances(accounts,
                                               std::dynamic_pointer_cast<UserAccount>(profile),
                                               isReloading, isPushNotification, delegate);
        }
    }
    void disconnectAccountFromBalance(const std::shared_ptr<Balance>& account,
                                      const std::shared_ptr<UserAccountRecord>& profile,
                                      bool isRemoveConnection) override {
        if (const auto logic = router()) {
            logic->disconnectAccountFromBalance(
                account, std::dynamic_pointer_cast<UserAccount>(profile), isRemoveConnection);
        }
    }
    void refreshConnectionWithBank(const std::shared_ptr<OBBank>& bank,
                                   const std::string& redirectUrl) override {
        // The callback's true means that it took over the request. False, an unset callback or a
        // null bank all lead to the warning, and this path does nothing to the load queue, unlike
        // ScreensLoadRequester.
        if (const auto& refresh = bankingScreens().refreshPage; refresh && bank) {
            if (refresh(bankingBankOf(*bank), redirectUrl)) return;
        }
        OV_LOG_WARN("Online banking: no connections coordinator to refresh the connection of " +
                    (bank ? bank->bankCode() : std::string("nil")));
    }
    void refreshConnectionWithBankLinkToken(const std::shared_ptr<OBBank>& bank,
                                            const std::string& linkToken) override {
        // Follows the same rule as the redirect form above, with a link token in place of the URL.
        if (const auto& refresh = bankingScreens().refreshLink; refresh && bank) {
            if (refresh(bankingBankOf(*bank), linkToken)) return;
        }
        OV_LOG_WARN("Online banking: no connections coordinator to refresh the item of " +
                    (bank ? bank->bankCode() : std::string("nil")));
    }

    void resetLoadInfoWithProfilePrimaryKey(const std::string& profileKey) override {
        if (const auto logic = router())
            logic->resetLoadInfoWithProfilePrimaryKey(profileKey);
    }
    void cleanNotUsedConnectionsWithProfilePrimaryKey(const std::string& profileKey) override {
        if (const auto logic = router())
            logic->cleanNotUsedConnectionsWithProfilePrimaryKey(profileKey);
    }
};

// The ledger's connection lookup through the router, over the online-banking services
// registered before.
class RouterConnectionHooks : public OnlineBankingHooks {
public:
    // Wraps the hooks that were shared before it: account and category lookups pass straight
    // through to them, and only the connection lookup is redirected to the router.
    explicit RouterConnectionHooks(std::shared_ptr<const OnlineBankingHooks> inner)
        : inner_(std::move(inner)) {}
    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        return inner_ ? inner_->accountWithValues(values) : nullptr;
    }
    std::optional<std::string> connectionWithBank(const OBBank& bank) const override {
        const auto logic = router();
        const auto code = bank.bankCode();
        // Without a router or a bank code the earlier hooks answer. Once the router is asked, its
        // answer is final: an empty result is returned as it is and the earlier hooks are not
        // tried.
        if (!logic || code.empty()) {
            return inner_ ? inner_->connectionWithBank(bank) : std::nullopt;
        }
        return logic->connectionWithBank(banking::OBBank::bankWithBankCode(
            code, bank.name(), static_cast<OBBankSource>(bank.source())));
    }
    std::shared_ptr<BaseObject> onlineCategory(const std::string& importId) const override {
        return inner_ ? inner_->onlineCategory(importId) : nullptr;
    }

private:
    // Null when nothing was registered before; the lookups then answer null or nullopt.
    std::shared_ptr<const OnlineBankingHooks> inner_;
};

// Online banking's bank of a ledger bank.
std::shared_ptr<banking::OBBank> bankingBank(const OBBank& bank) {
    // The same conversion as bankingBankOf() above, so a change to the carried fields belongs in
    // both.
    return banking::OBBank::bankWithBankCode(bank.bankCode(), bank.name(),
                                             static_cast<OBBankSource>(bank.source()));
}

// Takes the account provider's last account as the open profile. The result is null without a
// provider or when that account is not a UserAccount, and the callers below pass the null on to
// the router.
std::shared_ptr<UserAccount> openProfile() {
    const auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

// The accounts screens' requester of loads until the connections coordinator of the
// online-banking screens registers: a load whose connection asks for a refresh page goes on
// without it, so the load queue never waits for a page nobody shows.
class ScreensLoadRequester : public OBTransactionsDelegate {
public:
    void needsRefreshConnectionWithDataRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>& data,
                                                   const std::string& redirectUrl) override {
        // The refresh page's view model ends the stalled load itself (continued or cancelled).
        if (const auto& refresh = bankingScreens().refreshPage; refresh && data && data->bank()) {
            // With true the page takes charge of the stalled load, so returning here keeps it from
            // being continued a second time below.
            if (refresh(data->bank(), redirectUrl)) return;
        }
        OV_LOG_WARN(
            "Online banking: no connections coordinator shows the refresh page; the load goes on");
        // Reached when no callback is set, when the callback declined, or when the load has no
        // bank to show a page for.
        if (const auto logic = router())
            logic->continueLoadTransactions();
    }
    void needsRefreshConnectionWithDataLinkToken(const std::shared_ptr<OBLoadTransactionsData>& data,
                                                 const std::string& linkToken) override {
        // Link in update mode is a page of its own; the router freed the load's slot before it
        // asked, so nothing here touches the queue (it may already run the next request), and the
        // next refresh loads the renewed item.
        if (const auto& refresh = bankingScreens().refreshLink; refresh && data && data->bank()) {
            if (refresh(data->bank(), linkToken)) return;
        }
        OV_LOG_WARN(
            "Online banking: no connections coordinator shows the Link page; the load goes on");
        if (const auto logic = router())
            logic->continueLoadTransactions();
    }
};

// The accounts screens' online-banking members over the configuration's router, error
// storage and load cursors, beside the statement and import-log members of the statement
// import. The screen members stay the online-banking screens'.
class BankingAccountsScreenHooks : public OfxAccountsScreenHooks {
public:
    // Adds the online-banking bit to those of the statement import base, so one registered object
    // answers for both groups of members.
    uint32_t parts() const override { return kOnlineBankingPart | OfxAccountsScreenHooks::parts(); }

    std::optional<fnd::Error> errorForAccount(const OBAccount& account) const override {
        const auto manager = programOBConfigurationManager();
        const auto errors = manager ? manager->errorStorage() : nullptr;
        // An empty result means either that the account has no stored error or that the storage
        // does not exist yet; the caller cannot tell the two apart.
        return errors ? errors->getErrorForAccount(&account) : std::nullopt;
    }
    void clearErrorForBank(const OBAccount& account, const fnd::Error& error) override {
        const auto manager = programOBConfigurationManager();
        const auto errors = manager ? manager->errorStorage() : nullptr;
        // Errors are cleared by bank rather than by account, so an account without a bank leaves
        // the storage untouched.
        if (const auto bank = account.bank(); errors && bank) {
            errors->clearErrorForBank(*bank, error);
        }
    }
    // The alert that explains the error and offers its repair, from the connect screens'
    // factory once the program registered it.
    std::shared_ptr<ui::AlertController> errorAlert(const fnd::Error& error,
                                                    const std::shared_ptr<Balance>& account) override {
        // Works in two steps: the maker turns the error into a model, and the model becomes an
        // alert. Where the maker has no model for the error the result is null, so the screen has
        // to test it before presenting.
        const auto model =
            OBErrorAlertMaker::alertModelForError(error, account, programOBConfigurationManager());
        return model ? UIViewControllerOVAlertModel::alertControllerWithModel(*model, false)
                     : nullptr;
    }
    // Another member of a shared profile made the link: its owner is not the signed-in user.
    bool isRestrictionsApply(const OBAccount& account) const override {
        // A connection with no recorded owner is not restricted, whoever is signed in.
        const auto owner = account.accountOwnerUserId();
        if (!owner || owner->empty()) {
            return false;
        }
        const auto session = CloudAccountSession::shared();
        // An absent user id never equals a recorded owner, so being signed out restricts as well.
        // With owner "a", user "a" gives false, while user "b", no user id or no session gives
        // true.
        return !session || session->userId() != owner;
    }
    void loadTransactionsForBalances(
        const std::vector<std::shared_ptr<Balance>>& accounts) override {
        if (const auto logic = router()) {
            // The requester goes along as the delegate, so a connection that needs a refresh page
            // during this load comes back to ScreensLoadRequester.
            logic->loadTransactionsForBalances(accounts, openProfile(), false, requester_);
        }
    }
    void bankUsed(const OBBank& bank) override {
        if (const auto logic = router())
            logic->bankUsed(bankingBank(bank), openProfile());
    }
    void disconnectAccountFromBalance(const std::shared_ptr<Balance>& account,
                                      bool removeConnection) override {
        if (const auto logic = router())
            logic->disconnectAccountFromBalance(account, openProfile(), removeConnection);
    }
    bool isMarkTransactionAsDuplicateSupportedForBank(const OBBank& bank) const override {
        const auto logic = router();
        return logic && logic->isMarkTransactionAsDuplicateSupportedForBank(bankingBank(bank));
    }
    void openDuplicates(ui::ViewController& screen,
                        const std::shared_ptr<Balance>& account) override {
        if (const auto& open = duplicatesOpener()) {
            open(screen, account);
        }
    }
    void fetchConnectionWithBank(const std::shared_ptr<OBBank>& bank,
                                 ConnectionCompletion completion) override {
        const auto logic = router();
        if (!logic || !bank) {
            // Called before this method returns, on the caller's own stack, with an empty result:
            // neither an identifier nor an error. The caller must be ready for it at that point,
            // and the completion must be a set function.
            completion({});
            return;
        }
        logic->fetchConnectionWithBank(
            bankingBank(*bank), [completion](const auto& connection, const auto& error) {
                AccountsScreenHooks::ConnectionResult result;
                // Identifier and error are copied independently, so a missing connection still
                // delivers its error, and a result with both fields empty is possible.
                result.connectionIdentifier = connection ? connection->identifier : std::nullopt;
                result.error = error;
                completion(result);
            });
    }
    void deleteConnection(const std::string& identifier, const std::shared_ptr<OBBank>& bank,
                          DeleteCompletion completion) override {
        const auto logic = router();
        if (!logic || !bank) {
            // False with no error means that the deletion was not attempted; a failure reported by
            // the router arrives through the same completion.
            completion(false, std::nullopt);
            return;
        }
        logic->deleteConnectionWithId(identifier, bankingBank(*bank), completion);
    }
    std::optional<std::string> nextIdForBank(const std::string& bankCode, int32_t source,
                                             const std::string& accountIdentifier,
                                             const std::string& profileKey) const override {
        // A cursor is found by bank code, source, account identifier and profile key together, so
        // saveNextId() must be given the same four values for a later load to find it.
        const auto cursors = transactionsDataManager();
        return cursors ? cursors->nextIdForBank(bankCode, source, accountIdentifier, profileKey)
                       : std::nullopt;
    }
    void saveNextId(const std::optional<std::string>& nextId, const std::string& bankCode,
                    int32_t source, const std::string& accountIdentifier,
                    const std::string& profileKey) override {
        if (const auto cursors = transactionsDataManager()) {
            // A missing id does not skip the call: it is passed on as an empty fnd::Value, so the
            // storage hears of it too.
            cursors->saveNextId(nextId ? fnd::Value(*nextId) : fnd::Value(), bankCode, source,
                                accountIdentifier, profileKey);
        }
    }
    void manualSelectCategory(const std::shared_ptr<Categories>& category,
                              const std::shared_ptr<Categories>& oldCategory,
                              const std::shared_ptr<Transaction>& transaction,
                              int64_t categorizationAction) override {
        const auto database = ModelEnvironment::shared()->openProfileProvider();
        // The logic belongs to the open profile's database. With no open profile the method ends
        // without a log line; the error below is for a choice that was tried and not stored.
        if (const auto logic = database ? database->getLogic<OBCategoryLogic>() : nullptr) {
            const auto status = logic->manualSelectCategory(category, oldCategory, transaction,
                                                            categorizationAction);
            if (!status.ok()) {
                OV_LOG_ERROR("Online banking: the category choice was not kept");
            }
        }
    }
    void startAutomaticBalanceUpdate() override {
        const auto database = ModelEnvironment::shared()->openProfileProvider();
        const auto balances = database ? database->getLogic<BalanceLogic>() : nullptr;
        // Both are needed: the router to ask the banks and the open profile's balance logic to
        // work on the accounts. If either is absent, no update starts.
        if (const auto logic = router(); logic && balances) {
            AutomaticUpdateOnlineBalances::processingWithProvidersLogic(logic, openProfile(),
                                                                        balances);
        }
    }

    // The least requirement check until the online-banking coordinator answers it: a bank's
    // refresh goes ahead while a cloud user is signed in; otherwise nothing follows.
    void checkRequirements(const std::shared_ptr<Balance>& account, uint64_t requirements,
                           RequirementCompletion completion) override {
        // A registered check takes over entirely, including the duty to call the completion, which
        // is moved into it; the code below is only the fallback.
        if (const auto& check = bankingScreens().checkRequirements) {
            check(account, requirements, std::move(completion));
            return;
        }
        RequirementResult result;
        const auto session = CloudAccountSession::shared();
        const bool signedIn = session && session->userId() && !session->userId()->empty();
        // The fallback tests a single bit. Requirements of 0 succeed even when signed out; with
        // kRequirementSignedIn set, success equals signedIn; other bits do not affect the result.
        result.success = !(requirements & kRequirementSignedIn) || signedIn;
        const auto* online = account ? account->onlineBankAccount() : nullptr;
        // Filled in whether or not the check succeeded; for an account without an online bank the
        // field keeps its initial value.
        if (online && online->bank()) {
            result.bankCode = online->bank()->bankCode();
        }
        // The fallback answers from the main queue after this method has returned, so the caller
        // can finish its own set-up first. Both values are captured by copy because the locals are
        // gone by then.
        fnd::DispatchQueue::main().async([completion, result] {
            if (completion) {
                completion(result);
            }
        });
    }
    // With no callback registered, or no bank, the request simply ends: there is no fallback and
    // no log line.
    void reconnectWithBank(const std::shared_ptr<OBBank>& bank) override {
        if (const auto& reconnect = bankingScreens().reconnectWithBank; reconnect && bank)
            reconnect(bankingBank(*bank));
    }
    void connectBankWithBank(const std::shared_ptr<OBBank>& bank) override {
        if (const auto& connect = bankingScreens().connectBankWithBank; connect && bank)
            connect(bankingBank(*bank));
    }
    // The online-banking segues open the connect screen and the bank list, and the connect
    // funnel follows them (OnlineBankingConnectShellHooks).
    void prepareAccountsTabBanking(ui::StoryboardSegue& segue) override {
        prepareAccountsTabOnlineBanking(segue);
    }
    // The unnamed list is there for the hook's signature and is not passed on; the connect screen
    // gets the account and the analytics object.
    void prepareConnect(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                        const std::vector<int32_t>&,
                        const std::shared_ptr<fnd::Object>& analytics) override {
        prepareOnlineBankingConnect(segue, account, analytics);
    }
    void prepareBankList(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                         const std::shared_ptr<fnd::Object>& analytics) override {
        prepareOnlineBankingBankList(segue, account, analytics);
    }
    std::shared_ptr<ui::ViewController> makeOnlineBankingConnect() override {
        return makeOnlineBankingConnectScreen();
    }
    // The funnel travels as a plain fnd::Object, so a screen can hold it and give it back without
    // knowing its type.
    std::shared_ptr<fnd::Object> startConnectBankingAnalytics() override {
        // The account editor's connect button.
        return startConnectBankingFunnel(1);
    }
    void completeConnectBankingAnalytics(const std::shared_ptr<fnd::Object>& source,
                                         int64_t actionType) override {
        completeConnectBankingFunnel(source, actionType);
    }
    void handConnectBankingAnalyticsToLoader(const std::shared_ptr<fnd::Object>& source) override {
        handConnectBankingFunnelToLoader(source);
    }

private:
    // Looked up through the slot at each call, as router() does, and null until the manager is
    // published.
    static std::shared_ptr<OBTransactionDataManager> transactionsDataManager() {
        const auto manager = programOBConfigurationManager();
        return manager ? manager->obTransactionsDataManager() : nullptr;
    }
    // Held as a field so that the delegate lives as long as these hooks, however the router keeps
    // its pointer. It has no state, so one object can serve several loads.
    std::shared_ptr<OBTransactionsDelegate> requester_ = std::make_shared<ScreensLoadRequester>();
};

// The transaction editor's duplicate marking of a bank's transaction, through the router
// (the Salt Edge provider flags it at the bank, then the ledger drops it). The editor's other
// members keep their null forms.
class BankingEditorHooks : public EditorHooks,
                           public std::enable_shared_from_this<BankingEditorHooks> {
public:
    bool isMarkTransactionAsDuplicateSupportedForBank(
        const std::shared_ptr<Balance>& account) override {
        // Walks from the account to its online part and on to the bank. An ordinary account stops
        // at the first step and gets false without the router being asked.
        const auto* online = account ? account->onlineBankAccount() : nullptr;
        const auto bank = online ? online->bank() : nullptr;
        const auto logic = router();
        return bank && logic &&
               logic->isMarkTransactionAsDuplicateSupportedForBank(bankingBank(*bank));
    }
    // The provider's flag on a loaded transaction (a page of the duplicates list).
    bool isDuplicate(const OBTransaction& transaction) override { return transaction.isDuplicate(); }
    void markTransactionAsDuplicate(const std::shared_ptr<Balance>& account,
                                    const std::shared_ptr<Transaction>& transaction,
                                    Completion completion) override {
        const auto logic = router();
        if (!logic || !account || !transaction) {
            // The base form receives the completion too, so what happens to it is decided there
            // and it is not dropped here. Each path moves the completion once.
            EditorHooks::markTransactionAsDuplicate(account, transaction, std::move(completion));
            return;
        }
        logic->markTransactionAsDuplicateForBalance(account, transaction, std::move(completion));
    }
    void unmarkTransactionAsDuplicate(const std::shared_ptr<Balance>& account,
                                      const std::shared_ptr<OBTransaction>& transaction,
                                      Completion completion) override {
        const auto logic = router();
        if (!logic || !account || !transaction) {
            EditorHooks::unmarkTransactionAsDuplicate(account, transaction, std::move(completion));
            return;
        }
        logic->unmarkTransactionAsDuplicateForBalance(account, transaction, std::move(completion));
    }
    // A changed category of an imported transaction: this one (0), future imports (1) or all
    // of its bank category (2), kept by the open profile's category logic.
    void manualSelectCategory(const std::shared_ptr<Categories>& category,
                              const std::shared_ptr<Categories>& oldCategory,
                              const std::shared_ptr<Transaction>& transaction,
                              int64_t action) override {
        const auto database = ModelEnvironment::shared()->openProfileProvider();
        if (const auto logic = database ? database->getLogic<OBCategoryLogic>() : nullptr) {
            if (!logic->manualSelectCategory(category, oldCategory, transaction, action).ok()) {
                OV_LOG_ERROR("Online banking: the category choice was not kept");
            }
        }
    }
    bool showCategorizationAlert(ui::ViewController& screen, CategorizationAnswer answer,
                                 std::function<void()> cancel) override {
        // The helper takes one callback per choice; these turn them into the numbers 0, 1 and 2
        // that manualSelectCategory() takes as its action. Each lambda has its own copy of answer,
        // because the choice can come after this method has returned.
        OnlineCategoryMatchHelper::showCategorizationAlertOn(
            screen, [answer] { answer(0); }, [answer] { answer(1); }, [answer] { answer(2); },
            std::move(cancel));
        return true;
    }
    // The editor's paid button: the matching flow pushed on the editor's stack, kept until its
    // completion, which hands the end back to the editor.
    bool startPlannedTransactionMatching(const std::shared_ptr<Transaction>& plan,
                                         const std::shared_ptr<ui::NavigationController>& navigation,
                                         std::function<void()> completion) override {
        auto database = std::dynamic_pointer_cast<DatabaseProvider>(
            ModelEnvironment::shared()->openProfileProvider());
        if (!database || !plan || !navigation) {
            // False means that no flow began and the completion will not be called, so the caller
            // has to carry on by itself.
            return false;
        }
        auto flow = OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(database, plan,
                                                                                     navigation);
        // Stored before start(), so the flow already has an owner if it ends during that call.
        runningMatchingFlow_ = flow;
        // The hooks own the flow and the flow owns this block, so a strong pointer here would
        // close a cycle and neither would be released. weak_from_this() relies on the hooks being
        // owned by a shared pointer, as registration makes them.
        std::weak_ptr<BankingEditorHooks> weak = weak_from_this();
        flow->setCompletionBlock([weak, completion](OBPlannedTransactionMatchingCoordinator&) {
            if (completion) {
                completion();
            }
            // Released after the flow's own call has returned.
            fnd::DispatchQueue::main().async([weak] {
                // Resetting directly in the completion block could destroy the flow, and the block
                // with it, while both are still running. If the hooks are gone by now, their field
                // has already let go of the flow.
                if (auto hooks = weak.lock()) {
                    hooks->runningMatchingFlow_.reset();
                }
            });
        });
        flow->start();
        return true;
    }

private:
    // Null while no flow is kept. There is room for one, so starting another replaces the
    // reference to the earlier flow.
    std::shared_ptr<OBPlannedTransactionMatchingCoordinator> runningMatchingFlow_;
};

}  // namespace

// Null until configure() has published the manager. The copy is made under the lock, and it keeps
// the manager alive for the caller after the lock is released.
std::shared_ptr<OBConfigurationManager> programOBConfigurationManager() {
    std::lock_guard lock(managerMutex());
    return managerSlot();
}

// Replaces the whole set, so a callback left empty in the new set is switched off even if the
// previous set had it.
void setProgramBankingScreens(ProgramBankingScreens screens) { bankingScreens() = std::move(screens); }

void setProgramDuplicatesOpener(ProgramDuplicatesOpener opener) {
    duplicatesOpener() = std::move(opener);
}

// Made at the first call and then shared by later callers. It is a different object from the one
// the accounts hooks hold, but neither has state, so they behave alike.
std::shared_ptr<OBTransactionsDelegate> programLoadRequester() {
    static const auto requester = std::make_shared<ScreensLoadRequester>();
    return requester;
}

// Uses the router only if there already is one; leaving before configure() has run cancels nothing
// and creates nothing.
void cancelOnlineBankingLoadsAtExit() {
    if (const auto logic = router()) {
        logic->cancelAllOperations();
    }
}

void registerOnlineBankingShellHooks() {
    // The launch, the pushes and the profile clean-up share this one object. It can be registered
    // before the manager exists because it looks the router up at each call.
    auto banking = std::make_shared<ProgramOnlineBanking>();
    ShellHooks::shared().onlineBanking = banking;
    ShellHooks::shared().onlineBankingPushes = banking;
    // The current hooks are read, changed in one member and set again, so what others registered
    // in the store hooks is kept.
    ProfileStoreHooks store = ProfileStoreHooks::current();
    store.onlineBanking = banking;
    ProfileStoreHooks::setCurrent(std::move(store));
    AccountsScreenHooks::add("OnlineBanking", std::make_shared<BankingAccountsScreenHooks>());
    EditorHooks::setShared(std::make_shared<BankingEditorHooks>());
    // Wraps whatever is shared at this moment, so the services meant to sit underneath must be
    // registered earlier. The type test keeps a repeated registration from putting one router
    // wrapper around another.
    if (!std::dynamic_pointer_cast<const RouterConnectionHooks>(OnlineBankingHooks::shared())) {
        OnlineBankingHooks::setShared(
            std::make_shared<RouterConnectionHooks>(OnlineBankingHooks::shared()));
    }
}

}  // namespace orv
