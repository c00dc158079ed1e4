#pragma once

// The older sign-in flow's entry: presents the sign-in/registration switcher over its
// navigation controller (registration for `start`, sign-in for `presentAWSAuthorization`, sign-in
// in re-login mode for `startForReLogInWithUserEmail`), switches it between the two containers,
// presents password recovery over it as a form sheet, and tells its owner one thing: that the
// user is signed in (after everything it presented has gone). A cancel tells nothing. Every entry
// makes a new switcher, found again as what the navigation controller presents.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/account/older/AWSAuthorizationDelegates.h"
#include "app/features/account/older/AWSRegistrationMasterViewController.h"
#include "app/features/account/password/OVCPasswordRecoveryMasterViewController.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace orv {

class AWSAuthorizationRegistrationMasterViewController;
class AWSMasterContainerViewController;
class OVCAuth;
class OVFormSheetPresentationManager;

class AWSAuthCoordinatorDelegate {
public:
    virtual ~AWSAuthCoordinatorDelegate() = default;
    virtual void awsAuthCoordinatorAuthorizationSuccess() = 0;
};

class AWSAuthCoordinator : public BaseCoordinatorImpl,
                           public AWSRegistrationMasterViewControllerDelegate,
                           public AWSAuthorizationMasterViewControllerDelegate,
                           public OVCPasswordRecoveryMasterViewControllerDelegate,
                           public std::enable_shared_from_this<AWSAuthCoordinator> {
public:
    explicit AWSAuthCoordinator(std::shared_ptr<ui::NavigationController> navigationController);
    ~AWSAuthCoordinator() override;

    std::shared_ptr<AWSAuthCoordinatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AWSAuthCoordinatorDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<OVFormSheetPresentationManager>& formSheetPresentationManager() const {
        return formSheetPresentationManager_;
    }
    // The session the recovery asks (the shared one unless set), and a set-up every container
    // gets before it shows (its session and services; tests and the host set them).
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> ovcAuth) { ovcAuth_ = std::move(ovcAuth); }
    void setContainerSetup(std::function<void(AWSMasterContainerViewController&)> setup) {
        containerSetup_ = std::move(setup);
    }

    void start() override;
    void presentAWSRegistration();
    void presentAWSAuthorization();
    void presentAWSAuthorizationWithUserEmail(const std::optional<std::string>& email);
    void startForReLogInWithUserEmail(const std::string& email);
    void presentPasswordRecoveryWithLogin(const std::optional<std::string>& login);
    void authSuccess();
    // The switcher the navigation controller presents, if that is what it presents.
    std::shared_ptr<AWSAuthorizationRegistrationMasterViewController> presentedSwitcher() const;

    void awsAuthorizationMasterViewControllerAuthorizationSuccess() override;
    void awsAuthorizationMasterViewControllerDidSelectRegistration() override;
    void awsAuthorizationMasterViewControllerDidSelectPasswordRecoveryWithLogin(const std::string& login) override;
    void awsAuthorizationMasterViewControllerDidCancel() override;
    void awsRegistrationMasterViewControllerRegistrationSuccess() override;
    void awsRegistrationMasterViewControllerDidSelectAuthorizationWithUserEmail(
        const std::optional<std::string>& email) override;
    void awsRegistrationMasterViewControllerDidCancel() override;
    void passwordRecoveryMasterViewControllerDidRecoverySuccess() override;
    void passwordRecoveryMasterViewControllerDidCancel() override;

private:
    std::shared_ptr<AWSAuthorizationRegistrationMasterViewController> makeSwitcher();
    void presentSwitcher(const std::shared_ptr<AWSAuthorizationRegistrationMasterViewController>& switcher);
    void presentAuthorization(const std::optional<std::string>& email, bool reLogin);

    std::weak_ptr<AWSAuthCoordinatorDelegate> delegate_;
    std::shared_ptr<OVFormSheetPresentationManager> formSheetPresentationManager_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::function<void(AWSMasterContainerViewController&)> containerSetup_;
};

}  // namespace orv
