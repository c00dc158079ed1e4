/*
 * Routes what the accounts screens ask of other features to whichever registered hooks answer for
 * that group of operations. The base class doubles as the null form, whose methods give empty or
 * simple local answers. add and setShared change the list of registrations under a mutex and then
 * build a new combined object from a copy of it; shared hands that object out, or the null form
 * while the list is empty. Each call on the combined object looks up the group's registration and
 * forwards to it.
 */
#include "app/features/accounts/views/AccountsScreenHooks.h"

#include <mutex>

#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/services/ReportHooks.h"
#include "platform/ui/AlertController.h"

namespace orv {

namespace {

// Guards both the registrations and the combined object built from them. std::mutex is not
// recursive, so the helpers that run under it must not lock it again or call shared, add or
// setShared.
std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

using NamedScreenHooks = std::vector<std::pair<std::string, std::shared_ptr<AccountsScreenHooks>>>;

// Kept in order of registration, because partFor reads it from the back and lets later entries
// win. Being a function's static, it is built on first use and so can be filled during the
// start-up of other statics.
NamedScreenHooks& registrations() {
    static NamedScreenHooks hooks;
    return hooks;
}

// A plain instance of the base class. It gives shared and partFor something to return when nobody
// has registered, so neither of them returns null.
const std::shared_ptr<AccountsScreenHooks>& nullScreenHooks() {
    static const auto hooks = std::make_shared<AccountsScreenHooks>();
    return hooks;
}

// The shared hooks over the registrations as they were when it was made: each operation goes to
// the latest registration that answers its group.
class RegisteredScreenHooks : public AccountsScreenHooks {
public:
    // Takes its own copy of the list, which then never changes. Calls can therefore read it
    // without the mutex, and an object handed out earlier keeps its registrations alive after they
    // have been replaced in the shared list.
    explicit RegisteredScreenHooks(NamedScreenHooks registered)
        : registered_(std::move(registered)) {}

