/*
 * Turns the session's answer into either a stored secret with its QR picture for the screen, or an
 * alert followed by a cancel. Both outcomes go through received, which stores the secret only once
 * the picture exists, so copy and share do nothing before that. Clicks are forwarded to the
 * delegate and dropped if it is gone.
 */
#include "app/features/account/twofactor/OVCMFASetupViewModel.h"

#include "app/core/foundation/images/CIImageQRCode.h"
#include "app/domain/account/session/OVCAuth.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"

namespace orv {

void OVCMFASetupViewModel::generateAuthenticationAppCode() {
    if (!ovcAuth_) {
        // No session counts as a failure, reported before this method returns.
        received(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    // The strong reference keeps the view model alive until the answer arrives, even if the screen
    // has gone.
    auto self = shared_from_this();
    ovcAuth_->mfaAssociateSoftwareToken([self](bool success, const std::optional<fnd::Error>& error,
                                               const std::optional<std::string>& secret,
                                               const std::optional<std::string>& link) {
        fnd::DispatchQueue::main().async(
            [self, success, error, secret, link] { self->received(success, error, secret, link); });
    });
}

void OVCMFASetupViewModel::received(bool success, const std::optional<fnd::Error>& error,
                                    const std::optional<std::string>& secret, const std::optional<std::string>& link) {
    // A secret without a link (or a link too long for a symbol) cannot be paired: a failure too.
    std::shared_ptr<cg::Image> qrCode;
    if (success && secret && !secret->empty() && link) qrCode = qrCodeImageWithString(*link, kQRCodeScale);
    if (!qrCode) {
        const std::string message =
            error ? error->localizedDescription() : fnd::Error("OrvaneErrorDomain", -1).localizedDescription();
        if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlertWithMessage(message);
        backClick();
        return;
    }
    // Stored before the screen is told, so copy and share work as soon as their buttons show.
    authenticationAppCode_ = secret;
    if (auto screen = uiDelegate()) screen->mfaSetupViewModelShowAuthenticationAppCode(*this, *secret, qrCode);
}

void OVCMFASetupViewModel::backClick() {
    if (auto owner = delegate()) owner->mfaSetupViewModelCancel(*this);
}

void OVCMFASetupViewModel::nextClick() {
    if (auto owner = delegate()) owner->mfaSetupViewModelNext(*this);
}

void OVCMFASetupViewModel::copyClick() {
    if (!authenticationAppCode_) return;
    if (auto owner = delegate()) owner->mfaSetupViewModelCopyTextToClipboard(*this, *authenticationAppCode_);
}

void OVCMFASetupViewModel::exportClickWithPopoverData(
    const std::shared_ptr<OVPopoverPresentationSourceData>& popoverData) {
    if (!authenticationAppCode_) return;
    if (auto owner = delegate()) owner->mfaSetupViewModelShareCode(*this, *authenticationAppCode_, popoverData);
}

}  // namespace orv
