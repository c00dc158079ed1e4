#pragma once

// The newer sign-in and sign-up flow as one unit another flow starts and waits for. It owns a
// navigation controller of its own, embedded edge to edge in a container screen or presented
// over a screen (a form sheet on a tablet), shows the flow's screens on it one after the other
// and reacts to what their view models report, until the user is signed in with a verified
// e-mail address (finish, with the branch last entered: 0 sign-in, 1 sign-up) or gives up
// (cancel). One authentication service and one keyboard tracker serve the whole flow.
//
// Threads: screens are touched on the main thread only. Every transition is queued on the
// main queue, except a signed-in report and the e-mail step's finish and cancel, which act in
// the caller's turn.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/features/account/devices/OVAResolveDeviceLimitViewModel.h"
#include "app/features/account/password/OVARequestResetPasswordViewModel.h"
#include "app/features/account/password/OVAResetPasswordViewModel.h"
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"
#include "app/features/account/signin/OVASignInViewModel.h"
#include "app/features/account/signin/OVASignUpOptionsViewModel.h"
#include "app/features/account/signin/OVASignUpViewModel.h"
#include "app/features/account/twofactor/OVASubmitMFACodeViewModel.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewModel.h"
#include "app/features/account/verification/OVAVerifyUserEmailViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class NavigationController;
class NavigationControllerDelegate;
class ViewController;
}  // namespace ui

namespace orv {

class OVAAuthenticationCoordinator;
class OVAAuthenticationService;
class OVAPIClientProtocol;
class OVAResetPasswordService;
class OVCAuth;
class OVKeyboardTracker;

enum OVAAuthenticationSource : int64_t {
    OVAAuthenticationSourceSignIn = 0,
    OVAAuthenticationSourceSignUp = 1,
};

class OVAAuthenticationCoordinatorDelegate {
public:
    virtual ~OVAAuthenticationCoordinatorDelegate() = default;
    virtual void authenticationCoordinatorDidFinish(OVAAuthenticationCoordinator& coordinator,
                                                    int64_t authenticationSource) = 0;
    virtual void authenticationCoordinatorDidCancel(OVAAuthenticationCoordinator& coordinator) = 0;
};

class OVAAuthenticationCoordinator : public OVCoordinator,
                                     public OVAProviderOptionsViewModelCoordinatorDelegate,
                                     public OVASignInViewModelCoordinatorDelegate,
                                     public OVASignUpOptionsViewModelCoordinatorDelegate,
                                     public OVASignUpViewModelCoordinatorDelegate,
                                     public OVAVerifyUserEmailViewModelCoordinatorDelegate,
                                     public OVASubmitMFACodeViewModelCoordinatorDelegate,
                                     public OVASubmitRecoveryCodeViewModelCoordinatorDelegate,
                                     public OVARequestResetPasswordViewModelCoordinatorDelegate,
                                     public OVAResetPasswordViewModelCoordinatorDelegate,
                                     public OVAResolveDeviceLimitViewModelCoordinatorDelegate,
                                     public std::enable_shared_from_this<OVAAuthenticationCoordinator> {
public:
    // The layout resource the flow's screens come from.
    static constexpr const char* kAuthenticationStoryboard = "OVAAuthentication";

    // The transitions of the application's navigation stacks for the flow's own navigation
    // controller; the program hands it in. Without one the platform's transitions stay.
    using NavigationDelegateMaker = std::function<std::shared_ptr<ui::NavigationControllerDelegate>(
        const std::shared_ptr<ui::NavigationController>& navigation)>;
    static void setNavigationDelegateMaker(NavigationDelegateMaker maker);

    // The session's interface client and a new authentication service over both, a keyboard
    // tracker on the default centre, enabled; nothing is shown.
    static std::shared_ptr<OVAAuthenticationCoordinator> initWithOVCAuth(std::shared_ptr<OVCAuth> ovcAuth);
    static std::shared_ptr<OVAAuthenticationCoordinator> initWithOVCAuth(
        std::shared_ptr<OVCAuth> ovcAuth, std::shared_ptr<ui::ViewController> presentingViewController, bool embedded);
    ~OVAAuthenticationCoordinator() override;

    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    const std::shared_ptr<ui::ViewController>& presentingViewController() const { return presentingViewController_; }
    bool isEmbedded() const { return embedded_; }
    const std::shared_ptr<OVAAuthenticationService>& authenticationService() const { return authenticationService_; }
    // Made on first use.
    const std::shared_ptr<OVAResetPasswordService>& resetPasswordService();
    const std::shared_ptr<ui::NavigationController>& navigationController() const { return navigationController_; }
    const std::shared_ptr<ui::NavigationControllerDelegate>& navigationControllerDelegate() const {
        return navigationControllerDelegate_;
    }
    const std::shared_ptr<OVKeyboardTracker>& keyboardTracker() const { return keyboardTracker_; }
    int64_t authenticationSource() const { return authenticationSource_; }
    void setAuthenticationSource(int64_t source) { authenticationSource_ = source; }
    std::shared_ptr<OVAAuthenticationCoordinatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVAAuthenticationCoordinatorDelegate> delegate) { delegate_ = std::move(delegate); }

