/*
 * Lists the account's devices at the sign-in limit and lets the user remove some until the count
 * fits. The first request for rows builds them and starts a refresh; they stay hidden until it
 * succeeds. A row's remove button comes back here as deviceListItemViewModelDelete, which asks for
 * confirmation, and removeDevice then deletes, rebuilds the rows and checks the limit. The rows
 * are derived from the manager's devices, so they have to be rebuilt after a change there.
 */
#include "app/features/account/devices/OVAuthorizationDeviceListViewModel.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/kit/uikit/cells/OVHintLinkCellViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

std::vector<std::shared_ptr<OVViewModelProtocol>> OVAuthorizationDeviceListViewModel::preparedViewModelsWithDevices(
    const std::vector<std::shared_ptr<OVCDevice>>& devices) {
    std::vector<std::shared_ptr<OVViewModelProtocol>> rows;
    // Weak, since this model stores the rows and strong pointers back would form a cycle.
    // shared_from_this requires that a shared_ptr already owns the model.
    const std::weak_ptr<OVDeviceListItemViewModelCoordinatorDelegate> me = shared_from_this();
    for (const auto& device : devices) {
        if (device) rows.push_back(OVDeviceListItemViewModel::initWithModel(device, me));
    }
    // Tests the rows and not the devices, so a list with nothing but null entries gets no hint
    // either. Two devices give three rows, the hint last.
    if (!rows.empty()) {
        rows.push_back(OVHintLinkCellViewModel::newWithText(
            formatLocalized(localizedText("LimitDevicesPerUserErrorMessage"), {std::to_string(limit_)})));
    }
    return rows;
}

std::vector<std::shared_ptr<OVViewModelProtocol>> OVAuthorizationDeviceListViewModel::viewModels() {
    if (!built_) {
        // Set before the work below: the refresh calls the view delegate, and if that asks for
        // rows again, the nested call must not build or refresh a second time.
        built_ = true;
        viewModels_ = preparedViewModelsWithDevices(deviceManager_ ? deviceManager_->devices()
                                                                   : std::vector<std::shared_ptr<OVCDevice>>());
        if (!devicesUpdated_) updateDevicesFromServer();
    }
    // The rows built from the manager's present list are held back here, so the user does not act
    // on a list that has not been refreshed.
    return devicesUpdated_ ? viewModels_ : std::vector<std::shared_ptr<OVViewModelProtocol>>();
}

int64_t OVAuthorizationDeviceListViewModel::numberOfRowsInSection(int64_t) {
    return static_cast<int64_t>(viewModels().size());
}

std::shared_ptr<OVViewModelProtocol> OVAuthorizationDeviceListViewModel::viewModelForRowAtIndexPath(
    const ui::IndexPath& indexPath) {
    const auto rows = viewModels();
    // With three rows the valid indexes are 0 to 2; others give null, which the controller turns
    // into a plain cell.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(rows.size())) return nullptr;
    return rows[static_cast<size_t>(indexPath.row)];
}

void OVAuthorizationDeviceListViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->authorizationDeviceListViewModelDidCancel(*this);
}

void OVAuthorizationDeviceListViewModel::presentError(const std::optional<fnd::Error>& error) {
    // A failure without an error gets a general one, so the user still sees an alert.
    const fnd::Error shown = error ? *error : GeneralErrors::ovErrorWithMessage(std::string());
    if (auto view = viewDelegate()) view->viewModelPresentAlert(*this, OVAlertModel::errorAlertWithError(shown));
}

