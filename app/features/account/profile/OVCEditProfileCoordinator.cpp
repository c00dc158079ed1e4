/*
 * Runs the edit-profile flow on a navigation controller: it builds each screen with its view
 * model, pushes it, and acts on the model's delegate calls by popping, pushing or starting another
 * coordinator. The coordinators for MFA and for code verification are created on first need and
 * then kept. Session and API client come from what was set on this object, or from the shared
 * instances. It has to be owned by a shared pointer, since it hands itself out as delegate through
 * shared_from_this.
 */
#include "app/features/account/profile/OVCEditProfileCoordinator.h"

#include "app/domain/privacy/dsr/OVSDataSubjectRightsRequestManager.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/password/OVCChangePasswordViewController.h"
#include "app/features/account/profile/OVCEditProfileViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

// Pushes a screen and runs the completion once, after the animated transition if there is one and
// straight away if not.
void pushThen(ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& screen,
              std::function<void()> completion) {
    navigation.pushViewController(screen, true);
    // Asked for after the push, because it is the push that starts the transition.
    auto transition = navigation.transitionCoordinator();
    if (!transition || !transition->animateAlongsideTransition(nullptr, [completion](const ui::TransitionCoordinator&) {
            if (completion) completion();
        })) {
        // Also covers a transition that refuses the callback; without this the completion would be
        // lost.
        if (completion) completion();
    }
}

OVCEditProfileCoordinator::OVCEditProfileCoordinator(std::shared_ptr<ui::NavigationController> navigationController)
    : BaseCoordinatorImpl(std::move(navigationController)) {}

void OVCEditProfileCoordinator::moveToNavigationController(std::shared_ptr<ui::NavigationController> navigationController) {
    setNavigationController(navigationController);
    // An MFA coordinator that already exists must follow to the new controller; one created later
    // picks it up by itself.
    if (mfaCoordinator_) mfaCoordinator_->setNavigationController(navigationController);
}

const std::shared_ptr<OVCMFACoordinator>& OVCEditProfileCoordinator::mfaCoordinator() {
    if (!mfaCoordinator_) {
        mfaCoordinator_ = std::make_shared<OVCMFACoordinator>(navigationController());
        // Passes on only what was set explicitly; the shared fallbacks of ovcAuth() and
        // apiClient() are not handed over.
        if (ovcAuth_) mfaCoordinator_->setOvcAuth(ovcAuth_);
        if (apiClient_) mfaCoordinator_->setApiClient(apiClient_);
    }
    return mfaCoordinator_;
}

