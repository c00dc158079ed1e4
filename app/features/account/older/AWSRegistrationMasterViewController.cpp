/*
 * Leads a user through registration page by page and keeps what was entered, since name, address,
 * picture and password are collected on different pages but needed together. The e-mail path runs
 * from the provider list over data and password to tryToRegister, which creates the account and
 * then signs in to it. Apple and Google skip those pages and sign in at once. Both paths end on
 * the welcome page, and the delegate learns of success, cancelling or a wish to sign in instead.
 * Session replies arrive through callbacks, so a wait view put up before a request has to be taken
 * down on each way out of the reply.
 */
#include "app/features/account/older/AWSRegistrationMasterViewController.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/older/AWSRegistrationPasswordViewController.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/CustomPageViewController.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace orv {

void AWSRegistrationMasterViewController::registerLayout() {
    registerSheetLayout(kClassName, "registrationContainer",
                        [] { return ui::create<AWSRegistrationMasterViewController>(); });
}

void AWSRegistrationMasterViewController::pagesDidLoad() {
    selectControllerWithIndex(Providers);
    // Comes after the selection because the header is chosen by the current page index.
    updateTitleLabel();
}

// Gives null both when the registry returns nothing and when the object is of another class, so
// callers check the result before using it.
template <typename Page>
static std::shared_ptr<Page> instantiatePage(const char* className) {
    return std::dynamic_pointer_cast<Page>(ControllerRegistry::instantiate(
        std::string(AWSMasterContainerViewController::kLayoutResource) + "/" + className));
}

// Created at the first request and kept. If creation fails, null is returned and the next call
// tries again.
std::shared_ptr<AWSRegistrationViewController>
AWSRegistrationMasterViewController::getAWSRegistrationViewController() {
    if (!awsRegistrationViewController_) {
        awsRegistrationViewController_ = instantiatePage<AWSRegistrationViewController>(
            AWSRegistrationViewController::kClassName);
        if (awsRegistrationViewController_) {
            awsRegistrationViewController_->setDelegate(
                std::dynamic_pointer_cast<AWSRegistrationViewControllerDelegate>(
                    self<fnd::Object>()));
        }
    }
    return awsRegistrationViewController_;
}

// The page is kept between visits, with its delegate and session set once at creation. Handing
// over this controller's session makes the address check and the later sign-up use the same one.
std::shared_ptr<AWSRegistrationDataViewController>
AWSRegistrationMasterViewController::getAWSRegistrationDataViewController() {
    if (!awsRegistrationDataViewController_) {
        awsRegistrationDataViewController_ = instantiatePage<AWSRegistrationDataViewController>(
            AWSRegistrationDataViewController::kClassName);
        if (!awsRegistrationDataViewController_)
            return nullptr;
        awsRegistrationDataViewController_->setDelegate(
            std::dynamic_pointer_cast<AWSRegistrationDataViewControllerDelegate>(
                self<fnd::Object>()));
        awsRegistrationDataViewController_->setOvcAuth(ovcAuth());
    }
    // Set at each call and not just at creation, because a submit changes these values while the
    // page lives on.
    awsRegistrationDataViewController_->setUserImage(userImage_);
    awsRegistrationDataViewController_->setUserName(userName_);
    awsRegistrationDataViewController_->setEmail(email_);
    return awsRegistrationDataViewController_;
}

// Keeps the page but gives it a new view model at each call, filled with the values of the latest
// submit.
std::shared_ptr<AWSRegistrationPasswordViewController>
AWSRegistrationMasterViewController::getAWSRegistrationPasswordViewController() {
    if (!awsRegistrationPasswordViewController_) {
        awsRegistrationPasswordViewController_ =
            instantiatePage<AWSRegistrationPasswordViewController>(
                AWSRegistrationPasswordViewController::kClassName);
        if (!awsRegistrationPasswordViewController_)
            return nullptr;
    }
    auto model = std::make_shared<AWSRegistrationPasswordViewModel>();
    model->setUserImage(userImage_);
    model->setUserName(userName_);
    model->setEmail(email_);
    model->setDelegate(
        std::dynamic_pointer_cast<AWSRegistrationPasswordViewModelDelegate>(self<fnd::Object>()));
    model->setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
    model->setViewModelUIDelegate(awsRegistrationPasswordViewController_);
    // Attached last, so the page receives a model that already has its data, its delegate and its
    // password rules.
    awsRegistrationPasswordViewController_->setViewModel(model);
    return awsRegistrationPasswordViewController_;
}

// Maps a page index to its controller, creating the page if needed. An unknown index yields this
// controller itself and not null, while a page that could not be created does come back as null.
std::shared_ptr<ui::ViewController> AWSRegistrationMasterViewController::controllerByIndex(
    int index) {
    switch (index) {
        case Providers:
            return getAWSRegistrationViewController();
        case Data:
            return getAWSRegistrationDataViewController();
        case Password:
            return getAWSRegistrationPasswordViewController();
        case Welcome:
            return welcomeLoggedInUserViewController();
        default:
            return self<ui::ViewController>();
    }
}

