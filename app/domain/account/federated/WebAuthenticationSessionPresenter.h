#pragma once

#include "platform/aws/FederatedAuth.h"

namespace orv {

// Shows the federated client's hosted pages in the platform's web-authentication session of
// the host's form: the session's redirect URI (the loopback one on the desktop) goes into the
// page's URL, its cancel becomes the client's cancel. The anchor is the ui::Window that
// FederatedSignIn passes; a page without one (the hosted sign-out) is shown over the first
// window of the application.
class WebAuthenticationSessionPresenter : public aws::WebAuthenticationPresenter {
public:
    void present(aws::WebAuthenticationRequest request, Completion completion) override;
};

}  // namespace orv
