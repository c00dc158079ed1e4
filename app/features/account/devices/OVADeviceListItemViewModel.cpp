/*
 * Turns one device into the texts, picture and button action of a list row. The factory builds the
 * row and connects its button to the delegate, while the getters forward to static helpers that
 * need only a device, so the same texts can be had without a row.
 */
#include "app/features/account/devices/OVADeviceListItemViewModel.h"

#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/features/account/devices/OVADeviceListStringsDataSource.h"

namespace orv {

std::shared_ptr<OVADeviceListItemViewModel> OVADeviceListItemViewModel::make(
    std::shared_ptr<OVCDevice> device, std::weak_ptr<OVADeviceListItemViewModelDelegate> delegate) {
    auto row = std::make_shared<OVADeviceListItemViewModel>(std::move(device));
    row->delegate_ = std::move(delegate);
    // The device must not be null, as it is read here at once. The current device keeps an empty
    // handler.
    if (!row->device_->isCurrent()) {
        std::weak_ptr<OVADeviceListItemViewModel> weak = row;
        // A strong capture would let the row own a handler that owns the row, and neither would be
        // freed.
        row->handler_ = [weak] {
            auto me = weak.lock();
            if (!me) return;
            if (auto list = me->delegate()) list->deviceListItemViewModelPerformRemove(*me);
        };
    }
    return row;
}

std::string OVADeviceListItemViewModel::titleOf(const OVCDevice& device) { return device.name().value_or(""); }

std::string OVADeviceListItemViewModel::subtitleOf(const OVCDevice& device) {
    if (!device.isCurrent()) return "";
    return OVADeviceListStringsDataSource().currentDeviceSubtitleWithType(device.type().value_or(""));
}

cg::ImagePtr OVADeviceListItemViewModel::removeButtonImage() { return cg::Image::imageNamed("close-empty"); }

std::string OVADeviceListItemViewModel::title() const { return titleOf(*device_); }

std::string OVADeviceListItemViewModel::subtitle() const { return subtitleOf(*device_); }

cg::ImagePtr OVADeviceListItemViewModel::buttonImage() const { return removeButtonImage(); }

}  // namespace orv
