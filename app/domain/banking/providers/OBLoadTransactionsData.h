#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace orv {

class Balance;
class OBTransaction;
class OBTransactionsDelegate;
class UserAccount;
namespace banking {
class OBBank;
}

// One queued or running load of the accounts of one bank. Only the router makes one; the
// requester is held strongly, as the request carries it until the provider is done.
class OBLoadTransactionsData : public fnd::Object {
public:
    OBLoadTransactionsData(std::shared_ptr<banking::OBBank> bank,
                           std::vector<std::shared_ptr<Balance>> balances,
                           std::shared_ptr<UserAccount> profile, bool isReloading,
                           std::shared_ptr<OBTransactionsDelegate> transactionsDelegate,
                           bool isPushNotification);

    std::string className() const override { return "OBLoadTransactionsData"; }

    const std::shared_ptr<banking::OBBank>& bank() const { return bank_; }
    const std::vector<std::shared_ptr<Balance>>& balances() const { return balances_; }
    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    bool isReloading() const { return isReloading_; }
    const std::shared_ptr<OBTransactionsDelegate>& transactionsDelegate() const {
        return transactionsDelegate_;
    }
    // Set by the router's cancelAllOperations while the request is current; read by the
    // provider's operations on their own queues.
    bool isCancelled() const { return isCancelled_.load(); }
    void setIsCancelled(bool cancelled) { isCancelled_.store(cancelled); }
    bool isPushNotification() const { return isPushNotification_.load(); }
    void setIsPushNotification(bool push) { isPushNotification_.store(push); }
    // The provider already asked for a connection refresh during this request.
    bool isRefreshPerformed() const { return isRefreshPerformed_.load(); }
    void setIsRefreshPerformed(bool performed) { isRefreshPerformed_.store(performed); }

private:
    std::shared_ptr<banking::OBBank> bank_;
    std::vector<std::shared_ptr<Balance>> balances_;
    std::shared_ptr<UserAccount> profile_;
    bool isReloading_ = false;
    std::shared_ptr<OBTransactionsDelegate> transactionsDelegate_;
    std::atomic<bool> isCancelled_{false};
    std::atomic<bool> isPushNotification_{false};
    std::atomic<bool> isRefreshPerformed_{false};
};

}  // namespace orv
