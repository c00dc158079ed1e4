/*
 * Takes an invitation code and carries it through a chain of checks until it is sent for
 * acceptance. Under service type 2 the code goes out at once; otherwise a dialog comes first, and
 * its OK leads through sign-in, email verification and the switch of service. Each step either
 * calls the next one or tells the delegate what is lacking and returns, so the chain goes on only
 * when one of the public steps is called again. The code waits in inviteCode_ all the while, and a
 * newly accepted entry overwrites it.
 */
#include "app/features/account/sharing/BaseEnterInviteCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/sharing/AcceptInvitationHelper.h"
#include "app/features/account/sharing/AcceptInvitationServices.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

BaseEnterInviteCodeViewModel::BaseEnterInviteCodeViewModel(std::shared_ptr<OVCodeFormatter> codeFormatter)
    : codeFormatter_(std::move(codeFormatter)) {}

// Defined here because the header only forward-declares OVCAcceptInviteCodeLogic, and unique_ptr
// needs the complete type to delete it.
BaseEnterInviteCodeViewModel::~BaseEnterInviteCodeViewModel() = default;

// Gives null when no UI delegate is set, and also when the one set implements only the base
// interface, so callers test the result.
std::shared_ptr<BaseEnterInviteCodeViewModelUIDelegate> BaseEnterInviteCodeViewModel::enterCodeUIDelegate() const {
    return std::dynamic_pointer_cast<BaseEnterInviteCodeViewModelUIDelegate>(uiDelegate());
}

OVCAcceptInviteCodeLogic& BaseEnterInviteCodeViewModel::acceptLogic() {
    if (!acceptLogic_) acceptLogic_ = std::make_unique<OVCAcceptInviteCodeLogic>();
    return *acceptLogic_;
}

void BaseEnterInviteCodeViewModel::didEnterInviteCode(const std::string& code) {
    // A code of another form is ignored here; the screens decide what the user sees.
    if (AcceptInvitationHelper::detectSyncTypeByInviteCode(code) != 2) return;
    didEnterOrvaneCloudInviteCode(code);
}

void BaseEnterInviteCodeViewModel::didEnterOrvaneCloudInviteCode(const std::string& code) {
    inviteCode_ = code;
    const auto& services = AcceptInvitationServices::shared();
    // An unset callback counts as 0 and so ends in the last branch, the dialog with the turn-on
    // message.
    const int64_t service = services.serviceType ? services.serviceType() : 0;
    if (service == 2) {
        handleOVCInviteCode();
    } else if (service == 1) {
        showEnableOVCSync(localizedText("ChangeCloudKitSyncTypeToOVC"));
    } else {
        showEnableOVCSync(localizedText("OVCSyncTurnOnMessage"));
    }
}

void BaseEnterInviteCodeViewModel::showEnableOVCSync(const std::string& title) {
    auto screen = enterCodeUIDelegate();
    if (!screen) return;
    // Both dialog blocks hold the model weakly: if it is gone when a button is tapped, the tap
    // does nothing.
    std::weak_ptr<BaseEnterInviteCodeViewModel> weak = shared_from_this();
    screen->baseViewModelUIDelegateShowDialog(
        title, localizedText("OkButtonTitle"), localizedText("CancelButtonTitle"),
        [weak] {
            if (auto model = weak.lock()) model->awsLoginIfNeedAndHandleOVCInviteCode();
        },
        [weak] {
            // Cancel restarts scanning on screens that override the call. The typing screen keeps
            // the empty default, so there the entered code simply stays.
            auto model = weak.lock();
            if (auto shown = model ? model->enterCodeUIDelegate() : nullptr) {
                shown->baseEnterInviteCodeViewModelUIDelegateStartQRReading();
            }
        });
}

void BaseEnterInviteCodeViewModel::awsLoginIfNeedAndHandleOVCInviteCode() {
    const auto& services = AcceptInvitationServices::shared();
    // An unset callback counts as signed out. Nothing waits here: the method returns after telling
    // the delegate.
    if (services.isLoggedIn && services.isLoggedIn()) {
        verifyEmailIfNeedAndHandleOVCInviteCode();
    } else if (auto owner = delegate()) {
        owner->baseEnterInviteCodeViewModelNeedAWSAuth();
    }
}

void BaseEnterInviteCodeViewModel::verifyEmailIfNeedAndHandleOVCInviteCode() {
    const auto& services = AcceptInvitationServices::shared();
    if (services.isEmailVerified && services.isEmailVerified()) {
        enableOVCSyncTypeAndHandleInviteCode();
    } else if (auto owner = delegate()) {
        owner->baseEnterInviteCodeViewModelNeedsEmailVerification();
    }
}

void BaseEnterInviteCodeViewModel::enableOVCSyncTypeAndHandleInviteCode() {
    const auto& services = AcceptInvitationServices::shared();
    if (!services.setServiceType) return;
    // Weak, unlike the reply block in handleOVCInviteCode: a model released during the switch
    // sends no code.
    std::weak_ptr<BaseEnterInviteCodeViewModel> weak = shared_from_this();
    // A failed switch ends the handling without a message.
    services.setServiceType(2, [weak](bool success) {
        auto model = weak.lock();
        if (model && success) model->handleOVCInviteCode();
    });
}

void BaseEnterInviteCodeViewModel::handleOVCInviteCode() {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    // The finish block keeps the model until the reply.
    auto self = shared_from_this();
    acceptLogic().handleInviteCode(inviteCode_, [self](bool success, const std::optional<fnd::Error>& error) {
        // Has to precede the clearing further down: the typing screen's stopActivity shows Done
        // again, and the clearing then hides it for the emptied field.
        if (auto screen = self->uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
        if (success) {
            auto synchronize = AcceptInvitationServices::shared().setNeedsSynchronize;
            if (synchronize) fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async(synchronize);
            if (auto owner = self->delegate()) owner->baseEnterInviteCodeViewModelInvitationWasHandled(true);
            return;
        }
        // A failure without an error still needs a text for the alert, so it becomes code -1. Only
        // code -3 in this domain gets the user-limit title; -1, or -3 from another domain, is
        // shown untitled.
        const fnd::Error shown = error.value_or(fnd::Error("OrvaneErrorDomain", -1));
        const bool limit = shown.domain == "OrvaneErrorDomain" && shown.code == -3;
        auto alert = OVAlertModel::alertWithTitle(
            limit ? std::optional<std::string>(localizedText("ShareLimitUsersPerProfileErrorShareAcceptTitle"))
                  : std::nullopt,
            shown.localizedDescription(), OVAlertModel::Alert);
        alert->addAction(OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"), 0, nullptr));
        if (auto screen = self->enterCodeUIDelegate()) {
            screen->baseViewModelUIDelegateShowAlert(alert);
            screen->baseEnterInviteCodeViewModelUIDelegateClearInviteCodeTextField();
        }
        // Scanning answers false here, so its owner hears of the failure right after the alert is
        // requested, without waiting for OK.
        if (!self->allowReEnterInviteCode()) {
            if (auto owner = self->delegate()) owner->baseEnterInviteCodeViewModelInvitationWasHandled(false);
        }
    });
}

void BaseEnterInviteCodeViewModel::backButtonDidPress() {
    if (auto owner = delegate()) owner->baseEnterInviteCodeViewModelBackButtonDidPress();
}

void ScanQRCodeViewModel::didSelectEnterInviteCode() {
    if (auto owner = scanDelegate_.lock()) owner->scanQRCodeViewModelDidSelectEnterInviteCode();
}

}  // namespace orv
