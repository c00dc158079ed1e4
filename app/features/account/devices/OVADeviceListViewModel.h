#pragma once

// The newer device list: one row a device of the cloud engine's device manager (this device
// first), made on first use, when the list is also refreshed from the service once; a row's
// button asks through an action sheet before the device is removed. The manager answers on the
// interface client's thread: the rows are made under the model's lock, and the delegate (the
// screen) moves its work to the main queue.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/features/account/devices/OVADeviceListItemViewModel.h"
#include "app/features/account/devices/OVADeviceListStringsDataSource.h"
#include "app/kit/uikit/controllers/OVPresentableViewModelProtocols.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVCDevice;
class OVCDeviceManager;
class OVADeviceListViewModel;

class OVADeviceListViewModelDelegate {
public:
    virtual ~OVADeviceListViewModelDelegate() = default;
    virtual void deviceListViewModelShowRemoveDeviceAlertWithModel(OVADeviceListViewModel& viewModel,
                                                                   const std::shared_ptr<OVAlertModel>& alert) = 0;
    virtual void deviceListViewModelWillRemoveDevice(OVADeviceListViewModel& viewModel) = 0;
    virtual void deviceListViewModelDidRemoveDevice(OVADeviceListViewModel& viewModel) = 0;
    virtual void deviceListViewModelDidFailRemoveDeviceWithError(OVADeviceListViewModel& viewModel,
                                                                 const std::optional<fnd::Error>& error) = 0;
    virtual void deviceListViewModelWillUpdateList(OVADeviceListViewModel& viewModel) = 0;
    virtual void deviceListViewModelDidUpdateList(OVADeviceListViewModel& viewModel) = 0;
    virtual void deviceListViewModelDidFailUpdateListWithError(OVADeviceListViewModel& viewModel,
                                                               const std::optional<fnd::Error>& error) = 0;
};

class OVADeviceListViewModel : public OVADeviceListItemViewModelDelegate,
                               public OVTablePresentableViewModelProtocol,
                               public std::enable_shared_from_this<OVADeviceListViewModel> {
public:
    explicit OVADeviceListViewModel(std::shared_ptr<OVCDeviceManager> deviceManager);

    const std::shared_ptr<OVCDeviceManager>& deviceManager() const { return deviceManager_; }
    const OVADeviceListStringsDataSource& stringsDataSource() const { return strings_; }
    std::shared_ptr<OVADeviceListViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVADeviceListViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

    // The rows made last; the first call makes them and starts the one refresh.
    std::vector<std::shared_ptr<OVADeviceListItemViewModel>> itemViewModels();

    int64_t numberOfSections() const override { return 1; }
    int64_t numberOfRowsInSection(int64_t section) override;
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) override;

    void deviceListItemViewModelPerformRemove(OVADeviceListItemViewModel& row) override;
    // After the sheet's confirmation.
    void performRemoveDevice(const std::shared_ptr<OVCDevice>& device);
    // The rows again from the manager's list.
    void updateItemViewModels();
    void updateItemViewModelsFromServer();
    std::vector<std::shared_ptr<OVADeviceListItemViewModel>> itemViewModelsFromDeviceList(
        const std::vector<std::shared_ptr<OVCDevice>>& devices);

private:
    std::shared_ptr<OVCDeviceManager> deviceManager_;
    OVADeviceListStringsDataSource strings_;
    std::weak_ptr<OVADeviceListViewModelDelegate> delegate_;
    // Recursive: the first read starts the refresh, whose delegate call may read the rows.
    std::recursive_mutex mutex_;
    std::optional<std::vector<std::shared_ptr<OVADeviceListItemViewModel>>> rows_;
};

}  // namespace orv
