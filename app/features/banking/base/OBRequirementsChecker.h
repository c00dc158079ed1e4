#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace ui {
class ViewController;
}

namespace orv {

class ActivityManager;
class Balance;
class OVAnalyticSystemConnectOnlineBankingDataSource;
namespace banking {
class OBBank;
}

// What the online-banking screens ask before they go on for a bank: that online banking can be
// used for it (a signed-in account, an accepted data provider, a working connection). The connect
// flow above these screens implements it and registers its factory at start-up; the screens here
// keep the checker a `make()` gives them (none while no factory is registered).
//
// A check reports once through its completion: whether the flow finished (or was cancelled),
// whether the accounts of a renewed connection must be chosen again, an error (never supplied)
// and the bank code of a connection a provider reported. Main thread only.
class OBRequirementsChecker {
public:
    using Completion = std::function<void(bool result, bool needsReselectAccounts,
                                          const std::optional<fnd::Error>& error,
                                          const std::optional<std::string>& selectedBankCode)>;
    using Factory = std::function<std::shared_ptr<OBRequirementsChecker>()>;

    virtual ~OBRequirementsChecker() = default;

    // A stored connection is re-checked with the provider before it counts (default no).
    bool needsRenewConnectionOnError() const { return needsRenewConnectionOnError_; }
    void setNeedsRenewConnectionOnError(bool renew) { needsRenewConnectionOnError_ = renew; }
    // Continue on the data provider's screen goes on to connect the bank (default yes).
    bool needsCreateConnection() const { return needsCreateConnection_; }
    void setNeedsCreateConnection(bool create) { needsCreateConnection_ = create; }
    ActivityManager* activityManager() const { return activityManager_; }
    void setActivityManager(ActivityManager* manager) { activityManager_ = manager; }
    const std::shared_ptr<ui::ViewController>& presentingController() const {
        return presentingController_;
    }
    void setPresentingController(std::shared_ptr<ui::ViewController> controller) {
        presentingController_ = std::move(controller);
    }
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>
    analyticsConnectBankingDataSource() const {
        return analytics_.lock();
    }
    void setAnalyticsConnectBankingDataSource(
        std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> source) {
        analytics_ = std::move(source);
    }
    const std::shared_ptr<banking::OBBank>& bank() const { return bank_; }
    void setBank(std::shared_ptr<banking::OBBank> bank) { bank_ = std::move(bank); }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }

    // Starts the check of `requirements` (bits: 1 account, 4 data provider, 8 connection; 0 all)
    // and returns at once; a new check replaces a running one, whose completion never runs.
    virtual void checkRequirements(uint64_t requirements, Completion completion) = 0;
    virtual void checkAllRequirementsWithCompletionBlock(Completion completion) = 0;

    static void setFactory(Factory factory);
    // A new checker of the registered factory, or none.
    static std::shared_ptr<OBRequirementsChecker> make();

private:
    bool needsRenewConnectionOnError_ = false;
    bool needsCreateConnection_ = true;
    ActivityManager* activityManager_ = nullptr;
    std::shared_ptr<ui::ViewController> presentingController_;
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analytics_;
    std::shared_ptr<banking::OBBank> bank_;
    std::shared_ptr<Balance> balance_;
};

}  // namespace orv
