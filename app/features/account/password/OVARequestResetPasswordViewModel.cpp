/*
 * Checks the address, asks the service for a code and routes the answer to the view and the
 * coordinator.
 */
#include "app/features/account/password/OVARequestResetPasswordViewModel.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/features/account/password/OVAResetPasswordService.h"

namespace orv {

bool OVARequestResetPasswordViewModel::allowsRequest() const {
    return !email_.empty() && OVStringUtils::isValidEmail(email_);
}

void OVARequestResetPasswordViewModel::requestResetPassword() {
    // Repeats the check the button already reflects, so a direct call with a bad address starts
    // nothing and shows no indicator.
    if (!allowsRequest() || !resetPasswordService_) return;
    if (auto view = viewDelegate()) view->requestResetPasswordViewModelWillRequest(*this);
    // The callback holds the model weakly, so a pending request does not keep a closed step alive
    // and a late answer is dropped.
    std::weak_ptr<OVARequestResetPasswordViewModel> weak = shared_from_this();
    resetPasswordService_->requestResetPasswordForEmail(
        email_, [weak](const std::optional<OVACodeDeliveryDetails>& details, const std::optional<fnd::Error>& error) {
            auto model = weak.lock();
            if (!model) return;
            // The view hears first that the request is over, whatever the result. Only delivery
            // details count as success; otherwise the view gets the error, which may be empty.
            if (auto view = model->viewDelegate()) view->requestResetPasswordViewModelDidRequest(*model);
            if (details) {
                if (auto coordinator = model->coordinatorDelegate()) {
                    coordinator->requestResetPasswordViewModelDidRequest(*model);
                }
            } else if (auto view = model->viewDelegate()) {
                view->requestResetPasswordViewModelDidFailRequestWithError(*model, error);
            }
        });
}

void OVARequestResetPasswordViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->requestResetPasswordViewModelDidCancel(*this);
}

}  // namespace orv
