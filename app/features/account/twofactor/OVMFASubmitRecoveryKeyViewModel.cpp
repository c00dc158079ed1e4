/*
 * Turns a typed recovery key into one request and its answer into a delegate call or an alert.
 * Control runs from nextWithCode through the API client's callback to the main queue and ends in
 * finish, which also serves the path without a client. The screen's activity indicator starts
 * before that split and stops in finish, so both paths leave it balanced. The model must be owned
 * by a shared_ptr, because sending and alerting call shared_from_this.
 */
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/session/OVMFADisableAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/features/account/signin/kit/OVAccountKeyboardTraits.h"
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModelStringDataSource.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

OVMFASubmitRecoveryKeyViewModel::OVMFASubmitRecoveryKeyViewModel(std::shared_ptr<OVAPIClientProtocol> apiClient,
                                                                 std::string email, std::shared_ptr<OVCAuth> ovcAuth)
    : apiClient_(std::move(apiClient)), email_(std::move(email)), ovcAuth_(std::move(ovcAuth)) {
    setStringsDataSource(std::make_shared<OVMFASubmitRecoveryKeyViewModelStringDataSource>());
}

int64_t OVMFASubmitRecoveryKeyViewModel::keyboardType() const { return OVAccountKeyboardTraits::kKeyboardTypeDefault; }

std::shared_ptr<OVCodeFormatter> OVMFASubmitRecoveryKeyViewModel::makeCodeFormatter() const {
    return OVCodeFormatter::mfaRecoveryCodeFormatter();
}

void OVMFASubmitRecoveryKeyViewModel::actionPerform() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

void OVMFASubmitRecoveryKeyViewModel::backClick() {
    if (auto owner = delegate()) owner->enterPasswordRecoveryCodeViewModelCanceled();
}

// The key goes into the request as received; no format check happens here.
void OVMFASubmitRecoveryKeyViewModel::nextWithCode(const std::string& code) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    // Without a client the call ends synchronously: finish gets no error, so the owner, or failing
    // that the general alert, reports the failure.
    if (!apiClient_) {
        finish(code, false, std::nullopt);
        return;
    }
    // A missing session is sent as an empty challenge, so the request is still built and the
    // refusal comes back as an ordinary failure.
    auto request = std::make_shared<OVMFADisableAPIRequest>(email_, code,
                                                            ovcAuth_ ? ovcAuth_->pendingMFASession() : std::string());
    // The strong reference keeps the model alive until the answer arrives, even if the screen has
    // gone by then.
    auto self = shared_from_this();
    apiClient_->sendRequest(request, [self, code](const std::shared_ptr<OVAPIResponse>& response) {
        // A request refused before any answer fails too.
        const bool success = response && !response->isFailed() && response->status() == 0;
        // The values are copied out before the hop to the main queue, so finish does not depend on
        // the response object.
        const std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
        fnd::DispatchQueue::main().async([self, code, success, error] { self->finish(code, success, error); });
    });
}

// The activity stops first, so it is gone before the owner navigates or an alert appears.
void OVMFASubmitRecoveryKeyViewModel::finish(const std::string& code, bool success,
                                             const std::optional<fnd::Error>& error) {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
    auto owner = delegate();
    if (success) {
        if (owner) owner->enterPasswordRecoveryCodeViewModelDoneWithCode(*this, code);
        return;
    }
    // An owner that returns true has dealt with the failure, and the alert is skipped. With no
    // owner the alert is still shown.
    if (owner && owner->enterPasswordRecoveryCodeViewModelDidFailWithError(*this, error)) return;
    const bool hourlyLimit = error && error->code == -4;
    auto alert = OVAlertModel::alertWithTitle(
        localizedText("MFATitle"),
        localizedText(hourlyLimit ? "MFAResetByRecoveryKeyMaxError" : "MFAResetByRecoveryKeyError"), OVAlertModel::Alert);
    // The alert's action holds the model weakly, so an open alert does not prolong its life.
    std::weak_ptr<OVMFASubmitRecoveryKeyViewModel> weak = shared_from_this();
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"), OVAlertAction::Cancel,
                                                    [weak, hourlyLimit](const OVAlertAction&) {
                                                        auto model = weak.lock();
                                                        // With code -4, OK cancels the page through the
                                                        // delegate; with another code, or no error at all,
                                                        // OK changes nothing here.
                                                        if (!model || !hourlyLimit) return;
                                                        if (auto o = model->delegate()) {
                                                            o->enterPasswordRecoveryCodeViewModelCanceled();
                                                        }
                                                    }));
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlert(alert);
}

}  // namespace orv
