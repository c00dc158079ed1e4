#pragma once

#include <functional>
#include <memory>

namespace orv {

class UserAccount;

// What the password screen asks of the forgotten-password form it opens by the identifier
// "ForgotPasswordViewController": the profile whose password the user wants to reset, and a
// handler the form runs instead of opening the profile itself once the reset succeeded.
class ForgotPasswordScreen {
public:
    virtual ~ForgotPasswordScreen() = default;
    virtual void setAccount(std::shared_ptr<UserAccount>) = 0;
    virtual void setResetHandler(std::function<void()>) = 0;
};

}  // namespace orv
