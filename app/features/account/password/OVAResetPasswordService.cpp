/*
 * Passes the two reset calls on to the account session and adapts the answer to the first. The
 * session's delivery details become the kind the newer screens use before the caller's handler
 * sees them, while the confirm handler goes to the session as it is. No state of a reset is kept
 * here, so the address has to be given with both calls.
 */
#include "app/features/account/password/OVAResetPasswordService.h"

#include "app/domain/account/session/OVCAuth.h"

namespace orv {

namespace {

// The session's medium (0 unknown, 1 text message, 2 e-mail) as the newer screens name it.
OVACodeDeliveryDetails newerDeliveryDetails(const OVCCodeDeliveryDetails& details) {
    // Any value other than 1 or 2 ends as unknown; the destination is carried over unchanged.
    const uint64_t type = details.deliveryMedium == 2   ? OVACodeDeliveryDetails::kEmail
                          : details.deliveryMedium == 1 ? OVACodeDeliveryDetails::kTextMessage
                                                        : OVACodeDeliveryDetails::kUnknown;
    return OVACodeDeliveryDetails(type, details.destination);
}

}  // namespace

void OVAResetPasswordService::requestResetPasswordForEmail(const std::string& email,
                                                           RequestCompletion completionHandler) {
    ovcAuth_->requestForgotPasswordForUserEmail(
        email, [completionHandler](const std::optional<OVCCodeDeliveryDetails>& details,
                                   const std::optional<fnd::Error>& error) {
            // An empty handler is accepted: the request still goes out and its answer is dropped.
            if (!completionHandler) return;
            if (details) {
                completionHandler(newerDeliveryDetails(*details), std::nullopt);
            } else {
                // Missing details mark the failure, whether or not an error comes with them.
                completionHandler(std::nullopt, error);
            }
        });
}

void OVAResetPasswordService::confirmResetPasswordForEmail(const std::string& email,
                                                           const std::string& confirmationCode,
                                                           const std::string& password,
                                                           ConfirmCompletion completionHandler) {
    ovcAuth_->confirmForgotPasswordForUserEmail(email, confirmationCode, password, std::move(completionHandler));
}

}  // namespace orv
