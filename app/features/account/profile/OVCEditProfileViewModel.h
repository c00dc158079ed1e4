/*
 * Declares a model that separates what the user enters from the stored record, and the two
 * interfaces it reports to, one for navigation and one for the screen. The setters change only the
 * model's own copies, and saveChanges hands them to the record and the session. The session, sync
 * switch and request manager are owned strongly but the delegates weakly, so someone else must
 * keep the delegates alive for the model's calls to arrive.
 */
#pragma once

// The editing of the signed-in cloud user: the avatar, the name and (while unverified) the
// e-mail address, kept here until Save; the e-mail verification, the password change, the
// two-factor settings and the deletion of the account with all its cloud data.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/graphics/Image.h"

namespace orv {

class CloudSyncServiceSwitching;
class OVCUser;
class OVSDataSubjectRightsRequestManager;

// Receives the outcomes and wishes that lead to another screen; the model itself does not
// navigate. Calls that follow a request arrive on the main queue, the others on the caller's
// thread.
class OVCEditProfileViewModelDelegate {
public:
    virtual ~OVCEditProfileViewModelDelegate() = default;
    virtual void editProfileViewModelBackButtonDidPress() = 0;
    virtual void editProfileViewModelEditingWasCompleted() = 0;
    // The details are filled when a save's answer names the e-mail attribute. They are nullopt
    // when the user asked for the verification, or when a save without details leaves the address
    // unverified.
    virtual void editProfileViewModelNeedsVerificationEmail(
        bool email, bool phone, const std::optional<std::vector<OVCCodeDeliveryDetails>>& deliveryDetails) = 0;
    virtual void editProfileViewModelChangePassword() = 0;
    virtual void editProfileViewModelConfigureMFA() = 0;
    virtual void editProfileViewModelOpenMFASettings() = 0;
    // Sent once the data request and the local sign-out have succeeded and the federated sign-out
    // has ended, whatever its result.
    virtual void editProfileViewModelUserDeleted() = 0;
};

// The virtual base gives a screen that inherits BaseViewModelUIDelegate virtually along several
// paths a single copy of it.
class OVCEditProfileViewModelUIDelegate : public virtual BaseViewModelUIDelegate {
public:
    virtual void editProfileViewModelUpdateVerificationStatus() = 0;
};

// Has to be owned by a shared_ptr. The asynchronous steps use weak_from_this, which is empty for
// an object on the stack, and their answers would then be dropped. initWithOVCUser creates it the
// right way.
class OVCEditProfileViewModel : public OVCVerifyCodeCoordinatorDelegate,
                                public std::enable_shared_from_this<OVCEditProfileViewModel> {
public:
    // The sync service the switch reports while the cloud service is active.
    static constexpr int64_t kCloudServiceType = 2;
    // A picked picture larger than this (pixels, either side) is reduced to it (points).
    static constexpr double kAvatarSide = 256;

    explicit OVCEditProfileViewModel(std::shared_ptr<OVCUser> user);
    static std::shared_ptr<OVCEditProfileViewModel> initWithOVCUser(std::shared_ptr<OVCUser> user) {
        return std::make_shared<OVCEditProfileViewModel>(std::move(user));
    }

    // May refer to another record after a save, because updateUser adopts the session's user;
    // fetch it again instead of keeping a pointer to the old one.
    const std::shared_ptr<OVCUser>& ovcUser() const { return ovcUser_; }
    const cg::ImagePtr& userImage() const { return userImage_; }
    // Stores the picture as given, without the reduction that takePickedImage applies.
    void setUserImage(cg::ImagePtr image) { userImage_ = std::move(image); }
    const std::string& userName() const { return userName_; }
    void setUserName(std::string name) { userName_ = std::move(name); }
    const std::string& userEmail() const { return userEmail_; }
    void setUserEmail(std::string email) { userEmail_ = std::move(email); }

    std::shared_ptr<OVCAuth> ovcAuth() const;
    // Passing null brings back the shared instance; the same holds for setCloudSyncManager.
    void setOvcAuth(std::shared_ptr<OVCAuth> auth) { ovcAuth_ = std::move(auth); }
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager() const;
    void setCloudSyncManager(std::shared_ptr<CloudSyncServiceSwitching> manager) { cloudSyncManager_ = std::move(manager); }
    const std::shared_ptr<OVSDataSubjectRightsRequestManager>& dataSubjectRightsRequestManager() const {
        return dataSubjectRightsRequestManager_;
    }
    // There is no shared fallback here: deleteData sends no request until a manager has been set.
    void setDataSubjectRightsRequestManager(std::shared_ptr<OVSDataSubjectRightsRequestManager> manager) {
        dataSubjectRightsRequestManager_ = std::move(manager);
    }
    std::shared_ptr<OVCEditProfileViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCEditProfileViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVCEditProfileViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<OVCEditProfileViewModelUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

    bool isEmailVerified() const;
    bool hasAvatar() const { return userImage_ != nullptr; }
    bool isUseSignInWith() const;
    std::string mfaStateTitle() const;
    // The warning button beside the address: unverified and still the stored address.
    bool needsShowEmailVerification() const;
    // Looks at the verified flag alone, so it stays true while an unverified address is being
    // edited, when needsShowEmailVerification turns false. It is also true without a user.
    bool needsEmailVerification() const { return !isEmailVerified(); }

    // The picked picture, reduced when larger than the avatar's side; becomes `userImage`.
    cg::ImagePtr takePickedImage(const cg::ImagePtr& image);

    void start() {}
    void verifyEmail();
    void saveChanges() { updateUser(); }
    void backButtonDidPress();
    void changePassword();
    void mfaClick();
    void deleteUser();
    void showDisableSyncAlertBeforeDelete();
    void disableSyncBeforeDelete();
    // Asks nothing. A direct call skips both the confirmation and the question about sync, which
    // come from deleteUser.
    void deleteData();
    void signOutUserAfterDeleteData();
    void updateUser();

    bool verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator& coordinator) override;
    bool verifyCodeCoordinatorVerificationCompleted(OVCVerifyCodeBaseCoordinator& coordinator) override;

private:
    void showError(const std::optional<fnd::Error>& error);
    void stopActivity();

    // Its avatar, name and address stay as they were until updateUser writes the copies below into
    // it.
    std::shared_ptr<OVCUser> ovcUser_;
    cg::ImagePtr userImage_;
    std::string userName_;
    std::string userEmail_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager_;
    std::shared_ptr<OVSDataSubjectRightsRequestManager> dataSubjectRightsRequestManager_;
    std::weak_ptr<OVCEditProfileViewModelDelegate> delegate_;
    // Weak because the screen holds this model strongly; a strong pointer back would keep both
    // alive.
    std::weak_ptr<OVCEditProfileViewModelUIDelegate> uiDelegate_;
};

}  // namespace orv