// Sets the header for the current page. The second argument of applyHeader tells whether the title
// is hidden, as the welcome case shows by passing the label's own state: hidden over the provider
// list, visible over data and password.
void AWSRegistrationMasterViewController::updateTitleLabel() {
    const std::string title = localizedText("OrvaneAccountTitle");
    switch (currentControllerIndex()) {
        case Providers:
            applyHeader(std::nullopt, true, false);
            break;
        case Data:
        case Password:
            applyHeader(title, false, false);
            break;
        case Welcome: {
            // The title keeps the visibility it had.
            auto label = titleLabel.lock();
            // Without a label to ask, the title counts as hidden.
            applyHeader(localizedText("HelpPageTitle1"), label ? label->isHidden() : true, true);
            break;
        }
        default:
            applyHeader(std::string(), false, true);
            break;
    }
}

// Closing is not always cancelling: once the session is logged in, for example while the welcome
// page is up, the registration has succeeded and is reported so. With no delegate the button does
// nothing.
void AWSRegistrationMasterViewController::closeButtonAction() {
    auto owner = delegate();
    if (!owner)
        return;
    if (ovcAuth()->isLoggedIn()) {
        owner->awsRegistrationMasterViewControllerRegistrationSuccess();
    } else {
        owner->awsRegistrationMasterViewControllerDidCancel();
    }
}

void AWSRegistrationMasterViewController::configureDeviceListNavigationController(
    ui::NavigationController& navigation) {
    navigation.navigationBar()->setBarTintColor(cg::Color::black());
}

void AWSRegistrationMasterViewController::goToAuthorizationViewControllerWithUserEmail(
    const std::optional<std::string>& email) {
    if (auto owner = delegate())
        owner->awsRegistrationMasterViewControllerDidSelectAuthorizationWithUserEmail(email);
}

// A missing error still brings up the alert, with an empty message. The OK action has no handler,
// so the user stays on the current page and can try again.
void AWSRegistrationMasterViewController::showAlertWithError(
    const std::optional<fnd::Error>& error) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        localizedText("ErrorDialogTitle"), error ? error->localizedDescription() : std::string(),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                      ui::AlertActionStyle::Default, nullptr));
    presentViewController(alert, true, nullptr);
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

// E-mail only turns to the next page, while the two providers start a sign-in at once. Other types
// are ignored.
void AWSRegistrationMasterViewController::awsRegistrationViewControllerRegisterWithType(
    AWSRegistrationViewController&, int64_t type) {
    switch (type) {
        case AWSRegistrationViewControllerDelegate::Email:
            selectControllerWithIndex(Data);
            break;
        case AWSRegistrationViewControllerDelegate::Apple:
        case AWSRegistrationViewControllerDelegate::Google:
            signInWithProvider(type);
            break;
        default:
            break;
    }
}

// Signs in through a provider, with one reply handler for both. A type other than Apple goes to
// Google, so the caller has to let through just these two, as the switch above does.
void AWSRegistrationMasterViewController::signInWithProvider(int64_t type) {
    showWaitView();
    auto done = connections().guarded([this](bool success, const std::optional<fnd::Error>& error) {
        // Taken down first, so that whatever comes next, be it welcome page, device list or alert,
        // is not shown together with the wait view.
        hideWaitView();
        if (success) {
            // The user comes from the session here, since no form was filled in on this path; the
            // e-mail path passes the user built from the form.
            presentWelcomeLoggedInForUser(ovcAuth()->user());
            AnalyticsManager::sharedManager()->amplifyUsed();
            return;
        }
        // The user closed the provider's page: nothing to say.
        if (!error)
            return;
        // Too many devices is handled by offering the device list in place of an error text. That
        // case and a closed provider page return before signInFail, so neither is counted as a
        // failed sign-in.
        if (const auto limit = deviceLimitOfError(error)) {
            presentDevicesViewControllerWithLimit(*limit);
            return;
        }
        auto alert = OVAlertModel::alertWithTitle(std::nullopt, error->localizedDescription(),
                                                  OVAlertModel::Alert);
        alert->addAction(OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                        OVAlertAction::Default, nullptr));
        UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
        AnalyticsManager::sharedManager()->signInFail();
    });
    if (type == AWSRegistrationViewControllerDelegate::Apple) {
        ovcAuth()->signInWithApple(done);
    } else {
        ovcAuth()->signInWithGoogle(done);
    }
}

void AWSRegistrationMasterViewController::awsRegistrationViewControllerAuthorizationDidPress(
    AWSRegistrationViewController&) {
    goToAuthorizationViewControllerWithUserEmail(std::nullopt);
}

