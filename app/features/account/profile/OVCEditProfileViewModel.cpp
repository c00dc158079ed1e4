/*
 * Holds a working copy of a user's avatar, name and e-mail and runs the flows that start from it.
 * Edits stay in the model until updateUser writes them to the record and passes that to the
 * session. Deletion runs as a chain, from the confirmation through an optional sync switch-off and
 * the data request to the local and then the federated sign-out, each step started by the one
 * before. Navigation goes to the coordinator delegate, activity and alerts to the UI delegate, and
 * both are checked for null at each use. Answers of the asynchronous calls pass through onMain
 * before they touch the model.
 */
#include "app/features/account/profile/OVCEditProfileViewModel.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/account/federated/FederatedSignIn.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsRequestManager.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace {

// Runs `work` on the main queue with the model, unless the model is gone by then.
template <typename Work>
void onMain(const std::weak_ptr<OVCEditProfileViewModel>& weak, Work work) {
    // The weak pointer is locked inside the queued block, not before it, so a model released while
    // the block waits is skipped. The strong reference then lasts until work returns. The block is
    // mutable so that work may have a call operator that is not const.
    fnd::DispatchQueue::main().async([weak, work = std::move(work)]() mutable {
        if (auto model = weak.lock()) work(*model);
    });
}

}  // namespace

// A missing name or e-mail becomes an empty string. With a null user the fields stay empty, both
// user queries answer false and updateUser returns at once.
OVCEditProfileViewModel::OVCEditProfileViewModel(std::shared_ptr<OVCUser> user) : ovcUser_(std::move(user)) {
    if (!ovcUser_) return;
    userImage_ = ovcUser_->avatar();
    userName_ = ovcUser_->name().value_or("");
    userEmail_ = ovcUser_->email().value_or("");
}

// An injected session wins over the shared one. The fallback is looked up at each call and not
// stored.
std::shared_ptr<OVCAuth> OVCEditProfileViewModel::ovcAuth() const { return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance(); }

std::shared_ptr<CloudSyncServiceSwitching> OVCEditProfileViewModel::cloudSyncManager() const {
    if (cloudSyncManager_) return cloudSyncManager_;
    return OVCloudSyncManager::sharedInstance();
}

bool OVCEditProfileViewModel::isEmailVerified() const { return ovcUser_ && ovcUser_->isEmailVerified(); }

bool OVCEditProfileViewModel::isUseSignInWith() const { return ovcUser_ && ovcUser_->isUseSignInWith(); }

// Reads the session's current user, not ovcUser_, as mfaClick does, so the row's text and its
// action are decided from the same source. No session or no user reads as disabled.
std::string OVCEditProfileViewModel::mfaStateTitle() const {
    auto session = ovcAuth();
    auto user = session ? session->user() : nullptr;
    return localizedText(user && user->isMFAEnabled() ? "SubscriptionsStateActive" : "DisabledTitle");
}

bool OVCEditProfileViewModel::needsShowEmailVerification() const {
    return !isEmailVerified() && ovcUser_ && userEmail_ == ovcUser_->email().value_or("");
}

cg::ImagePtr OVCEditProfileViewModel::takePickedImage(const cg::ImagePtr& image) {
    // A null picture leaves the current userImage_ in place.
    if (!image) return nullptr;
    const fnd::Size size = image->size();
    const double scale = image->scale();
    cg::ImagePtr taken = image;
    // Size times scale gives pixels: 100 by 80 points at scale 3 are 300 by 240 pixels, so the
    // longer side is over 256 and the picture is resized. Exactly 256 is kept.
    if (std::max(size.width * scale, size.height * scale) > kAvatarSide)
        taken = UIImageExtensions::resizedImageToSize(image, fnd::Size(kAvatarSide, kAvatarSide));
    userImage_ = taken;
    return taken;
}

void OVCEditProfileViewModel::verifyEmail() {
    // The flags ask for the e-mail and not the phone; nullopt says that no delivery details are at
    // hand.
    if (auto coordinator = delegate()) coordinator->editProfileViewModelNeedsVerificationEmail(true, false, std::nullopt);
}

void OVCEditProfileViewModel::backButtonDidPress() {
    if (auto coordinator = delegate()) coordinator->editProfileViewModelBackButtonDidPress();
}

