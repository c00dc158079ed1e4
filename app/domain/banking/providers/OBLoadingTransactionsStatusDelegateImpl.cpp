/*
 * Carries each status change of an account's load through to the account, the error store, the
 * ledger and the analytics. Every change takes the same path first: accounts that cannot be
 * identified are dropped, then the change is logged, its error stored and its text set. After that
 * waiting raises the loading flag, ended lowers it and goes on to the reload, the owner claim and
 * the analytics, and the statuses between stop early. The work is done on the calling thread
 * except the reload, which is delayed on the main queue and guarded by a flag shared through
 * updateQueue_.
 */
#include "app/domain/banking/providers/OBLoadingTransactionsStatusDelegateImpl.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/OpenProfileServices.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {
namespace status_delegate_detail {

// Looked up anew at each use rather than kept, because the profile may have closed since, for
// instance during the reload delay. Null means there is no open profile, and both callers then
// skip their work.
std::shared_ptr<BalanceLogic> openProfileBalanceLogic() {
    const auto services = OpenProfileServices::shared();
    const auto provider = services ? services->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<BalanceLogic>() : nullptr;
}

// An owner is claimed after a load that succeeded, or that ended only for want of the user's
// part in the bank's page or of part of the data.
bool errorAllowsOwnerClaim(const std::optional<fnd::Error>& error) {
    if (!error) {
        return true;
    }
    using C = OBPartnersProviderError::Case;
    // Whole errors are compared, not just codes: the same code in another domain, or with other
    // user info, does not allow a claim.
    return *error == OBPartnersProviderError(C::interactiveStageRequired).error() ||
           *error == OBPartnersProviderError(C::partialFetchConnection).error();
}

}  // namespace status_delegate_detail

OBLoadingTransactionsStatusDelegateImpl::OBLoadingTransactionsStatusDelegateImpl(
    std::shared_ptr<OBErrorStorage> errorStorage)
    : errorStorage_(std::move(errorStorage)),
      updateQueue_(fnd::DispatchQueue::makeSerial("OBStatusQueue")) {}

std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>
OBLoadingTransactionsStatusDelegateImpl::analyticsConnectOnlineBankingDataSource() const {
    std::lock_guard<std::mutex> lock(analyticsMutex_);
    // The caller gets a strong share, so the source cannot go away between the null check and the
    // call on it.
    return analyticsSource_.lock();
}

void OBLoadingTransactionsStatusDelegateImpl::setAnalyticsConnectOnlineBankingDataSource(
    const std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>& source) {
    std::lock_guard<std::mutex> lock(analyticsMutex_);
    analyticsSource_ = source;
}

bool OBLoadingTransactionsStatusDelegateImpl::isUpdateDelayed() const {
    bool delayed = false;
    updateQueue_->sync([&] { delayed = reload_->isUpdateDelayed; });
    return delayed;
}

void OBLoadingTransactionsStatusDelegateImpl::loadingStatusChangedWithBalance(
    const std::shared_ptr<Balance>& balance, OBLoadTransactionsStatus status,
    const std::optional<fnd::Error>& error) {
    if (!balance || balance->primaryKey().empty()) {
        return;
    }
    // The cast of a missing online account also gives null, so plain ledger accounts leave here,
    // before anything is logged or changed.
    const auto account = std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount());
    if (!account || !account->identifier() || account->identifier()->empty()) {
        return;
    }
    OVLogServiceFacade::logInfoWithMethodName(
        "loadingStatusChanged(balance:status:error:)", __LINE__,
        "OB: loadingStatusChanged. Balance = " + balance->primaryKey() +
            ", account = " + *account->identifier() +
            ", status = " + loadTransactionsStatusWord(status) +
            ", error = " + (error ? error->localizedDescription() : std::string("no")));
    // Any status may bring an error. A change without one leaves the stored error as it was, so a
    // later success does not clear it.
    if (error && errorStorage_) {
        errorStorage_->addErrorForAccount(account.get(), *error);
    }
    const auto textKey = loadTransactionsStatusTextKey(status);
    balance->setOnlineBankingLoadingStatus(
        textKey ? std::optional<std::string>(LocalizationServiceFacade::localizedStringForKey(*textKey))
                : std::nullopt);
    if (status == OBLoadTransactionsStatus::waiting) {
        balance->setOnlineBankingIsLoading(true);
        return;
    }
    // The statuses between leave the loading flag as waiting set it.
    if (status != OBLoadTransactionsStatus::ended) {
        return;
    }
    balance->setOnlineBankingIsLoading(false);
    scheduleReload();
    claimOwnerIfNeeded(balance, error);
    if (const auto source = analyticsConnectOnlineBankingDataSource()) {
        source->updateLoadingTransactionsStatusForBalance(balance, error);
    }
}

void OBLoadingTransactionsStatusDelegateImpl::scheduleReload() {
    bool schedule = false;
    // Test and set happen in one block on the serial queue, so of two loads ending at once on
    // different threads only one sees the flag down and schedules.
    updateQueue_->sync([&] {
        if (reload_->isUpdateDelayed) return;
        reload_->isUpdateDelayed = true;
        schedule = true;
    });
    if (!schedule) {
        return;
    }
    // The closure holds copies of the queue and state pointers instead of this, as the delegate
    // may be destroyed before the delay is over.
    fnd::DispatchQueue::main().asyncAfter(kReloadDelay, [queue = updateQueue_, state = reload_] {
        OVLogServiceFacade::logDebugWithMethodName(
            "updateBalance()", __LINE__, "LoadingTransactionsStatusDelegateImpl: reload statuses");
        if (const auto logic = status_delegate_detail::openProfileBalanceLogic()) {
            logic->litePerform();
        }
        // Lowered even when no profile was open, or no later end could schedule a reload again.
        queue->sync([&state] { state->isUpdateDelayed = false; });
    });
}

void OBLoadingTransactionsStatusDelegateImpl::claimOwnerIfNeeded(
    const std::shared_ptr<Balance>& balance, const std::optional<fnd::Error>& error) {
    const auto account = std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount());
    const auto owner = account ? account->accountOwnerUserId() : std::nullopt;
    // An owner that was never set differs from an empty one: only a present but empty owner is
    // claimed, and one already filled in is not replaced.
    if (!owner || !owner->empty() || !status_delegate_detail::errorAllowsOwnerClaim(error)) {
        return;
    }
    const auto logic = status_delegate_detail::openProfileBalanceLogic();
    if (!logic) {
        return;
    }
    const auto session = CloudAccountSession::shared();
    // With nobody signed in the owner stays empty, so a later end can still claim the account.
    account->setAccountOwnerUserId(session ? session->userId().value_or("") : std::string());
    (void)logic->editObjectWithOutEditSync(balance);
}

}  // namespace orv
