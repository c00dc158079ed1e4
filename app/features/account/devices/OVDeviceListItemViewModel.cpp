/*
 * Builds a device row whose remove button reports to the list's model, with its texts and image
 * taken from the newer flow's row class so that both lists read alike.
 */
#include "app/features/account/devices/OVDeviceListItemViewModel.h"

#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/features/account/devices/OVADeviceListItemViewModel.h"

namespace orv {

std::shared_ptr<OVDeviceListItemViewModel> OVDeviceListItemViewModel::initWithModel(
    std::shared_ptr<OVCDevice> device, std::weak_ptr<OVDeviceListItemViewModelCoordinatorDelegate> delegate) {
    auto item = std::make_shared<OVDeviceListItemViewModel>(std::move(device));
    item->coordinatorDelegate_ = std::move(delegate);
    // The current device gets no handler, so its row cannot ask for its own removal.
    if (!item->model_->isCurrent()) {
        // The handler is stored in the row itself, so a strong capture would keep the row alive
        // for good.
        std::weak_ptr<OVDeviceListItemViewModel> weak = item;
        item->handler_ = [weak] {
            auto me = weak.lock();
            if (!me) return;
            if (auto list = me->coordinatorDelegate()) list->deviceListItemViewModelDelete(*me);
        };
    }
    return item;
}

std::string OVDeviceListItemViewModel::title() const { return OVADeviceListItemViewModel::titleOf(*model_); }

std::string OVDeviceListItemViewModel::subtitle() const { return OVADeviceListItemViewModel::subtitleOf(*model_); }

cg::ImagePtr OVDeviceListItemViewModel::buttonImage() const { return OVADeviceListItemViewModel::removeButtonImage(); }

}  // namespace orv
