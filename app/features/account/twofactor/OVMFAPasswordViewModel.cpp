/*
 * Runs one re-authentication at a time and reports it to the screen and the coordinator. working_
 * stays set through the code step until finished or backClick clears it, and a session answer
 * counts only while it is set and the attempt number still matches.
 */
#include "app/features/account/twofactor/OVMFAPasswordViewModel.h"

#include "app/domain/account/session/OVCAuth.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

void OVMFAPasswordViewModel::nextWithPassword(const std::string& password) {
    if (password.empty() || working_) return;
    working_ = true;
    const uint64_t attempt = ++attempt_;
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    if (!ovcAuth_) {
        finished(false, std::nullopt);
        return;
    }
    std::weak_ptr<OVMFAPasswordViewModel> weak = weak_from_this();
    ovcAuth_->reauthenticateWithPassword(
        password,
        [weak, attempt](const OVCCodeDeliveryDetails&) {
            fnd::DispatchQueue::main().async([weak, attempt] {
                auto self = weak.lock();
                if (!self || !self->working_ || self->attempt_ != attempt) return;
                // Only the activity stops; working_ stays set because the outcome is still to come
                // through the other callback.
                if (auto screen = self->uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
                if (auto owner = self->delegate_.lock()) owner->mfaPasswordViewModelNeedsCode(*self);
            });
        },
        [weak, attempt](bool success, const std::optional<fnd::Error>& error) {
            fnd::DispatchQueue::main().async([weak, attempt, success, error] {
                auto self = weak.lock();
                if (!self || !self->working_ || self->attempt_ != attempt) return;
                self->finished(success, error);
            });
        });
}

void OVMFAPasswordViewModel::finished(bool success, const std::optional<fnd::Error>& error) {
    // Cleared before the screen is told, since its stop handler reads isWorking to enable Next.
    working_ = false;
    auto screen = uiDelegate();
    if (screen) screen->baseViewModelUIDelegateStopActivity();
    auto owner = delegate_.lock();
    if (success) {
        if (owner) owner->mfaPasswordViewModelDidReauthenticate(*this);
        return;
    }
    if (owner) owner->mfaPasswordViewModelDidFail(*this);
    if (screen) screen->baseViewModelUIDelegateShowAlertWithMessage(error ? error->localizedDescription() : std::string());
}

void OVMFAPasswordViewModel::backClick() {
    if (working_) {
        working_ = false;
        // A first sign-in is attempt 1; cancelling makes the count 2 and the next try 3, so a late
        // answer carrying 1 is dropped.
        ++attempt_;
        if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
        if (ovcAuth_) ovcAuth_->cancelReauthentication();
    }
    if (auto owner = delegate_.lock()) owner->mfaPasswordViewModelCancel(*this);
}

}  // namespace orv
