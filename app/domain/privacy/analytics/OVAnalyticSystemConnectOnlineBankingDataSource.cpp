/*
 * Turns the steps of connecting a bank into analytics events that share one set of attributes. The
 * start fixes the source, account and banking state; each later step replaces only the action and
 * passes the event name with the attribute names to the delegate, while the values are fetched
 * through `attributeForEvent`. Accounts handed over at selection are crossed off as their first
 * loads end, and the last one triggers the completion event. One mutex guards this state and is
 * released before the delegate is called.
 */
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/Device.h"

namespace orv {

namespace connect_bank_detail {

// The step's action text, none for a value outside its table.
std::optional<std::string> actionOf(const std::vector<const char*>& table, uint64_t value) {
    // With the table {"btDone", "Cancel"}, 1 gives "Cancel" and 2 gives none, so the event still
    // goes out but without an action.
    return value < table.size() ? std::optional<std::string>(table[value]) : std::nullopt;
}

}  // namespace connect_bank_detail

namespace cbd = connect_bank_detail;

OVAnalyticSystemConnectOnlineBankingDataSource::OVAnalyticSystemConnectOnlineBankingDataSource(
    std::shared_ptr<OBAnalyticsDataProtocol> data, std::shared_ptr<AnalyticsAccountSession> auth)
    : obAnalyticsData_(std::move(data)),
      ovcAuth_(std::move(auth)),
      baseAttributes_({"Source", "OrvaneAccount", "Platform", "OnlineBanking", "Version", "Action"}),
      platform_(fnd::Device::isPad() ? "iPad" : "iPhone") {}

OVAnalyticSystemConnectOnlineBankingDataSource::~OVAnalyticSystemConnectOnlineBankingDataSource() {
    OV_LOG_INFO("ConnectBankingDataSource: Dealloc");
}

// These are event names, not endpoint keys. `stringForKey` is not overridden and yields none for
// them, so the inherited cache stays empty.
std::vector<std::string> OVAnalyticSystemConnectOnlineBankingDataSource::supportedKeys() const {
    return {"obStartSetup",     "obSearchBankComplete", "obOVAccountRequired", "obTrustedProvider",
            "obBankAuth",       "obSelectBankAccount",  "obSetupCompleted"};
}

// The event name is ignored: values reflect the state at the moment of the call, so an action has
// to be read before the next step replaces it.
std::optional<std::string> OVAnalyticSystemConnectOnlineBankingDataSource::attributeForEvent(
    const std::string&, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (key == "Source") return source_;
    if (key == "OrvaneAccount") return orvaneAccountState_;
    if (key == "Platform") return platform_;
    if (key == "OnlineBanking") return onlineBankingState_;
    if (key == "Version") return version_;
    if (key == "Action") return action_;
    return std::nullopt;
}

void OVAnalyticSystemConnectOnlineBankingDataSource::report(const std::string& event,
                                                            std::optional<std::string> action) {
    {
        // The lock covers only this assignment. `attributeForEvent` takes the same non-recursive
        // mutex, so a delegate reading values during the call below would deadlock if it were
        // still held.
        std::lock_guard lock(mutex_);
        action_ = std::move(action);
    }
    if (auto delegate = updateDelegate()) {
        delegate->analyticSystemDataSource(shared_from_this(), event, baseAttributes_);
    }
}

// The account and banking states are sampled once, before locking, and stay the same for the later
// steps even if the user signs in meanwhile. A missing data object or session counts as "None".
// For example, source 0 with no connected accounts and a signed-in, unverified user gives
// "btAddOnlineBanking", "None" and "emailConfirmationRequired".
void OVAnalyticSystemConnectOnlineBankingDataSource::startSetupWithSource(uint64_t source) {
    const std::string text = source == 0 ? "btAddOnlineBanking" : "btConnectBankAccount";
    const bool banking =
        obAnalyticsData_ && obAnalyticsData_->onlineBankingAccountsConnectedCountDaysAgo(0) > 0;
    std::string account = "None";
    if (ovcAuth_ && ovcAuth_->isLoggedIn()) {
        account = ovcAuth_->isEmailVerified() ? "Active" : "emailConfirmationRequired";
    }
    {
        std::lock_guard lock(mutex_);
        source_ = text;
        onlineBankingState_ = banking ? "Active" : "None";
        orvaneAccountState_ = account;
    }
    report("obStartSetup", text);
}

void OVAnalyticSystemConnectOnlineBankingDataSource::searchBankCompleteWithResult(uint64_t result) {
    report("obSearchBankComplete",
           cbd::actionOf({"continueWithBank", "bankNotFound", "btBack"}, result));
}

void OVAnalyticSystemConnectOnlineBankingDataSource::orvaneAccountRequiredWithType(uint64_t type) {
    report("obOVAccountRequired", cbd::actionOf({"AlreadyActive", "SignUp", "SignIn", "Cancel"}, type));
}

void OVAnalyticSystemConnectOnlineBankingDataSource::trustedProviderWithActionType(uint64_t type) {
    report("obTrustedProvider", cbd::actionOf({"btContinue", "btCancel"}, type));
}

void OVAnalyticSystemConnectOnlineBankingDataSource::bankAuthWithActionType(uint64_t type) {
    report("obBankAuth", cbd::actionOf({"BankAuthSuccess", "BankAuthFail", "Cancel"}, type));
}

void OVAnalyticSystemConnectOnlineBankingDataSource::selectBankAccountWithActionType(
    uint64_t type, std::vector<std::shared_ptr<Balance>> createdBalances) {
    {
        // Stored before the event is reported, because load results are matched against this list.
        // A second selection replaces the list.
        std::lock_guard lock(mutex_);
        createdBalances_ = std::move(createdBalances);
    }
    report("obSelectBankAccount", cbd::actionOf({"btDone", "Cancel"}, type));
}

void OVAnalyticSystemConnectOnlineBankingDataSource::completedWithActionType(uint64_t type) {
    report("obSetupCompleted",
           cbd::actionOf({"transactionsLoadingCompleted", "transactionsLoadingFailed", "Cancel"},
                         type));
}

// Balances are matched by pointer, and an unknown, null or already removed one is ignored, so a
// repeated result cannot complete the flow twice. With two accounts, the first failing leaves one
// and sets `loadingFailed_`; the second succeeding empties the list, and type 1 is reported
// because one failure marks the whole attempt.
void OVAnalyticSystemConnectOnlineBankingDataSource::updateLoadingTransactionsStatusForBalance(
    const std::shared_ptr<Balance>& balance, const std::optional<fnd::Error>& error) {
    bool finished = false;
    bool failed = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find(createdBalances_.begin(), createdBalances_.end(), balance);
        if (!balance || found == createdBalances_.end()) {
            return;
        }
        std::vector<std::shared_ptr<Balance>> remaining;
        // Copying all but this balance also drops duplicates of it, so an account listed twice
        // does not hold up completion.
        for (const auto& created : createdBalances_) {
            if (created != balance) remaining.push_back(created);
        }
        createdBalances_ = std::move(remaining);
        if (error) loadingFailed_ = true;
        finished = createdBalances_.empty();
        failed = loadingFailed_;
    }
    if (!finished) {
        return;
    }
    // Reached after the lock is released, since reporting takes it again.
    setNeedsDeallocate(true);
    completedWithActionType(failed ? 1 : 0);
}

std::vector<std::shared_ptr<Balance>>
OVAnalyticSystemConnectOnlineBankingDataSource::createdBalances() const {
    std::lock_guard lock(mutex_);
    return createdBalances_;
}

bool OVAnalyticSystemConnectOnlineBankingDataSource::loadingFailed() const {
    std::lock_guard lock(mutex_);
    return loadingFailed_;
}

}  // namespace orv
