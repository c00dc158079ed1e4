#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/goals/GoalsWidgetOpenUrlHandler.h"
#include "app/shared/goals/WKGoalsUrlType.h"
#include "app/kit/services/NavigationScreens.h"

namespace ui {
class ViewController;
}

namespace orv {

class AccountDataProvider;
class GoalsWidgetDataManager;

// The screens' side of a goal widget's link: a new goal or a goal's report in the planner, or
// the question whether the widgets may show a password-protected profile's goals. While no
// profile is open or the password screen is up, the action waits here (one slot: a later link
// replaces it) until the shell calls performActionIfNeeded. The application delegate keeps the
// coordinator, so the coordinator holds the delegate weakly. `accounts` is the profile list
// whose open profile and last profile count (the shared one in the program).
class GoalsWidgetActionViewCoordinator : public GoalsWidgetOpenUrlHandlerDelegate,
                                         public GoalsWidgetActionViewCoordinating {
public:
    GoalsWidgetActionViewCoordinator(std::weak_ptr<GoalsWidgetNavigating> appDelegate,
                                     std::shared_ptr<GoalsWidgetDataManager> manager,
                                     std::shared_ptr<AccountDataProvider> accounts);

    const std::shared_ptr<GoalsWidgetDataManager>& goalsWidgetDataManager() const {
        return goalsWidgetDataManager_;
    }
    void setGoalsWidgetDataManager(std::shared_ptr<GoalsWidgetDataManager> manager) {
        goalsWidgetDataManager_ = std::move(manager);
    }
    const std::optional<WKGoalsUrlType>& actionWithTypeRequired() const {
        return actionWithTypeRequired_;
    }
    const std::optional<std::string>& profileId() const { return profileId_; }
    const std::optional<std::string>& goalId() const { return goalId_; }

    void performActionIfNeeded() override;

    void goalsWidgetOpenUrlHandlerDelegateNeedsAddGoalWithHandler(
        GoalsWidgetOpenUrlHandler& handler) override;
    void goalsWidgetOpenUrlHandlerDelegateNeedsRequestAccessWithHandler(
        GoalsWidgetOpenUrlHandler& handler, const std::string& profileId) override;
    void goalsWidgetOpenUrlHandlerDelegateNeedsOpenReportWithHandler(
        GoalsWidgetOpenUrlHandler& handler, const std::string& goalId) override;

private:
    // A profile is open and the password screen is not up.
    bool isReady() const;
    void addGoal();
    void requestAccess(const std::string& profileId);
    void openReport(const std::string& goalId);
    void presentAccessAlert(ui::ViewController& planner, const std::string& profileId);

    std::weak_ptr<GoalsWidgetNavigating> appDelegate_;
    std::shared_ptr<GoalsWidgetDataManager> goalsWidgetDataManager_;
    std::shared_ptr<AccountDataProvider> accounts_;
    std::optional<WKGoalsUrlType> actionWithTypeRequired_;
    std::optional<std::string> profileId_;
    std::optional<std::string> goalId_;
};

}  // namespace orv