std::shared_ptr<OVCAuth> OVCEditProfileCoordinator::ovcAuth() const {
    // An explicitly set session wins over the shared one. Callers still check the result for null.
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

std::shared_ptr<OVAPIClientProtocol> OVCEditProfileCoordinator::apiClient() const {
    return apiClient_ ? apiClient_ : OVOrvaneCloudService::sharedInstance().apiClient();
}

// Connects model, screen and coordinator before the push, so the screen appears with its model and
// delegates in place. If the registry gives no screen of the expected type, nothing is pushed.
void OVCEditProfileCoordinator::presentEditProfile() {
    auto session = ovcAuth();
    auto model = OVCEditProfileViewModel::initWithOVCUser(session ? session->user() : nullptr);
    model->setDelegate(std::static_pointer_cast<OVCEditProfileViewModelDelegate>(shared_from_this()));
    model->setOvcAuth(session);
    if (cloudSyncManager_) model->setCloudSyncManager(cloudSyncManager_);
    model->setDataSubjectRightsRequestManager(std::make_shared<OVSDataSubjectRightsRequestManager>(apiClient()));
    auto screen = std::dynamic_pointer_cast<OVCEditProfileViewController>(
        ControllerRegistry::instantiate(std::string(kAWSStoryboard) + "/" + OVCEditProfileViewController::kClassName));
    if (!screen) return;
    screen->setViewModel(model);
    model->setUiDelegate(screen);
    editProfileViewController_ = screen;
    auto navigation = navigationController();
    if (!navigation) return;
    // A weak pointer, so a transition still running does not keep the coordinator alive; if it has
    // gone by then, the completion does nothing.
    std::weak_ptr<OVCEditProfileCoordinator> weak = shared_from_this();
    pushThen(*navigation, screen, [weak] {
        auto self = weak.lock();
        if (!self || !self->needOpenMFASettings_) return;
        // Cleared before MFA opens, so one request opens it once and a later edit screen does not
        // repeat it.
        self->needOpenMFASettings_ = false;
        auto session = self->ovcAuth();
        auto user = session ? session->user() : nullptr;
        // The user is read again after the transition, not taken from the start of the call. With
        // MFA enabled the settings open; with it off, or with no user, the setup does.
        if (user && user->isMFAEnabled()) {
            self->mfaCoordinator()->startMFASettings();
        } else {
            self->mfaCoordinator()->startMFASetup();
        }
    });
}

void OVCEditProfileCoordinator::presentChangePassword() {
    auto session = ovcAuth();
    auto model = OVCChangePasswordViewModel::initWithOVCUser(session ? session->user() : nullptr);
    model->setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
    model->setOvcAuth(session);
    model->setDelegate(std::static_pointer_cast<OVCChangePasswordViewModelDelegate>(shared_from_this()));
    auto screen = std::dynamic_pointer_cast<OVCChangePasswordViewController>(
        ControllerRegistry::instantiate(std::string(kAWSStoryboard) + "/" + OVCChangePasswordViewController::kClassName));
    if (!screen) return;
    screen->setViewModel(model);
    model->setUiDelegate(screen);
    // Nothing has to follow this push, so it goes without pushThen.
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

// Removes whatever screen is on top, so it suits calls from a model whose own screen is the front
// one.
void OVCEditProfileCoordinator::popAnimated() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void OVCEditProfileCoordinator::editProfileViewModelBackButtonDidPress() { popAnimated(); }

void OVCEditProfileCoordinator::editProfileViewModelEditingWasCompleted() { popAnimated(); }

void OVCEditProfileCoordinator::editProfileViewModelNeedsVerificationEmail(
    bool email, bool phone, const std::optional<std::vector<OVCCodeDeliveryDetails>>& deliveryDetails) {
    // With neither address nor phone to verify, the edit is finished and the screen is popped at
    // once.
    if (!email && !phone) return editProfileViewModelEditingWasCompleted();
    // The coordinator is reused between edits, so both flags and the delivery list are set anew
    // each time, before start().
    if (!verifyCodeCoordinator_) {
        verifyCodeCoordinator_ = std::make_shared<OVCVerifyCodeModalCoordinator>(navigationController());
        if (ovcAuth_) verifyCodeCoordinator_->setOvcAuth(ovcAuth_);
    }
    // The model of the screen on top hears how the verification went.
    auto navigation = navigationController();
    auto top = navigation ? std::dynamic_pointer_cast<OVCEditProfileViewController>(navigation->topViewController()) : nullptr;
    if (top && top->viewModel()) verifyCodeCoordinator_->setDelegate(top->viewModel());
    verifyCodeCoordinator_->setNeedsVerifyPhone(phone);
    verifyCodeCoordinator_->setNeedsVerifyEmail(email);
    verifyCodeCoordinator_->setCodeDeliveryDetailsList(deliveryDetails);
    verifyCodeCoordinator_->start();
}

void OVCEditProfileCoordinator::editProfileViewModelChangePassword() { presentChangePassword(); }

// Goes straight to setup without looking at the user's MFA state; here the model has already
// chosen between setup and settings.
void OVCEditProfileCoordinator::editProfileViewModelConfigureMFA() { mfaCoordinator()->startMFASetup(); }

void OVCEditProfileCoordinator::editProfileViewModelOpenMFASettings() { mfaCoordinator()->startMFASettings(); }

void OVCEditProfileCoordinator::editProfileViewModelUserDeleted() {
    // Goes back to the root instead of one step, since the screens in between may belong to the
    // deleted user.
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void OVCEditProfileCoordinator::changePasswordViewModelBackButtonDidPress() { popAnimated(); }

// Success and back leave the same way, by one pop to the screen below.
void OVCEditProfileCoordinator::changePasswordViewModelChangePasswordSuccess() { popAnimated(); }

}  // namespace orv
