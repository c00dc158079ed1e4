/*
 * Carries a switch-off from the toggle to the session's answer, with turningOff_ marking that one
 * is under way. disableMFAClick sets the flag and asks the view for a confirmation; OK hands over
 * to the coordinator, which must answer with turnOffAfterReauthentication or
 * reauthenticationCancelled. The request's result ends in turnedOff. The flag is cleared there on
 * success and in keepOn otherwise, so a path that reached neither would leave later toggles
 * ignored.
 */
#include "app/features/account/twofactor/OVMFASettingsViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

std::shared_ptr<OVMFASettingsViewModel> OVMFASettingsViewModel::initWithUser(std::shared_ptr<OVCUser> user,
                                                                             std::shared_ptr<OVCAuth> ovcAuth) {
    std::shared_ptr<OVMFASettingsViewModel> model(new OVMFASettingsViewModel(std::move(user), std::move(ovcAuth)));
    // The model owns the switch row, which holds this handler, so a strong capture would keep the
    // model alive for good.
    std::weak_ptr<OVMFASettingsViewModel> weak = model;
    // Whatever the switch now shows, a toggle means the user wants two-factor sign-in off.
    model->mfaCellViewModel_->setSwitchToggleHandler([weak](bool) {
        if (auto self = weak.lock()) self->disableMFAClick();
    });
    return model;
}

OVMFASettingsViewModel::OVMFASettingsViewModel(std::shared_ptr<OVCUser> user, std::shared_ptr<OVCAuth> ovcAuth)
    : user_(std::move(user)), ovcAuth_(std::move(ovcAuth)) {
    // Without a user the switch starts off.
    mfaCellViewModel_ = std::make_shared<OVSwitchCellViewModel>(localizedText("MFATitle"), user_ && user_->isMFAEnabled());
    recoveryCodeCellViewModel_ = std::make_shared<OVTableCellViewModel>(localizedText("MFARecoveryKey"), 1);
    hintCellViewModel_ = std::make_shared<OVHintCellViewModel>(localizedText("MFASetupSuccessHelp"));
}

// The order here is tied to numberOfRowsInSection, which reports 3, and to
// didSelectRowAtIndexPath, which takes row 1 as the recovery key. A new or moved row means
// changing them together.
std::shared_ptr<OVViewModelProtocol> OVMFASettingsViewModel::viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) {
    if (indexPath.section != 0) return nullptr;
    switch (indexPath.row) {
        case 0: return mfaCellViewModel_;
        case 1: return recoveryCodeCellViewModel_;
        case 2: return hintCellViewModel_;
        default: return nullptr;
    }
}

void OVMFASettingsViewModel::didSelectRowAtIndexPath(const ui::IndexPath& indexPath) {
    if (indexPath.section != 0 || indexPath.row != 1) return;
    if (auto coordinator = coordinatorDelegate_.lock()) coordinator->mfaSettingsViewModelDelegateRecoveryCodeDidPress(*this);
}

void OVMFASettingsViewModel::cancelClick() {
    if (auto coordinator = coordinatorDelegate_.lock()) coordinator->mfaSettingsViewModelDelegateCancelDidPress(*this);
}

void OVMFASettingsViewModel::disableMFAClick() {
    if (turningOff_) return;
    auto view = viewDelegate();
    // With no view there is nobody to confirm, so the switch goes back on and the flag stays clear
    // for the next toggle.
    if (!view) {
        keepOn();
        return;
    }
    turningOff_ = true;
    std::weak_ptr<OVMFASettingsViewModel> weak = weak_from_this();
    auto alert = OVAlertModel::alertWithTitle(localizedText("MFATitle"), localizedText("MFADisableMessage"),
                                              OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), OVAlertAction::Cancel,
                                                    [weak](const OVAlertAction&) {
                                                        if (auto self = weak.lock()) self->keepOn();
                                                    }));
    alert->addAction(OVAlertAction::actionWithTitle(
        localizedText("OkButtonTitle"), OVAlertAction::Default, [weak](const OVAlertAction&) {
            // The password step is asked for on a later turn of the main queue, after the alert's
            // handler has returned. The model or coordinator may be gone by then, so both are
            // locked again inside.
            fnd::DispatchQueue::main().async([weak] {
                auto self = weak.lock();
                if (!self) return;
                auto coordinator = self->coordinatorDelegate_.lock();
                if (!coordinator) {
                    self->keepOn();
                    return;
                }
                coordinator->mfaSettingsViewModelNeedsPassword(*self);
            });
        }));
    view->baseViewModelUIDelegateShowAlert(alert);
}

void OVMFASettingsViewModel::reauthenticationCancelled() {
    // A cancel that arrives when no switch-off is under way changes nothing.
    if (turningOff_) keepOn();
}

void OVMFASettingsViewModel::turnOffAfterReauthentication() {
    turningOff_ = true;
    if (auto view = viewDelegate()) view->baseViewModelUIDelegateStartActivity();
    if (!ovcAuth_) {
        // With no session nothing is sent, and the case takes the ordinary failure path, which
        // also stops the activity started above.
        turnedOff(false, std::nullopt);
        return;
    }
    std::weak_ptr<OVMFASettingsViewModel> weak = weak_from_this();
    ovcAuth_->setMFAEnabled(false, [weak](bool success, const std::optional<fnd::Error>& error) {
        // The success flag and the error are copied into the block, since the callback's reference
        // may not outlive the call.
        fnd::DispatchQueue::main().async([weak, success, error] {
            if (auto self = weak.lock()) self->turnedOff(success, error);
        });
    });
}

// The activity stops first on both paths, ahead of the coordinator's next step or the failure
// alert. The user's flag changes to off just on success, before the coordinator is told.
void OVMFASettingsViewModel::turnedOff(bool success, const std::optional<fnd::Error>& error) {
    if (auto view = viewDelegate()) view->baseViewModelUIDelegateStopActivity();
    if (success) {
        turningOff_ = false;
        if (user_) user_->setMfaEnabled(false);
        if (auto coordinator = coordinatorDelegate_.lock()) coordinator->mfaSettingsViewModelDidTurnOffMFA(*this);
        return;
    }
    keepOn();
    if (auto view = viewDelegate()) {
        view->baseViewModelUIDelegateShowAlertWithMessage(error ? error->localizedDescription() : std::string());
    }
}

// Restores the local state without contacting the session: the flag is cleared, and the user and
// the switch are both set to on so that they agree before the view is told.
void OVMFASettingsViewModel::keepOn() {
    turningOff_ = false;
    if (user_) user_->setMfaEnabled(true);
    mfaCellViewModel_->switchOn()->setValue(true);
    if (auto view = viewDelegate()) view->mfaSettingsViewModelDelegateEnableMFA(*this);
}

}  // namespace orv
