#pragma once

#include "app/kit/uikit/controllers/OVViewModelDelegates.h"

namespace orv {

class OVViewModelProtocol;

// A newer account screen's request to show the terms of service or the privacy policy.
class OVATermsAndPrivacyViewModelCoordinatorDelegate : public virtual OVViewModelCoordinatorDelegate {
public:
    virtual void viewModelShowTermsOfService(OVViewModelProtocol& viewModel) = 0;
    virtual void viewModelShowPrivacyPolicy(OVViewModelProtocol& viewModel) = 0;
};

}  // namespace orv
