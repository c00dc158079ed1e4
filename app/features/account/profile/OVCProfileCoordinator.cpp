/*
 * Opens the account screen and routes from it to profile editing, MFA setup and verification of
 * the email or phone number. start() picks one of two paths: a popover on a pad that has a source
 * view, or a push onto the navigation stack. The popover path decides what to show before
 * presenting, while the push path shows the profile first and lets followUp() raise MFA or
 * verification on top. Both paths read the session's user and the one-shot MFA flag, and share the
 * child coordinators, which are built on first use. The verification callbacks then update the
 * user and bring the profile back.
 */
#include "app/features/account/profile/OVCProfileCoordinator.h"

#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/profile/AWSProfileViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {

namespace {

bool coordinatorOnPad() { return ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad; }

}  // namespace

OVCProfileCoordinator::OVCProfileCoordinator(std::shared_ptr<ui::NavigationController> navigationController)
    : BaseCoordinatorImpl(std::move(navigationController)) {}

// An injected session wins over the shared one, which is looked up again on each call. Callers
// check the result for null.
std::shared_ptr<OVCAuth> OVCProfileCoordinator::ovcAuth() const { return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance(); }

std::shared_ptr<OVCDeviceManager> OVCProfileCoordinator::deviceManager() const {
    if (deviceManager_) return deviceManager_;
    auto engine = OVCSyncManager::sharedInstance();
    return engine ? engine->deviceManager() : nullptr;
}

// A pad without popover data, or whose data has no source view, counts as not in a popover and
// takes the push path.
bool OVCProfileCoordinator::inPopover() const { return coordinatorOnPad() && popoverPresentationData() && popoverPresentationData()->view(); }

// Injected dependencies are handed over only when the coordinator is first built; this getter does
// not pass on a later change.
const std::shared_ptr<OVCEditProfileCoordinator>& OVCProfileCoordinator::editProfileCoordinator() {
    if (!editProfileCoordinator_) {
        editProfileCoordinator_ = std::make_shared<OVCEditProfileCoordinator>(navigationController());
        if (ovcAuth_) editProfileCoordinator_->setOvcAuth(ovcAuth_);
        if (cloudSyncManager_) editProfileCoordinator_->setCloudSyncManager(cloudSyncManager_);
        if (apiClient_) editProfileCoordinator_->setApiClient(apiClient_);
    }
    return editProfileCoordinator_;
}

const std::shared_ptr<OVCVerifyCodeBaseCoordinator>& OVCProfileCoordinator::verifyCodeCoordinator() {
    if (!verifyCodeCoordinator_) {
        // The choice follows the device, not inPopover(), so a pad on the push path also gets the
        // navigation variant. verifyCodeCoordinatorVerificationCompleted() relies on this type.
        if (coordinatorOnPad()) {
            verifyCodeCoordinator_ = std::make_shared<OVCVerifyCodeNavigationCoordinator>(navigationController());
        } else {
            verifyCodeCoordinator_ = std::make_shared<OVCVerifyCodeModalCoordinator>(navigationController());
        }
        if (ovcAuth_) verifyCodeCoordinator_->setOvcAuth(ovcAuth_);
        verifyCodeCoordinator_->setDelegate(std::static_pointer_cast<OVCVerifyCodeCoordinatorDelegate>(shared_from_this()));
    }
    return verifyCodeCoordinator_;
}

// Each call builds a new model and screen. The result is null when the registry yields no screen
// of the expected type.
std::shared_ptr<AWSProfileViewController> OVCProfileCoordinator::profileController() {
    auto model = std::make_shared<OVCProfileViewModel>();
    model->setDelegate(std::static_pointer_cast<OVCProfileViewModelDelegate>(shared_from_this()));
    model->setDeviceManager(deviceManager());
    if (ovcAuth_) model->setOvcAuth(ovcAuth_);
    if (cloudSyncManager_) model->setCloudSyncManager(cloudSyncManager_);
    if (onlineBanking_) model->setOnlineBanking(*onlineBanking_);
    const auto& banking = onlineBanking_ ? *onlineBanking_ : OVCProfileOnlineBanking::shared();
    // The factory comes from the injected banking if set, else from the shared one. Without a
    // factory the model gets no connection list, and its online-banking section stays empty.
    if (banking.makeConnectionListController) model->setConnectionListController(banking.makeConnectionListController());
    auto screen = std::dynamic_pointer_cast<AWSProfileViewController>(
        ControllerRegistry::instantiate(std::string(kAWSStoryboard) + "/" + AWSProfileViewController::kClassName));
    if (!screen) return nullptr;
    screen->setViewModel(model);
    model->setUiDelegate(screen);
    profileViewController_ = screen;
    return screen;
}

