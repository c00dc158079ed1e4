/*
 * Fetches the recovery key and passes results to two weakly held listeners: the screen, for
 * display, and the owner, for navigation and sharing. Both outcomes of a load meet in loaded(),
 * and the key it stores is what shareClick() later hands over.
 */
#include "app/features/account/twofactor/OVCMFAConfirmedViewModel.h"

#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/features/account/twofactor/OVMFAGetRecoveryCodeAPIRequest.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

// The object must be owned by a shared_ptr, because the request's callback holds a strong
// reference that keeps it alive until the answer is handled.
void OVCMFAConfirmedViewModel::loadRecoveryKey() {
    if (!apiClient_) {
        loaded(std::nullopt, std::nullopt);
        return;
    }
    auto self = shared_from_this();
    apiClient_->sendRequest(std::make_shared<OVMFAGetRecoveryCodeAPIRequest>(),
                            [self](const std::shared_ptr<OVAPIResponse>& answer) {
                                auto response = std::dynamic_pointer_cast<OVMFAGetRecoveryCodeAPIResponse>(answer);
                                std::optional<std::string> key = response ? response->recoveryCode() : std::nullopt;
                                std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
                                // loaded() touches the views and recoveryKey_, so it has to run on
                                // the main queue.
                                fnd::DispatchQueue::main().async([self, key, error] { self->loaded(key, error); });
                            });
}

void OVCMFAConfirmedViewModel::loaded(const std::optional<std::string>& key, const std::optional<fnd::Error>& error) {
    // The key alone decides: an error that comes with a usable key is ignored, and an empty key
    // without an error gets the generic one.
    if (!key || key->empty()) {
        const auto shown = error.value_or(fnd::Error("OrvaneErrorDomain", -1));
        if (auto screen = uiDelegate_.lock()) screen->baseViewModelUIDelegateShowAlertWithMessage(shown.localizedDescription());
        backClick();
        return;
    }
    recoveryKey_ = key;
    if (auto screen = uiDelegate_.lock()) screen->mfaConfirmedViewModelShowRecoveryKey(*this, *key);
}

void OVCMFAConfirmedViewModel::backClick() {
    if (auto owner = delegate_.lock()) owner->mfaConfirmedViewModelCancel(*this);
}

void OVCMFAConfirmedViewModel::doneClick() {
    if (auto owner = delegate_.lock()) owner->mfaConfirmedViewModelDone(*this);
}

void OVCMFAConfirmedViewModel::shareClick(const std::shared_ptr<OVPopoverPresentationSourceData>& anchor) {
    if (!recoveryKey_) return;
    if (auto owner = delegate_.lock()) owner->mfaConfirmedViewModelShareRecoveryKey(*this, *recoveryKey_, anchor);
}

}  // namespace orv
