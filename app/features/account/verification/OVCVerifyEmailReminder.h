#pragma once

// The cloud account's side of the start-up prompts' e-mail reminder: what the prompt manager
// reads of the session (signed in, the address verified, when the user signed in and the ids),
// and the reminder's alert over the application's root screen. Its Verify starts the modal
// e-mail verification flow over that screen; a verified code marks the session's user verified
// and saves it. The verification coordinator is made once and pointed at the current root
// screen by every reminder.
//
// Main thread only (the session's readings from any thread).

#include <memory>
#include <optional>
#include <string>

#include "app/core/services/PromotionHooks.h"
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"

namespace orv {

class OVCAuth;
class OVAlertModel;

class OVCVerifyEmailReminder : public VerifyEmailSessionHook,
                               public OVCVerifyCodeCoordinatorDelegate,
                               public std::enable_shared_from_this<OVCVerifyEmailReminder> {
public:
    static constexpr const char* kVerifyButtonIdentifier = "verifyEmailAlert.verify";

    // The session it reads (the shared one unless given).
    explicit OVCVerifyEmailReminder(std::shared_ptr<OVCAuth> ovcAuth = nullptr);

    bool isLoggedIn() const override;
    bool isEmailVerified() const override;
    // The user's loggedInDate as a date (0 when never set); none without a user.
    std::optional<fnd::Date> signInDate() const override;
    std::string userId() const override;
    std::string cognitoUserId() const override;
    // "OrvaneAccountTitle", "RemindAlertNeedsVerifyEmailMessage" with the address; Cancel, then
    // "VerifyEmailButtonTitle".
    void presentVerifyEmailAlert(ui::ViewController& presenter) override;
    // The alert presentVerifyEmailAlert shows; Verify starts the flow over `presenter`.
    std::shared_ptr<OVAlertModel> verifyEmailAlert(const std::weak_ptr<ui::ViewController>& presenter);

    // Made on first use with no navigation controller, this reminder its delegate.
    const std::shared_ptr<OVCVerifyCodeModalCoordinator>& verifyCodeCoordinator();
    void setVerifyCodeCoordinator(std::shared_ptr<OVCVerifyCodeModalCoordinator> coordinator);

    bool verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator& coordinator) override;

private:
    std::shared_ptr<OVCAuth> session() const;
    void startVerification(const std::weak_ptr<ui::ViewController>& presenter);

    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OVCVerifyCodeModalCoordinator> verifyCodeCoordinator_;
};

}  // namespace orv
