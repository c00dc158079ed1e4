/*
 * Shares the code request, resend and check between the e-mail and phone steps. Each subclass
 * supplies its texts and request-time key and passes the matching OVCAuth member functions to
 * requestCodeWith, resendCodeWith and verifyCodeWith. start comes first and decides whether a code
 * must be requested or one is already on its way. The answers hold the model weakly, stop the
 * activity, and then go to the UI delegate, the flow delegate and the delivery code manager, which
 * keeps the resend window.
 */
#include "app/features/account/verification/OVCBaseVerifyCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/OVCVerifiedEmailSubscription.h"

namespace orv {

std::shared_ptr<OVCAuth> OVCBaseVerifyCodeViewModel::ovcAuth() const {
    // A session set on the model wins over the shared one.
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

std::string OVCBaseVerifyCodeViewModel::userIdForKey() const {
    const auto auth = ovcAuth();
    const auto user = auth ? auth->user() : nullptr;
    return user ? user->userId().value_or("") : std::string();
}

void OVCBaseVerifyCodeViewModel::start() {
    // The flag keeps repeated starts from requesting a second code, even if the first request
    // failed and saved no time. While an earlier request is still fresh, the flag stays unset and
    // just the countdown resumes.
    if (!codeRequested_ && deliveryCodeManager_ && deliveryCodeManager_->isExpiredOldRequest()) {
        codeRequested_ = true;
        if (!codeDeliveryDetailsList_ || codeDeliveryDetailsList_->empty()) {
            requestCode();
            return;
        }
        // The step before this one had a code sent: its time starts the window.
        deliveryCodeManager_->saveRequestTime();
    }
    if (deliveryCodeManager_) deliveryCodeManager_->startResendCodeTimerIfNeeds();
}

void OVCBaseVerifyCodeViewModel::closeButtonDidPress() {
    if (auto flow = delegate()) flow->verifyCodeViewModelVerificationCancel(*this);
}

void OVCBaseVerifyCodeViewModel::showError(const std::optional<fnd::Error>& error) {
    // A missing error and one with an empty description both end in the general error text, so the
    // alert is not blank.
    const std::string description = error ? error->localizedDescription() : std::string();
    if (auto ui = uiDelegate()) {
        ui->baseViewModelUIDelegateShowAlertWithMessage(description.empty() ? localizedText("ErrorDialogTitle")
                                                                             : description);
    }
}

// Used for the first request, where a failure ends the step: its dialog's button cancels the flow.
// The request is a pointer to an OVCAuth member, called on a temporary shared pointer that holds
// the session for the length of the call.
void OVCBaseVerifyCodeViewModel::requestCodeWith(Request request) {
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<OVCBaseVerifyCodeViewModel> weak = shared_from_this();
    ((*ovcAuth()).*request)([weak](const std::optional<OVCCodeDeliveryDetails>&, const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        auto ui = model->uiDelegate();
        if (ui) ui->baseViewModelUIDelegateStopActivity();
        if (error) {
            const std::string description = error->localizedDescription();
            if (!ui) return;
            ui->baseViewModelUIDelegateShowDialog(
                description.empty() ? localizedText("ErrorDialogTitle") : description, localizedText("OkButtonTitle"),
                std::string(),
                [weak] {
                    // Held weakly so that an open dialog does not keep the model alive.
                    if (auto later = weak.lock()) {
                        if (auto flow = later->delegate()) flow->verifyCodeViewModelVerificationCancel(*later);
                    }
                },
                nullptr);
            return;
        }
        if (auto manager = model->deliveryCodeManager()) {
            // Save the time before starting the countdown, which is measured from it.
            manager->saveRequestTime();
            manager->startResendCodeTimerIfNeeds();
        }
    });
}

// Unlike the first request, a failed resend shows an alert and leaves the flow open, since an
// earlier code may still be at hand. With clearAlways the code field is emptied on any answer,
// otherwise on an error alone; the two conditions exclude each other, so it is cleared once at
// most.
void OVCBaseVerifyCodeViewModel::resendCodeWith(Request request, bool clearAlways) {
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<OVCBaseVerifyCodeViewModel> weak = shared_from_this();
    ((*ovcAuth()).*request)([weak, clearAlways](const std::optional<OVCCodeDeliveryDetails>&,
                                               const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        auto ui = model->uiDelegate();
        if (ui) ui->baseViewModelUIDelegateStopActivity();
        if (clearAlways && ui) ui->verifyCodeViewModelUIDelegateClearCodeTextField();
        if (error) {
            model->showError(error);
            if (!clearAlways && ui) ui->verifyCodeViewModelUIDelegateClearCodeTextField();
            return;
        }
        if (auto manager = model->deliveryCodeManager()) {
            manager->saveRequestTime();
            manager->startResendCodeTimerIfNeeds();
        }
        if (ui) ui->baseViewModelUIDelegateShowAlertWithMessage(localizedText("AWSEmailResendConfirmationComplete"));
    });
}

// Checks the code and on success runs afterVerified, which may be null, then tells the flow, then
// removes the saved request time. The local shared pointer keeps the model alive for that last
// step even if the flow drops it.
void OVCBaseVerifyCodeViewModel::verifyCodeWith(Verify verify, const std::string& code,
                                                std::function<void()> afterVerified) {
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<OVCBaseVerifyCodeViewModel> weak = shared_from_this();
    ((*ovcAuth()).*verify)(code, [weak, afterVerified](bool verified, const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        auto ui = model->uiDelegate();
        if (ui) ui->baseViewModelUIDelegateStopActivity();
        if (!verified) {
            // A refusal without an error still says something went wrong.
            model->showError(error);
            if (ui) ui->verifyCodeViewModelUIDelegateClearCodeTextField();
            return;
        }
        if (afterVerified) afterVerified();
        if (auto flow = model->delegate()) flow->verifyCodeViewModelVerificationSuccess(*model);
        if (auto manager = model->deliveryCodeManager()) manager->removeRequestTime();
    });
}

OVCVerifyEmailViewModel::OVCVerifyEmailViewModel(std::string email, DeliveryDetailsList deliveryDetails)
    : email_(std::move(email)) {
    // A non-empty list tells start that a code was already sent, so it saves the time instead of
    // requesting another.
    setCodeDeliveryDetailsList(std::move(deliveryDetails));
}

std::string OVCVerifyEmailViewModel::title() const { return localizedText("AWSEmailNeedConfirmationTitle"); }

std::string OVCVerifyEmailViewModel::info() const {
    return formatLocalized(localizedText("AWSNeedEmailConfirmMessage"), {email_});
}

std::string OVCVerifyEmailViewModel::requestTimeKey() const {
    // The same format as in OVAVerifyUserEmailViewModel; changing one alone would give the two
    // steps separate resend windows for the same address and user.
    return formatLocalized("EmailCodeRequestTimeKey-%@-%@", {email_, userIdForKey()});
}

void OVCVerifyEmailViewModel::requestCode() { requestCodeWith(&OVCAuth::requestEmailVerificationCode); }

// Clears the typed code on any answer, while the phone step keeps it when the resend succeeds.
void OVCVerifyEmailViewModel::resendCode() { resendCodeWith(&OVCAuth::requestEmailVerificationCode, true); }

void OVCVerifyEmailViewModel::verifyCode(const std::string& code) {
    std::weak_ptr<OVCBaseVerifyCodeViewModel> weak = shared_from_this();
    // The block is stored in the session's answer, so it takes the model weakly instead of
    // capturing this.
    verifyCodeWith(&OVCAuth::verifyEmailCode, code, [weak] {
        if (auto model = weak.lock()) subscribeVerifiedEmail(model->ovcAuth(), "OVCVerifyUserEmailViewModel");
    });
}

OVCVerifyPhoneViewModel::OVCVerifyPhoneViewModel(std::string phone, DeliveryDetailsList deliveryDetails)
    : phone_(std::move(phone)) {
    setCodeDeliveryDetailsList(std::move(deliveryDetails));
}

std::string OVCVerifyPhoneViewModel::title() const { return localizedText("OVCVerificationPhoneTitle"); }

std::string OVCVerifyPhoneViewModel::info() const {
    return formatLocalized(localizedText("OVCEnterVerifyPhoneInfo"), {phone_});
}

std::string OVCVerifyPhoneViewModel::requestTimeKey() const {
    // Its own prefix keeps the phone window apart from the e-mail one for the same user.
    return formatLocalized("PhoneCodeRequestTimeKey-%@-%@", {phone_, userIdForKey()});
}

void OVCVerifyPhoneViewModel::requestCode() { requestCodeWith(&OVCAuth::requestPhoneNumberVerificationCode); }

void OVCVerifyPhoneViewModel::resendCode() { resendCodeWith(&OVCAuth::requestPhoneNumberVerificationCode, false); }

void OVCVerifyPhoneViewModel::verifyCode(const std::string& code) {
    // No extra step follows a verified phone number, so the flow is told directly.
    verifyCodeWith(&OVCAuth::verifyPhoneNumberCode, code, nullptr);
}

}  // namespace orv
