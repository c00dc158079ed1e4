#pragma once

// What the older security-code screen reads of its model: the message. The rest names the
// code's target and request timing for the flow that made the model.

#include <memory>
#include <string>

namespace orv {

class OVCDeliveryCodeManager;

class OVCSecurityCodeViewModelProtocol {
public:
    virtual ~OVCSecurityCodeViewModelProtocol() = default;
    virtual std::string infoTitle() const = 0;
    virtual bool needsShowOVCTitle() const = 0;
    virtual bool needsShowLoginButton() const = 0;
    // The address or number the code went to.
    virtual const std::string& deliveryTarget() const = 0;
    virtual void setDeliveryTarget(std::string target) = 0;
    virtual const std::shared_ptr<OVCDeliveryCodeManager>& deliveryCodeManager() const = 0;
    virtual void setDeliveryCodeManager(std::shared_ptr<OVCDeliveryCodeManager> manager) = 0;
};

}  // namespace orv
