/*
 * Builds the guide's model, screen and navigation controller, shows them modally, and funnels its
 * endings through finishWithCompletion. The model reports back as its delegate, either that the
 * last page is done or that a sign-in link was tapped. A sign-in coordinator is then made on the
 * same navigation controller, and its success callback ends the guide too. Instances must be held
 * by a shared_ptr, because callbacks reach them through weak_from_this.
 */
#include "app/features/more/screens/HelpGuideCoordinator.h"

#include "app/features/more/screens/HelpViewController.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/kit/navigation/NavigationControllerDelegate.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace orv {

HelpGuideCoordinator::HelpGuideCoordinator(std::weak_ptr<HelpGuideCoordinatorDelegate> delegate)
    : delegate_(std::move(delegate)) {}

HelpGuideCoordinator::~HelpGuideCoordinator() = default;

void HelpGuideCoordinator::registerServices() {
    PromotionHooks::shared().makeHelpGuideCoordinator =
        [](const std::weak_ptr<HelpGuideCoordinatorDelegate>& delegate) {
            // make_shared matters here: without shared ownership weak_from_this would be empty and
            // the model could not report back.
            return std::static_pointer_cast<HelpGuideCoordinating>(
                std::make_shared<HelpGuideCoordinator>(delegate));
        };
}

void HelpGuideCoordinator::presentStartGuidline() {
    presentHelpGuideWithPages(MoreHooks::agreementMissing()
                                  ? (HelpPageTypeGuide | HelpPageTypeAgreement)
                                  : HelpPageTypeGuide);
}

void HelpGuideCoordinator::presentGDPRConsentAgreement() {
    presentHelpGuideWithPages(HelpPageTypeAgreement);
}

void HelpGuideCoordinator::presentHelpGuideWithPages(int64_t pageTypes) {
    auto window = ui::Application::sharedApplication()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // With no window or root controller it returns before changing any state, so the flag stays as
    // it was and the owner hears nothing.
    if (!root) {
        return;
    }
    auto model = HelpViewModel::create(pageTypes, weak_from_this());
    auto screen = ui::create<HelpViewController>(model);
    // The screen needs the model to be created, so the model learns of its screen only afterwards.
    model->setUIDelegate(screen);
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigationControllerDelegate_ = ui::create<NavigationControllerDelegate>();
    navigationControllerDelegate_->setNavigationController(navigation);
    navigation->setNavigationBarHidden(true, false);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    navigation->setModalInPresentation(true);
    if (auto delegate = CommonAppDelegate::shared()) {
        delegate->setShowFirstRunGuide(true);
    }
    // Kept for finishWithCompletion to dismiss and for signInCoordinator to build on.
    navigationController_ = navigation;
    root->presentViewController(navigation, true, nullptr);
}

void HelpGuideCoordinator::finishWithCompletion(std::function<void()> completion) {
    AppWideSettings::setFirstRunGuideNeedShow(false);
    auto navigation = navigationController_;
    std::weak_ptr<HelpGuideCoordinator> weakSelf = weak_from_this();
    // Holds the coordinator weakly: if it is gone when the dismissal ends, the flag is still
    // lowered and the completion still runs, and only the owner's notice is skipped.
    auto ended = [weakSelf, completion = std::move(completion)] {
        if (auto delegate = CommonAppDelegate::shared()) {
            delegate->setShowFirstRunGuide(false);
        }
        if (auto strong = weakSelf.lock()) {
            // Cleared before the owner is told, so the owner finds no guide held here. The locked
            // pointer keeps this object alive even if the owner drops it in that call.
            strong->navigationController_.reset();
            strong->awsAuthCoordinator_.reset();
            if (auto owner = strong->delegate()) {
                owner->helpGuideCoordinatorDidFinish();
            }
        }
        if (completion) {
            completion();
        }
    };
    // Nothing is on screen to dismiss, so the ending runs at once.
    if (!navigation || !navigation->presentingViewController()) {
        ended();
        return;
    }
    navigation->dismissViewControllerAnimated(true, std::move(ended));
}

void HelpGuideCoordinator::helpViewModelDidFinish() {
    finishWithCompletion(nullptr);
}

// Made on first use and then reused until the guide ends. Returns null when no guide was presented
// or no maker is registered, and signIn and signUp then do nothing.
std::shared_ptr<SignInCoordinating> HelpGuideCoordinator::signInCoordinator() {
    if (!awsAuthCoordinator_ && navigationController_) {
        if (const auto& make = MoreHooks::shared().makeSignInCoordinator) {
            std::weak_ptr<HelpGuideCoordinator> weakSelf = weak_from_this();
            awsAuthCoordinator_ = make(navigationController_, [weakSelf] {
                if (auto strong = weakSelf.lock()) {
                    strong->awsAuthCoordinatorAuthorizationSuccess();
                }
            });
        }
    }
    return awsAuthCoordinator_;
}

void HelpGuideCoordinator::signIn() {
    if (auto coordinator = signInCoordinator()) {
        coordinator->presentAWSAuthorization();
    }
}

void HelpGuideCoordinator::signUp() {
    if (auto coordinator = signInCoordinator()) {
        coordinator->start();
    }
}

void HelpGuideCoordinator::awsAuthCoordinatorAuthorizationSuccess() {
    // Passed as the completion so that the system's question comes after the guide is dismissed
    // and the owner told.
    finishWithCompletion([] { NotificationPermissionHandler::checkPermissions(); });
}

}  // namespace orv
