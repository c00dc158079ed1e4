#pragma once

// The two-factor member of the security-code models: where the code went and its request
// timing; the text is "AWSRestorePasswordCodeMessagePhone" with the target; the title and the
// sign-in button are shown.

#include <memory>
#include <string>

#include "app/features/account/verification/OVCSecurityCodeViewModelProtocol.h"

namespace orv {

class OVCMFASecurityCodeViewModel : public OVCSecurityCodeViewModelProtocol {
public:
    std::string infoTitle() const override;
    bool needsShowOVCTitle() const override { return true; }
    bool needsShowLoginButton() const override { return true; }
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
