#pragma once

// The flows with which a signed-in user turns authenticator two-factor sign-in on (set-up,
// confirmation code, confirmed screen with the recovery key), looks at it and turns it off
// (settings, with the password step and a fresh code), and gets a new recovery key.
//
// OVCMFACoordinator pushes the screens onto a navigation controller that exists (the account
// screens'), in the current theme's colours: finishing pops back to the screen that was on top
// when the flow started, cancelling pops one screen. OVCMFAWelcomeCoordinator presents them in a
// navigation controller of its own, in white (a form sheet on a tablet), right after sign-in:
// finishing and cancelling dismiss it. Both only build screens, wire their models and move
// between them; the models decide. Shares (the secret, the recovery key) open the share sheet,
// a popover pointing down at the anchor on a tablet, with the window's tint the standard button
// tint while it is up. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeColorViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"
#include "app/features/account/twofactor/OVCMFAConfirmedColorViewModel.h"
#include "app/features/account/twofactor/OVCMFAConfirmedViewModel.h"
#include "app/features/account/twofactor/OVCMFASetupColorViewModel.h"
#include "app/features/account/twofactor/OVCMFASetupViewModel.h"
#include "app/features/account/twofactor/OVMFAPasswordViewModel.h"
#include "app/features/account/twofactor/OVMFARecoveryCodeColorViewModel.h"
#include "app/features/account/twofactor/OVMFARecoveryCodeViewModel.h"
#include "app/features/account/twofactor/OVMFASettingsColorViewModel.h"
#include "app/features/account/twofactor/OVMFASettingsViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class ActivityViewController;
class NavigationController;
class NavigationControllerDelegate;
class ViewController;
}  // namespace ui

namespace orv {

class OVAPIClientProtocol;
class OVCAuth;
class OVCMFACoordinator;
class OVCMFAConfirmedViewController;
class OVCMFASetupViewController;
class OVCEnterPasswordRecoveryCodeViewController;
class OVMFAPasswordViewController;
class OVMFARecoveryCodeViewController;
class OVMFASettingsViewController;

class OVCMFACoordinatorDelegate {
public:
    virtual ~OVCMFACoordinatorDelegate() = default;
    virtual void mfaCoordinatorDidFinishSetup(OVCMFACoordinator& coordinator) = 0;
    virtual void mfaCoordinatorDidCancelSetup(OVCMFACoordinator& coordinator) = 0;
};

class OVCMFACoordinator : public BaseCoordinatorImpl,
                          public OVCMFASetupViewModelDelegate,
                          public OVCEnterPasswordRecoveryCodeViewModelDelegate,
                          public OVCMFAConfirmedViewModelDelegate,
                          public OVMFASettingsViewModelCoordinatorDelegate,
                          public OVMFARecoveryCodeViewModelCoordinatorDelegate,
                          public OVMFAPasswordViewModelDelegate,
                          public std::enable_shared_from_this<OVCMFACoordinator> {
public:
    // The layout resources of the grouped-code screen and of the two-factor screens.
    static constexpr const char* kAWSStoryboard = "AWS";
    static constexpr const char* kMFAStoryboard = "OVMFA";

    explicit OVCMFACoordinator(std::shared_ptr<ui::NavigationController> navigationController);
    ~OVCMFACoordinator() override;

    std::shared_ptr<OVCMFACoordinatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCMFACoordinatorDelegate> delegate) { delegate_ = std::move(delegate); }
    // The screen on top when the last flow started (this coordinator's own flows only).
    const std::shared_ptr<ui::ViewController>& rootViewController() const { return rootViewController_; }
    // The account session and the cloud interface client the screens' models get: by default
    // the process's session and its client.
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> ovcAuth) { ovcAuth_ = std::move(ovcAuth); }
    std::shared_ptr<OVAPIClientProtocol> apiClient() const;
    void setApiClient(std::shared_ptr<OVAPIClientProtocol> client) { apiClient_ = std::move(client); }

    virtual void startMFASetup();
    virtual void startMFASettings();
    void start() override { startMFASetup(); }

    // The screens, each new and wired.
    std::shared_ptr<OVCMFASetupViewController> mfaSetupViewController();
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> mfaEnterRecoveryCodeViewController();
    std::shared_ptr<OVCMFAConfirmedViewController> mfaConfirmedViewController();
    std::shared_ptr<OVMFASettingsViewController> mfaSettingsViewController();
    std::shared_ptr<OVMFARecoveryCodeViewController> mfaRecoveryCodeViewController();
    std::shared_ptr<OVMFAPasswordViewController> mfaPasswordViewController();
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> mfaReauthenticationCodeViewController();

    virtual void finishSetupMFA();
    virtual void cancelSetupMFA();

    std::shared_ptr<ui::ActivityViewController> activityViewControllerForSharingRecoveryKey(const std::string& text);
    // The share sheet it opened, or null when nothing could be shared.
    std::shared_ptr<ui::ActivityViewController> shareRecoveryKey(
        const std::string& text, const std::shared_ptr<OVPopoverPresentationSourceData>& popoverPresentationSourceData);

    void mfaSetupViewModelCancel(OVCMFASetupViewModel& viewModel) override;
    void mfaSetupViewModelNext(OVCMFASetupViewModel& viewModel) override;
    void mfaSetupViewModelCopyTextToClipboard(OVCMFASetupViewModel& viewModel, const std::string& text) override;
    void mfaSetupViewModelShareCode(OVCMFASetupViewModel& viewModel, const std::string& text,
                                    const std::shared_ptr<OVPopoverPresentationSourceData>& popoverData) override;
    void enterPasswordRecoveryCodeViewModelDoneWithCode(OVCEnterPasswordRecoveryCodeViewModelProtocol& viewModel,
                                                        const std::string& code) override;
    void enterPasswordRecoveryCodeViewModelResend() override {}
    void enterPasswordRecoveryCodeViewModelCanceled() override;
    void mfaConfirmedViewModelDone(OVCMFAConfirmedViewModel& viewModel) override;
    void mfaConfirmedViewModelCancel(OVCMFAConfirmedViewModel& viewModel) override;
    void mfaConfirmedViewModelShareRecoveryKey(
        OVCMFAConfirmedViewModel& viewModel, const std::string& key,
        const std::shared_ptr<OVPopoverPresentationSourceData>& popoverPresentationSourceData) override;
    void mfaSettingsViewModelDelegateRecoveryCodeDidPress(OVMFASettingsViewModel& viewModel) override;
    void mfaSettingsViewModelDidTurnOffMFA(OVMFASettingsViewModel& viewModel) override;
    void mfaSettingsViewModelNeedsPassword(OVMFASettingsViewModel& viewModel) override;
    void mfaRecoveryCodeViewModelDidExportRecoveryCode(
        OVMFARecoveryCodeViewModel& viewModel, const std::string& recoveryCode,
        const std::shared_ptr<OVPopoverPresentationSourceData>& popoverPresentationSourceData) override;
    void mfaPasswordViewModelNeedsCode(OVMFAPasswordViewModel& viewModel) override;
    void mfaPasswordViewModelDidReauthenticate(OVMFAPasswordViewModel& viewModel) override;
    void mfaPasswordViewModelDidFail(OVMFAPasswordViewModel& viewModel) override;
    void mfaPasswordViewModelCancel(OVMFAPasswordViewModel& viewModel) override;