    // This and the overrides below only choose a group and pass the arguments on. A new virtual
    // method on the base needs an override here too; without one the combined object would answer
    // with the base's null form even when a registration implements the operation.
    std::optional<fnd::Error> errorForAccount(const OBAccount& account) const override {
        return partFor(kOnlineBankingPart)->errorForAccount(account);
    }
    void clearErrorForBank(const OBAccount& account, const fnd::Error& error) override {
        partFor(kOnlineBankingPart)->clearErrorForBank(account, error);
    }
    bool needShowUpdateButton(const OBAccount& account) const override {
        return partFor(kOnlineBankingPart)->needShowUpdateButton(account);
    }
    bool needShowActivityIndicator(const OBAccount& account) const override {
        return partFor(kOnlineBankingPart)->needShowActivityIndicator(account);
    }
    bool isRestrictionsApply(const OBAccount& account) const override {
        return partFor(kOnlineBankingPart)->isRestrictionsApply(account);
    }
    std::shared_ptr<ui::AlertController> errorAlert(
        const fnd::Error& error, const std::shared_ptr<Balance>& account) override {
        return partFor(kOnlineBankingPart)->errorAlert(error, account);
    }
    // The completion is moved along, so from here on only the chosen hooks can call it. When no
    // registration answers for online banking that is the null form, which calls it at once.
    void checkRequirements(const std::shared_ptr<Balance>& account, uint64_t requirements,
                           RequirementCompletion completion) override {
        partFor(kOnlineBankingPart)
            ->checkRequirements(account, requirements, std::move(completion));
    }
    void loadTransactionsForBalances(
        const std::vector<std::shared_ptr<Balance>>& accounts) override {
        partFor(kOnlineBankingPart)->loadTransactionsForBalances(accounts);
    }
    std::shared_ptr<ui::TableViewCell> onlineAccountCell(const OBAccount& account) override {
        return partFor(kOnlineBankingPart)->onlineAccountCell(account);
    }
    bool isMarkTransactionAsDuplicateSupportedForBank(const OBBank& bank) const override {
        return partFor(kOnlineBankingPart)->isMarkTransactionAsDuplicateSupportedForBank(bank);
    }
    void prepareConnect(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                        const std::vector<int32_t>& sources,
                        const std::shared_ptr<fnd::Object>& analytics) override {
        partFor(kOnlineBankingPart)->prepareConnect(segue, account, sources, analytics);
    }
    void prepareBankList(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                         const std::shared_ptr<fnd::Object>& analytics) override {
        partFor(kOnlineBankingPart)->prepareBankList(segue, account, analytics);
    }
    void disconnectAccountFromBalance(const std::shared_ptr<Balance>& account,
                                      bool removeConnection) override {
        partFor(kOnlineBankingPart)->disconnectAccountFromBalance(account, removeConnection);
    }
    void bankUsed(const OBBank& bank) override { partFor(kOnlineBankingPart)->bankUsed(bank); }
    std::shared_ptr<fnd::Object> startConnectBankingAnalytics() override {
        return partFor(kOnlineBankingPart)->startConnectBankingAnalytics();
    }
    void completeConnectBankingAnalytics(const std::shared_ptr<fnd::Object>& source,
                                         int64_t actionType) override {
        partFor(kOnlineBankingPart)->completeConnectBankingAnalytics(source, actionType);
    }
    void handConnectBankingAnalyticsToLoader(const std::shared_ptr<fnd::Object>& source) override {
        partFor(kOnlineBankingPart)->handConnectBankingAnalyticsToLoader(source);
    }
    void openDuplicates(ui::ViewController& screen,
                        const std::shared_ptr<Balance>& account) override {
        partFor(kOnlineBankingPart)->openDuplicates(screen, account);
    }
    void fetchConnectionWithBank(const std::shared_ptr<OBBank>& bank,
                                 ConnectionCompletion completion) override {
        partFor(kOnlineBankingPart)->fetchConnectionWithBank(bank, std::move(completion));
    }
    void deleteConnection(const std::string& identifier, const std::shared_ptr<OBBank>& bank,
                          DeleteCompletion completion) override {
        partFor(kOnlineBankingPart)->deleteConnection(identifier, bank, std::move(completion));
    }
    void reconnectWithBank(const std::shared_ptr<OBBank>& bank) override {
        partFor(kOnlineBankingPart)->reconnectWithBank(bank);
    }
    void connectBankWithBank(const std::shared_ptr<OBBank>& bank) override {
        partFor(kOnlineBankingPart)->connectBankWithBank(bank);
    }
    // Reading and saving the next id look up the same group, so both reach the same registration
    // as long as the answers of parts() stay the same.
    std::optional<std::string> nextIdForBank(const std::string& bankCode, int32_t source,
                                             const std::string& accountIdentifier,
                                             const std::string& profileKey) const override {
        return partFor(kOnlineBankingPart)
            ->nextIdForBank(bankCode, source, accountIdentifier, profileKey);
    }
    void saveNextId(const std::optional<std::string>& nextId, const std::string& bankCode,
                    int32_t source, const std::string& accountIdentifier,
                    const std::string& profileKey) override {
        partFor(kOnlineBankingPart)
            ->saveNextId(nextId, bankCode, source, accountIdentifier, profileKey);
    }
    void sendDiagnosticData(ui::ViewController& screen) override {
        partFor(kOnlineBankingPart)->sendDiagnosticData(screen);
    }
    // From here the group changes from one operation to the next, so the constant passed to
    // partFor, not the position in the class, tells who answers.
    double statementBalance(const Balance& account) const override {
        return partFor(kStatementPart)->statementBalance(account);
    }
    void createAdjustmentForBalance(const std::shared_ptr<Balance>& account) override {
        partFor(kStatementPart)->createAdjustmentForBalance(account);
    }
    void ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account) override {
        partFor(kStatementPart)->ignoreAdjustmentForBalance(account);
    }
    std::vector<std::shared_ptr<Transaction>> lastImportedTransactionsArray(
        const std::shared_ptr<Balance>& account) override {
        return partFor(kImportLogPart)->lastImportedTransactionsArray(account);
    }
    std::vector<std::shared_ptr<Transaction>> duplicateTransactionArray(
        const std::shared_ptr<Balance>& account) override {
        return partFor(kImportLogPart)->duplicateTransactionArray(account);
    }
    void manualSelectCategory(const std::shared_ptr<Categories>& category,
                              const std::shared_ptr<Categories>& oldCategory,
                              const std::shared_ptr<Transaction>& transaction,
                              int64_t categorizationAction) override {
        partFor(kImportLogPart)
            ->manualSelectCategory(category, oldCategory, transaction, categorizationAction);
    }
    void manualSelectBalance(const std::shared_ptr<Balance>& account,
                             const std::shared_ptr<Transaction>& transaction) override {
        partFor(kImportLogPart)->manualSelectBalance(account, transaction);
    }
    // Without a registration for destinations these calls still do something useful: the null form
    // turns to the Navigator, to the report itself or to the report analytics.
    std::shared_ptr<ui::ViewController> assetsLiabilitiesReport() override {
        return partFor(kDestinationsPart)->assetsLiabilitiesReport();
    }
    bool canOpenAssetsLiabilitiesReport() override {
        return partFor(kDestinationsPart)->canOpenAssetsLiabilitiesReport();
    }
    std::shared_ptr<fnd::Object> reportNavigationDelegate(
        ui::NavigationController& stack) override {
        return partFor(kDestinationsPart)->reportNavigationDelegate(stack);
    }
    std::shared_ptr<ui::TableView> reportTableView(ui::ViewController& report) override {
        return partFor(kDestinationsPart)->reportTableView(report);
    }
    void openReport(ReportType reportType, const std::string& source) override {
        partFor(kDestinationsPart)->openReport(reportType, source);
    }
    void prepareStatementImport(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                                const std::optional<std::string>& fileToOpen,
                                std::function<void(bool)> closeReturnHandler,
                                std::function<void(bool)> endImportHandler) override {
        partFor(kStatementPart)
            ->prepareStatementImport(segue, account, fileToOpen, std::move(closeReturnHandler),
                                     std::move(endImportHandler));
    }
    // Belongs to online banking, although its neighbours above and below prepare statement
    // imports.
    void prepareAccountsTabBanking(ui::StoryboardSegue& segue) override {
        partFor(kOnlineBankingPart)->prepareAccountsTabBanking(segue);
    }
    void startAutomaticBalanceUpdate() override {
        partFor(kOnlineBankingPart)->startAutomaticBalanceUpdate();
    }
    std::shared_ptr<ui::ViewController> makeStatementImport(
        const std::shared_ptr<Balance>& account, const std::optional<std::string>& fileToOpen,
        const std::shared_ptr<ui::ViewController>& root,
        std::function<void(bool)> endImportHandler) override {
        return partFor(kStatementPart)
            ->makeStatementImport(account, fileToOpen, root, std::move(endImportHandler));
    }
    std::shared_ptr<ui::ViewController> makeStatementImportHelp() override {
        return partFor(kStatementPart)->makeStatementImportHelp();
    }
    std::shared_ptr<ui::ViewController> makeOnlineBankingConnect() override {
        return partFor(kOnlineBankingPart)->makeOnlineBankingConnect();
    }

private:
    // Searches from the newest registration to the oldest and takes the first whose parts() has
    // the group's bit. Say the first answers for banking and statements and the second for
    // statements only: statement calls go to the second, banking calls to the first, and import
    // log calls to the null form. Entries are not merged within a group, so hooks that claim a
    // group receive all of its operations. The result is never null, and the pointer stays valid
    // because registered_ or the null form's static owns the object.
    AccountsScreenHooks* partFor(Part part) const {
        for (auto it = registered_.rbegin(); it != registered_.rend(); ++it) {
            if (it->second && (it->second->parts() & part) != 0) {
                return it->second.get();
            }
        }
        return nullScreenHooks().get();
    }

