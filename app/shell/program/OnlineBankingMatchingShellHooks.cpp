/*
 * Puts the planned-transaction matching list and the provider's duplicates list within reach of
 * the planner and the account editor. Registration only stores layouts and callbacks; a flow is
 * made later, when a callback runs, and the configuration manager is looked up at that moment, so
 * it need not exist at registration. The two flows are kept alive differently: a matching flow
 * goes back to its caller inside a holder, while duplicates flows stay in a static list with one
 * entry per account editor. That list has no lock, so its calls must stay on one thread.
 */
#include "app/shell/program/OnlineBankingMatchingShellHooks.h"

#include <algorithm>
#include <vector>

#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingCoordinator.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewController.h"
#include "app/features/banking/matching/OVOBDuplicateTransactionsCoordinator.h"
#include "app/features/banking/matching/OVOBDuplicateTransactionsViewController.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "platform/ui/NavigationController.h"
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
    // The start callback returns a plain fnd::Object, so this reference is what the caller really
    // keeps; dropping the holder drops it.
    std::shared_ptr<OBPlannedTransactionMatchingCoordinator> flow;
};

// The duplicates flow of each account editor that opened the list, kept while the editor lives
// (the flow holds the editor's stack weakly, so it keeps neither alive).
struct DuplicatesFlow {
    // Weak, so that an entry never prolongs its editor's life; once expired, it marks the entry
    // for removal.
    std::weak_ptr<ui::ViewController> accountEditor;
    std::shared_ptr<OVOBDuplicateTransactionsCoordinator> flow;
};

std::vector<DuplicatesFlow>& duplicatesFlows() {
    static std::vector<DuplicatesFlow> flows;
    return flows;
}

void openDuplicates(ui::ViewController& accountEditor, const std::shared_ptr<Balance>& account) {
    auto& flows = duplicatesFlows();
    // Runs ahead of the early return below, so even a call that opens nothing clears the entries
    // of closed editors.
    std::erase_if(flows, [](const DuplicatesFlow& kept) { return kept.accountEditor.expired(); });
    const auto editor =
        std::dynamic_pointer_cast<ui::ViewController>(accountEditor.shared_from_this());
    auto navigation = accountEditor.navigationController();
    const auto manager = programOBConfigurationManager();
    const auto router = manager ? manager->obProvidersLogic() : nullptr;
    if (!editor || !navigation || !router || !account) {
        return;
    }
    auto found = std::find_if(flows.begin(), flows.end(), [&](const DuplicatesFlow& kept) {
        // Comparing the locked pointer rather than a stored address means a new editor at a reused
        // address cannot match an old entry.
        return kept.accountEditor.lock() == editor;
    });
    // A flow is tied to the stack it was made with: the same editor on the same stack reuses it,
    // and on another stack the old entry is erased first, which keeps one entry per editor.
    if (found == flows.end() || found->flow->navigationController() != navigation) {
        if (found != flows.end()) {
            flows.erase(found);
        }
        flows.push_back(
            {editor, OVOBDuplicateTransactionsCoordinator::initWithNavigationController(navigation,
                                                                                       router)});
        // push_back may move the vector's storage and invalidate found, so it is taken again from
        // the end.
        found = std::prev(flows.end());
    }
    found->flow->startWithBalance(account);
}

}  // namespace

void registerOnlineBankingMatchingShellHooks() {
    OBPlannedTransactionMatchingViewController::registerLayout();
    OVOBDuplicateTransactionsViewController::registerLayout();
    setProgramDuplicatesOpener(&openDuplicates);
    OBPlannedTransactionMatchingCoordinator::setSessionSource([] { return OVCAuth::sharedInstance(); });
    OBPlannedTransactionMatchingCoordinator::setConfigurationManagerSource(
        [] { return programOBConfigurationManager(); });
    PlannedTransactionMatching::setStart(
        [](BaseProvider& provider, const std::shared_ptr<Transaction>& planned,
           ui::ViewController& presenter,
           const PlannedTransactionMatching::Anchor& anchor) -> std::shared_ptr<fnd::Object> {
            // The flow needs shared pointers, but the callback receives references, so both
            // objects must already be owned by a shared pointer.
            auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider.shared_from_this());
            auto screen = std::dynamic_pointer_cast<ui::ViewController>(presenter.shared_from_this());
            if (!database || !screen || !planned) {
                return nullptr;
            }
            // With the swiped row a tablet shows the list as a popover at it.
            auto flow = anchor.sourceView
                            ? OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(
                                  database, planned, screen, anchor.sourceView, anchor.sourceRect)
                            : OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(
                                  database, planned, screen);
            flow->start();
            return std::make_shared<MatchingFlowHolder>(flow);
        });
}

}  // namespace orv
