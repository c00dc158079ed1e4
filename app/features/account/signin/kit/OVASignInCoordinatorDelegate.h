#pragma once

#include <cstdint>

#include "app/kit/uikit/controllers/OVViewModelDelegates.h"

namespace orv {

class OVViewModelProtocol;

// What every newer account screen's model tells the flow's coordinator about a sign-in.
class OVASignInCoordinatorDelegate : public virtual OVViewModelCoordinatorDelegate {
public:
    virtual void viewModelDidSignIn(OVViewModelProtocol& viewModel) = 0;
    virtual void viewModelShowMultiFactorAuthentication(OVViewModelProtocol& viewModel) = 0;
    virtual void viewModelShowResolveDeviceLimit(OVViewModelProtocol& viewModel, int64_t limit) = 0;
};

}  // namespace orv