protected:
    // The colour models, by coordinator.
    virtual std::shared_ptr<OVCMFASetupColorViewModel> mfaSetupControllerColorViewModel() const;
    virtual std::shared_ptr<OVCEnterPasswordRecoveryCodeColorViewModel> mfaEnterRecoveryCodeColorViewModel() const;
    virtual std::shared_ptr<OVCMFAConfirmedColorViewModel> mfaConfirmedColorViewModel() const;
    virtual std::shared_ptr<OVMFASettingsColorViewModelProtocol> mfsSettingsColorViewModel() const;
    virtual std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> mfaRecoveryCodeColorViewModel() const;
    // Whether the screens leave the theme's appearance alone.
    virtual bool ignoresAppearance() const { return false; }
    void pop();

private:
    // The pieces of a switch-off under way: the settings model waiting, the password step and
    // the code step while shown.
    struct TurningOff {
        std::weak_ptr<OVMFASettingsViewModel> settings;
        std::weak_ptr<ui::ViewController> settingsScreen;
        std::weak_ptr<ui::ViewController> passwordScreen;
        std::weak_ptr<ui::ViewController> codeScreen;
        std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol> codeModel;
    };
    void endTurningOff();

    std::weak_ptr<OVCMFACoordinatorDelegate> delegate_;
    std::shared_ptr<ui::ViewController> rootViewController_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    TurningOff turningOff_;
};

class OVCMFAWelcomeCoordinator : public OVCMFACoordinator {
public:
    // The transitions of the application's navigation stacks for the presented navigation
    // controller; the program hands it in. Without one the platform's transitions stay.
    using NavigationDelegateMaker = std::function<std::shared_ptr<ui::NavigationControllerDelegate>(
        const std::shared_ptr<ui::NavigationController>& navigation)>;
    static void setNavigationDelegateMaker(NavigationDelegateMaker maker);

    explicit OVCMFAWelcomeCoordinator(std::shared_ptr<ui::ViewController> modalPresenterViewController);

    const std::shared_ptr<ui::ViewController>& modalPresenterViewController() const { return presenter_; }
    const std::shared_ptr<ui::NavigationControllerDelegate>& navigationControllerDelegate() const {
        return navigationControllerDelegate_;
    }

    void startMFASetup() override;
    void startMFASettings() override;
    void finishSetupMFA() override;
    void cancelSetupMFA() override;

protected:
    std::shared_ptr<OVCMFASetupColorViewModel> mfaSetupControllerColorViewModel() const override;
    std::shared_ptr<OVCEnterPasswordRecoveryCodeColorViewModel> mfaEnterRecoveryCodeColorViewModel() const override;
    std::shared_ptr<OVCMFAConfirmedColorViewModel> mfaConfirmedColorViewModel() const override;
    std::shared_ptr<OVMFASettingsColorViewModelProtocol> mfsSettingsColorViewModel() const override;
    std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> mfaRecoveryCodeColorViewModel() const override;
    bool ignoresAppearance() const override { return true; }

private:
    void present(const std::shared_ptr<ui::ViewController>& root);
    void dismiss();

    std::shared_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ui::NavigationControllerDelegate> navigationControllerDelegate_;
};

}  // namespace orv
