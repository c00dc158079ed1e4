#pragma once

// What the two security-code models of a password-reset code share: where the code went and
// its request timing; neither shows the title nor the sign-in button.

#include <memory>
#include <string>

#include "app/features/account/verification/OVCSecurityCodeViewModelProtocol.h"

namespace orv {

class OVCPasswordRecoverySecurityCodeViewModel : public OVCSecurityCodeViewModelProtocol {
public:
    bool needsShowOVCTitle() const override { return false; }
    bool needsShowLoginButton() const override { return false; }
    const std::string& deliveryTarget() const override { return deliveryTarget_; }
    void setDeliveryTarget(std::string target) override { deliveryTarget_ = std::move(target); }
    const std::shared_ptr<OVCDeliveryCodeManager>& deliveryCodeManager() const override { return deliveryCodeManager_; }
    void setDeliveryCodeManager(std::shared_ptr<OVCDeliveryCodeManager> manager) override {
        deliveryCodeManager_ = std::move(manager);
    }

private:
    std::string deliveryTarget_;
    std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager_;
};

}  // namespace orv
