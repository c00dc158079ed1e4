#include "app/shell/program/AccountFlowShellHooks.h"

#include <functional>
#include <memory>
#include <string>

#include "app/core/services/PromotionHooks.h"
#include "app/features/account/older/AWSAccountScreens.h"
#include "app/features/account/older/AWSAuthCoordinator.h"
#include "app/features/account/verification/OVCVerifyEmailReminder.h"
#include "app/features/more/support/MoreHooks.h"

namespace orv {
namespace account_flow_shell {

// The More menu's sign-in coordinator: the older flow on the menu's navigation controller,
// whose success runs the menu's callback. The menu keeps this object; it keeps the flow.
class MenuSignIn : public SignInCoordinating,
                   public AWSAuthCoordinatorDelegate,
                   public std::enable_shared_from_this<MenuSignIn> {
public:
    MenuSignIn(const std::shared_ptr<ui::NavigationController>& navigation, std::function<void()> authorized)
        : coordinator_(std::make_shared<AWSAuthCoordinator>(navigation)), authorized_(std::move(authorized)) {}

    void start() override { connected()->start(); }
    void presentAWSAuthorization() override { connected()->presentAWSAuthorization(); }
    void startForReLogInWithUserEmail(const std::string& email) override {
        connected()->startForReLogInWithUserEmail(email);
    }
    void awsAuthCoordinatorAuthorizationSuccess() override {
        if (authorized_) authorized_();
    }

private:
    const std::shared_ptr<AWSAuthCoordinator>& connected() {
        coordinator_->setDelegate(std::static_pointer_cast<AWSAuthCoordinatorDelegate>(shared_from_this()));
        return coordinator_;
    }

    std::shared_ptr<AWSAuthCoordinator> coordinator_;
    std::function<void()> authorized_;
};

}  // namespace account_flow_shell

void registerAccountFlowShellHooks() {
    registerAWSAccountScreens();
    MoreHooks::shared().makeSignInCoordinator = [](const std::shared_ptr<ui::NavigationController>& navigation,
                                                   std::function<void()> authorized) {
        return std::static_pointer_cast<SignInCoordinating>(
            std::make_shared<account_flow_shell::MenuSignIn>(navigation, std::move(authorized)));
    };
    PromotionHooks::shared().accountSession = std::make_shared<OVCVerifyEmailReminder>();
}

}  // namespace orv