void OVCEditProfileViewModel::changePassword() {
    if (auto coordinator = delegate()) coordinator->editProfileViewModelChangePassword();
}

void OVCEditProfileViewModel::mfaClick() {
    auto coordinator = delegate();
    if (!coordinator) return;
    auto session = ovcAuth();
    auto user = session ? session->user() : nullptr;
    // A missing session or user counts as two-factor being off and leads to the set-up, not to the
    // settings.
    if (user && user->isMFAEnabled()) {
        coordinator->editProfileViewModelOpenMFASettings();
    } else {
        coordinator->editProfileViewModelConfigureMFA();
    }
}

// Takes the optional as the completions deliver it; without an error nothing is shown.
void OVCEditProfileViewModel::showError(const std::optional<fnd::Error>& error) {
    if (!error) return;
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlertWithMessage(error->localizedDescription());
}

void OVCEditProfileViewModel::stopActivity() {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
}

void OVCEditProfileViewModel::updateUser() {
    auto session = ovcAuth();
    if (!ovcUser_ || !session) return;
    // The record is filled before the request because the session is given the record itself, not
    // the separate values.
    ovcUser_->setAvatar(userImage_);
    ovcUser_->setName(userName_);
    ovcUser_->setEmail(userEmail_);
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    // A pending request holds the model weakly and so does not prolong its life.
    std::weak_ptr<OVCEditProfileViewModel> weak = weak_from_this();
    session->updateUser(ovcUser_, [weak](const std::optional<std::vector<OVCCodeDeliveryDetails>>& details,
                                         const std::optional<fnd::Error>& error) {
        // Details and error are captured by value, since the completion's references need not
        // outlive it while the block waits on the main queue.
        onMain(weak, [details, error](OVCEditProfileViewModel& model) {
            // The session's record is adopted first because isEmailVerified below reads ovcUser_
            // and has to judge the state after the update.
            if (auto session = model.ovcAuth(); session && session->user()) model.ovcUser_ = session->user();
            model.stopActivity();
            if (error) return model.showError(error);
            auto coordinator = model.delegate();
            if (!coordinator) return;
            if (details && !details->empty()) {
                // Delivery details take precedence over the verified flag. An entry for "email"
                // opens the verification with these details; a list with entries for other
                // attributes only ends the editing.
                const bool email = std::any_of(details->begin(), details->end(),
                                               [](const OVCCodeDeliveryDetails& d) { return d.attributeName == "email"; });
                if (email) return coordinator->editProfileViewModelNeedsVerificationEmail(true, false, details);
                return coordinator->editProfileViewModelEditingWasCompleted();
            }
            // Without details the verified flag decides between the verification and the end of
            // the editing.
            if (!model.isEmailVerified()) return coordinator->editProfileViewModelNeedsVerificationEmail(true, false, std::nullopt);
            coordinator->editProfileViewModelEditingWasCompleted();
        });
    });
}

void OVCEditProfileViewModel::deleteUser() {
    // Without a screen nobody can confirm, so nothing is deleted.
    auto screen = uiDelegate();
    if (!screen) return;
    auto alert = OVAlertModel::alertWithTitle(std::nullopt, localizedText("GDPRAccountDeleteMessage"), OVAlertModel::Alert);
    std::weak_ptr<OVCEditProfileViewModel> weak = weak_from_this();
    auto remove = OVAlertAction::actionWithTitle(localizedText("DeleteShortButtonTitle"), OVAlertAction::Destructive,
                                                 [weak](const OVAlertAction&) {
                                                     auto model = weak.lock();
                                                     if (!model) return;
                                                     // The service is read when Delete is pressed, not
                                                     // when the alert is built, so a change in between
                                                     // still counts.
                                                     auto sync = model->cloudSyncManager();
                                                     if (sync && sync->serviceType() == kCloudServiceType) {
                                                         model->showDisableSyncAlertBeforeDelete();
                                                     } else {
                                                         model->deleteData();
                                                     }
                                                 });
    remove->setAccessibilityIdentifier("editProfile.delete.confirm");
    alert->addAction(remove);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    screen->baseViewModelUIDelegateShowAlert(alert);
}