void OVCProfileCoordinator::start() {
    auto session = ovcAuth();
    auto user = session ? session->user() : nullptr;
    // With no user both values are false, so the popover path asks for email verification but not
    // for the phone.
    const bool emailVerified = user && user->isEmailVerified();
    const bool phoneNeedsVerify = user && user->needsPhoneNumberVerify();
    if (inPopover()) {
        auto popover = ui::create<ui::NavigationController>();
        popover->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto controller = popover->popoverPresentationController()) {
            controller->setSourceView(popoverPresentationData()->view());
            controller->setSourceRect(popoverPresentationData()->rect().value_or(popoverPresentationData()->view()->bounds()));
            // The arrow points back at the row's side of the screen: left, or right where the
            // presenting screen lays out right to left.
            auto presenting = navigationController() ? navigationController()->topViewController() : nullptr;
            const bool rightToLeft = presenting && presenting->view()->effectiveUserInterfaceLayoutDirection() ==
                                                       ui::UserInterfaceLayoutDirection::RightToLeft;
            controller->setPermittedArrowDirections(rightToLeft ? ui::PopoverArrowDirections::Right
                                                                : ui::PopoverArrowDirections::Left);
            controller->setBackgroundColor(UIColorOrvane::popoverColor());
        }
        // Must be set before startWithViewController(), which would otherwise push the profile
        // onto the presenting stack.
        popoverNavigationController_ = popover;
        // The child coordinators may date from an earlier start, or have just been built on the
        // presenting stack, so both are pointed at the new popover before either starts.
        editProfileCoordinator()->moveToNavigationController(popover);
        verifyCodeCoordinator()->setNavigationController(popover);
        auto presenter = navigationController();
        if (needOpenMFASettings_) {
            // Cleared before use, so the request is served once and the next start opens normally.
            needOpenMFASettings_ = false;
            editProfileCoordinator()->setNeedOpenMFASettings(true);
            editProfileCoordinator()->start();
            if (presenter) presenter->presentViewController(popover, true, nullptr);
        } else if (emailVerified && !phoneNeedsVerify) {
            startWithViewController(profileController(), nullptr);
        } else {
            // For a verified email with a pending phone number this sets phone to true and email
            // to false.
            verifyCodeCoordinator()->setNeedsVerifyPhone(phoneNeedsVerify);
            verifyCodeCoordinator()->setNeedsVerifyEmail(!emailVerified);
            verifyCodeCoordinator()->start();
            if (presenter) presenter->presentViewController(popover, true, nullptr);
        }
        return;
    }
    // The completion holds the coordinator weakly, so a pending push does not keep it alive; if it
    // is gone, the follow-up is skipped.
    std::weak_ptr<OVCProfileCoordinator> weak = shared_from_this();
    startWithViewController(profileController(), [weak] {
        if (auto self = weak.lock()) self->followUp();
    });
}

// Runs after the push and reads the user afresh. A pending MFA request returns early, so
// verification is not raised in the same pass.
void OVCProfileCoordinator::followUp() {
    if (needOpenMFASettings_) {
        needOpenMFASettings_ = false;
        auto session = ovcAuth();
        auto user = session ? session->user() : nullptr;
        if (user && user->isMFAEnabled()) {
            editProfileCoordinator()->mfaCoordinator()->startMFASettings();
        } else {
            editProfileCoordinator()->mfaCoordinator()->startMFASetup();
        }
        return;
    }
    auto session = ovcAuth();
    auto user = session ? session->user() : nullptr;
    if (!user) return;
    const bool email = !user->isEmailVerified();
    const bool phone = user->needsPhoneNumberVerify();
    if (!email && !phone) return;
    verifyCodeCoordinator()->setNeedsVerifyPhone(phone);
    verifyCodeCoordinator()->setNeedsVerifyEmail(email);
    verifyCodeCoordinator()->start();
}

// A null controller does nothing, and the completion is not called either.
void OVCProfileCoordinator::startWithViewController(const std::shared_ptr<ui::ViewController>& controller,
                                                    std::function<void()> completion) {
    if (!controller) return;
    if (inPopover() && popoverNavigationController_) {
        popoverNavigationController_->setViewControllers({controller}, false);
        if (auto presenter = navigationController()) {
            // The popover path of start() passes an empty completion, and calling an empty
            // std::function throws, hence the check.
            presenter->presentViewController(popoverNavigationController_, true, [completion] {
                if (completion) completion();
            });
        }
        return;
    }
    if (auto navigation = navigationController()) pushThen(*navigation, controller, std::move(completion));
}

// The popover is dismissed through the navigation controller that presented it; a pushed screen is
// popped.
void OVCProfileCoordinator::ovcProfileViewModelClose() {
    auto navigation = navigationController();
    if (!navigation) return;
    if (inPopover()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    } else {
        navigation->popViewControllerAnimated(true);
    }
}

void OVCProfileCoordinator::ovcProfileViewModelPresentEditProfile() { editProfileCoordinator()->start(); }

// Marks the same user object that start() and followUp() query. Without a session or user nothing
// is recorded, yet the result is still true.
bool OVCProfileCoordinator::verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator&) {
    if (auto session = ovcAuth(); session && session->user()) session->user()->setEmailVerified(true);
    return true;
}

bool OVCProfileCoordinator::verifyCodeCoordinatorVerificationPhoneSuccess(OVCVerifyCodeBaseCoordinator&) {
    if (auto session = ovcAuth(); session && session->user()) session->user()->setPhoneNumberVerified(true);
    return true;
}

bool OVCProfileCoordinator::verifyCodeCoordinatorVerificationCompleted(OVCVerifyCodeBaseCoordinator& coordinator) {
    if (dynamic_cast<OVCVerifyCodeNavigationCoordinator*>(&coordinator) && popoverNavigationController_) {
        // The popover stays open: its whole stack is replaced by a newly built profile, so there
        // is no way back to the verification screens.
        popoverNavigationController_->setViewControllers({profileController()}, true);
    } else if (auto navigation = navigationController(); navigation && navigation->presentedViewController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
    return true;
}

}  // namespace orv
