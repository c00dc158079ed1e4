/*
 * Sends the three widget link actions to the planner screen, either at once or after a wait. The
 * open-URL delegate methods and performActionIfNeeded() both end in addGoal(), requestAccess() or
 * openReport(), and each of these first asks isReady(). When the answer is no, it stores the
 * action's type, plus the id if there is one, and returns; when yes, it clears what was stored and
 * has the application delegate go to the main bills screen. The work itself runs in the callback
 * that receives that screen, and nothing happens if devicePlanner() does not recognise it.
 */
#include "app/domain/goals/GoalsWidgetActionViewCoordinator.h"

#include "app/domain/goals/GoalsWidgetDataManager.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/UserAccountStore.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ViewController.h"

namespace orv {
namespace {

// The planner's root screen of this device, or none.
MainBillsScreen* devicePlanner(const std::shared_ptr<ui::ViewController>& screen) {
    if (!screen) {
        return nullptr;
    }
    // The class name is compared before the cast, so a MainBillsScreen under the other device's
    // name is refused: on a pad, one named kPhoneClassName gives null.
    const char* expected = ui::Environment::current().isPad() ? MainBillsScreen::kPadClassName
                                                              : MainBillsScreen::kPhoneClassName;
    if (screen->className() != expected) {
        return nullptr;
    }
    return dynamic_cast<MainBillsScreen*>(screen.get());
}

}  // namespace

GoalsWidgetActionViewCoordinator::GoalsWidgetActionViewCoordinator(
    std::weak_ptr<GoalsWidgetNavigating> appDelegate,
    std::shared_ptr<GoalsWidgetDataManager> manager, std::shared_ptr<AccountDataProvider> accounts)
    : appDelegate_(std::move(appDelegate)),
      goalsWidgetDataManager_(std::move(manager)),
      accounts_(std::move(accounts)) {}

// An expired delegate or a missing profile list counts as not ready, so the action is stored
// rather than lost. The delegate is locked before it is asked about the password screen.
bool GoalsWidgetActionViewCoordinator::isReady() const {
    auto delegate = appDelegate_.lock();
    return delegate && accounts_ && accounts_->dataProvider() && !delegate->isShownAuthView();
}

// Calling this too early is harmless: the action method checks isReady() again and stores the same
// action once more. With nothing stored it returns at once.
void GoalsWidgetActionViewCoordinator::performActionIfNeeded() {
    if (!actionWithTypeRequired_) {
        return;
    }
    switch (*actionWithTypeRequired_) {
        case WKGoalsUrlType::addGoal:
            addGoal();
            return;
        case WKGoalsUrlType::grantAccessToData:
            if (profileId_) {
                // The id is passed as a copy because requestAccess() takes a reference and resets
                // profileId_ before its last use of it. Passing *profileId_ directly would leave
                // that reference dangling. The same holds for goalId_ and openReport().
                requestAccess(std::string(*profileId_));
            }
            return;
        case WKGoalsUrlType::showReport:
            if (goalId_) {
                openReport(std::string(*goalId_));
            }
            return;
    }
}

void GoalsWidgetActionViewCoordinator::goalsWidgetOpenUrlHandlerDelegateNeedsAddGoalWithHandler(
    GoalsWidgetOpenUrlHandler&) {
    addGoal();
}

void GoalsWidgetActionViewCoordinator::
    goalsWidgetOpenUrlHandlerDelegateNeedsRequestAccessWithHandler(GoalsWidgetOpenUrlHandler&,
                                                                   const std::string& profileId) {
    requestAccess(profileId);
}

void GoalsWidgetActionViewCoordinator::goalsWidgetOpenUrlHandlerDelegateNeedsOpenReportWithHandler(
    GoalsWidgetOpenUrlHandler&, const std::string& goalId) {
    openReport(goalId);
}

void GoalsWidgetActionViewCoordinator::addGoal() {
    if (!isReady()) {
        actionWithTypeRequired_ = WKGoalsUrlType::addGoal;
        return;
    }
    // Cleared before navigating, so the next performActionIfNeeded() does not open a second new
    // goal.
    actionWithTypeRequired_.reset();
    appDelegate_.lock()->goto_mainBills([](const std::shared_ptr<ui::ViewController>& screen) {
        if (auto* planner = devicePlanner(screen)) {
            planner->addNewGoal();
        }
    });
}

void GoalsWidgetActionViewCoordinator::requestAccess(const std::string& profileId) {
    if (!isReady()) {
        actionWithTypeRequired_ = WKGoalsUrlType::grantAccessToData;
        profileId_ = profileId;
        return;
    }
    // The stored request is dropped before the profile is compared, so a link that names another
    // profile is discarded, not tried again later.
    actionWithTypeRequired_.reset();
    profileId_.reset();
    auto lastProfile = accounts_ ? accounts_->lastAccount() : nullptr;
    // Only the last account may be granted access this way: with "A" as the last account's key, a
    // link for "B" ends here without a question.
    if (!lastProfile || lastProfile->primaryKey() != profileId || !goalsWidgetDataManager_) {
        return;
    }
    // The callbacks hold the manager and the id themselves and not the coordinator, so the answer
    // still reaches this manager if the coordinator is gone or has been given another one by then.
    auto manager = goalsWidgetDataManager_;
    appDelegate_.lock()->goto_mainBills(
        [manager, profileId](const std::shared_ptr<ui::ViewController>& screen) {
            if (!devicePlanner(screen)) {
                return;
            }
            auto alert = OVAlertModel::alertWithTitle(
                LocalizationServiceFacade::localizedStringForKey("WdigetGrantAccessRequestTitle"),
                std::nullopt, OVAlertModel::Alert);
            alert->addAction(OVAlertAction::actionWithTitle(
                LocalizationServiceFacade::localizedStringForKey("WdigetGrantAccessAllowAction"),
                OVAlertAction::Default, [manager, profileId](const OVAlertAction&) {
                    // The permission is stored before the reload, so the reloaded widgets can find
                    // it. Cancel has no handler and leaves the store as it was.
                    manager->updateAccessForProfileId(profileId, true);
                    manager->reloadWidgetTimelines();
                }));
            alert->addAction(OVAlertAction::actionWithTitle(
                LocalizationServiceFacade::localizedStringForKey("CancelButtonTitle"),
                OVAlertAction::Cancel, nullptr));
            UIViewControllerOVAlertModel::presentAlert(*screen, alert);
        });
}

void GoalsWidgetActionViewCoordinator::openReport(const std::string& goalId) {
    if (!isReady()) {
        actionWithTypeRequired_ = WKGoalsUrlType::showReport;
        goalId_ = goalId;
        return;
    }
    actionWithTypeRequired_.reset();
    goalId_.reset();
    // goalId is captured by value since the callback may run after the caller's string is gone.
    appDelegate_.lock()->goto_mainBills(
        [goalId](const std::shared_ptr<ui::ViewController>& screen) {
            if (auto* planner = devicePlanner(screen)) {
                planner->showReportWithGoalId(goalId);
            }
        });
}

}  // namespace orv
