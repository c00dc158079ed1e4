/*
 * Takes the e-mail and password from the form, hands them to the account session and picks the
 * next page from the answer. A submit passes through inputCompleted to tryToSignIn or reLogIn;
 * either may open the code page, which can lead on to the recovery key page, and both pages answer
 * through the same delegate methods. reLogInRunning_ tells those methods which of the two attempts
 * they are finishing. A sign-in ends on the welcome page, while a re-login skips it and reports
 * success straight to the owner.
 */
#include "app/features/account/older/AWSAuthorizationMasterViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/features/account/older/AWSAuthorizationViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"
#include "app/features/account/twofactor/OVMFAEnterCodeColorViewModel.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModel.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModelStringDataSource.h"
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModel.h"
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModelStringDataSource.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/CustomPageViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/View.h"

namespace orv {

void AWSAuthorizationMasterViewController::registerLayout() {
    registerSheetLayout(kClassName, "authContainer",
                        [] { return ui::create<AWSAuthorizationMasterViewController>(); });
}

// The form is put in without animation, as there is no earlier page to move from. The title is set
// even when the pager is missing.
void AWSAuthorizationMasterViewController::pagesDidLoad() {
    if (auto pages = pageViewController()) {
        pages->setViewControllers({getAWSAuthorizationViewController()},
                                  ui::PageViewControllerNavigationDirection::Forward, false,
                                  nullptr);
    }
    updateTitleLabel();
}

std::shared_ptr<AWSAuthorizationViewController>
AWSAuthorizationMasterViewController::getAWSAuthorizationViewController() {
    // One form serves the whole life of the sheet, so what was typed in it outlives a visit to
    // another page. A failed creation leaves the field null, and the next call tries again.
    if (!awsAuthorizationViewController_) {
        awsAuthorizationViewController_ = std::dynamic_pointer_cast<AWSAuthorizationViewController>(
            ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" +
                                            AWSAuthorizationViewController::kClassName));
        if (!awsAuthorizationViewController_)
            return nullptr;
        awsAuthorizationViewController_->setDelegate(
            std::dynamic_pointer_cast<AWSAuthorizationViewControllerDelegate>(self<fnd::Object>()));
        // Only a weak link: the shared pointer above is what keeps the form alive for it.
        signInDelegate_ = awsAuthorizationViewController_;
    }
    awsAuthorizationViewController_->setLogin(login_);
    awsAuthorizationViewController_->setReLogin(reLogin_);
    // Emptied once handed over; a submit fills it again with what the user typed.
    login_.clear();
    return awsAuthorizationViewController_;
}

// The code page and the recovery key page are two instances of this one class. They differ only in
// the view model given to them later. Null when the registry has no controller of this type under
// the key.
std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController>
AWSAuthorizationMasterViewController::makeCodePage() {
    auto page = std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeViewController>(
        ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" +
                                        OVCEnterPasswordRecoveryCodeViewController::kClassName));
    if (page)
        page->setColorViewModel(std::make_shared<OVMFAEnterCodeColorViewModel>());
    return page;
}

const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController>&
AWSAuthorizationMasterViewController::mfaEnterCodeViewController() {
    if (!mfaEnterCodeViewController_)
        mfaEnterCodeViewController_ = makeCodePage();
    return mfaEnterCodeViewController_;
}

// Kept apart from the code page's instance, so that each has its own view model and the pager can
// move between the two.
const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController>&
AWSAuthorizationMasterViewController::mfaSubmitRecoveryKeyViewController() {
    if (!mfaSubmitRecoveryKeyViewController_)
        mfaSubmitRecoveryKeyViewController_ = makeCodePage();
    return mfaSubmitRecoveryKeyViewController_;
}

std::shared_ptr<ui::ViewController> AWSAuthorizationMasterViewController::controllerByIndex(
    int index) {
    switch (index) {
        case Form:
            return getAWSAuthorizationViewController();
        case Welcome:
            return welcomeLoggedInUserViewController();
        case MFACode:
            return mfaEnterCodeViewController();
        case RecoveryKey:
            return mfaSubmitRecoveryKeyViewController();
        default:
            // An index outside 0 to 3 gives the sheet itself, not null.
            return self<ui::ViewController>();
    }
}

