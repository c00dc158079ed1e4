// What the shell wires across features at start-up: the navigation transitions between the
// features' screens, one feature's screen opened from another's, the activity indicator and the
// launch's search index and goal widgets.

#include "app/shell/program/ShellWiring.h"

#include <functional>
#include <memory>
#include <string>

#include "app/core/model/PlanItem.h"
#include "app/domain/goals/GoalWidgetsService.h"
#include "app/domain/goals/GoalsWidgetActionViewCoordinator.h"
#include "app/features/account/flow/OVAAuthenticationCoordinator.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/features/account/twofactor/OVCMFACoordinator.h"
#include "app/features/accounts/tab/AccountsTab.h"
#include "app/features/banking/flow/OnlineBankingCoordinator.h"
#include "app/features/budget/BudgetEditViewController.h"
#include "app/features/editor/editor/CategoryPickerCloseAnimator.h"
#include "app/features/editor/editor/CategoryPickerOpenAnimator.h"
#include "app/features/editor/editor/CategoryToTransactionAnimator.h"
#include "app/features/editor/editor/PeriodicityViewController.h"
#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "app/features/editor/editor/TransactionEditorScreens.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/features/lists/spotlight/SearchDataSource.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/kit/charts/BarChartControllerTransitionAnimator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/shell/app/launch/ActivityIndicators.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/navigation/NavigationControllerDelegate.h"
#include "app/kit/navigation/NavigationTransitionScreens.h"
#include "platform/ui/Application.h"

namespace orv {
namespace {

// The shell's launch makes the search data source, which from then on keeps the open profile's
// transactions in the device's search index.
class SearchIndexStart : public SearchIndexHook {
public:
    void start() override { SearchDataSource::sharedInstance(); }
};

// The goal widgets: the event handler, the widgets' analytics and their links, whose actions
// reach the planner through the application delegate.
class GoalWidgetsStart : public GoalWidgetsHook {
public:
    void initWidgetEventHandler(const std::shared_ptr<AccountDataProvider>& accounts,
                                const std::shared_ptr<OVDatabaseProviderObserver>& observer) override {
        service_.initWidgetEventHandler(accounts, observer);
    }
    void updateWidgetsAnalytics() override { service_.updateWidgetsAnalytics(); }
    std::shared_ptr<GoalsWidgetActionViewCoordinating> handleWidgetURL(
        const std::string& url) override {
        auto application = ui::Application::sharedApplication();
        auto delegate = std::dynamic_pointer_cast<GoalsWidgetNavigating>(
            application ? application->delegate() : nullptr);
        return service_.handleWidgetURL(url, delegate);
    }

private:
    GoalWidgetsService service_;
};

}  // namespace

void registerNavigationTransitions() {
    // The category pickers' answers and animators for the navigation transitions.
    NavigationTransitionScreens screens = NavigationTransitionScreens::current();
    screens.openForChangeCategory = &PickerTransitionAnswers::openForChangeCategory;
    screens.hasPickedValue = &PickerTransitionAnswers::hasPickedValue;
    screens.categoryPickerOpenAnimator = [] {
        return std::make_shared<CategoryPickerOpenAnimator>();
    };
    screens.categoryPickerCloseAnimator = [] {
        return std::make_shared<CategoryPickerCloseAnimator>();
    };
    screens.categoryToTransactionAnimator = [] {
        return std::make_shared<CategoryToTransactionAnimator>();
    };
    // Between two pie and bar report screens: the charts' own transition.
    screens.barChartAnimator = [](NavigationOperation operation) {
        return std::make_shared<BarChartControllerTransitionAnimator>(operation);
    };
    NavigationTransitionScreens::setCurrent(screens);
    // The application's push and pop transitions for the navigation controllers the features own.
    const auto navigationDelegateMaker = [](const std::shared_ptr<ui::NavigationController>& navigation)
        -> std::shared_ptr<ui::NavigationControllerDelegate> {
        auto delegate = ui::create<NavigationControllerDelegate>();
        delegate->setNavigationController(navigation);
        return delegate;
    };
    TransactionEditorScreens::setNavigationDelegateMaker(navigationDelegateMaker);
    AccountsTab::setNavigationDelegateMaker(navigationDelegateMaker);
    OVAAuthenticationCoordinator::setNavigationDelegateMaker(navigationDelegateMaker);
    OnlineBankingCoordinator::setNavigationDelegateMaker(navigationDelegateMaker);
    OVCMFAWelcomeCoordinator::setNavigationDelegateMaker(navigationDelegateMaker);
}

void registerScreensAcrossFeatures() {
    // The plan editor's repetition row opens the transaction editor's periodicity list on the
    // plan.
    BudgetEditHooks hooks = BudgetEditHooks::current();
    hooks.makePeriodicityScreen = [](const std::shared_ptr<PlanItem>& planItem,
                                     std::function<void()> picked)
        -> std::shared_ptr<ui::ViewController> {
        auto list = std::dynamic_pointer_cast<PeriodicityViewController>(
            ControllerRegistry::instantiate(PeriodicityViewController::kClassName));
        if (!list) {
            return nullptr;
        }
        list->setPlanItem(planItem);
        list->setReturnHandler(std::move(picked));
        return list;
    };
    BudgetEditHooks::setCurrent(hooks);
    // The currency list's rate download shows in the shell's activity indicator.
    CurrencyScreensHooks currencyHooks = CurrencyScreensHooks::current();
    currencyHooks.showNetworkActivityIndicator = [] { showNetworkActivityIndicator(); };
    currencyHooks.hideNetworkActivityIndicator = [] { hideNetworkActivityIndicator(); };
    CurrencyScreensHooks::setCurrent(currencyHooks);
    // The newer sign-in screens link the More menu's terms and privacy pages.
    OVATermsAndPrivacyPages::setProviders(&MoreSupportConfiguration::termsPageURL,
                                          &MoreSupportConfiguration::privacyPageURL);
}

void registerSearchIndexStart() {
    ShellHooks::shared().searchIndex = std::make_shared<SearchIndexStart>();
}

void registerGoalWidgets() {
    ShellHooks::shared().goalWidgets = std::make_shared<GoalWidgetsStart>();
}

}  // namespace orv
