/*
 * Caches the rows built from the device manager's devices and runs refresh and removal through
 * that manager. Both take the same path: announce the start to the delegate, ask the manager,
 * rebuild the rows, then report the end. A row's button leads first to a question, and its
 * confirmed action starts the removal. The model must be owned by a shared_ptr, since rows and
 * callbacks get their weak references from shared_from_this().
 */
#include "app/features/account/devices/OVADeviceListViewModel.h"

#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"

namespace orv {

OVADeviceListViewModel::OVADeviceListViewModel(std::shared_ptr<OVCDeviceManager> deviceManager)
    : deviceManager_(std::move(deviceManager)) {}

std::vector<std::shared_ptr<OVADeviceListItemViewModel>> OVADeviceListViewModel::itemViewModelsFromDeviceList(
    const std::vector<std::shared_ptr<OVCDevice>>& devices) {
    std::vector<std::shared_ptr<OVADeviceListItemViewModel>> rows;
    rows.reserve(devices.size());
    const std::weak_ptr<OVADeviceListItemViewModelDelegate> me = shared_from_this();
    for (const auto& device : devices) {
        // Null devices are skipped, so a row's index need not match the device's index in the list
        // passed in.
        if (device) rows.push_back(OVADeviceListItemViewModel::make(device, me));
    }
    return rows;
}

std::vector<std::shared_ptr<OVADeviceListItemViewModel>> OVADeviceListViewModel::itemViewModels() {
    std::lock_guard lock(mutex_);
    if (!rows_) {
        // Stored before the refresh starts: a delegate that reads the rows during the refresh
        // finds them set and does not start another. An empty list counts as set too.
        rows_ = itemViewModelsFromDeviceList(deviceManager_ ? deviceManager_->devices()
                                                            : std::vector<std::shared_ptr<OVCDevice>>());
        updateItemViewModelsFromServer();
    }
    return *rows_;
}

int64_t OVADeviceListViewModel::numberOfRowsInSection(int64_t) {
    return static_cast<int64_t>(itemViewModels().size());
}

std::shared_ptr<OVViewModelProtocol> OVADeviceListViewModel::viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) {
    const auto rows = itemViewModels();
    // The check and the access use one copy of the rows, so a refresh in between cannot shift
    // them. With four rows, 0 to 3 are valid and 4 gives null.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(rows.size())) return nullptr;
    return rows[static_cast<size_t>(indexPath.row)];
}

void OVADeviceListViewModel::updateItemViewModels() {
    auto rows = itemViewModelsFromDeviceList(deviceManager_ ? deviceManager_->devices()
                                                            : std::vector<std::shared_ptr<OVCDevice>>());
    // The rows are built before the lock is taken, which then covers just the exchange.
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

void OVADeviceListViewModel::updateItemViewModelsFromServer() {
    if (auto view = delegate()) view->deviceListViewModelWillUpdateList(*this);
    if (!deviceManager_) return;
    std::weak_ptr<OVADeviceListViewModel> weak = shared_from_this();
    deviceManager_->updateDevicesFromServer([weak](bool success, const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        // Done on failure as well, and before the delegate hears of it, so a screen that reloads
        // when told reads the new rows.
        model->updateItemViewModels();
        if (auto view = model->delegate()) {
            view->deviceListViewModelDidUpdateList(*model);
            // A failed refresh reports twice: first the end of the update, then the error.
            if (!success) view->deviceListViewModelDidFailUpdateListWithError(*model, error);
        }
    });
}

void OVADeviceListViewModel::deviceListItemViewModelPerformRemove(OVADeviceListItemViewModel& row) {
    const auto device = row.device();
    if (!device) return;
    auto sheet = OVAlertModel::alertWithTitle(strings_.removeDeviceAlertTitleWithName(device->name().value_or("")),
                                              strings_.removeDeviceAlertMessage(), OVAlertModel::ActionSheet);
    std::weak_ptr<OVADeviceListViewModel> weak = shared_from_this();
    sheet->addAction(OVAlertAction::actionWithTitle(strings_.removeDeviceAlertRemoveActionTitle(),
                                                    OVAlertAction::Destructive, [weak, device](const OVAlertAction&) {
                                                        // The action holds the device itself but the model
                                                        // weakly: the device outlasts a rebuild of the rows
                                                        // while the sheet is open, and a closed list is not
                                                        // kept alive by it.
                                                        if (auto model = weak.lock()) model->performRemoveDevice(device);
                                                    }));
    sheet->addAction(OVAlertAction::actionWithTitle(strings_.removeDeviceAlertCancelActionTitle(), OVAlertAction::Cancel,
                                                    nullptr));
    if (auto view = delegate()) view->deviceListViewModelShowRemoveDeviceAlertWithModel(*this, sheet);
}

void OVADeviceListViewModel::performRemoveDevice(const std::shared_ptr<OVCDevice>& device) {
    if (auto view = delegate()) view->deviceListViewModelWillRemoveDevice(*this);
    if (!deviceManager_) return;
    std::weak_ptr<OVADeviceListViewModel> weak = shared_from_this();
    deviceManager_->deleteDevice(device, [weak](bool success, const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        // The rows come from the manager's list again instead of one being erased here, so after a
        // failed removal they show what the manager still holds.
        model->updateItemViewModels();
        if (auto view = model->delegate()) {
            view->deviceListViewModelDidRemoveDevice(*model);
            if (!success) view->deviceListViewModelDidFailRemoveDeviceWithError(*model, error);
        }
    });
}

}  // namespace orv