void OVCEditProfileViewModel::showDisableSyncAlertBeforeDelete() {
    auto screen = uiDelegate();
    if (!screen) return;
    auto alert = OVAlertModel::alertWithTitle(localizedText("GDPRDisableSyncTitle"), localizedText("GDPRDisableSyncMessage"),
                                              OVAlertModel::Alert);
    std::weak_ptr<OVCEditProfileViewModel> weak = weak_from_this();
    auto disable = OVAlertAction::actionWithTitle(localizedText("GDPRDisableSyncButton"), OVAlertAction::Default,
                                                  [weak](const OVAlertAction&) {
                                                      if (auto model = weak.lock()) model->disableSyncBeforeDelete();
                                                  });
    disable->setAccessibilityIdentifier("editProfile.delete.disableSync");
    alert->addAction(disable);
    // Declining the switch-off cancels the whole deletion.
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    screen->baseViewModelUIDelegateShowAlert(alert);
}

void OVCEditProfileViewModel::disableSyncBeforeDelete() {
    auto sync = cloudSyncManager();
    // With no sync manager there is nothing to switch off and the deletion goes straight on.
    if (!sync) return deleteData();
    std::weak_ptr<OVCEditProfileViewModel> weak = weak_from_this();
    // The deletion waits for the switch's completion, so the data request does not overtake the
    // switch-off. The type 0 differs from kCloudServiceType, the one value deleteUser asks about.
    sync->setServiceType(0, [weak] { onMain(weak, [](OVCEditProfileViewModel& model) { model.deleteData(); }); });
}

void OVCEditProfileViewModel::deleteData() {
    if (!dataSubjectRightsRequestManager_) return;
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    // The answer arrives on the interface client's thread.
    std::weak_ptr<OVCEditProfileViewModel> weak = weak_from_this();
    dataSubjectRightsRequestManager_->requestDeleteWithCompletionBlock(
        [weak](bool success, const std::optional<fnd::Error>& error) {
            onMain(weak, [success, error](OVCEditProfileViewModel& model) {
                // Only success without an error goes on. In that case the activity keeps running
                // and is stopped after the local sign-out.
                if (!success || error) {
                    model.stopActivity();
                    // The user stays signed in; a failure without an error still says so.
                    if (auto screen = model.uiDelegate())
                        screen->baseViewModelUIDelegateShowAlertWithMessage(
                            error ? error->localizedDescription() : localizedText("ErrorDialogTitle"));
                    return;
                }
                model.signOutUserAfterDeleteData();
            });
        });
}

void OVCEditProfileViewModel::signOutUserAfterDeleteData() {
    auto session = ovcAuth();
    if (!session) return;
    std::weak_ptr<OVCEditProfileViewModel> weak = weak_from_this();
    // The local sign-out comes first; an error there is shown and ends the chain before the
    // federated sign-out.
    session->localSignOut(OVCAuth::Completion([weak](bool, const std::optional<fnd::Error>& error) {
        onMain(weak, [error](OVCEditProfileViewModel& model) {
            model.stopActivity();
            if (error) return model.showError(error);
            // The reference is good only while this block runs, so the next completion needs a
            // weak pointer of its own.
            std::weak_ptr<OVCEditProfileViewModel> again = model.weak_from_this();
            // The user and error of this completion are ignored: the data are deleted and the
            // local session is closed by now, so the coordinator is told either way.
            FederatedSignIn::signOutWithCompletionHandler([again](const std::shared_ptr<OVCUser>&, const std::optional<fnd::Error>&) {
                onMain(again, [](OVCEditProfileViewModel& model) {
                    if (auto coordinator = model.delegate()) coordinator->editProfileViewModelUserDeleted();
                });
            });
        });
    }));
}

bool OVCEditProfileViewModel::verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator&) {
    // The flag is set before the screen is told, because the screen's refresh depends on
    // isEmailVerified, which reads this record.
    if (ovcUser_) ovcUser_->setEmailVerified(true);
    if (auto screen = uiDelegate()) screen->editProfileViewModelUpdateVerificationStatus();
    return true;
}

// Unlike the e-mail callback this leaves the verified flag alone and only has the screen refresh.
bool OVCEditProfileViewModel::verifyCodeCoordinatorVerificationCompleted(OVCVerifyCodeBaseCoordinator&) {
    if (auto screen = uiDelegate()) screen->editProfileViewModelUpdateVerificationStatus();
    return true;
}

}  // namespace orv