    const NamedScreenHooks registered_;
};

// The combined object that shared hands out, null while there are no registrations. Read and
// replace it only with hooksMutex held.
std::shared_ptr<AccountsScreenHooks>& registered() {
    static std::shared_ptr<AccountsScreenHooks> hooks;
    return hooks;
}

// Has to follow each change to the registrations, with the mutex still held, since the combined
// object works on a copy and would not notice the change. It makes a new object instead of
// altering the old one, so a call in progress on the old one is not disturbed.
void rebuildRegisteredScreenHooks() {
    registered() = registrations().empty()
                       ? nullptr
                       : std::make_shared<RegisteredScreenHooks>(registrations());
}

}  // namespace

std::optional<fnd::Error> AccountsScreenHooks::errorForAccount(const OBAccount&) const {
    return std::nullopt;
}

void AccountsScreenHooks::clearErrorForBank(const OBAccount&, const fnd::Error&) {}

// Needs no banking feature: the null form reads the answer from the account's own state, as it
// does for the activity indicator below.
bool AccountsScreenHooks::needShowUpdateButton(const OBAccount& account) const {
    return account.canUpdateOnlineTransactions();
}

bool AccountsScreenHooks::needShowActivityIndicator(const OBAccount& account) const {
    return account.isLoading();
}

bool AccountsScreenHooks::isRestrictionsApply(const OBAccount&) const {
    return false;
}