    // Signed in: the e-mail check; otherwise the provider choice.
    void start() override;
    // Ends editing; embedded: tells the delegate at once; presented: dismisses, then tells it.
    void finish() override;
    void cancel();

    // The steps, one per screen.
    void showProviderOptions();
    void showSignUpOptionsWithEmail(const std::string& email);
    void showSignUpWithData(std::shared_ptr<OVASignUpData> data);
    void showSignInWithEmail(const std::string& email);
    void showSubmitMFACode();
    void showSubmitRecoveryCode();
    void showResolveDeviceLimitWithLimit(int64_t limit);
    void showResetPasswordRequestWithEmail(const std::string& email);
    void showResetPasswordConfirmWithEmail(const std::string& email);
    void showVerifyEmail(const std::string& email);
    // A verified address finishes at once; otherwise the verification step on the next turn.
    void checkEmailVerification();

    // The first controller of `className` on the stack, else the factory's.
    std::shared_ptr<ui::ViewController> getExistingViewControllerOfClass(
        const std::string& className, const std::function<std::shared_ptr<ui::ViewController>()>& factory);
    void showViewController(const std::shared_ptr<ui::ViewController>& controller, bool asRoot = false);
    void embedViewController(const std::shared_ptr<ui::ViewController>& child,
                             const std::shared_ptr<ui::ViewController>& container);

    // The screens' reports.
    void viewModelDidSignIn(OVViewModelProtocol& viewModel) override;
    void viewModelShowMultiFactorAuthentication(OVViewModelProtocol& viewModel) override;
    void viewModelShowResolveDeviceLimit(OVViewModelProtocol& viewModel, int64_t limit) override;
    void viewModelShowTermsOfService(OVViewModelProtocol& viewModel) override;
    void viewModelShowPrivacyPolicy(OVViewModelProtocol& viewModel) override;
    void providerOptionsViewModelShowSignUp(OVAProviderOptionsViewModel& viewModel) override;
    void signInViewModelShowResetPasswordWithEmail(OVASignInViewModel& viewModel, const std::string& email) override;
    void signInViewModel(OVASignInViewModel& viewModel) override;
    void signUpOptionsViewModelShowSignUpWithEmail(OVASignUpOptionsViewModel& viewModel, const std::string& email) override;
    void signUpOptionsViewModelShowSignUpWithOption(OVASignUpOptionsViewModel& viewModel, uint64_t option) override;
    void signUpOptionsViewModelShowSignInWithEmail(OVASignUpOptionsViewModel& viewModel, const std::string& email) override;
    void signUpViewModelShowSignInWithEmail(OVASignUpViewModel& viewModel, const std::string& email) override;
    void signUpViewModelDidCancel(OVASignUpViewModel& viewModel) override;
    void verifyUserEmailViewModelDidFinish(OVAVerifyUserEmailViewModel& viewModel) override;
    void verifyUserEmailViewModelDidCancel(OVAVerifyUserEmailViewModel& viewModel) override;
    void submitMFACodeViewModelShowSubmitRecoveryCode(OVASubmitMFACodeViewModel& viewModel) override;
    void submitMFACodeViewModelDidCancel(OVASubmitMFACodeViewModel& viewModel) override;
    void submitRecoveryCodeViewModelShowSignInWithEmail(OVASubmitRecoveryCodeViewModel& viewModel,
                                                        const std::string& email) override;
    void submitRecoveryCodeViewModelShowSubmitMFACode(OVASubmitRecoveryCodeViewModel& viewModel) override;
    void submitRecoveryCodeViewModelDidCancel(OVASubmitRecoveryCodeViewModel& viewModel) override;
    void requestResetPasswordViewModelDidRequest(OVARequestResetPasswordViewModel& viewModel) override;
    void requestResetPasswordViewModelDidCancel(OVARequestResetPasswordViewModel& viewModel) override;
    void resetPasswordViewModelDidConfirm(OVAResetPasswordViewModel& viewModel) override;
    void resetPasswordViewModelDidCancel(OVAResetPasswordViewModel& viewModel) override;
    void resolveDeviceLimitViewModelDidCancel(OVAResolveDeviceLimitViewModel& viewModel) override;

private:
    OVAAuthenticationCoordinator() = default;
    // `work` on a later turn of the main queue, while the coordinator lives.
    void onMain(std::function<void(OVAAuthenticationCoordinator&)> work);
    void popOne();
    void openPage(const std::string& address);
    void end(bool finished);
    // The screen of `className` from the stack or the layout resource.
    template <typename Screen>
    std::shared_ptr<Screen> screen();

    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<ui::ViewController> presentingViewController_;
    bool embedded_ = false;
    std::shared_ptr<OVAAuthenticationService> authenticationService_;
    std::shared_ptr<OVAResetPasswordService> resetPasswordService_;
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<ui::NavigationControllerDelegate> navigationControllerDelegate_;
    std::shared_ptr<OVKeyboardTracker> keyboardTracker_;
    int64_t authenticationSource_ = OVAAuthenticationSourceSignIn;
    std::weak_ptr<OVAAuthenticationCoordinatorDelegate> delegate_;
};

}  // namespace orv
