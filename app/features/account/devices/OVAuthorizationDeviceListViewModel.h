#pragma once

// The older flow's list at the sign-in limit: the account's devices and the hint with the
// limit, shown once the list has been refreshed from the service; after each removal the list
// finishes when the devices (this one counted) are within the limit. The manager answers on the
// interface client's thread: every answer moves to the main queue before it touches the rows,
// the wait view or the delegates.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/features/account/devices/OVADeviceListStringsDataSource.h"
#include "app/features/account/devices/OVDeviceListItemViewModel.h"
#include "app/kit/uikit/controllers/OVPresentableViewModelProtocols.h"

namespace orv {

class OVCDevice;
class OVCDeviceManager;
class OVAuthorizationDeviceListViewModel;

class OVAuthorizationDeviceListViewModelViewDelegate : public OVActivityPresentableViewDelegate,
                                                       public OVAlertPresentableViewDelegate {
public:
    virtual void authorizationDeviceListViewModelDidChange(OVAuthorizationDeviceListViewModel& viewModel) = 0;
};

class OVAuthorizationDeviceListViewModelCoordinatorDelegate {
public:
    virtual ~OVAuthorizationDeviceListViewModelCoordinatorDelegate() = default;
    virtual void authorizationDeviceListViewModelDidCancel(OVAuthorizationDeviceListViewModel& viewModel) = 0;
    virtual void authorizationDeviceListViewModelDidFinish(OVAuthorizationDeviceListViewModel& viewModel) = 0;
};

class OVAuthorizationDeviceListViewModelProtocol : public OVTablePresentableViewModelProtocol {
public:
    virtual void cancel() = 0;
};

class OVAuthorizationDeviceListViewModel : public OVDeviceListItemViewModelCoordinatorDelegate,
                                           public OVAuthorizationDeviceListViewModelProtocol,
                                           public std::enable_shared_from_this<OVAuthorizationDeviceListViewModel> {
public:
    OVAuthorizationDeviceListViewModel(std::shared_ptr<OVCDeviceManager> deviceManager, int64_t limit)
        : deviceManager_(std::move(deviceManager)), limit_(limit) {}

    const std::shared_ptr<OVCDeviceManager>& deviceManager() const { return deviceManager_; }
    int64_t limit() const { return limit_; }
    bool devicesUpdated() const { return devicesUpdated_; }
    std::shared_ptr<OVAuthorizationDeviceListViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVAuthorizationDeviceListViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVAuthorizationDeviceListViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVAuthorizationDeviceListViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }

    // The rows built last; the first call builds them and starts the refresh. Empty until the
    // refresh has succeeded.
    std::vector<std::shared_ptr<OVViewModelProtocol>> viewModels();

    int64_t numberOfSections() const override { return 1; }
    int64_t numberOfRowsInSection(int64_t section) override;
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) override;
    void cancel() override;

    void deviceListItemViewModelDelete(OVDeviceListItemViewModel& item) override;
    void removeDevice(const std::shared_ptr<OVCDevice>& device);
    void updateDevicesFromServer();
    void updateViewModels();
    void checkLimit();
    // One row a device, then the hint with the limit; nothing for no devices.
    std::vector<std::shared_ptr<OVViewModelProtocol>> preparedViewModelsWithDevices(
        const std::vector<std::shared_ptr<OVCDevice>>& devices);

private:
    void presentError(const std::optional<fnd::Error>& error);

    std::shared_ptr<OVCDeviceManager> deviceManager_;
    int64_t limit_;
    bool devicesUpdated_ = false;
    bool built_ = false;
    std::vector<std::shared_ptr<OVViewModelProtocol>> viewModels_;
    std::weak_ptr<OVAuthorizationDeviceListViewModelViewDelegate> viewDelegate_;
    std::weak_ptr<OVAuthorizationDeviceListViewModelCoordinatorDelegate> coordinatorDelegate_;
    OVADeviceListStringsDataSource strings_;
};

}  // namespace orv
