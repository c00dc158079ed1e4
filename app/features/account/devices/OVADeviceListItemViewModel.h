#pragma once

// One row of the newer device list: the device's name, for the current device the
// current-device subtitle with its type and no button, for the others the remove button.

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

class OVCDevice;
class OVADeviceListItemViewModel;

class OVADeviceListItemViewModelDelegate {
public:
    virtual ~OVADeviceListItemViewModelDelegate() = default;
    virtual void deviceListItemViewModelPerformRemove(OVADeviceListItemViewModel& row) = 0;
};

class OVADeviceListItemViewModel : public virtual OVViewModelProtocol,
                                   public OVTitlePresentable,
                                   public OVSubtitlePresentable,
                                   public OVButtonPresentable,
                                   public std::enable_shared_from_this<OVADeviceListItemViewModel> {
public:
    static constexpr const char* kClassName = "OVADeviceListItemViewModel";

    // The row of `device`; a device other than the current one gets its remove handler, which
    // holds the row weakly.
    static std::shared_ptr<OVADeviceListItemViewModel> make(std::shared_ptr<OVCDevice> device,
                                                            std::weak_ptr<OVADeviceListItemViewModelDelegate> delegate);

    const std::shared_ptr<OVCDevice>& device() const { return device_; }
    std::string title() const override;
    std::string subtitle() const override;
    std::string buttonTitle() const override { return ""; }
    cg::ImagePtr buttonImage() const override;
    const ActionHandler& buttonActionHandler() const override { return handler_; }
    std::shared_ptr<OVADeviceListItemViewModelDelegate> delegate() const { return delegate_.lock(); }

    // The name; for the current device "OVCDevicesCurrentTitle" with its type, else "".
    static std::string titleOf(const OVCDevice& device);
    static std::string subtitleOf(const OVCDevice& device);
    // The picture "close-empty".
    static cg::ImagePtr removeButtonImage();

    explicit OVADeviceListItemViewModel(std::shared_ptr<OVCDevice> device) : device_(std::move(device)) {}

private:
    std::shared_ptr<OVCDevice> device_;
    std::weak_ptr<OVADeviceListItemViewModelDelegate> delegate_;
    ActionHandler handler_;
};

}  // namespace orv
