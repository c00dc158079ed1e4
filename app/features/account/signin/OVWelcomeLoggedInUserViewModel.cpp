/*
 * Holds the state behind the welcome screen and turns it into rows, texts and the action behind
 * Continue. Loading starts as true and the table stays empty until it ends with content;
 * previousAction_ and the kind of account then decide the rows. Both row models are made on first
 * use and kept. Results go out through weak delegates, the view for redraws and alerts and the
 * coordinator for moving on, and are dropped when those are gone.
 */
#include "app/features/account/signin/OVWelcomeLoggedInUserViewModel.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVSwitchCellViewModel.h"
#include "platform/graphics/Image.h"

namespace orv {

namespace {

constexpr int64_t kWelcomeCloudServiceType = 2;

}  // namespace

OVWelcomeLoggedInUserViewModel::OVWelcomeLoggedInUserViewModel(std::shared_ptr<OVCUser> user, bool syncEnabled)
    : user_(std::move(user)), syncEnabled_(syncEnabled), isLoading_(std::make_shared<OVObservable<bool>>(true)) {}

const std::shared_ptr<OVSwitchCellViewModel>& OVWelcomeLoggedInUserViewModel::syncCellViewModel() {
    if (!syncCell_) {
        syncCell_ = std::make_shared<OVSwitchCellViewModel>(localizedText("OrvaneSync"), syncEnabled_);
        // The capture is weak because the model owns the cell and the cell keeps the handler; a
        // strong one would form a cycle. It needs a model held by a shared_ptr, or toggles are
        // lost.
        syncCell_->setSwitchToggleHandler([weak = weak_from_this()](bool on) {
            if (auto model = weak.lock()) model->setSyncEnabled(on);
        });
    }
    return syncCell_;
}

const std::shared_ptr<OVCellViewModel>& OVWelcomeLoggedInUserViewModel::mfaCellViewModel() {
    if (!mfaCell_) {
        mfaCell_ = std::make_shared<OVCellViewModel>();
        mfaCell_->setTitle(localizedText("MFATitle"));
        mfaCell_->setSubtitle(mfaSubtitle());
    }
    return mfaCell_;
}

std::string OVWelcomeLoggedInUserViewModel::mfaSubtitle() const {
    return localizedText(user_ && user_->isMFAEnabled() ? "SubscriptionsStateActive" : "DisabledTitle");
}

std::shared_ptr<cg::Image> OVWelcomeLoggedInUserViewModel::userAvatar() const {
    if (user_ && user_->avatar()) return user_->avatar();
    return cg::Image::imageNamed("image-avatar");
}

std::string OVWelcomeLoggedInUserViewModel::userName() const {
    return user_ && user_->name() ? *user_->name() : std::string();
}

std::string OVWelcomeLoggedInUserViewModel::userEmail() const {
    return user_ && user_->email() ? *user_->email() : std::string();
}

bool OVWelcomeLoggedInUserViewModel::isUseSignInWith() const { return user_ && user_->isUseSignInWith(); }

int64_t OVWelcomeLoggedInUserViewModel::numberOfSections() const {
    if (!hasContent_) return 0;
    return isLoading_->value() ? 0 : 1;
}

// One row after a sign-in, two after a registration with e-mail, one again when isUseSignInWith
// holds. viewModelForRowAtIndexPath does not check that last case itself and relies on this count.
int64_t OVWelcomeLoggedInUserViewModel::numberOfRowsInSection(int64_t) {
    if (previousAction_ != Registration) return 1;
    return isUseSignInWith() ? 1 : 2;
}

std::shared_ptr<OVViewModelProtocol> OVWelcomeLoggedInUserViewModel::viewModelForRowAtIndexPath(
    const ui::IndexPath& indexPath) {
    if (previousAction_ == SignIn) return syncCellViewModel();
    if (previousAction_ != Registration) return nullptr;
    if (indexPath.row == 0) return syncCellViewModel();
    if (indexPath.row == 1) return mfaCellViewModel();
    return nullptr;
}

void OVWelcomeLoggedInUserViewModel::didSelectRowAtIndexPath(const ui::IndexPath& indexPath) {
    if (previousAction_ != Registration || indexPath.row != 1 || isUseSignInWith()) return;
    auto coordinator = coordinatorDelegate_.lock();
    if (!coordinator) return;
    if (user_ && user_->isMFAEnabled()) {
        coordinator->welcomeLoggedInUserViewModelPresentMFASettings(*this);
    } else {
        coordinator->welcomeLoggedInUserViewModelConfigureMFA(*this);
    }
}

void OVWelcomeLoggedInUserViewModel::finishLoadingIfNeeded() {
    if (loadingFinished_) return;
    // Set before the call below because notifying the view can load it, and its viewDidLoad calls
    // this method again.
    loadingFinished_ = true;
    stopLoadingWithResult(true);
}

void OVWelcomeLoggedInUserViewModel::stopLoadingWithResult(bool result) {
    // Has to be set before isLoading_ changes, as the view's loading handler counts the rows
    // through numberOfSections, which reads both.
    hasContent_ = result;
    isLoading_->setValue(false);
    if (auto view = viewDelegate()) view->welcomeLoggedInUserViewModelDidChange(*this);
}

void OVWelcomeLoggedInUserViewModel::didSelectContinue() {
    // With sync off or no content there is no service to switch, so the screen finishes at once.
    if (!syncEnabled_ || !hasContent_) {
        if (auto coordinator = coordinatorDelegate_.lock()) coordinator->welcomeLoggedInUserViewModelDidFinish(*this);
        return;
    }
    // Success finishes the screen; a failure leaves it open with an alert, which has no message
    // when no error came. The weak capture lets the answer arrive after the model is gone.
    auto finished = [weak = weak_from_this()](bool success, const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        if (success) {
            if (auto coordinator = model->coordinatorDelegate_.lock()) {
                coordinator->welcomeLoggedInUserViewModelDidFinish(*model);
            }
            return;
        }
        auto alert = OVAlertModel::alertWithTitle(std::nullopt, error ? std::optional(error->localizedDescription()) : std::nullopt,
                                                  OVAlertModel::Alert);
        if (auto view = model->viewDelegate()) view->viewModelPresentAlert(*model, alert);
    };
    if (serviceSwitch_) {
        serviceSwitch_(kWelcomeCloudServiceType, finished);
    } else {
        OVCloudSyncManager::sharedInstance()->setServiceType(kWelcomeCloudServiceType, finished);
    }
}

void OVWelcomeLoggedInUserViewModel::updateUserMFASettings(const OVCUser& user) {
    // The user goes first because mfaSubtitle reads it. A cell not yet made needs nothing here:
    // mfaCellViewModel takes its subtitle from the same user later.
    if (user_) user_->setMfaEnabled(user.isMFAEnabled());
    if (mfaCell_) mfaCell_->setSubtitle(mfaSubtitle());
    if (auto view = viewDelegate()) view->welcomeLoggedInUserViewModelDidChange(*this);
}

}  // namespace orv