// Reads the page that is current at the time of the call, so it has to run after the switch: the
// code callbacks first present the page and then call this.
void AWSAuthorizationMasterViewController::updateTitleLabel() {
    switch (currentControllerIndex()) {
        case Form:
        case MFACode:
        case RecoveryKey:
            applyHeader(localizedText("OrvaneAccountTitle"), false, false);
            break;
        case Welcome:
            applyHeader(localizedText("HelpPageTitle1"), false, true);
            break;
        default:
            applyHeader(std::string(), false, true);
            break;
    }
}

void AWSAuthorizationMasterViewController::closeButtonAction() {
    auto owner = delegate();
    if (!owner)
        return;
    // The close button is also a way to finish. On the welcome page the sign-in has already gone
    // through, so closing there reports success; with no signed-in session it reports a cancel.
    if (ovcAuth()->isLoggedIn()) {
        owner->awsAuthorizationMasterViewControllerAuthorizationSuccess();
    } else {
        owner->awsAuthorizationMasterViewControllerDidCancel();
    }
}

void AWSAuthorizationMasterViewController::inputCompleted() {
    auto session = ovcAuth();
    // The session alone decides, whatever the owner's flag says.
    if (session->isLoggedIn() && session->needsReLogIn()) {
        reLogIn();
    } else {
        tryToSignIn();
    }
}

// The session answers through two callbacks: the first when it wants a two-factor code, the second
// with the result. Each hides the wait view itself, since either may be the first to arrive.
void AWSAuthorizationMasterViewController::tryToSignIn() {
    showWaitView();
    ovcAuth()->signInWithEmail(
        login_, password_, connections().guarded([this](const OVCCodeDeliveryDetails&) {
            hideWaitView();
            presentMFAEnterCodeViewController();
            updateTitleLabel();
        }),
        connections().guarded([this](bool, const std::optional<fnd::Error>& error) {
            hideWaitView();
            // The flag argument is ignored; a missing error is what counts as success.
            if (error) {
                // Checked before the alert, because a device limit opens the devices page instead.
                // It shows no alert and is not counted as a failed sign-in.
                if (const auto limit = deviceLimitOfError(error)) {
                    presentDevicesViewControllerWithLimit(*limit);
                    return;
                }
                presentAlert(std::nullopt, error->localizedDescription());
                // Code 20 alone empties the password in the form; after another error the typed
                // password stays for a new try.
                if (error->code == 20) {
                    if (auto form = signInDelegate())
                        form->awsAuthorizationMasterViewControllerSignInDataWrong();
                }
                AnalyticsManager::sharedManager()->signInFail();
                return;
            }
            // Stored first, because the welcome page on the next line is built from user().
            setUser(ovcAuth()->user());
            presentWelcomeLoggedInForUser(user());
            AnalyticsManager::sharedManager()->signIn();
        }));
}

void AWSAuthorizationMasterViewController::reLogIn() {
    showWaitView();
    // Set before the request and left set when a code is asked for, so that the code and key pages
    // know they are finishing a re-login. A failure clears it, and so does finishReLogIn.
    reLogInRunning_ = true;
    // An account with two-factor sign-in asks for a code here too: the code page answers it.
    ovcAuth()->updateSessionWithEmail(
        login_, password_, connections().guarded([this](const OVCCodeDeliveryDetails&) {
            hideWaitView();
            presentMFAEnterCodeViewController();
            updateTitleLabel();
        }),
        connections().guarded([this](bool, const std::optional<fnd::Error>& error) {
            hideWaitView();
            if (error) {
                reLogInRunning_ = false;
                presentAlert(std::string(), error->localizedDescription());
                return;
            }
            finishReLogIn();
        }));
}

void AWSAuthorizationMasterViewController::finishReLogIn() {
    // Both the session's result callback and the code page can get here for the same re-login. The
    // first one clears the flag and reports; the second finds it false and does nothing. The flag
    // is cleared before the owner is called, so a call back into the sheet can't report twice.
    if (!reLogInRunning_)
        return;
    reLogInRunning_ = false;
    if (auto owner = delegate())
        owner->awsAuthorizationMasterViewControllerAuthorizationSuccess();
}

// The page is reused but its view model is new each time, so coming back from the recovery key
// page starts with a fresh one. The model gets its delegate, texts and page before the page
// receives it, and the pager moves last, when everything is wired.
void AWSAuthorizationMasterViewController::presentMFAEnterCodeViewController() {
    auto page = mfaEnterCodeViewController();
    if (!page)
        return;
    auto model = std::make_shared<OVMFAEnterCodeViewModel>(ovcAuth());
    model->setDelegate(std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeViewModelDelegate>(
        self<fnd::Object>()));
    model->setStringsDataSource(std::make_shared<OVMFAEnterCodeViewModelStringDataSource>());
    model->setUiDelegate(page);
    page->setViewModel(model);
    selectControllerWithIndex(MFACode);
}

