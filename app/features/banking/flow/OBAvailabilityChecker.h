#pragma once

// The one entry through which screens make sure online banking can be used for a bank before
// they go on: it runs the connect flow (OnlineBankingCoordinator) over the requirements asked
// for, answers the flow's questions, and reports the outcome once through the completion, after
// the presenting controller was told to dismiss whatever it still presents. A flow that could
// not be completed reaches the caller as a cancelled check; the flow has shown its alert.
// Main thread only.

#include <functional>
#include <memory>

#include "app/features/banking/base/OBRequirementsChecker.h"
#include "app/features/banking/flow/OnlineBankingCoordinator.h"
#include "app/features/banking/flow/OnlineBankingRequirements.h"

namespace orv {

class OBConfigurationManager;
class OVCAuth;

class OBAvailabilityChecker : public OBRequirementsChecker,
                              public OnlineBankingCoordinatorDelegate,
                              public std::enable_shared_from_this<OBAvailabilityChecker> {
public:
    // Where a new checker finds the account session and the application's online-banking
    // configuration; the program sets both at start-up (none in a bare test).
    static void setSessionSource(std::function<std::shared_ptr<OVCAuth>()> source);
    static void setConfigurationManagerSource(
        std::function<std::shared_ptr<OBConfigurationManager>()> source);
    // Registers this class as the factory of OBRequirementsChecker.
    static void registerFactory();

    OBAvailabilityChecker();

    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    const std::shared_ptr<OnlineBankingCoordinator>& onlineBankingCoordinator() const {
        return onlineBankingCoordinator_;
    }
    // How the flows this checker starts read the account session and the open profile (tests).
    void setFlowSetUp(std::function<void(OnlineBankingCoordinator&)> setUp) {
        flowSetUp_ = std::move(setUp);
    }
    void setObConfigurationManager(std::shared_ptr<OBConfigurationManager> manager) {
        obConfigurationManager_ = std::move(manager);
    }

    void checkRequirements(uint64_t requirements, Completion completion) override;
    void checkAllRequirementsWithCompletionBlock(Completion completion) override;
    // The single place that ends a check.
    void executeCompletionBlockWithResult(bool result, bool needsReselectAccounts,
                                          const std::optional<fnd::Error>& error,
                                          const std::optional<std::string>& selectedBankCode);
    // Moves the older Salt Edge login records into the connection store, once, for a signed-in
    // user.
    void migrateOldOBConnections();

    // OnlineBankingCoordinatorDelegate
    void onlineBankingCoordinatorDidFinish(
        OnlineBankingCoordinator& coordinator, bool needsReselectAccounts,
        const std::optional<std::string>& selectedBankCode) override;
    void onlineBankingCoordinatorDidCancel(OnlineBankingCoordinator& coordinator) override;
    void onlineBankingCoordinatorDidFinishAndNeedsShowAccountList(
        OnlineBankingCoordinator& coordinator) override;
    void onlineBankingCoordinator(OnlineBankingCoordinator& coordinator,
                                  OnlineBankingRequirements requirement) override;
    bool onlineBankingCoordinatorNeedsRenewConnection(OnlineBankingCoordinator&) override {
        return needsRenewConnectionOnError();
    }
    bool onlineBankingCoordinatorNeedsCreateConnection(OnlineBankingCoordinator&) override {
        return needsCreateConnection();
    }

private:
    // Only the running flow's reports count; a replaced one's are dropped.
    bool isCurrent(const OnlineBankingCoordinator& coordinator) const {
        return onlineBankingCoordinator_.get() == &coordinator;
    }

    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    Completion completionBlock_;
    std::shared_ptr<OnlineBankingCoordinator> onlineBankingCoordinator_;
    std::function<void(OnlineBankingCoordinator&)> flowSetUp_;
};

}  // namespace orv
