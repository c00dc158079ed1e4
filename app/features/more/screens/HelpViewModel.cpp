/*
 * Keeps the set of help pages as bits and passes user actions on to a coordinator and a screen,
 * both held weakly, so a call whose receiver is gone does nothing. A notification observer,
 * registered in create and removed in the destructor, adjusts the agreement bit and asks the
 * screen to reload.
 */
#include "app/features/more/screens/HelpViewModel.h"

#include "app/features/more/support/MoreHooks.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

HelpViewModel::HelpViewModel(int64_t pageTypes, std::weak_ptr<HelpViewModelDelegate> delegate)
    : activePageTypes_(pageTypes), delegate_(std::move(delegate)) {}

std::shared_ptr<HelpViewModel> HelpViewModel::create(
    int64_t pageTypes, std::weak_ptr<HelpViewModelDelegate> delegate) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<HelpViewModel> model(new HelpViewModel(pageTypes, std::move(delegate)));
    // The observer holds the model weakly: a strong capture would keep it alive and its
    // destructor, which removes the observer, would not run.
    std::weak_ptr<HelpViewModel> weakModel = model;
    model->observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kChangeUseriCloudNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        [weakModel](const fnd::Notification&) {
            if (auto strong = weakModel.lock()) {
                strong->useiCloudChanged();
            }
        });
    return model;
}

HelpViewModel::~HelpViewModel() {
    fnd::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void HelpViewModel::acceptAgreementWithPurposeTypes(const std::vector<int64_t>& purposeTypes) {
    if (const auto& accept = MoreHooks::shared().acceptConsentWithTypes) {
        accept(purposeTypes);
    }
    if (auto screen = uiDelegate()) {
        screen->helpViewModelUIDelegateAcceptAgreementSuccess();
    }
}

void HelpViewModel::didFinish() {
    if (auto owner = delegate()) {
        owner->helpViewModelDidFinish();
    }
}

void HelpViewModel::signInClick() {
    if (auto owner = delegate()) {
        owner->signIn();
    }
}

void HelpViewModel::signUpClick() {
    if (auto owner = delegate()) {
        owner->signUp();
    }
}

bool HelpViewModel::needShowSignInAWSAccountButton() const {
    return !MoreHooks::isLoggedIn();
}

// With bits 3, an agreement no longer missing leaves 3 & ~2 = 1 and reloads; with bits 1 it
// returns without a reload.
void HelpViewModel::useiCloudChanged() {
    if (MoreHooks::agreementMissing()) {
        activePageTypes_ |= HelpPageTypeAgreement;
    } else if (wants(HelpPageTypeAgreement)) {
        activePageTypes_ &= ~int64_t(HelpPageTypeAgreement);
    } else {
        return;
    }
    if (auto screen = uiDelegate()) {
        screen->helpViewModelUIDelegateReloadPages();
    }
}

}  // namespace orv
