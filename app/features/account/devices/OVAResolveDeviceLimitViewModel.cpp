/*
 * Decides whether the account is within its device limit and, if so, completes the pending
 * sign-in. Rows and removals are left to an inner list model that shares the device manager and
 * reports to the same view delegate. Progress and errors go to the view, the outcome of the
 * sign-in to the coordinator.
 */
#include "app/features/account/devices/OVAResolveDeviceLimitViewModel.h"

#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"

namespace orv {

// The list model is built from the member, as the parameter has already been moved from.
OVAResolveDeviceLimitViewModel::OVAResolveDeviceLimitViewModel(
    std::shared_ptr<OVAAuthenticationService> authenticationService, std::shared_ptr<OVCDeviceManager> deviceManager)
    : authenticationService_(std::move(authenticationService)),
      deviceManager_(std::move(deviceManager)),
      deviceListViewModel_(std::make_shared<OVADeviceListViewModel>(deviceManager_)) {}

// Both models need the delegate: this one reports the sign-in, the inner one the list's changes.
void OVAResolveDeviceLimitViewModel::setViewDelegate(
    const std::shared_ptr<OVAResolveDeviceLimitViewModelViewDelegate>& delegate) {
    viewDelegate_ = delegate;
    deviceListViewModel_->setDelegate(delegate);
}

int64_t OVAResolveDeviceLimitViewModel::numberOfRowsInSection(int64_t section) {
    return deviceListViewModel_->numberOfRowsInSection(section);
}

std::shared_ptr<OVViewModelProtocol> OVAResolveDeviceLimitViewModel::viewModelForRowAtIndexPath(
    const ui::IndexPath& indexPath) {
    return deviceListViewModel_->viewModelForRowAtIndexPath(indexPath);
}

bool OVAResolveDeviceLimitViewModel::hasFooterInSection(int64_t section) { return numberOfRowsInSection(section) > 0; }

std::shared_ptr<OVHintCellViewModel> OVAResolveDeviceLimitViewModel::viewModelForFooterInSection(int64_t) const {
    return OVHintCellViewModel::newWithText(strings_.hintTextWithLimit(deviceLimit_));
}

bool OVAResolveDeviceLimitViewModel::allowsSignIn() const {
    // Without a manager the count is 0. At a limit of 3, four devices are refused and three
    // allowed.
    const uint64_t count = deviceManager_ ? deviceManager_->devices().size() : 0;
    // Compared unsigned: a negative limit allows nothing.
    return count <= static_cast<uint64_t>(deviceLimit_);
}

void OVAResolveDeviceLimitViewModel::continueSignIn() {
    // Checked again here, so the rule does not depend on the button's state alone.
    if (!allowsSignIn() || !authenticationService_) return;
    if (auto view = viewDelegate()) view->resolveDeviceLimitViewModelWillSignIn(*this);
    // The service's callback does not keep the model alive; a result that arrives after the model
    // is gone is dropped.
    std::weak_ptr<OVAResolveDeviceLimitViewModel> weak = shared_from_this();
    authenticationService_->completeSignIn([weak](const std::shared_ptr<OVASignInResult>& result) {
        if (auto model = weak.lock(); model && result) model->handleSignInResult(*result);
    });
}

void OVAResolveDeviceLimitViewModel::handleSignInResult(const OVASignInResult& result) {
    // Sent for a failure as well, so that the view ends its activity before it gets the error.
    if (auto view = viewDelegate()) view->resolveDeviceLimitViewModelDidSignIn(*this);
    if (result.type() == OVASignInResult::kFailed) {
        if (auto view = viewDelegate()) view->resolveDeviceLimitViewModelDidFailSignInWithError(*this, result.error());
        return;
    }
    const auto coordinator = coordinatorDelegate();
    reportSignInResultToCoordinator(result, coordinator.get(), *this);
}

void OVAResolveDeviceLimitViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->resolveDeviceLimitViewModelDidCancel(*this);
}

}  // namespace orv
