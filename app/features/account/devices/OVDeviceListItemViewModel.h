#pragma once

// One device row of the older flow's list at the sign-in limit: as the newer rows, the name,
// the current device's subtitle and no button for it, the remove button for the others.

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

class OVCDevice;
class OVDeviceListItemViewModel;

class OVDeviceListItemViewModelCoordinatorDelegate {
public:
    virtual ~OVDeviceListItemViewModelCoordinatorDelegate() = default;
    virtual void deviceListItemViewModelDelete(OVDeviceListItemViewModel& item) = 0;
};

class OVDeviceListItemViewModel : public virtual OVViewModelProtocol,
                                  public OVTitlePresentable,
                                  public OVSubtitlePresentable,
                                  public OVButtonPresentable {
public:
    static constexpr const char* kClassName = "OVDeviceListItemViewModel";

    // The row of `device`; the handler, for a device other than this one, holds the row weakly.
    static std::shared_ptr<OVDeviceListItemViewModel> initWithModel(
        std::shared_ptr<OVCDevice> device, std::weak_ptr<OVDeviceListItemViewModelCoordinatorDelegate> delegate);

    const std::shared_ptr<OVCDevice>& model() const { return model_; }
    std::shared_ptr<OVDeviceListItemViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    std::string title() const override;
    std::string subtitle() const override;
    std::string buttonTitle() const override { return ""; }
    cg::ImagePtr buttonImage() const override;
    const ActionHandler& buttonActionHandler() const override { return handler_; }

    explicit OVDeviceListItemViewModel(std::shared_ptr<OVCDevice> device) : model_(std::move(device)) {}

private:
    std::shared_ptr<OVCDevice> model_;
    std::weak_ptr<OVDeviceListItemViewModelCoordinatorDelegate> coordinatorDelegate_;
    ActionHandler handler_;
};

}  // namespace orv
