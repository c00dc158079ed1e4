#pragma once

// The two-factor settings screen's rows: the switch (on while two-factor sign-in is), the row
// that opens the recovery-key screen and a hint. Turning the switch asks for confirmation; OK
// asks the coordinator for the password step, which signs the user in anew (with a code), and
// only after that is two-factor sign-in turned off, since the identity service allows it only
// shortly after a sign-in. Cancel, a cancelled password step and a failure put the switch back on.
// Main thread; the session's answer is carried to the main queue before anything is touched.

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVSwitchCellViewModel.h"
#include "app/kit/uikit/cells/OVTableCellViewModel.h"
#include "app/kit/uikit/controllers/OVPresentableViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVCAuth;
class OVCUser;
class OVMFASettingsViewModel;

class OVMFASettingsViewModelProtocol : public OVTablePresentableViewModelProtocol {
public:
    virtual void cancelClick() = 0;
    virtual void disableMFAClick() = 0;
};

class OVMFASettingsViewModelViewDelegate : public BaseViewModelUIDelegate {
public:
    virtual void mfaSettingsViewModelDelegateEnableMFA(OVMFASettingsViewModel&) {}
};

class OVMFASettingsViewModelCoordinatorDelegate {
public:
    virtual ~OVMFASettingsViewModelCoordinatorDelegate() = default;
    virtual void mfaSettingsViewModelDelegateRecoveryCodeDidPress(OVMFASettingsViewModel& viewModel) = 0;
    virtual void mfaSettingsViewModelDidTurnOffMFA(OVMFASettingsViewModel& viewModel) = 0;
    virtual void mfaSettingsViewModelDelegateCancelDidPress(OVMFASettingsViewModel&) {}
    // The confirmed switch-off needs a fresh sign-in: show the password step, then answer with
    // turnOffAfterReauthentication (signed in anew) or reauthenticationCancelled.
    virtual void mfaSettingsViewModelNeedsPassword(OVMFASettingsViewModel& viewModel) = 0;
};

class OVMFASettingsViewModel : public OVMFASettingsViewModelProtocol,
                               public std::enable_shared_from_this<OVMFASettingsViewModel> {
public:
    // `ovcAuth` is the account session that turns two-factor sign-in off (the coordinator gives
    // the process's); without one a switch-off fails.
    static std::shared_ptr<OVMFASettingsViewModel> initWithUser(std::shared_ptr<OVCUser> user,
                                                                std::shared_ptr<OVCAuth> ovcAuth);

    const std::shared_ptr<OVCUser>& user() const { return user_; }
    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    const std::shared_ptr<OVSwitchCellViewModel>& mfaCellViewModel() const { return mfaCellViewModel_; }
    const std::shared_ptr<OVTableCellViewModel>& recoveryCodeCellViewModel() const { return recoveryCodeCellViewModel_; }
    const std::shared_ptr<OVHintCellViewModel>& hintCellViewModel() const { return hintCellViewModel_; }
    void setViewDelegate(std::weak_ptr<OVMFASettingsViewModelViewDelegate> delegate) { viewDelegate_ = std::move(delegate); }
    std::shared_ptr<OVMFASettingsViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setCoordinatorDelegate(std::weak_ptr<OVMFASettingsViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }

    int64_t numberOfSections() const override { return 1; }
    int64_t numberOfRowsInSection(int64_t) override { return 3; }
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) override;
    bool hasHeaderInSection(int64_t) const { return false; }
    bool hasFooterInSection(int64_t) const { return false; }
    void didSelectRowAtIndexPath(const ui::IndexPath& indexPath);

    void cancelClick() override;
    void disableMFAClick() override;
    // The password step signed the user in anew: two-factor sign-in is turned off now.
    void turnOffAfterReauthentication();
    // The password step was left: the switch goes back on.
    void reauthenticationCancelled();

private:
    OVMFASettingsViewModel(std::shared_ptr<OVCUser> user, std::shared_ptr<OVCAuth> ovcAuth);
    void keepOn();
    void turnedOff(bool success, const std::optional<fnd::Error>& error);

    std::shared_ptr<OVCUser> user_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OVSwitchCellViewModel> mfaCellViewModel_;
    std::shared_ptr<OVTableCellViewModel> recoveryCodeCellViewModel_;
    std::shared_ptr<OVHintCellViewModel> hintCellViewModel_;
    std::weak_ptr<OVMFASettingsViewModelViewDelegate> viewDelegate_;
    std::weak_ptr<OVMFASettingsViewModelCoordinatorDelegate> coordinatorDelegate_;
    // A switch-off under way (confirmation, password step or request): further toggles wait.
    bool turningOff_ = false;
};

}  // namespace orv
