/*
 * Supplies the default behaviour behind the accounts screens' calls into banking, statements and
 * reports, and holds the one registered replacement. Callers go through shared(), which gives the
 * registered object or a common default instance, so they need no null check on the hooks
 * themselves. Many defaults do nothing or return an empty result, and the requirement, connection
 * and deletion calls still answer their completion so that the caller's flow can go on. The assets
 * and liabilities report is different: it is really built here, from the controller registry and
 * the open profile.
 */
#include "app/screens/accounts/views/AccountsScreenHooks.h"

#include <mutex>

#include "app/model/Balance.h"
#include "app/model/ModelEnvironment.h"
#include "app/model/OnlineBankAccount.h"
#include "app/reports/engine/ReportDataSource.h"
#include "app/screens/reports/ReportAssetsLiabilitiesViewController.h"
#include "app/screens/reports/ReportScreensHooks.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/views/AppearanceView.h"
#include "platform/ui/AlertController.h"

namespace orv {

namespace {

// A function-local static is built on first use, so registering hooks works even while other
// files' statics are still being initialised.
std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the single slot that shared() reads and setShared() replaces; both hold
// hooksMutex() while they touch it.
std::shared_ptr<AccountsScreenHooks>& registered() {
    static std::shared_ptr<AccountsScreenHooks> hooks;
    return hooks;
}

}  // namespace

std::optional<fnd::Error> AccountsScreenHooks::errorForAccount(const OBAccount&) const {
    return std::nullopt;
}

// There is nothing to remove here, because errorForAccount() above reports no error for any
// account.
void AccountsScreenHooks::clearErrorForBank(const OBAccount&, const fnd::Error&) {}

bool AccountsScreenHooks::needShowUpdateButton(const OBAccount& account) const {
    return account.canUpdateOnlineTransactions();
}

// Falls back on the account's own loading flag, so progress can be shown with no hooks registered.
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

void AccountsScreenHooks::checkRequirements(const std::shared_ptr<Balance>&, uint64_t,
                                            RequirementCompletion completion) {
    // The completion may be empty. When it is set, it runs before this method returns, so the
    // caller must have its state ready before making the call.
    if (completion) {
        completion(RequirementResult{});
    }
}

void AccountsScreenHooks::loadTransactionsForBalances(
    const std::vector<std::shared_ptr<Balance>>&) {}

double AccountsScreenHooks::statementBalance(const Balance&) const {
    return 0;
}

void AccountsScreenHooks::createAdjustmentForBalance(const std::shared_ptr<Balance>&) {}

void AccountsScreenHooks::ignoreAdjustmentForBalance(const std::shared_ptr<Balance>&) {}

// The shared_ptr is copied out under the lock, so a caller keeps its hooks alive even if
// setShared() replaces them in the meantime.
std::shared_ptr<AccountsScreenHooks> AccountsScreenHooks::shared() {
    std::lock_guard lock(hooksMutex());
    if (!registered()) {
        // The default instance is built at most once and kept outside the slot, so the slot stays
        // empty and hooks registered later are found by the next call.
        static const auto nullHooks = std::make_shared<AccountsScreenHooks>();
        return nullHooks;
    }
    return registered();
}

// Passing null empties the slot, after which shared() gives the null form again. Pointers handed
// out earlier stay valid but keep pointing at the old hooks, so hooks should be fetched anew
// rather than stored.
void AccountsScreenHooks::setShared(std::shared_ptr<AccountsScreenHooks> hooks) {
    std::lock_guard lock(hooksMutex());
    registered() = std::move(hooks);
}

// MARK: The account editor's bank link (null form: nothing to show, connect or load)

std::shared_ptr<ui::TableViewCell> AccountsScreenHooks::onlineAccountCell(const OBAccount&) {
    return nullptr;
}
bool AccountsScreenHooks::isMarkTransactionAsDuplicateSupportedForBank(const OBBank&) const {
    return false;
}
void AccountsScreenHooks::prepareConnect(ui::StoryboardSegue&, const std::shared_ptr<Balance>&,
                                         const std::vector<int32_t>&,
                                         const std::shared_ptr<fnd::Object>&) {}
void AccountsScreenHooks::prepareBankList(ui::StoryboardSegue&, const std::shared_ptr<Balance>&,
                                          const std::shared_ptr<fnd::Object>&) {}
void AccountsScreenHooks::disconnectAccountFromBalance(const std::shared_ptr<Balance>&, bool) {}
void AccountsScreenHooks::bankUsed(const OBBank&) {}
// The null result can be passed straight on to the two methods below, whose defaults ignore their
// arguments.
std::shared_ptr<fnd::Object> AccountsScreenHooks::startConnectBankingAnalytics() {
    return nullptr;
}
void AccountsScreenHooks::completeConnectBankingAnalytics(const std::shared_ptr<fnd::Object>&,
                                                          int64_t) {}
void AccountsScreenHooks::handConnectBankingAnalyticsToLoader(const std::shared_ptr<fnd::Object>&) {
}
void AccountsScreenHooks::openDuplicates(ui::ViewController&, const std::shared_ptr<Balance>&) {}
void AccountsScreenHooks::fetchConnectionWithBank(const std::shared_ptr<OBBank>&,
                                                  ConnectionCompletion completion) {
    // Answers at once with a default-constructed result, so a caller waiting for the connection is
    // not left hanging.
    if (completion) {
        completion(ConnectionResult{});
    }
}
void AccountsScreenHooks::deleteConnection(const std::string&, const std::shared_ptr<OBBank>&,
                                           DeleteCompletion completion) {
    // Reports false with an empty second value, again before returning, since nothing was deleted.
    if (completion) {
        completion(false, std::nullopt);
    }
}
void AccountsScreenHooks::reconnectWithBank(const std::shared_ptr<OBBank>&) {}
void AccountsScreenHooks::connectBankWithBank(const std::shared_ptr<OBBank>&) {}
// The answer stays empty whatever was saved before, because the default saveNextId() below drops
// what it is given.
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

// Creates the report screen, gives it a data source for the open profile and starts the loading
// before returning it. The result is null when the registry yields no such controller or no
// profile is open, so callers must check it before presenting.
std::shared_ptr<ui::ViewController> AccountsScreenHooks::assetsLiabilitiesReport() {
    auto report = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
        ControllerRegistry::instantiate(ReportAssetsLiabilitiesViewController::kClassName));
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    if (!report || !provider) {
        return nullptr;
    }
    // Amounts follow the accounts tab's decimal setting, and the screen shows its Close button.
    report->setShowFromBalanceTab(true);
    // The order matters to the reader of this block: the report already holds the source when the
    // reload starts, and reloading is allowed before it is requested.
    auto source = ReportAssetsLiabilitiesDataSource::create(provider);
    report->setDataSource(source);
    source->setAllowReloadData(true);
    source->reloadDataOnMainThread();
    report->setAllowShowTransactions(true);
    report->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    return report;
}

std::shared_ptr<fnd::Object> AccountsScreenHooks::reportNavigationDelegate(
    ui::NavigationController&) {
    return nullptr;
}

// The report arrives as a plain view controller, so the cast decides: a screen of another type
// gives null instead of a table.
std::shared_ptr<ui::TableView> AccountsScreenHooks::reportTableView(ui::ViewController& report) {
    auto* screen = dynamic_cast<ReportAssetsLiabilitiesViewController*>(&report);
    return screen ? screen->tableView() : nullptr;
}

// Passes the request on to the reports' own hooks, so opening a report needs no override here.
void AccountsScreenHooks::openReport(int64_t reportType, const std::string& source) {
    ReportScreensHooks::openReport(reportType, source);
}

// Neither callback is called, so a caller must not wait for an answer from the default.
void AccountsScreenHooks::prepareStatementImport(ui::StoryboardSegue&,
                                                 const std::shared_ptr<Balance>&,
                                                 const std::optional<std::string>&,
                                                 std::function<void(bool)>,
                                                 std::function<void(bool)>) {}

void AccountsScreenHooks::prepareAccountsTabBanking(ui::StoryboardSegue&) {}

// The callback is dropped without a call; the null result is the caller's only sign that no import
// screen exists.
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