std::shared_ptr<ui::AlertController> AccountsScreenHooks::errorAlert(
    const fnd::Error&, const std::shared_ptr<Balance>&) {
    return nullptr;
}

// The null form completes before it returns, with a default result, so a caller that waits for the
// answer is not left hanging. Code that passes a completion must be ready for it to run inside the
// call. The test matters because calling an empty std::function throws.
void AccountsScreenHooks::checkRequirements(const std::shared_ptr<Balance>&, uint64_t,
                                            RequirementCompletion completion) {
    if (completion) {
        completion(RequirementResult{});
    }
}

void AccountsScreenHooks::loadTransactionsForBalances(
    const std::vector<std::shared_ptr<Balance>>&) {}

// The same 0 for every account, so without a statement registration it says nothing about the
// account's real balance.
double AccountsScreenHooks::statementBalance(const Balance&) const {
    return 0;
}

void AccountsScreenHooks::createAdjustmentForBalance(const std::shared_ptr<Balance>&) {}

void AccountsScreenHooks::ignoreAdjustmentForBalance(const std::shared_ptr<Balance>&) {}

// The lock covers only the copying of the pointer; the hooks themselves run outside it and may
// call add or shared. A caller that keeps the result goes on using the registrations of that
// moment and has to ask again to see later ones.
std::shared_ptr<AccountsScreenHooks> AccountsScreenHooks::shared() {
    std::lock_guard lock(hooksMutex());
    return registered() ? registered() : nullScreenHooks();
}

// Registers the hooks under the owner's name, or removes that owner when they are null. The old
// entry is erased and the new one goes to the end, so registering again also raises the
// precedence: with owners a and b in that order, adding a again leaves b, a, and a now wins the
// groups both answer.
void AccountsScreenHooks::add(const std::string& owner,
                              std::shared_ptr<AccountsScreenHooks> hooks) {
    std::lock_guard lock(hooksMutex());
    auto& all = registrations();
    std::erase_if(all, [&owner](const auto& entry) { return entry.first == owner; });
    if (hooks) {
        all.emplace_back(owner, std::move(hooks));
    }
    rebuildRegisteredScreenHooks();
}

// Drops all named registrations and leaves the given hooks as the only entry, or none when they
// are null. The hooks are still reached through partFor, so groups missing from their parts() go
// to the null form.
void AccountsScreenHooks::setShared(std::shared_ptr<AccountsScreenHooks> hooks) {
    std::lock_guard lock(hooksMutex());
    registrations().clear();
    if (hooks) {
        registrations().emplace_back(std::string(), std::move(hooks));
    }
    rebuildRegisteredScreenHooks();
}

// MARK: The account editor's bank link (null form: nothing to show, connect or load)

std::shared_ptr<ui::TableViewCell> AccountsScreenHooks::onlineAccountCell(const OBAccount&) {
    return nullptr;
}
bool AccountsScreenHooks::isMarkTransactionAsDuplicateSupportedForBank(const OBBank&) const {
    return false;
}
// Leaves the segue as it is, so the destination receives neither the account nor the analytics
// object from here.
void AccountsScreenHooks::prepareConnect(ui::StoryboardSegue&, const std::shared_ptr<Balance>&,
                                         const std::vector<int32_t>&,
                                         const std::shared_ptr<fnd::Object>&) {}
void AccountsScreenHooks::prepareBankList(ui::StoryboardSegue&, const std::shared_ptr<Balance>&,
                                          const std::shared_ptr<fnd::Object>&) {}
void AccountsScreenHooks::disconnectAccountFromBalance(const std::shared_ptr<Balance>&, bool) {}
void AccountsScreenHooks::bankUsed(const OBBank&) {}
// The null returned here can be passed straight back to the two analytics methods below, which
// ignore their argument in the null form.
std::shared_ptr<fnd::Object> AccountsScreenHooks::startConnectBankingAnalytics() {
    return nullptr;
}
void AccountsScreenHooks::completeConnectBankingAnalytics(const std::shared_ptr<fnd::Object>&,
                                                          int64_t) {}
