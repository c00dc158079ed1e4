/*
 * Turns the state of one key request into table rows and carries the request out. A tap on the
 * private link starts the activity sign and sends the request; the answer ends in received(),
 * which either shows an error or stores the key and has the table reloaded. Rows are built from
 * the received flag and the stored key, so both must be set before the view is told. Sharing
 * passes the stored key to the coordinator.
 */
#include "app/features/account/twofactor/OVMFARecoveryCodeViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/features/account/twofactor/OVMFAGetRecoveryCodeAPIRequest.h"
#include "app/kit/uikit/cells/OVAccessoryCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVHintLinkCellViewModel.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"

namespace orv {

std::shared_ptr<OVViewModelProtocol> OVMFARecoveryCodeViewModel::viewModelForRowAtIndexPath(
    const ui::IndexPath& indexPath) {
    if (!recoveryCodeReceived_) {
        // A single row exists before a key arrives; other indexes get null, as they do past row 1
        // later.
        if (indexPath.row != 0) return nullptr;
        const std::string button = localizedText("MFANewRecoveryKeyButton");
        // The button's title is both the end of the text and the link title handed over
        // separately. A hint "A" and a button "B" give "A", an empty line, then "B".
        return std::make_shared<OVHintLinkCellViewModel>(
            fnd::AttributedString(localizedText("MFANewRecoveryKeyHint") + "\n\n" + button), button,
            kGetRecoveryCodeLink);
    }
    if (indexPath.row == 0) {
        auto row = std::make_shared<OVAccessoryLocationCellViewModel>();
        row->setTitle(recoveryCode_.value_or(""));
        row->setButtonTitle("");
        row->setButtonImage(cg::Image::imageNamed("exportIcon"));
        // The row holds the model weakly, so a row that outlives the model neither keeps it alive
        // nor calls into it.
        row->setButtonActionHandlerWithLocation(
            [weak = weak_from_this()](const std::shared_ptr<OVPopoverPresentationSourceData>& location) {
                if (auto model = weak.lock()) model->shareClick(location);
            });
        return row;
    }
    if (indexPath.row == 1) return std::make_shared<OVHintCellViewModel>(localizedText("MFAUseRecoveryKeyHint"));
    return nullptr;
}

bool OVMFARecoveryCodeViewModel::shouldInteractWithURL(const std::string& url) {
    if (url == kGetRecoveryCodeLink) getRecoveryCodeClick();
    return false;
}

void OVMFARecoveryCodeViewModel::shareClick(const std::shared_ptr<OVPopoverPresentationSourceData>& popoverData) {
    // Nothing to share before a key arrived.
    if (!recoveryCode_) return;
    if (auto coordinator = coordinatorDelegate_.lock()) {
        coordinator->mfaRecoveryCodeViewModelDidExportRecoveryCode(*this, *recoveryCode_, popoverData);
    }
}

void OVMFARecoveryCodeViewModel::getRecoveryCodeClick() {
    // Paired with the stop in received(), which every path reaches, including the one without a
    // client.
    if (auto view = viewDelegate_.lock()) view->baseViewModelUIDelegateStartActivity();
    if (!apiClient_) {
        received(std::nullopt, std::nullopt);
        return;
    }
    // The strong reference keeps the model alive until the answer has been handled, even if the
    // screen is closed meanwhile.
    auto self = shared_from_this();
    apiClient_->sendRequest(std::make_shared<OVMFAGetRecoveryCodeAPIRequest>(),
                            [self](const std::shared_ptr<OVAPIResponse>& answer) {
                                // A null answer or one of another type leaves both values empty,
                                // and received() then reports its general error.
                                auto response = std::dynamic_pointer_cast<OVMFAGetRecoveryCodeAPIResponse>(answer);
                                std::optional<std::string> code = response ? response->recoveryCode() : std::nullopt;
                                std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
                                fnd::DispatchQueue::main().async([self, code, error] { self->received(code, error); });
                            });
}

void OVMFARecoveryCodeViewModel::received(const std::optional<std::string>& code,
                                          const std::optional<fnd::Error>& error) {
    auto view = viewDelegate_.lock();
    if (view) view->baseViewModelUIDelegateStopActivity();
    // An empty string counts as no key. A failed later request returns here too, so a key received
    // earlier stays stored and shown.
    if (!code || code->empty()) {
        // The first state stays: the link may be tapped again.
        const auto shown = error.value_or(fnd::Error("OrvaneErrorDomain", -1));
        if (view) view->baseViewModelUIDelegateShowAlertWithMessage(shown.localizedDescription());
        return;
    }
    // The key and the flag are set before the view is called, because a reload reads both: the
    // flag gives two rows and the key gives the title.
    recoveryCode_ = code;
    recoveryCodeReceived_ = true;
    if (view) {
        view->baseViewModelUIDelegateUpdateTable();
        view->mfaRecoveryCodeViewModelDidReceiveCode(*this, *code);
    }
}

}  // namespace orv
