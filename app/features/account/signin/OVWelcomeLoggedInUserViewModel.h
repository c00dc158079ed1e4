#pragma once

// The welcome screen after sign-in: who is signed in, the sync switch (on for a device that
// holds nothing yet) and, after a registration with e-mail and password, the two-factor row;
// Continue makes the cloud service the sync service when the switch is on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/objects/OVObservable.h"
#include "app/features/account/signin/OVWelcomeLoggedInStringsDataSource.h"
#include "app/kit/uikit/controllers/OVPresentableViewModelProtocols.h"
#include "platform/foundation/Error.h"

namespace cg {
class Image;
}

namespace orv {

class OVAPIClientProtocol;
class OVCellViewModel;
class OVCUser;
class OVSwitchCellViewModel;
class OVWelcomeLoggedInUserViewModel;

class OVWelcomeLoggedInUserViewModelViewDelegate : public OVAlertPresentableViewDelegate {
public:
    virtual void welcomeLoggedInUserViewModelDidChange(OVWelcomeLoggedInUserViewModel& viewModel) = 0;
};

class OVWelcomeLoggedInUserViewModelCoordinatorDelegate {
public:
    virtual ~OVWelcomeLoggedInUserViewModelCoordinatorDelegate() = default;
    virtual void welcomeLoggedInUserViewModelPresentMFASettings(OVWelcomeLoggedInUserViewModel& viewModel) = 0;
    virtual void welcomeLoggedInUserViewModelConfigureMFA(OVWelcomeLoggedInUserViewModel& viewModel) = 0;
    virtual void welcomeLoggedInUserViewModelDidFinish(OVWelcomeLoggedInUserViewModel& viewModel) = 0;
};

class OVWelcomeLoggedInUserViewModel : public OVTablePresentableViewModelProtocol,
                                       public std::enable_shared_from_this<OVWelcomeLoggedInUserViewModel> {
public:
    // What led to the screen.
    enum PreviousAction : int64_t { Registration = 0, SignIn = 1 };
    using ServiceSwitchCompletion = std::function<void(bool success, const std::optional<fnd::Error>& error)>;
    // Makes the given sync service the active one and answers once.
    using ServiceSwitch = std::function<void(int64_t serviceType, ServiceSwitchCompletion completion)>;

    OVWelcomeLoggedInUserViewModel(std::shared_ptr<OVCUser> user, bool syncEnabled);

    const std::shared_ptr<OVCUser>& user() const { return user_; }
    bool syncEnabled() const { return syncEnabled_; }
    void setSyncEnabled(bool enabled) { syncEnabled_ = enabled; }
    bool hasContent() const { return hasContent_; }
    const std::shared_ptr<OVObservable<bool>>& isLoading() const { return isLoading_; }
    int64_t previousAction() const { return previousAction_; }
    void setPreviousAction(int64_t action) { previousAction_ = action; }

    const std::shared_ptr<OVSwitchCellViewModel>& syncCellViewModel();
    const std::shared_ptr<OVCellViewModel>& mfaCellViewModel();

    const std::shared_ptr<OVWelcomeLoggedInStringsDataSource>& stringsDataSource() const { return strings_; }
    void setStringsDataSource(std::shared_ptr<OVWelcomeLoggedInStringsDataSource> strings) {
        strings_ = std::move(strings);
    }
    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    void setApiClient(std::shared_ptr<OVAPIClientProtocol> client) { apiClient_ = std::move(client); }
    void setViewDelegate(std::weak_ptr<OVWelcomeLoggedInUserViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVWelcomeLoggedInUserViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setCoordinatorDelegate(std::weak_ptr<OVWelcomeLoggedInUserViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    // The switch Continue asks; by default the shared cloud sync manager's.
    void setServiceSwitch(ServiceSwitch serviceSwitch) { serviceSwitch_ = std::move(serviceSwitch); }

    // The user's avatar, else the picture "image-avatar".
    std::shared_ptr<cg::Image> userAvatar() const;
    std::string userName() const;
    std::string userEmail() const;
    bool isUseSignInWith() const;

    int64_t numberOfSections() const override;
    int64_t numberOfRowsInSection(int64_t section) override;
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) override;
    bool hasHeaderInSection(int64_t) const { return false; }
    bool hasFooterInSection(int64_t) const { return false; }
    void didSelectRowAtIndexPath(const ui::IndexPath& indexPath);

    // Ends the loading once, the first time it is called.
    void finishLoadingIfNeeded();
    void stopLoadingWithResult(bool result);
    void didSelectContinue();
    // Takes the two-factor state of `user` (the session's refreshed record).
    void updateUserMFASettings(const OVCUser& user);

private:
    std::string mfaSubtitle() const;

    std::shared_ptr<OVCUser> user_;
    bool syncEnabled_;
    bool hasContent_ = false;
    bool loadingFinished_ = false;
    std::shared_ptr<OVObservable<bool>> isLoading_;
    int64_t previousAction_ = Registration;
    std::shared_ptr<OVSwitchCellViewModel> syncCell_;
    std::shared_ptr<OVCellViewModel> mfaCell_;
    std::shared_ptr<OVWelcomeLoggedInStringsDataSource> strings_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::weak_ptr<OVWelcomeLoggedInUserViewModelViewDelegate> viewDelegate_;
    std::weak_ptr<OVWelcomeLoggedInUserViewModelCoordinatorDelegate> coordinatorDelegate_;
    ServiceSwitch serviceSwitch_;
};

}  // namespace orv
