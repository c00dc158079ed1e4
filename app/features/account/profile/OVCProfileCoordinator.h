#pragma once

// The cloud account flow: the account screen pushed on a phone, in a popover from the caller's
// anchor on a pad; the account editing; the e-mail and phone verification when the user's contact
// data need it (on a phone after the push); the two-factor settings at once when asked.

#include <memory>
#include <optional>

#include "app/features/account/profile/OVCEditProfileCoordinator.h"
#include "app/features/account/profile/OVCProfileViewModel.h"
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace orv {

class AWSProfileViewController;
class OVCDeviceManager;

class OVCProfileCoordinator : public BaseCoordinatorImpl,
                              public OVCProfileViewModelDelegate,
                              public OVCVerifyCodeCoordinatorDelegate,
                              public std::enable_shared_from_this<OVCProfileCoordinator> {
public:
    static constexpr const char* kAWSStoryboard = "AWS";

    explicit OVCProfileCoordinator(std::shared_ptr<ui::NavigationController> navigationController);

    bool needOpenMFASettings() const { return needOpenMFASettings_; }
    void setNeedOpenMFASettings(bool open) { needOpenMFASettings_ = open; }
    // What the flow acts on: the process's session, device manager and switch unless set.
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> auth) { ovcAuth_ = std::move(auth); }
    std::shared_ptr<OVCDeviceManager> deviceManager() const;
    void setDeviceManager(std::shared_ptr<OVCDeviceManager> manager) { deviceManager_ = std::move(manager); }
    void setCloudSyncManager(std::shared_ptr<CloudSyncServiceSwitching> manager) { cloudSyncManager_ = std::move(manager); }
    void setApiClient(std::shared_ptr<OVAPIClientProtocol> client) { apiClient_ = std::move(client); }
    // The connection list and the ledger side of a disconnect: the program's unless set.
    void setOnlineBanking(OVCProfileOnlineBanking banking) { onlineBanking_ = std::move(banking); }

    const std::shared_ptr<OVCEditProfileCoordinator>& editProfileCoordinator();
    const std::shared_ptr<OVCVerifyCodeBaseCoordinator>& verifyCodeCoordinator();
    const std::shared_ptr<ui::NavigationController>& popoverNavigationController() const { return popoverNavigationController_; }
    // The account screen last built.
    std::shared_ptr<AWSProfileViewController> profileViewController() const { return profileViewController_.lock(); }

    void start() override;
    // A new model and screen on each call.
    std::shared_ptr<AWSProfileViewController> profileController();
    void startWithViewController(const std::shared_ptr<ui::ViewController>& controller, std::function<void()> completion);

    void ovcProfileViewModelClose() override;
    void ovcProfileViewModelPresentEditProfile() override;
    bool verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator& coordinator) override;
    bool verifyCodeCoordinatorVerificationPhoneSuccess(OVCVerifyCodeBaseCoordinator& coordinator) override;
    bool verifyCodeCoordinatorVerificationCompleted(OVCVerifyCodeBaseCoordinator& coordinator) override;

private:
    bool inPopover() const;
    // After the account screen shows: the two-factor settings, or the verification, or nothing.
    void followUp();

    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OVCDeviceManager> deviceManager_;
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::optional<OVCProfileOnlineBanking> onlineBanking_;
    std::shared_ptr<OVCEditProfileCoordinator> editProfileCoordinator_;
    std::shared_ptr<OVCVerifyCodeBaseCoordinator> verifyCodeCoordinator_;
    std::shared_ptr<ui::NavigationController> popoverNavigationController_;
    std::weak_ptr<AWSProfileViewController> profileViewController_;
    bool needOpenMFASettings_ = false;
};

}  // namespace orv