void OVAuthorizationDeviceListViewModel::updateDevicesFromServer() {
    if (auto view = viewDelegate()) view->viewModelStartActivity(*this);
    if (!deviceManager_) return;
    // The request may outlive the screen. A weak pointer lets the model go, and a late answer is
    // then dropped.
    std::weak_ptr<OVAuthorizationDeviceListViewModel> weak = shared_from_this();
    deviceManager_->updateDevicesFromServer([weak](bool success, const std::optional<fnd::Error>& error) {
        // The error is captured by value, because the reference passed to the callback need not
        // outlive it.
        fnd::DispatchQueue::main().async([weak, success, error] {
            auto model = weak.lock();
            if (!model) return;
            // Comes before the test of the outcome, so the wait view ends on success and on
            // failure.
            if (auto view = model->viewDelegate()) view->viewModelStopActivity(*model);
            if (success) {
                // Has to precede updateViewModels: that makes the table ask for rows again, and
                // viewModels returns none while this flag is false.
                model->devicesUpdated_ = true;
                model->updateViewModels();
                return;
            }
            OV_LOG_WARN("AuthorizationDeviceListViewModel: Error updating device list from server: " +
                        (error ? error->localizedDescription() : std::string()));
            model->presentError(error);
        });
    });
}

void OVAuthorizationDeviceListViewModel::updateViewModels() {
    viewModels_ = preparedViewModelsWithDevices(deviceManager_ ? deviceManager_->devices()
                                                               : std::vector<std::shared_ptr<OVCDevice>>());
    // Marks the rows as current, so the next viewModels call returns them without building again.
    built_ = true;
    if (auto view = viewDelegate()) view->authorizationDeviceListViewModelDidChange(*this);
}

// Only asks; nothing is deleted until the user picks the destructive action. A device without a
// name is shown with an empty one in the title.
void OVAuthorizationDeviceListViewModel::deviceListItemViewModelDelete(OVDeviceListItemViewModel& item) {
    const auto device = item.model();
    if (!device) return;
    auto sheet = OVAlertModel::alertWithTitle(strings_.removeDeviceAlertTitleWithName(device->name().value_or("")),
                                              strings_.removeDeviceAlertMessage(), OVAlertModel::ActionSheet);
    std::weak_ptr<OVAuthorizationDeviceListViewModel> weak = shared_from_this();
    // The action keeps the device itself and not the row, so it still works if the rows are
    // rebuilt while the sheet is open.
    sheet->addAction(OVAlertAction::actionWithTitle(strings_.removeDeviceAlertRemoveActionTitle(),
                                                    OVAlertAction::Destructive, [weak, device](const OVAlertAction&) {
                                                        if (auto model = weak.lock()) model->removeDevice(device);
                                                    }));
    sheet->addAction(OVAlertAction::actionWithTitle(strings_.removeDeviceAlertCancelActionTitle(), OVAlertAction::Cancel,
                                                    nullptr));
    if (auto view = viewDelegate()) view->viewModelPresentAlert(*this, sheet);
}

void OVAuthorizationDeviceListViewModel::removeDevice(const std::shared_ptr<OVCDevice>& device) {
    if (auto view = viewDelegate()) view->viewModelStartActivity(*this);
    if (!deviceManager_) return;
    std::weak_ptr<OVAuthorizationDeviceListViewModel> weak = shared_from_this();
    deviceManager_->deleteDevice(device, [weak](bool success, const std::optional<fnd::Error>& error) {
        fnd::DispatchQueue::main().async([weak, success, error] {
            auto model = weak.lock();
            if (!model) return;
            if (auto view = model->viewDelegate()) view->viewModelStopActivity(*model);
            // A failed deletion leaves the rows as they were and skips the limit check.
            if (!success) {
                model->presentError(error);
                return;
            }
            // The rows come from the manager's list as it stands after the deletion, without
            // another refresh. They are updated first, because checkLimit may end the flow.
            model->updateViewModels();
            model->checkLimit();
        });
    });
}

void OVAuthorizationDeviceListViewModel::checkLimit() {
    const uint64_t count = deviceManager_ ? deviceManager_->devices().size() : 0;
    // The limit itself is allowed: with a limit of 5, six devices keep the list open, and removing
    // one finishes it. The limit must not be negative, as the cast would turn it into a huge
    // number.
    if (count > static_cast<uint64_t>(limit_)) return;
    if (auto coordinator = coordinatorDelegate()) coordinator->authorizationDeviceListViewModelDidFinish(*this);
}

}  // namespace orv