void AWSRegistrationMasterViewController::awsRegistrationDataViewControllerSubmitUserName(
    AWSRegistrationDataViewController&, const std::string& userName, const std::string& email,
    const cg::ImagePtr& userImage) {
    // Stored before the page changes, because the password page's view model is filled from these
    // members when it is requested.
    userName_ = userName;
    // Lower-cased whatever the page did with it, so sign-up and the sign-in after it use the same
    // spelling.
    email_ = fnd::UnicodeString::lowercase(email);
    userImage_ = userImage;
    selectControllerWithIndex(Password);
}

void AWSRegistrationMasterViewController::awsRegistrationDataViewControllerAuthorizationDidPress(
    AWSRegistrationDataViewController&) {
    goToAuthorizationViewControllerWithUserEmail(std::nullopt);
}

void AWSRegistrationMasterViewController::awsRegistrationPasswordViewModelSubmitPassword(
    const std::string& password) {
    // Kept in a member because it is needed twice: for the sign-up, and again for the sign-in that
    // follows.
    password_ = password;
    tryToRegister();
}

void AWSRegistrationMasterViewController::awsRegistrationPasswordViewModelDidCanceled() {
    // The entered values stay in the members, so the data page gets them back.
    selectControllerWithIndex(Data);
}

void AWSRegistrationMasterViewController::welcomeLoggedInUserViewModelDidFinish(
    OVWelcomeLoggedInUserViewModel&) {
    if (auto owner = delegate())
        owner->awsRegistrationMasterViewControllerRegistrationSuccess();
}

// Creates the account from the collected values. The wait view spans two requests: a failure takes
// it down here, while after success it stays up until signInAfterSignUp has its reply.
void AWSRegistrationMasterViewController::tryToRegister() {
    showWaitView();
    auto fresh = std::make_shared<OVCUser>();
    fresh->setName(userName_);
    fresh->setEmail(email_);
    fresh->setAvatar(userImage_);
    // Kept beyond the request, as signInAfterSignUp takes the avatar and the welcome page's user
    // from it.
    setUser(fresh);
    ovcAuth()->signUpWithUser(
        fresh, password_,
        connections().guarded([this](bool success, const std::optional<fnd::Error>& error) {
            if (!success) {
                hideWaitView();
                showAlertWithError(error);
                return;
            }
            // Counted as soon as the account exists, even if the sign-in after it fails.
            AnalyticsManager::sharedManager()->signUp();
            signInAfterSignUp();
        }));
}

// Signs in with the address and password just registered, then completes the user's record. The
// success flag is not used; the presence of an error alone decides the outcome.
void AWSRegistrationMasterViewController::signInAfterSignUp() {
    // A new account has no two-factor sign-in: the code handler is never asked.
    ovcAuth()->signInWithEmail(
        email_, password_, [](const OVCCodeDeliveryDetails&) {},
        connections().guarded([this](bool, const std::optional<fnd::Error>& error) {
            hideWaitView();
            if (error) {
                if (const auto limit = deviceLimitOfError(error)) {
                    presentDevicesViewControllerWithLimit(*limit);
                    return;
                }
                auto alert = OVAlertModel::alertWithTitle(
                    std::nullopt, error->localizedDescription(), OVAlertModel::Alert);
                // Copied for the alert's handler, so it holds the address of this attempt however
                // email_ changes while the alert is open. The account already exists by now, so OK
                // leads to the sign-in page with that address and not back into the registration.
                const std::string email = email_;
                alert->addAction(OVAlertAction::actionWithTitle(
                    localizedText("OkButtonTitle"), OVAlertAction::Default,
                    connections().guarded([this, email](const OVAlertAction&) {
                        goToAuthorizationViewControllerWithUserEmail(email);
                    })));
                UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
                AnalyticsManager::sharedManager()->signInFail();
                return;
            }
            auto session = ovcAuth();
            auto record = session->user();
            // Without a record the update is skipped, and the welcome page still appears.
            if (record) {
                record->setTipsAndRecommendations(
                    SettingsHandler::isTipsAndRecommendationsEnabled());
                record->setSalesAndPromotions(SettingsHandler::isSalesAndPromotionsEnabled());
                // The avatar is set only if one was chosen, so an empty one does not replace what
                // the record holds.
                if (user() && user()->hasAvatar())
                    record->setAvatar(user()->avatar());
                // Sent without waiting: the welcome page shows what was entered either way.
                session->updateUser(record,
                                    [](const std::optional<std::vector<OVCCodeDeliveryDetails>>&,
                                       const std::optional<fnd::Error>& error) {
                                        if (!error)
                                            return;
                                        OV_LOG_WARN(
                                            "Registration: Error updating maillist settings or "
                                            "uploading avatar to server: " +
                                            error->localizedDescription());
                                    });
            }
            // Shows the user built from the form, not the session's record, so name and picture
            // appear without waiting for the update.
            presentWelcomeLoggedInForUser(user());
            AnalyticsManager::sharedManager()->signIn();
            AnalyticsManager::sharedManager()->signUpEmail();
        }));
}

}  // namespace orv
