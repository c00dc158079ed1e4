#pragma once

// The account editing flow on a navigation controller: the editing screen, the e-mail
// verification (modal), the change of password and the two-factor set-up or settings; after a
// deletion it returns to the stack's root.

#include <memory>

#include "app/features/account/password/OVCChangePasswordViewModel.h"
#include "app/features/account/profile/OVCEditProfileViewModel.h"
#include "app/features/account/twofactor/OVCMFACoordinator.h"
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace orv {

class CloudSyncServiceSwitching;

// Pushes `screen` (animated) and runs `completion` once the push has finished.
void pushThen(ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& screen,
              std::function<void()> completion);

class OVAPIClientProtocol;
class OVCEditProfileViewController;

class OVCEditProfileCoordinator : public BaseCoordinatorImpl,
                                  public OVCEditProfileViewModelDelegate,
                                  public OVCVerifyCodeCoordinatorDelegate,
                                  public OVCChangePasswordViewModelDelegate,
                                  public std::enable_shared_from_this<OVCEditProfileCoordinator> {
public:
    static constexpr const char* kAWSStoryboard = "AWS";

    explicit OVCEditProfileCoordinator(std::shared_ptr<ui::NavigationController> navigationController);

    // Moves the flow, its two-factor flow with it, onto another stack (a tablet's popover).
    void moveToNavigationController(std::shared_ptr<ui::NavigationController> navigationController);

    bool needOpenMFASettings() const { return needOpenMFASettings_; }
    void setNeedOpenMFASettings(bool open) { needOpenMFASettings_ = open; }
    const std::shared_ptr<OVCEditProfileViewController>& editProfileViewController() const {
        return editProfileViewController_;
    }
    const std::shared_ptr<OVCVerifyCodeModalCoordinator>& verifyCodeCoordinator() const { return verifyCodeCoordinator_; }
    // Made on first use on the flow's stack.
    const std::shared_ptr<OVCMFACoordinator>& mfaCoordinator();

    // What the flow's models act on: the process's session, switch and cloud client unless set.
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> auth) { ovcAuth_ = std::move(auth); }
    void setCloudSyncManager(std::shared_ptr<CloudSyncServiceSwitching> manager) { cloudSyncManager_ = std::move(manager); }
    std::shared_ptr<OVAPIClientProtocol> apiClient() const;
    void setApiClient(std::shared_ptr<OVAPIClientProtocol> client) { apiClient_ = std::move(client); }

    void start() override { presentEditProfile(); }
    void presentEditProfile();
    void presentChangePassword();

    void editProfileViewModelBackButtonDidPress() override;
    void editProfileViewModelEditingWasCompleted() override;
    void editProfileViewModelNeedsVerificationEmail(
        bool email, bool phone, const std::optional<std::vector<OVCCodeDeliveryDetails>>& deliveryDetails) override;
    void editProfileViewModelChangePassword() override;
    void editProfileViewModelConfigureMFA() override;
    void editProfileViewModelOpenMFASettings() override;
    void editProfileViewModelUserDeleted() override;

    void changePasswordViewModelBackButtonDidPress() override;
    void changePasswordViewModelChangePasswordSuccess() override;

private:
    void popAnimated();

    std::shared_ptr<OVCEditProfileViewController> editProfileViewController_;
    std::shared_ptr<OVCVerifyCodeModalCoordinator> verifyCodeCoordinator_;
    std::shared_ptr<OVCMFACoordinator> mfaCoordinator_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    bool needOpenMFASettings_ = false;
};

}  // namespace orv