void AWSAuthorizationMasterViewController::presentMFASubmitRecoveryKeyController() {
    auto page = mfaSubmitRecoveryKeyViewController();
    if (!page)
        return;
    auto model = std::make_shared<OVMFASubmitRecoveryKeyViewModel>(apiClient(), login_, ovcAuth());
    model->setDelegate(std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeViewModelDelegate>(
        self<fnd::Object>()));
    model->setStringsDataSource(
        std::make_shared<OVMFASubmitRecoveryKeyViewModelStringDataSource>());
    model->setUiDelegate(page);
    page->setViewModel(model);
    // Remembered weakly, only to tell this model from the code model when one of them reports that
    // it is done.
    recoveryKeyModel_ = model;
    selectControllerWithIndex(RecoveryKey);
}

void AWSAuthorizationMasterViewController::awsAuthorizationViewControllerSubmitLogin(
    AWSAuthorizationViewController&, const std::string& login, const std::string& password) {
    // Stored as fields rather than passed along, because the attempt may be repeated after the
    // recovery key page without another submit.
    login_ = login;
    password_ = password;
    inputCompleted();
}

void AWSAuthorizationMasterViewController::awsAuthorizationViewControllerDidSelectRegistration(
    AWSAuthorizationViewController&) {
    if (auto owner = delegate())
        owner->awsAuthorizationMasterViewControllerDidSelectRegistration();
}

void AWSAuthorizationMasterViewController::awsAuthorizationViewControllerDidSelectPasswordRecovery(
    AWSAuthorizationViewController&, const std::string& login) {
    if (auto owner = delegate())
        owner->awsAuthorizationMasterViewControllerDidSelectPasswordRecoveryWithLogin(login);
}

void AWSAuthorizationMasterViewController::welcomeLoggedInUserViewModelDidFinish(
    OVWelcomeLoggedInUserViewModel&) {
    if (auto owner = delegate())
        owner->awsAuthorizationMasterViewControllerAuthorizationSuccess();
}

// Both kinds of view model end here, and the path depends on the sender and on the running
// attempt. Example: a sign-in asks for a code, the user opens the key page and the key is
// accepted; the sender is then recoveryKeyModel_ and reLogInRunning_ is false, so tryToSignIn runs
// again. Had the code itself been accepted, the welcome page would follow.
void AWSAuthorizationMasterViewController::enterPasswordRecoveryCodeViewModelDoneWithCode(
    OVCEnterPasswordRecoveryCodeViewModelProtocol& viewModel, const std::string&) {
    // When the key model is gone, lock() gives null, which can't equal the address of a reference,
    // so the call is treated as coming from the code page.
    if (&viewModel == recoveryKeyModel_.lock().get()) {
        // Two-factor sign-in is off now: the same e-mail and password again.
        if (reLogInRunning_) {
            reLogIn();
        } else {
            tryToSignIn();
        }
        return;
    }
    if (reLogInRunning_) {
        auto session = ovcAuth();
        // Success is reported only once the session no longer needs the re-login. Otherwise the
        // flag stays set, and the result callback in reLogIn can still finish it.
        if (session->isLoggedIn() && !session->needsReLogIn())
            finishReLogIn();
        return;
    }
    setUser(ovcAuth()->user());
    presentWelcomeLoggedInForUser(user());
}

bool AWSAuthorizationMasterViewController::enterPasswordRecoveryCodeViewModelDidFailWithError(
    OVCEnterPasswordRecoveryCodeViewModelProtocol&, const std::optional<fnd::Error>& error) {
    // True means the error was dealt with here by showing the devices page; false leaves it to the
    // view model that asked.
    const auto limit = deviceLimitOfError(error);
    if (!limit)
        return false;
    presentDevicesViewControllerWithLimit(*limit);
    return true;
}

void AWSAuthorizationMasterViewController::enterPasswordRecoveryCodeViewModelResend() {
    // Sends no new code: on this sheet the resend action leads to the recovery key page.
    presentMFASubmitRecoveryKeyController();
}

void AWSAuthorizationMasterViewController::enterPasswordRecoveryCodeViewModelCanceled() {
    // Backing out returns to the code page, not to the form, and a running re-login stays marked
    // as running.
    presentMFAEnterCodeViewController();
}

}  // namespace orv
