#pragma once

// The invitee's way into a shared profile: pushes the scanning screen (the entry screen when
// the camera is denied), runs the sign-in and the address's verification when the code needs
// them, and returns to the screen it started from once the code was taken, or a scanned one
// failed. Main queue only.

#include <memory>

#include "app/features/account/older/AWSAuthCoordinator.h"
#include "app/features/account/sharing/BaseEnterInviteCodeViewModel.h"
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class ViewController;
}

namespace orv {

class AcceptInvitationCoordinatorDelegate {
public:
    virtual ~AcceptInvitationCoordinatorDelegate() = default;
    virtual void acceptInvitationCoordinatorInvitationWasHandledSuccess() = 0;
};

class AcceptInvitationCoordinator : public BaseCoordinatorImpl,
                                    public BaseEnterInviteCodeViewModelDelegate,
                                    public ScanQRCodeViewModelDelegate,
                                    public AWSAuthCoordinatorDelegate,
                                    public OVCVerifyCodeCoordinatorDelegate,
                                    public std::enable_shared_from_this<AcceptInvitationCoordinator> {
public:
    explicit AcceptInvitationCoordinator(std::shared_ptr<ui::NavigationController> navigationController);

    std::shared_ptr<AcceptInvitationCoordinatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AcceptInvitationCoordinatorDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<BaseEnterInviteCodeViewModel> enterInviteCodeViewModel() const {
        return enterInviteCodeViewModel_.lock();
    }
    const std::shared_ptr<AWSAuthCoordinator>& awsAuthCoordinator() const { return awsAuthCoordinator_; }
    const std::shared_ptr<OVCVerifyCodeModalCoordinator>& verifyCodeCoordinator() const { return verifyCodeCoordinator_; }

    void start() override;
    void presentScanCode();
    void presentEnterInviteCode();
    void clear();

    void baseEnterInviteCodeViewModelBackButtonDidPress() override;
    void baseEnterInviteCodeViewModelInvitationWasHandled(bool success) override;
    void baseEnterInviteCodeViewModelNeedAWSAuth() override;
    void baseEnterInviteCodeViewModelNeedsEmailVerification() override;
    void scanQRCodeViewModelDidSelectEnterInviteCode() override;
    void awsAuthCoordinatorAuthorizationSuccess() override;
    bool verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator& coordinator) override;

private:
    std::weak_ptr<AcceptInvitationCoordinatorDelegate> delegate_;
    std::weak_ptr<BaseEnterInviteCodeViewModel> enterInviteCodeViewModel_;
    std::weak_ptr<ui::ViewController> lastViewController_;
    std::shared_ptr<AWSAuthCoordinator> awsAuthCoordinator_;
    std::shared_ptr<OVCVerifyCodeModalCoordinator> verifyCodeCoordinator_;
};

}  // namespace orv
