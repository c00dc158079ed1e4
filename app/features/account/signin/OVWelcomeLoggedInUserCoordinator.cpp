/*
 * Builds the welcome screen and presents it from a weakly held presenter. start makes a fresh view
 * model, while the two controllers are created on first request and then reused. The Stop button
 * and the model's finish callback both end in closeWelcomeLoggedInUserViewController. The
 * coordinator must be owned by a shared_ptr, otherwise weak_from_this is empty and neither of them
 * reaches it.
 */
#include "app/features/account/signin/OVWelcomeLoggedInUserCoordinator.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

OVWelcomeLoggedInUserCoordinator::OVWelcomeLoggedInUserCoordinator(
    std::weak_ptr<ui::ViewController> modalPresenterViewController)
    : presenter_(std::move(modalPresenterViewController)) {}

const std::shared_ptr<ui::NavigationController>& OVWelcomeLoggedInUserCoordinator::navigationController() {
    if (!navigationController_) {
        // The cast gives null if the registry returns another type. start uses the result
        // unchecked, so the identifier must be registered beforehand.
        navigationController_ = std::dynamic_pointer_cast<ui::NavigationController>(
            ControllerRegistry::instantiate(OVWelcomeLoggedInUserViewController::kNavigationControllerIdentifier));
    }
    return navigationController_;
}

const std::shared_ptr<OVWelcomeLoggedInUserViewController>& OVWelcomeLoggedInUserCoordinator::initialViewController() {
    if (!initialViewController_) {
        initialViewController_ = OVWelcomeLoggedInUserViewController::initViewControllerFromLoginStoryboard();
        auto stop = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Stop);
        stop->setAccessibilityIdentifier("welcome.close");
        // The coordinator owns the controller, which holds this button, so a strong capture would
        // make a cycle.
        stop->setAction([weak = weak_from_this()](ui::BarButtonItem&) {
            if (auto coordinator = weak.lock()) coordinator->closeWelcomeLoggedInUserViewController();
        });
        initialViewController_->navigationItem()->setRightBarButtonItem(stop);
    }
    return initialViewController_;
}

void OVWelcomeLoggedInUserCoordinator::start() {
    const auto user = sources_.user ? sources_.user() : OVCAuth::sharedInstance()->user();
    bool initial = false;
    // A given source takes precedence over the profile store; with neither, the value stays false.
    if (sources_.isInitialDatabase) {
        initial = sources_.isInitialDatabase();
    } else if (auto provider = AccountDataProvider::sharedProvider()) {
        initial = provider->isInitialDatabase();
    }
    auto model = std::make_shared<OVWelcomeLoggedInUserViewModel>(user, initial);
    model->setStringsDataSource(std::make_shared<OVWelcomeLoggedInStringsDataSource>());
    model->setApiClient(OVOrvaneCloudService::sharedInstance().apiClient());
    model->setCoordinatorDelegate(weak_from_this());
    // Replaces the model of a reused controller, so a second start shows the current user.
    initialViewController()->setViewModel(model);

    auto navigation = navigationController();
    // One white image serves as background and shadow, which hides the line under the bar. UIKit
    // honours a custom shadow only together with a custom background.
    const auto white = UIImageExtensions::imageWithColor(cg::Color::white());
    navigation->navigationBar()->setBackgroundImage(white, ui::BarMetrics::Default);
    navigation->navigationBar()->setShadowImage(white);
    // Replaces the whole stack instead of pushing, so a repeated start still leaves a single
    // screen.
    navigation->setViewControllers({initialViewController()}, false);
    // If the presenter is gone, everything above is prepared but nothing appears.
    if (auto presenter = presenter_.lock()) presenter->presentViewController(navigation, true, nullptr);
}

void OVWelcomeLoggedInUserCoordinator::closeWelcomeLoggedInUserViewController() {
    // Dismissal goes through the presenter and does nothing once that is gone. The controllers
    // stay stored for another start.
    if (auto presenter = presenter_.lock()) presenter->dismissViewControllerAnimated(true, nullptr);
}

void OVWelcomeLoggedInUserCoordinator::welcomeLoggedInUserViewModelDidFinish(OVWelcomeLoggedInUserViewModel&) {
    closeWelcomeLoggedInUserViewController();
}

}  // namespace orv
