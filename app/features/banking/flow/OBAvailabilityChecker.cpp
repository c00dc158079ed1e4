/*
 * Runs one connect flow per check and turns its ending into a single call of the caller's
 * completion. checkRequirements stores the completion, builds a coordinator from the session,
 * configuration, bank and balance, and starts it. The coordinator reports back through the
 * delegate methods, which first make sure that it is still the current one, then release it and
 * pass the outcome to executeCompletionBlockWithResult. While the flow runs it can also announce a
 * requirement, which may trigger the migration of older logins. The session and configuration
 * sources are shared by all checkers and have to be set before a checker needs them.
 */
#include "app/features/banking/flow/OBAvailabilityChecker.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/UserAccountStore.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/OBSaltedgeLoginsDataMigration.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/ui/ViewController.h"

namespace orv {
namespace {

// A function-local static is built on first use, so the source can be set at any point of
// start-up. It is empty until then, and callers test it before calling it.
std::function<std::shared_ptr<OVCAuth>()>& sessionSource() {
    static std::function<std::shared_ptr<OVCAuth>()> source;
    return source;
}

std::function<std::shared_ptr<OBConfigurationManager>()>& managerSource() {
    static std::function<std::shared_ptr<OBConfigurationManager>()> source;
    return source;
}

}  // namespace

void OBAvailabilityChecker::setSessionSource(std::function<std::shared_ptr<OVCAuth>()> source) {
    sessionSource() = std::move(source);
}

void OBAvailabilityChecker::setConfigurationManagerSource(
    std::function<std::shared_ptr<OBConfigurationManager>()> source) {
    managerSource() = std::move(source);
}

void OBAvailabilityChecker::registerFactory() {
    OBRequirementsChecker::setFactory([] { return std::make_shared<OBAvailabilityChecker>(); });
}

OBAvailabilityChecker::OBAvailabilityChecker() {
    // The session is read once, here. A source set later does not reach this checker, whereas the
    // configuration manager is looked up again at each check.
    if (sessionSource())
        ovcAuth_ = sessionSource()();
}

void OBAvailabilityChecker::checkAllRequirementsWithCompletionBlock(Completion completion) {
    checkRequirements(0, std::move(completion));
}

void OBAvailabilityChecker::checkRequirements(uint64_t requirements, Completion completion) {
    completionBlock_ = std::move(completion);
    // A manager set on this checker wins over the shared source; with neither, the coordinator
    // gets null.
    const auto manager = obConfigurationManager_ ? obConfigurationManager_
                                                 : (managerSource() ? managerSource()() : nullptr);
    auto coordinator = OnlineBankingCoordinator::initWithPresentingViewController(
        presentingController(), ovcAuth_, manager,
        activityManager() ? activityManager() : &ActivityManager::sharedInstance(),
        analyticsConnectBankingDataSource());
    // The delegate is passed as a weak pointer because the checker itself owns the coordinator.
    // This needs the checker to be held by a shared_ptr, as the factory does; otherwise the
    // pointer is empty and no report arrives.
    coordinator->setDelegate(weak_from_this());
    // A placeholder stands in for a missing bank, so the flow always has one.
    coordinator->setBank(
        bank() ? bank()
               : banking::OBBank::bankWithBankCode("", "Error", OBBankHelper::kSaltedgePartners));
    coordinator->setBalance(balance());
    // Runs after the standard set-up and before the start, so it can replace what was set above.
    if (flowSetUp_)
        flowSetUp_(*coordinator);
    // Stored before the start, since a flow that ends during startWithRequirements would otherwise
    // fail isCurrent and its report would be dropped.
    onlineBankingCoordinator_ = coordinator;
    coordinator->startWithRequirements(requirements);
}

void OBAvailabilityChecker::executeCompletionBlockWithResult(
    bool result, bool needsReselectAccounts, const std::optional<fnd::Error>& error,
    const std::optional<std::string>& selectedBankCode) {
    // The dismissal is requested even when no completion is waiting, and the completion is called
    // without waiting for the animation to end.
    if (const auto& presenting = presentingController();
        presenting && presenting->presentedViewController()) {
        presenting->dismissViewControllerAnimated(true, nullptr);
    }
    if (!completionBlock_)
        return;
    // Cleared first: the completion may start the next check.
    auto completion = std::move(completionBlock_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly for the
    // null check above to hold on a later call.
    completionBlock_ = nullptr;
    completion(result, needsReselectAccounts, error, selectedBankCode);
}

void OBAvailabilityChecker::onlineBankingCoordinatorDidFinish(
    OnlineBankingCoordinator& coordinator, bool needsReselectAccounts,
    const std::optional<std::string>& selectedBankCode) {
    if (!isCurrent(coordinator))
        return;
    // The coordinator is in the middle of calling this method, so a local reference keeps it alive
    // until the return. The member is cleared before the completion runs; cleared afterwards, it
    // would wipe out a flow the completion had just started.
    const auto keep = onlineBankingCoordinator_;
    onlineBankingCoordinator_.reset();
    executeCompletionBlockWithResult(true, needsReselectAccounts, std::nullopt, selectedBankCode);
}

void OBAvailabilityChecker::onlineBankingCoordinatorDidCancel(
    OnlineBankingCoordinator& coordinator) {
    if (!isCurrent(coordinator))
        return;
    const auto keep = onlineBankingCoordinator_;
    onlineBankingCoordinator_.reset();
    // A cancelled check carries no error, so the caller sees only a false result.
    executeCompletionBlockWithResult(false, false, std::nullopt, std::nullopt);
}

void OBAvailabilityChecker::onlineBankingCoordinatorDidFinishAndNeedsShowAccountList(
    OnlineBankingCoordinator& coordinator) {
    if (!isCurrent(coordinator))
        return;
    const auto keep = onlineBankingCoordinator_;
    onlineBankingCoordinator_.reset();
    // Counts as success, but without a bank code and without asking for the accounts to be
    // selected again.
    executeCompletionBlockWithResult(true, false, std::nullopt, std::nullopt);
}

void OBAvailabilityChecker::onlineBankingCoordinator(OnlineBankingCoordinator& coordinator,
                                                     OnlineBankingRequirements requirement) {
    const auto& flowBank = coordinator.bank();
    // The requirement is tested as a bit mask. With the account bit set, a Plaid bank skips the
    // migration, while any other source, or no bank at all, runs it.
    if ((requirement & OnlineBankingRequirementAccount) &&
        !(flowBank && flowBank->source() == OBBankHelper::kPlaid)) {
        migrateOldOBConnections();
    }
}

// Without a signed-in session or an account store this returns quietly, and a later account
// requirement tries again.
void OBAvailabilityChecker::migrateOldOBConnections() {
    if (!ovcAuth_ || !ovcAuth_->isLoggedIn())
        return;
    const auto accounts = AccountDataProvider::sharedProvider();
    UserAccountStore* store = accounts ? accounts->accountStore() : nullptr;
    if (!store)
        return;
    auto& defaults = OVUserDefaults::standardUserDefaults();
    auto logins = std::make_shared<OBLoginsDataManagerV2>(
        defaults, OBBankHelper::shortSourceKeyWithBankSource(OBBankHelper::kSaltedge));
    OBSaltedgeLoginsDataMigration migration(
        logins, ovcAuth_->user(), fnd::UbiquitousKeyValueStore::defaultStore(), defaults, *store);
    migration.migrateIfNeeded();
}

}  // namespace orv
