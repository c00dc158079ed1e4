/*
 * Decides whether an entry is acceptable, words the hints for the screen and carries out the
 * change. The setters merely store text, so the screen has to ask for validation after an edit. A
 * change passes the acceptance check, goes to the scripted call or the session, and its answer
 * returns on the main queue, ending in an alert or in the coordinator's success call. Screen and
 * coordinator are held weakly and looked up at each use.
 */
#include "app/features/account/password/OVCChangePasswordViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/account/session/OVCAuth.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

std::shared_ptr<OVCAuth> OVCChangePasswordViewModel::ovcAuth() const {
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

int64_t OVCChangePasswordViewModel::strengthOfNewPassword() const {
    // Without password rules everything rates low, so no entry can become acceptable.
    return passwordSecurityLogic_ ? passwordSecurityLogic_->checkPasswordSecurity(passwordNew_)
                                  : OVPasswordSecurityProtocol::kLow;
}

bool OVCChangePasswordViewModel::isChangePasswordEnabled() const {
    if (passwordOld_.empty()) return false;
    const int64_t strength = strengthOfNewPassword();
    // Names the accepted ratings instead of excluding low, so an unknown value is refused too.
    if (strength != OVPasswordSecurityProtocol::kMedium && strength != OVPasswordSecurityProtocol::kHigh) return false;
    return passwordRepeat_ == passwordNew_;
}

void OVCChangePasswordViewModel::validateNewPassword() {
    const int64_t strength = strengthOfNewPassword();
    std::string name;
    if (passwordSecurityLogic_) name = passwordSecurityLogic_->passwordSecurityTypeName(strength).value_or("");
    if (auto screen = uiDelegate()) screen->updatePasswordSecurityValidationHintWithText(name, strength);
}

void OVCChangePasswordViewModel::validateRepeatPassword() {
    // With "Abcdef12" as the new password, "Abcdef1" (7 of 8 characters) is a beginning and gets
    // no hint; "Abcdef1x" is as long as the password and gets the mismatch. An empty repetition is
    // not a beginning, so it mismatches unless the new password is empty too.
    const bool typingBeginning = !passwordRepeat_.empty() && passwordRepeat_.size() < passwordNew_.size() &&
                                 passwordNew_.compare(0, passwordRepeat_.size(), passwordRepeat_) == 0;
    std::string hint;
    if (!typingBeginning && passwordRepeat_ != passwordNew_) hint = localizedText("ErrorAccountPasswordConfirmationMessage");
    if (auto screen = uiDelegate()) screen->updatePasswordRepeatValidationHintWithText(hint);
}

void OVCChangePasswordViewModel::changePassword() {
    auto screen = uiDelegate();
    // Checked again here because a caller need not go through the Done button.
    if (!isChangePasswordEnabled()) {
        if (screen) screen->baseViewModelUIDelegateShowAlertWithMessage(localizedText("ErrorDialogTitle"));
        return;
    }
    // A local copy: the fallback built below is not kept, so the next change asks ovcAuth()
    // afresh.
    ChangeCall call = changeCall_;
    if (!call) {
        auto session = ovcAuth();
        if (!session) return;
        call = [session](const std::string& password, const std::string& proposed, ChangeCompletion completion) {
            session->changePassword(password, proposed, std::move(completion));
        };
    }
    if (screen) screen->baseViewModelUIDelegateStartActivity();
    // A screen closed meanwhile ignores the answer.
    std::weak_ptr<OVCChangePasswordViewModel> weakSelf = weak_from_this();
    call(passwordOld_, passwordNew_, [weakSelf](bool, const std::optional<fnd::Error>& error) {
        // The answer may arrive on another thread, while the screen and coordinator belong to the
        // main one. Even an answer given at once is queued, so it is handled after changePassword
        // has returned.
        fnd::DispatchQueue::main().async([weakSelf, error] {
            auto model = weakSelf.lock();
            if (!model) return;
            auto screen = model->uiDelegate();
            if (screen) screen->baseViewModelUIDelegateStopActivity();
            // The error alone decides the outcome; the success flag is not read.
            if (error) {
                // Only a description the error carries; the generic fallback says nothing here.
                const auto found = error->userInfo.find(fnd::kLocalizedDescriptionKey);
                const std::string text =
                    found != error->userInfo.end() && found->second.string() ? *found->second.string() : std::string();
                if (screen)
                    screen->baseViewModelUIDelegateShowAlertWithMessage(text.empty() ? localizedText("ErrorDialogTitle")
                                                                                     : text);
                return;
            }
            if (auto coordinator = model->delegate()) coordinator->changePasswordViewModelChangePasswordSuccess();
        });
    });
}

void OVCChangePasswordViewModel::backButtonDidPress() {
    if (auto coordinator = delegate()) coordinator->changePasswordViewModelBackButtonDidPress();
}

}  // namespace orv
