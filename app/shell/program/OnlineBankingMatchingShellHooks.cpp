#include "app/shell/program/OnlineBankingMatchingShellHooks.h"

#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingCoordinator.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewController.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "platform/ui/ViewController.h"

namespace orv {
namespace {

// Keeps a running matching flow alive for the planner that started it.
class MatchingFlowHolder : public fnd::Object {
public:
    explicit MatchingFlowHolder(std::shared_ptr<OBPlannedTransactionMatchingCoordinator> flow)
        : flow(std::move(flow)) {}
    std::shared_ptr<OBPlannedTransactionMatchingCoordinator> flow;
};

}  // namespace

void registerOnlineBankingMatchingShellHooks() {
    OBPlannedTransactionMatchingViewController::registerLayout();
    OBPlannedTransactionMatchingCoordinator::setSessionSource([] { return OVCAuth::sharedInstance(); });
    OBPlannedTransactionMatchingCoordinator::setConfigurationManagerSource(
        [] { return programOBConfigurationManager(); });
    PlannedTransactionMatching::setStart(
        [](BaseProvider& provider, const std::shared_ptr<Transaction>& planned,
           ui::ViewController& presenter) -> std::shared_ptr<fnd::Object> {
            auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider.shared_from_this());
            auto screen = std::dynamic_pointer_cast<ui::ViewController>(presenter.shared_from_this());
            if (!database || !screen || !planned) {
                return nullptr;
            }
            auto flow = OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(
                database, planned, screen);
            flow->start();
            return std::make_shared<MatchingFlowHolder>(flow);
        });
}

}  // namespace orv