void AccountsScreenHooks::handConnectBankingAnalyticsToLoader(const std::shared_ptr<fnd::Object>&) {
}
void AccountsScreenHooks::openDuplicates(ui::ViewController&, const std::shared_ptr<Balance>&) {}
// Completes inside the call with a default result, as checkRequirements does.
void AccountsScreenHooks::fetchConnectionWithBank(const std::shared_ptr<OBBank>&,
                                                  ConnectionCompletion completion) {
    if (completion) {
        completion(ConnectionResult{});
    }
}
// Reports false with an empty second value, so a caller has to cope with a refusal that carries no
// details.
void AccountsScreenHooks::deleteConnection(const std::string&, const std::shared_ptr<OBBank>&,
                                           DeleteCompletion completion) {
    if (completion) {
        completion(false, std::nullopt);
    }
}
void AccountsScreenHooks::reconnectWithBank(const std::shared_ptr<OBBank>&) {}
void AccountsScreenHooks::connectBankWithBank(const std::shared_ptr<OBBank>&) {}
// Matches saveNextId below, which drops what it is given: in the null form an id that was saved is
// not found again.
std::optional<std::string> AccountsScreenHooks::nextIdForBank(const std::string&, int32_t,
                                                              const std::string&,
                                                              const std::string&) const {
    return std::nullopt;
}
void AccountsScreenHooks::saveNextId(const std::optional<std::string>&, const std::string&, int32_t,
                                     const std::string&, const std::string&) {}
void AccountsScreenHooks::sendDiagnosticData(ui::ViewController&) {}

std::vector<std::shared_ptr<Transaction>> AccountsScreenHooks::lastImportedTransactionsArray(
    const std::shared_ptr<Balance>&) {
    return {};
}

std::vector<std::shared_ptr<Transaction>> AccountsScreenHooks::duplicateTransactionArray(
    const std::shared_ptr<Balance>&) {
    return {};
}

void AccountsScreenHooks::manualSelectCategory(const std::shared_ptr<Categories>&,
                                               const std::shared_ptr<Categories>&,
                                               const std::shared_ptr<Transaction>&, int64_t) {}

void AccountsScreenHooks::manualSelectBalance(const std::shared_ptr<Balance>&,
                                              const std::shared_ptr<Transaction>&) {}

// Needs both a registered report screen and an open profile. The route is tested first, so the
// model environment is not asked when there is no screen to open.
bool AccountsScreenHooks::canOpenAssetsLiabilitiesReport() {
    return Navigator::contains<routes::AssetsLiabilitiesReport>() &&
           ModelEnvironment::shared()->openProfileProvider() != nullptr;
}

// Does not repeat the two checks above; callers should ask canOpenAssetsLiabilitiesReport first.
std::shared_ptr<ui::ViewController> AccountsScreenHooks::assetsLiabilitiesReport() {
    return Navigator::make(routes::AssetsLiabilitiesReport{});
}

std::shared_ptr<fnd::Object> AccountsScreenHooks::reportNavigationDelegate(
    ui::NavigationController&) {
    return nullptr;
}

// Finds the table through the ReportTableCarrying interface, so this code need not know the
// report's class. The pointer form of dynamic_cast gives null for a screen that lacks the
// interface, where the reference form would throw.
std::shared_ptr<ui::TableView> AccountsScreenHooks::reportTableView(ui::ViewController& report) {
    auto* screen = dynamic_cast<ReportTableCarrying*>(&report);
    return screen ? screen->reportRowsTableView() : nullptr;
}

// The null form records the opening and shows no screen. Hooks that answer for destinations take
// the call over entirely, so this record is not made unless they make it themselves.
void AccountsScreenHooks::openReport(ReportType reportType, const std::string& source) {
    ReportAnalytics::reportOpened(reportType, source);
}

// No import starts here, so neither of the two handlers is called.
void AccountsScreenHooks::prepareStatementImport(ui::StoryboardSegue&,
                                                 const std::shared_ptr<Balance>&,
                                                 const std::optional<std::string>&,
                                                 std::function<void(bool)>,
                                                 std::function<void(bool)>) {}

void AccountsScreenHooks::prepareAccountsTabBanking(ui::StoryboardSegue&) {}

// Null tells the caller that there is no import screen to show; the end handler is dropped without
// being called, so nothing may depend on it in that case.
std::shared_ptr<ui::ViewController> AccountsScreenHooks::makeStatementImport(
    const std::shared_ptr<Balance>&, const std::optional<std::string>&,
    const std::shared_ptr<ui::ViewController>&, std::function<void(bool)>) {
    return nullptr;
}

std::shared_ptr<ui::ViewController> AccountsScreenHooks::makeStatementImportHelp() {
    return nullptr;
}

std::shared_ptr<ui::ViewController> AccountsScreenHooks::makeOnlineBankingConnect() {
    return nullptr;
}

void AccountsScreenHooks::startAutomaticBalanceUpdate() {}

}  // namespace orv
