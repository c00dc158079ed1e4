#pragma once

// The newer reset's two calls on the account session: ask for a reset code for an address,
// and set a new password with the code. The session answers on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/OVACodeDeliveryDetails.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVCAuth;

class OVAResetPasswordService {
public:
    using RequestCompletion = std::function<void(const std::optional<OVACodeDeliveryDetails>& details,
                                                 const std::optional<fnd::Error>& error)>;
    using ConfirmCompletion = std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    explicit OVAResetPasswordService(std::shared_ptr<OVCAuth> ovcAuth) : ovcAuth_(std::move(ovcAuth)) {}
    virtual ~OVAResetPasswordService() = default;

    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }

    // Where the code went, or no details and the session's error (which may be none).
    virtual void requestResetPasswordForEmail(const std::string& email, RequestCompletion completionHandler);
    virtual void confirmResetPasswordForEmail(const std::string& email, const std::string& confirmationCode,
                                      const std::string& password, ConfirmCompletion completionHandler);

private:
    std::shared_ptr<OVCAuth> ovcAuth_;
};

}  // namespace orv
