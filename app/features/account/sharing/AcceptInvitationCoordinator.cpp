/*
 * Leads the user through accepting an invitation. start() opens the scanner or the code entry,
 * whose view model reports back here as its delegate. When the model needs a signed-in account or
 * a confirmed address, a child coordinator runs on the same navigation controller, and its success
 * resumes the current model. The object must be owned by a shared_ptr before start(), because it
 * passes itself on through shared_from_this().
 */
#include "app/features/account/sharing/AcceptInvitationCoordinator.h"

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/sharing/EnterInviteCodeViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/features/account/sharing/ScanQRCodeViewController.h"
#include "platform/ui/NavigationController.h"

namespace orv {

AcceptInvitationCoordinator::AcceptInvitationCoordinator(std::shared_ptr<ui::NavigationController> navigationController)
    : BaseCoordinatorImpl(std::move(navigationController)) {
    registerSyncSharingScreens();
}

void AcceptInvitationCoordinator::start() {
    // Noted before anything is pushed, so that the end of the flow can return here past every
    // screen it added.
    if (const auto& navigation = navigationController()) lastViewController_ = navigation->topViewController();
    if (ScanQRCodeViewController::canScan()) {
        presentScanCode();
    } else {
        presentEnterInviteCode();
    }
}

void AcceptInvitationCoordinator::presentScanCode() {
    auto model = std::make_shared<ScanQRCodeViewModel>(OVCodeFormatter::inviteCodeFormatter());
    model->setDelegate(shared_from_this());
    model->setScanQRCodeViewModelDelegate(shared_from_this());
    // Sign-in and verification resume whichever model is stored here, so it must belong to the
    // screen being shown.
    enterInviteCodeViewModel_ = model;
    auto screen = ScanQRCodeViewController::instantiate();
    screen->setViewModel(model);
    if (const auto& navigation = navigationController()) navigation->pushViewController(screen, true);
}

void AcceptInvitationCoordinator::presentEnterInviteCode() {
    auto model = std::make_shared<EnterInviteCodeViewModel>(OVCodeFormatter::inviteCodeFormatter());
    model->setDelegate(shared_from_this());
    enterInviteCodeViewModel_ = model;
    auto screen = EnterInviteCodeViewController::instantiate();
    screen->setViewModel(model);
    if (const auto& navigation = navigationController()) navigation->pushViewController(screen, true);
}

void AcceptInvitationCoordinator::clear() {
    enterInviteCodeViewModel_.reset();
    awsAuthCoordinator_.reset();
    verifyCodeCoordinator_.reset();
}

void AcceptInvitationCoordinator::baseEnterInviteCodeViewModelBackButtonDidPress() {
    clear();
    if (const auto& navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Success and failure both close the flow, but only success reaches the delegate, after the state
// is cleared and the pop has begun. If the starting screen no longer exists, nothing is popped.
void AcceptInvitationCoordinator::baseEnterInviteCodeViewModelInvitationWasHandled(bool success) {
    clear();
    if (const auto& navigation = navigationController()) {
        if (auto last = lastViewController_.lock()) navigation->popToViewController(last, true);
    }
    if (success) {
        if (auto owner = delegate()) owner->acceptInvitationCoordinatorInvitationWasHandledSuccess();
    }
}

void AcceptInvitationCoordinator::baseEnterInviteCodeViewModelNeedAWSAuth() {
    awsAuthCoordinator_ = std::make_shared<AWSAuthCoordinator>(navigationController());
    awsAuthCoordinator_->setDelegate(std::static_pointer_cast<AWSAuthCoordinatorDelegate>(shared_from_this()));
    awsAuthCoordinator_->start();
}

void AcceptInvitationCoordinator::awsAuthCoordinatorAuthorizationSuccess() {
    // After clear() there is no model, and a late success is ignored.
    if (auto model = enterInviteCodeViewModel()) model->verifyEmailIfNeedAndHandleOVCInviteCode();
}

void AcceptInvitationCoordinator::baseEnterInviteCodeViewModelNeedsEmailVerification() {
    // Made once and used again for repeated requests until clear() drops it, while the sign-in
    // coordinator above is made anew for each request.
    if (!verifyCodeCoordinator_) {
        verifyCodeCoordinator_ = std::make_shared<OVCVerifyCodeModalCoordinator>(navigationController());
        verifyCodeCoordinator_->setDelegate(std::static_pointer_cast<OVCVerifyCodeCoordinatorDelegate>(shared_from_this()));
    }
    verifyCodeCoordinator_->setNeedsVerifyEmail(true);
    verifyCodeCoordinator_->setNeedsVerifyPhone(false);
    verifyCodeCoordinator_->start();
}

bool AcceptInvitationCoordinator::verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator&) {
    if (auto model = enterInviteCodeViewModel()) model->enableOVCSyncTypeAndHandleInviteCode();
    return true;
}

void AcceptInvitationCoordinator::scanQRCodeViewModelDidSelectEnterInviteCode() {
    // The code entry goes on top of the scanner, and its model takes the scanner's place as the
    // one to resume.
    presentEnterInviteCode();
}

}  // namespace orv
