/*
 * Drives the e-mail code check for the newer screen. Setting the address picks the request-time
 * key, and the delivery code manager then decides whether a code is requested at once or a timer
 * waits for the end of the resend window. Requests and checks go to the account session, whose
 * answers are passed to the view delegate, and success also goes to the coordinator. The model
 * must already be owned by a shared_ptr when these methods run, since they call shared_from_this.
 */
#include "app/features/account/verification/OVAVerifyUserEmailViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/OVCVerifiedEmailSubscription.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Timer.h"

namespace orv {

OVAVerifyUserEmailViewModel::OVAVerifyUserEmailViewModel(std::shared_ptr<OVCAuth> ovcAuth,
                                                         std::shared_ptr<OVCodeFormatter> codeFormatter)
    : ovcAuth_(std::move(ovcAuth)),
      codeFormatter_(std::move(codeFormatter)),
      deliveryCodeManager_(std::make_shared<OVCDeliveryCodeManager>()) {}

OVAVerifyUserEmailViewModel::~OVAVerifyUserEmailViewModel() {
    // The timer's block holds the model weakly, so this just drops a wake-up that would do
    // nothing.
    if (allowsResendTimer_) allowsResendTimer_->invalidate();
}

void OVAVerifyUserEmailViewModel::setEmail(const std::string& email) {
    email_ = email;
    updateRequestTimeKey();
}

void OVAVerifyUserEmailViewModel::updateRequestTimeKey() {
    const auto user = ovcAuth_ ? ovcAuth_->user() : nullptr;
    const std::string userId = user ? user->userId().value_or("") : std::string();
    // The key must be set before the expiry check below, which asks about the request stored under
    // it. With no user, or a user without an id, the last part is empty.
    deliveryCodeManager_->setRequestTimeKey(formatLocalized("EmailCodeRequestTimeKey-%@-%@", {email_, userId}));
    if (deliveryCodeManager_->isExpiredOldRequest()) {
        resendVerificationCode();
    } else {
        scheduleDidUpdateAllowsResendIfNeeded();
    }
}

void OVAVerifyUserEmailViewModel::scheduleDidUpdateAllowsResendIfNeeded() {
    // Dropping the old timer first leaves at most one notice pending, even when a new request
    // moves the allowed date.
    if (allowsResendTimer_) allowsResendTimer_->invalidate();
    allowsResendTimer_.reset();
    if (allowsResend()) return;
    // With the allowed date at 1000 s and the clock at 940 s the wait is 60 s. If the date passes
    // after the check above, the negative wait is raised to 0.
    const double wait = allowedResendDate().timeIntervalSince1970() - fnd::Clock::current()->now().timeIntervalSince1970();
    std::weak_ptr<OVAVerifyUserEmailViewModel> weak = shared_from_this();
    allowsResendTimer_ = fnd::Timer::scheduledTimer(std::max(wait, 0.0), false, [weak](fnd::Timer&) {
        if (auto model = weak.lock()) model->notifyDidUpdateAllowsResend();
    });
}

void OVAVerifyUserEmailViewModel::notifyDidUpdateAllowsResend() {
    if (auto view = viewDelegate()) view->verifyUserEmailViewModelDidUpdateAllowsResend(*this);
}

void OVAVerifyUserEmailViewModel::setVerificationCode(const std::string& code) {
    verificationCode_ = code;
    if (auto view = viewDelegate()) view->verifyUserEmailViewModelDidUpdateAllowsVerify(*this);
}

bool OVAVerifyUserEmailViewModel::allowsVerify() const {
    // Without a formatter no code counts as valid, so verify stays blocked.
    return codeFormatter_ && codeFormatter_->isCodeValid(verificationCode_);
}

fnd::Date OVAVerifyUserEmailViewModel::allowedResendDate() const { return deliveryCodeManager_->allowedResendDate(); }

bool OVAVerifyUserEmailViewModel::allowsResend() const { return !deliveryCodeManager_->isResendTimerActive(); }

void OVAVerifyUserEmailViewModel::resendVerificationCode() {
    if (auto view = viewDelegate()) view->verifyUserEmailViewModelWillResend(*this);
    if (!ovcAuth_) return;
    std::weak_ptr<OVAVerifyUserEmailViewModel> weak = shared_from_this();
    ovcAuth_->requestEmailVerificationCode(
        [weak](const std::optional<OVCCodeDeliveryDetails>& details, const std::optional<fnd::Error>& error) {
            auto model = weak.lock();
            if (!model) return;
            // Sent for failure too, ahead of the failure notice, so the view can end its activity
            // first. Failure is judged by missing details, not by the error, which may be empty.
            if (auto view = model->viewDelegate()) view->verifyUserEmailViewModelDidResend(*model);
            if (!details) {
                if (auto view = model->viewDelegate()) view->verifyUserEmailViewModelDidFailResendWithError(*model, error);
                return;
            }
            // Saved on success alone, so a failed request does not start a new wait, and saved
            // before the notices because they read the new window.
            model->deliveryCodeManager_->saveRequestTime();
            // The session answers on the main thread; the notices go out there.
            const auto notify = [weak] {
                if (auto later = weak.lock()) {
                    // The view first learns that resending is barred again; the timer is then set
                    // for the end of that wait.
                    later->notifyDidUpdateAllowsResend();
                    later->scheduleDidUpdateAllowsResendIfNeeded();
                }
            };
            // A sync onto the main queue from the main thread would deadlock, hence the direct
            // call.
            if (fnd::isMainThread()) {
                notify();
            } else {
                fnd::DispatchQueue::main().sync(notify);
            }
        });
}

void OVAVerifyUserEmailViewModel::verify() {
    if (!allowsVerify() || !ovcAuth_) return;
    if (auto view = viewDelegate()) view->verifyUserEmailViewModelWillVerify(*this);
    std::weak_ptr<OVAVerifyUserEmailViewModel> weak = shared_from_this();
    ovcAuth_->verifyEmailCode(verificationCode_, [weak](bool verified, const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        if (auto view = model->viewDelegate()) view->verifyUserEmailViewModelDidVerify(*model);
        if (!verified) {
            if (auto view = model->viewDelegate()) view->verifyUserEmailViewModelDidFailVerifyWithError(*model, error);
            return;
        }
        // The local shared pointer keeps the model alive through the coordinator's call, even if
        // the coordinator lets go of it there.
        subscribeVerifiedEmail(model->ovcAuth_, "OVAVerifyUserEmailViewModel");
        if (auto coordinator = model->coordinatorDelegate()) coordinator->verifyUserEmailViewModelDidFinish(*model);
    });
}

void OVAVerifyUserEmailViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->verifyUserEmailViewModelDidCancel(*this);
}

}  // namespace orv
