/*
 * Runs the step where a sign-in is held back because the account has too many devices. The model
 * owns a device list model for the rows and compares the manager's devices with a limit set from
 * outside. Once enough devices are gone, continueSignIn asks the authentication service to
 * complete the sign-in, and handleSignInResult passes the outcome on. Both delegates are weak, so
 * a result that arrives after the screen or coordinator has gone reaches nobody.
 */
#pragma once

// The newer flow's device-limit step: the account's devices for removal, and the held-back
// sign-in completed once their number (this device counted) is within the limit.

#include <cstdint>
#include <memory>
#include <optional>

#include "app/features/account/devices/OVADeviceListViewModel.h"
#include "app/features/account/devices/OVAResolveDeviceLimitStringsDataSource.h"
#include "app/features/account/signin/kit/OVASignInCoordinatorDelegate.h"
#include "app/features/account/signin/kit/OVASignInResult.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"

namespace orv {

class OVAAuthenticationService;
class OVAResolveDeviceLimitViewModel;

// Extends the device list's delegate, so one screen object hears of both list changes and the
// sign-in's progress. The error is optional: an implementer must cope with a failure that carries
// none.
class OVAResolveDeviceLimitViewModelViewDelegate : public OVADeviceListViewModelDelegate {
public:
    virtual void resolveDeviceLimitViewModelWillSignIn(OVAResolveDeviceLimitViewModel& viewModel) = 0;
    virtual void resolveDeviceLimitViewModelDidSignIn(OVAResolveDeviceLimitViewModel& viewModel) = 0;
    virtual void resolveDeviceLimitViewModelDidFailSignInWithError(OVAResolveDeviceLimitViewModel& viewModel,
                                                                   const std::optional<fnd::Error>& error) = 0;
};

class OVAResolveDeviceLimitViewModelCoordinatorDelegate : public OVASignInCoordinatorDelegate {
public:
    virtual void resolveDeviceLimitViewModelDidCancel(OVAResolveDeviceLimitViewModel& viewModel) = 0;
};

// Must be owned by a shared_ptr before shared_from_this or weak_from_this is of use, so create it
// with make_shared and set the delegates afterwards, not from the constructor.
class OVAResolveDeviceLimitViewModel : public OVTablePresentableViewModelProtocol,
                                       public std::enable_shared_from_this<OVAResolveDeviceLimitViewModel> {
public:
    OVAResolveDeviceLimitViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService,
                                   std::shared_ptr<OVCDeviceManager> deviceManager);

    const std::shared_ptr<OVAAuthenticationService>& authenticationService() const { return authenticationService_; }
    const std::shared_ptr<OVCDeviceManager>& deviceManager() const { return deviceManager_; }
    const std::shared_ptr<OVADeviceListViewModel>& deviceListViewModel() const { return deviceListViewModel_; }
    const OVAResolveDeviceLimitStringsDataSource& stringsDataSource() const { return strings_; }
    int64_t deviceLimit() const { return deviceLimit_; }
    // Belongs right after construction, before the screen can ask for the footer or for
    // allowsSignIn. The limit comes from the service's refusal and is not fetched here.
    void setDeviceLimit(int64_t limit) { deviceLimit_ = limit; }
    std::shared_ptr<OVAResolveDeviceLimitViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVAResolveDeviceLimitViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    // Null once the screen is gone, so the result has to be tested before use.
    std::shared_ptr<OVAResolveDeviceLimitViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    // Also the device list's delegate.
    void setViewDelegate(const std::shared_ptr<OVAResolveDeviceLimitViewModelViewDelegate>& delegate);

    int64_t numberOfSections() const override { return 1; }
    int64_t numberOfRowsInSection(int64_t section) override;
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) override;
    // A footer while the section has rows: the hint with the limit.
    bool hasFooterInSection(int64_t section);
    std::shared_ptr<OVHintCellViewModel> viewModelForFooterInSection(int64_t section) const;

    // The manager's devices, this one counted, are at most the limit.
    bool allowsSignIn() const;
    // Only when allowsSignIn: the service's completion, whose result goes to the screen (a
    // failure) or to the coordinator.
    void continueSignIn();
    void cancel();

private:
    void handleSignInResult(const OVASignInResult& result);

    std::shared_ptr<OVAAuthenticationService> authenticationService_;
    std::shared_ptr<OVCDeviceManager> deviceManager_;
    std::shared_ptr<OVADeviceListViewModel> deviceListViewModel_;
    OVAResolveDeviceLimitStringsDataSource strings_;
    // At this default of 0 even a single device is over the limit, so sign-in stays barred until
    // setDeviceLimit is called.
    int64_t deviceLimit_ = 0;
    // Weak, because the coordinator holds the navigation stack with the screens; a strong pointer
    // back could keep them all alive.
    std::weak_ptr<OVAResolveDeviceLimitViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVAResolveDeviceLimitViewModelViewDelegate> viewDelegate_;
};

}  // namespace orv
