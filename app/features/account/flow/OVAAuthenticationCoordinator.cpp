/*
 * Steers the account flow from one screen to the next: provider options, sign-up, sign-in, codes,
 * device limit, password reset and email verification. Each show method makes a fresh view model,
 * finds or creates its screen, connects the two and hands the screen to showViewController, which
 * owns the navigation stack. View models report back through delegate methods, most of which move
 * to the main queue with onMain before showing anything. A completed sign-in goes through
 * checkEmailVerification, and the flow leaves through end, which tells the delegate whether it
 * finished or was cancelled.
 */
#include "app/features/account/flow/OVAAuthenticationCoordinator.h"

#include <mutex>

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/devices/OVAResolveDeviceLimitViewController.h"
#include "app/features/account/password/OVARequestResetPasswordViewController.h"
#include "app/features/account/password/OVAResetPasswordService.h"
#include "app/features/account/password/OVAResetPasswordViewController.h"
#include "app/features/account/signin/OVAProviderOptionsViewController.h"
#include "app/features/account/signin/OVASignInViewController.h"
#include "app/features/account/signin/OVASignUpOptionsViewController.h"
#include "app/features/account/signin/OVASignUpViewController.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"
#include "app/features/account/signin/kit/OVASignUpData.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/twofactor/OVASubmitMFACodeViewController.h"
#include "app/features/account/twofactor/OVASubmitRecoveryCodeViewController.h"
#include "app/features/account/verification/OVAVerifyUserEmailViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVKeyboardTracker.h"
#include "app/kit/uikit/controllers/OVKeyboardTrackingViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"

namespace orv {

namespace {

// A static inside a function is created at first use and thread-safely, so the maker can be set
// from other static initialisers.
std::mutex& makerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to shared state: hold makerMutex while reading or writing through it.
OVAAuthenticationCoordinator::NavigationDelegateMaker& navigationDelegateMaker() {
    static OVAAuthenticationCoordinator::NavigationDelegateMaker maker;
    return maker;
}

}  // namespace

// Affects navigation controllers made from now on; one that already exists keeps its delegate.
void OVAAuthenticationCoordinator::setNavigationDelegateMaker(NavigationDelegateMaker maker) {
    std::lock_guard lock(makerMutex());
    navigationDelegateMaker() = std::move(maker);
}

std::shared_ptr<OVAAuthenticationCoordinator> OVAAuthenticationCoordinator::initWithOVCAuth(
    std::shared_ptr<OVCAuth> ovcAuth) {
    std::shared_ptr<OVAAuthenticationCoordinator> coordinator(new OVAAuthenticationCoordinator());
    // The session's cloud service is the shared one in the program.
    coordinator->apiClient_ = ovcAuth ? ovcAuth->apiClient() : nullptr;
    // Moved only after the API client has been read from it. From here on the parameter is empty,
    // which is why the service below is given the members.
    coordinator->ovcAuth_ = std::move(ovcAuth);
    coordinator->authenticationService_ =
        OVAAuthenticationService::initWithAPIClient(coordinator->apiClient_, coordinator->ovcAuth_);
    coordinator->keyboardTracker_ = std::make_shared<OVKeyboardTracker>(fnd::NotificationCenter::defaultCenter());
    // Paired with the destructor, which turns the tracker off again.
    coordinator->keyboardTracker_->setEnabled(true);
    return coordinator;
}

// Adds where the flow appears: inside the given controller when embedded, otherwise presented over
// it. With a null controller the navigation controller is built but not put on screen here.
std::shared_ptr<OVAAuthenticationCoordinator> OVAAuthenticationCoordinator::initWithOVCAuth(
    std::shared_ptr<OVCAuth> ovcAuth, std::shared_ptr<ui::ViewController> presentingViewController, bool embedded) {
    auto coordinator = initWithOVCAuth(std::move(ovcAuth));
    coordinator->presentingViewController_ = std::move(presentingViewController);
    coordinator->embedded_ = embedded;
    return coordinator;
}

OVAAuthenticationCoordinator::~OVAAuthenticationCoordinator() {
    if (keyboardTracker_) keyboardTracker_->setEnabled(false);
}

const std::shared_ptr<OVAResetPasswordService>& OVAAuthenticationCoordinator::resetPasswordService() {
    // Made at the first password step and then kept, so the request and confirm screens work with
    // the same service object.
    if (!resetPasswordService_) resetPasswordService_ = std::make_shared<OVAResetPasswordService>(ovcAuth_);
    return resetPasswordService_;
}

// Queues the work even when the caller is already on the main queue, so it runs after the current
// call has returned. Captures have to be by value for that reason. If the coordinator has gone by
// then, the work is dropped.
void OVAAuthenticationCoordinator::onMain(std::function<void(OVAAuthenticationCoordinator&)> work) {
    std::weak_ptr<OVAAuthenticationCoordinator> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak, work = std::move(work)] {
        if (auto coordinator = weak.lock()) work(*coordinator);
    });
}

// MARK: control

void OVAAuthenticationCoordinator::start() {
    // A session that is already logged in skips the sign-in screens. With a verified address the
    // flow then finishes without showing any screen.
    if (ovcAuth_ && ovcAuth_->isLoggedIn()) {
        checkEmailVerification();
    } else {
        showProviderOptions();
    }
}

void OVAAuthenticationCoordinator::finish() { end(true); }

void OVAAuthenticationCoordinator::cancel() { end(false); }

// Common exit of finish and cancel; the flag only selects which delegate method is called.
void OVAAuthenticationCoordinator::end(bool finished) {
    // Closes the keyboard before the screens go away.
    if (navigationController_) navigationController_->view()->endEditing(true);
    std::weak_ptr<OVAAuthenticationCoordinator> weak = weak_from_this();
    auto tell = [weak, finished] {
        // The locked pointer keeps the coordinator alive through the delegate call, even if the
        // delegate drops its own reference there.
        auto coordinator = weak.lock();
        auto delegate = coordinator ? coordinator->delegate() : nullptr;
        if (!delegate) return;
        if (finished) {
            // The source is whichever of sign-up or sign-in was shown last, not the one the user
            // began with.
            delegate->authenticationCoordinatorDidFinish(*coordinator, coordinator->authenticationSource_);
        } else {
            delegate->authenticationCoordinatorDidCancel(*coordinator);
        }
    };
    // Nothing was presented in these cases, so the delegate is told within this call. An embedded
    // navigation controller is not taken out of its container here.
    if (embedded_ || !presentingViewController_) {
        tell();
        return;
    }
    // The delegate hears of the end once the dismissal has completed, so it can present something
    // else at once.
    presentingViewController_->dismissViewControllerAnimated(true, tell);
}

void OVAAuthenticationCoordinator::checkEmailVerification() {
    const auto user = ovcAuth_ ? ovcAuth_->user() : nullptr;
    // A missing user counts as unverified and leads to the verification screen with an empty
    // address.
    if (user && user->isEmailVerified()) {
        finish();
        return;
    }
    const std::string email = user ? user->email().value_or("") : std::string();
    onMain([email](OVAAuthenticationCoordinator& c) { c.showVerifyEmail(email); });
}

// MARK: showing screens

std::shared_ptr<ui::ViewController> OVAAuthenticationCoordinator::getExistingViewControllerOfClass(
    const std::string& className, const std::function<std::shared_ptr<ui::ViewController>()>& factory) {
    // Searches from the bottom of the stack and returns the first screen of the class; the factory
    // runs only when there is none. Reuse is what lets showViewController go back to a screen
    // instead of stacking a second copy.
    if (navigationController_) {
        for (const auto& controller : navigationController_->viewControllers()) {
            if (controller && controller->isKindOf(className)) return controller;
        }
    }
    return factory();
}

// Screen has to supply kClassName, which serves both the search of the stack and the registry key.
// The result is null if the controller found or made is of another type, and callers then show
// nothing.
template <typename Screen>
std::shared_ptr<Screen> OVAAuthenticationCoordinator::screen() {
    auto controller = getExistingViewControllerOfClass(Screen::kClassName, [] {
        return ControllerRegistry::instantiate(std::string(kAuthenticationStoryboard) + "/" + Screen::kClassName);
    });
    return std::dynamic_pointer_cast<Screen>(controller);
}

// With a stack in place there are three cases: asRoot replaces it, a screen already on it is
// returned to, and a new one is pushed. With sign-in, code and recovery screens stacked, showing
// the code screen pops the recovery screen and leaves two. The first call has no stack yet and
// creates one around the controller, whatever asRoot says.
void OVAAuthenticationCoordinator::showViewController(const std::shared_ptr<ui::ViewController>& controller,
                                                      bool asRoot) {
    if (!controller) return;
    // Done before the view is touched below, so a screen that needs the tracker while loading its
    // view already has it. A tracker set earlier is kept.
    if (auto tracking = std::dynamic_pointer_cast<OVKeyboardTrackingViewController>(controller);
        tracking && !tracking->keyboardTracker()) {
        tracking->setKeyboardTracker(keyboardTracker_);
    }
    controller->view()->setPreservesSuperviewLayoutMargins(true);
    if (navigationController_) {
        const auto& stack = navigationController_->viewControllers();
        if (asRoot) {
            // Everything beneath is discarded, so the user cannot go back to the earlier steps.
            navigationController_->setViewControllers({controller}, true);
        } else if (std::find(stack.begin(), stack.end(), controller) != stack.end()) {
            // UIKit does not allow the same controller to be pushed twice; popping to it also
            // removes the screens above.
            navigationController_->popToViewController(controller, true);
        } else {
            navigationController_->pushViewController(controller, true);
        }
        return;
    }
    auto navigation = ui::create<ui::NavigationController>(controller);
    // The bar starts hidden, so a screen that needs it has to bring it back itself.
    navigation->setNavigationBarHidden(true, false);
    if (ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad) {
        // On a tablet the flow is shown as a sheet instead of filling the screen.
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    }
    NavigationDelegateMaker maker;
    {
        // The maker is copied under the lock and called outside it. A maker that itself calls
        // setNavigationDelegateMaker would otherwise block on the mutex, which is not recursive.
        std::lock_guard lock(makerMutex());
        maker = navigationDelegateMaker();
    }
    if (maker) {
        // Kept in a member so the delegate lives on with the coordinator, whether or not the
        // navigation controller retains it.
        navigationControllerDelegate_ = maker(navigation);
        navigation->setDelegate(navigationControllerDelegate_);
    }
    // Stored before anything is presented, so later show calls use this stack even when there is
    // no presenting controller.
    navigationController_ = navigation;
    if (!presentingViewController_) return;
    if (embedded_) {
        embedViewController(navigation, presentingViewController_);
    } else {
        presentingViewController_->presentViewController(navigation, true, nullptr);
    }
}

// Follows UIKit's order for containment: add the child, add its view, then report the move. The
// final call completes the child's change of parent.
void OVAAuthenticationCoordinator::embedViewController(const std::shared_ptr<ui::ViewController>& child,
                                                       const std::shared_ptr<ui::ViewController>& container) {
    container->addChildViewController(child);
    auto view = child->view();
    container->view()->addSubview(view);
    // Without this, constraints derived from the view's frame would conflict with the ones made
    // below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setPreservesSuperviewLayoutMargins(true);
    std::vector<ui::LayoutConstraintPtr> constraints;
    // Each format pins two opposite edges at distance zero, so the four constraints together make
    // the child fill the container.
    for (const char* format : {"H:|-0-[view]-0-|", "V:|-0-[view]-0-|"}) {
        auto made = ui::VisualFormat::constraintsWithVisualFormat(format, ui::VisualFormat::Direction::LeadingToTrailing,
                                                                  {}, {{"view", view}});
        constraints.insert(constraints.end(), made.begin(), made.end());
    }
    // Activated only now that the view is inside the container, since constraints between two
    // views need a common ancestor.
    ui::LayoutConstraint::activateConstraints(constraints);
    child->didMoveToParentViewController(container.get());
}

// The other show methods follow the same order: coordinator delegate, screen, view delegate, then
// setViewModel, so the model can already report when the screen starts to use it. If no screen is
// found, the model is simply released. The source is left unchanged, as choosing a provider
// settles neither sign-up nor sign-in.
void OVAAuthenticationCoordinator::showProviderOptions() {
    auto model = std::make_shared<OVAProviderOptionsViewModel>(authenticationService_);
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVAProviderOptionsViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view, true);
}

// Becomes the root, so the provider options it was reached from are no longer underneath.
void OVAAuthenticationCoordinator::showSignUpOptionsWithEmail(const std::string& email) {
    auto model = std::make_shared<OVASignUpOptionsViewModel>(apiClient_);
    model->setEmail(email);
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVASignUpOptionsViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view, true);
}

void OVAAuthenticationCoordinator::showSignUpWithData(std::shared_ptr<OVASignUpData> data) {
    // Recorded when the screen is requested and read at the end of the flow. Moving on to sign-in
    // overwrites it.
    authenticationSource_ = OVAAuthenticationSourceSignUp;
    auto model = std::make_shared<OVASignUpViewModel>(authenticationService_, std::move(data),
                                                      std::make_shared<OVAWSPasswordSecurityLogic>());
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVASignUpViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    // Pushed and not made the root, so cancelling can pop back to the sign-up options.
    showViewController(view);
}

// Entry point for several steps, such as sign-up, recovery code and password reset. It becomes the
// root each time, which clears whatever those steps left on the stack, and a sign-in screen
// already there is reused with a new model.
void OVAAuthenticationCoordinator::showSignInWithEmail(const std::string& email) {
    authenticationSource_ = OVAAuthenticationSourceSignIn;
    auto model = std::make_shared<OVASignInViewModel>(authenticationService_);
    model->setEmail(email);
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVASignInViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view, true);
}

// Pushes the screen the first time. Coming from the recovery screen, it finds the earlier one on
// the stack and goes back to it with a fresh model.
void OVAAuthenticationCoordinator::showSubmitMFACode() {
    auto model = std::make_shared<OVASubmitMFACodeViewModel>(authenticationService_, OVCodeFormatter::mfaCodeFormatter());
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVASubmitMFACodeViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view);
}

// Goes on top of the code screen, which is why cancelling it with a single pop returns there.
void OVAAuthenticationCoordinator::showSubmitRecoveryCode() {
    auto model = std::make_shared<OVASubmitRecoveryCodeViewModel>(authenticationService_,
                                                                  OVCodeFormatter::mfaRecoveryCodeFormatter());
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVASubmitRecoveryCodeViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view);
}

void OVAAuthenticationCoordinator::showResolveDeviceLimitWithLimit(int64_t limit) {
    // The session's sync engine is the shared one in the program.
    const auto engine = ovcAuth_ ? ovcAuth_->syncManager() : nullptr;
    // Without a session or sync engine the model is given a null device manager.
    auto model = std::make_shared<OVAResolveDeviceLimitViewModel>(authenticationService_,
                                                                  engine ? engine->deviceManager() : nullptr);
    // The limit arrives with the service's answer to the sign-in and has to be set before the
    // screen asks the model for its footer.
    model->setDeviceLimit(limit);
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVAResolveDeviceLimitViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view);
}

// The address typed at sign-in is carried over, so the user need not enter it again.
void OVAAuthenticationCoordinator::showResetPasswordRequestWithEmail(const std::string& email) {
    auto model = std::make_shared<OVARequestResetPasswordViewModel>(resetPasswordService());
    model->setEmail(email);
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVARequestResetPasswordViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view);
}

// Stacked on the request screen, so cancelling goes back there and another code can be requested.
void OVAAuthenticationCoordinator::showResetPasswordConfirmWithEmail(const std::string& email) {
    auto model = std::make_shared<OVAResetPasswordViewModel>(resetPasswordService(),
                                                             std::make_shared<OVAWSPasswordSecurityLogic>(),
                                                             OVCodeFormatter::passwordRecoveryCodeFormatter());
    model->setEmail(email);
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVAResetPasswordViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    view->setViewModel(model);
    showViewController(view);
}

void OVAAuthenticationCoordinator::showVerifyEmail(const std::string& email) {
    // Takes the session itself and not the authentication service, because the user is already
    // signed in at this point.
    auto model = std::make_shared<OVAVerifyUserEmailViewModel>(ovcAuth_, OVCodeFormatter::сonfirmationCodeFormatter());
    model->setCoordinatorDelegate(weak_from_this());
    auto view = screen<OVAVerifyUserEmailViewController>();
    if (!view) return;
    model->setViewDelegate(view);
    // The address asks for the first code: the screen hears of it.
    model->setEmail(email);
    view->setViewModel(model);
    showViewController(view);
}

// MARK: transitions

void OVAAuthenticationCoordinator::popOne() {
    // Queued, so the screen is not removed while its view model is still inside the delegate call
    // that asked for it.
    onMain([](OVAAuthenticationCoordinator& c) {
        if (c.navigationController_) c.navigationController_->popViewControllerAnimated(true);
    });
}

void OVAAuthenticationCoordinator::openPage(const std::string& address) {
    // Captures only the address and not the coordinator, so the page opens even if the flow has
    // ended meanwhile.
    fnd::DispatchQueue::main().async(
        [address] { ui::Application::sharedApplication()->openURL(address, fnd::Value(), nullptr); });
}

// Whichever step completes the sign-in, the email check decides between finishing and the
// verification screen.
void OVAAuthenticationCoordinator::viewModelDidSignIn(OVViewModelProtocol&) { checkEmailVerification(); }

void OVAAuthenticationCoordinator::viewModelShowMultiFactorAuthentication(OVViewModelProtocol&) {
    onMain([](OVAAuthenticationCoordinator& c) { c.showSubmitMFACode(); });
}

void OVAAuthenticationCoordinator::viewModelShowResolveDeviceLimit(OVViewModelProtocol&, int64_t limit) {
    // The limit is copied into the queued work and reaches the model unchanged through
    // setDeviceLimit.
    onMain([limit](OVAAuthenticationCoordinator& c) { c.showResolveDeviceLimitWithLimit(limit); });
}

void OVAAuthenticationCoordinator::viewModelShowTermsOfService(OVViewModelProtocol&) {
    openPage(OVATermsAndPrivacyPages::termsPageURL());
}

void OVAAuthenticationCoordinator::viewModelShowPrivacyPolicy(OVViewModelProtocol&) {
    openPage(OVATermsAndPrivacyPages::privacyPageURL());
}

void OVAAuthenticationCoordinator::providerOptionsViewModelShowSignUp(OVAProviderOptionsViewModel&) {
    // No address has been entered at this stage, so the options start with an empty one.
    onMain([](OVAAuthenticationCoordinator& c) { c.showSignUpOptionsWithEmail(""); });
}

void OVAAuthenticationCoordinator::signInViewModelShowResetPasswordWithEmail(OVASignInViewModel&,
                                                                             const std::string& email) {
    onMain([email](OVAAuthenticationCoordinator& c) { c.showResetPasswordRequestWithEmail(email); });
}

// Leads back from sign-in to the provider options, which replace the whole stack.
void OVAAuthenticationCoordinator::signInViewModel(OVASignInViewModel&) {
    onMain([](OVAAuthenticationCoordinator& c) { c.showProviderOptions(); });
}

void OVAAuthenticationCoordinator::signUpOptionsViewModelShowSignUpWithEmail(OVASignUpOptionsViewModel&,
                                                                             const std::string& email) {
    // The sign-up data is created inside the queued work, from a copy of the address.
    onMain([email](OVAAuthenticationCoordinator& c) { c.showSignUpWithData(OVASignUpData::signUpDataWithEmail(email)); });
}

// What signing up with Google should do is not settled: nothing.
void OVAAuthenticationCoordinator::signUpOptionsViewModelShowSignUpWithOption(OVASignUpOptionsViewModel&, uint64_t) {}

void OVAAuthenticationCoordinator::signUpOptionsViewModelShowSignInWithEmail(OVASignUpOptionsViewModel&,
                                                                             const std::string& email) {
    // Also switches the recorded source to sign-in, so someone who started with sign-up and ends
    // here is reported as signing in.
    onMain([email](OVAAuthenticationCoordinator& c) { c.showSignInWithEmail(email); });
}

void OVAAuthenticationCoordinator::signUpViewModelShowSignInWithEmail(OVASignUpViewModel&, const std::string& email) {
    onMain([email](OVAAuthenticationCoordinator& c) { c.showSignInWithEmail(email); });
}

// Returns to the sign-up options, which lie directly beneath.
void OVAAuthenticationCoordinator::signUpViewModelDidCancel(OVASignUpViewModel&) { popOne(); }

void OVAAuthenticationCoordinator::verifyUserEmailViewModelDidFinish(OVAVerifyUserEmailViewModel&) { finish(); }

// Ends the flow as cancelled but does not log the session out, so a later start comes back to the
// email check.
void OVAAuthenticationCoordinator::verifyUserEmailViewModelDidCancel(OVAVerifyUserEmailViewModel&) { cancel(); }

void OVAAuthenticationCoordinator::submitMFACodeViewModelShowSubmitRecoveryCode(OVASubmitMFACodeViewModel&) {
    onMain([](OVAAuthenticationCoordinator& c) { c.showSubmitRecoveryCode(); });
}

void OVAAuthenticationCoordinator::submitMFACodeViewModelDidCancel(OVASubmitMFACodeViewModel&) { popOne(); }

void OVAAuthenticationCoordinator::submitRecoveryCodeViewModelShowSignInWithEmail(OVASubmitRecoveryCodeViewModel&,
                                                                                  const std::string& email) {
    // Gives up on the second factor: sign-in becomes the root, and both code screens leave the
    // stack.
    onMain([email](OVAAuthenticationCoordinator& c) { c.showSignInWithEmail(email); });
}

void OVAAuthenticationCoordinator::submitRecoveryCodeViewModelShowSubmitMFACode(OVASubmitRecoveryCodeViewModel&) {
    // The code screen normally still lies beneath, so this pops back to it instead of pushing
    // another.
    onMain([](OVAAuthenticationCoordinator& c) { c.showSubmitMFACode(); });
}

void OVAAuthenticationCoordinator::submitRecoveryCodeViewModelDidCancel(OVASubmitRecoveryCodeViewModel&) { popOne(); }

void OVAAuthenticationCoordinator::requestResetPasswordViewModelDidRequest(OVARequestResetPasswordViewModel& model) {
    // Read now, because the view model may be gone when the queued work runs.
    const std::string email = model.email();
    onMain([email](OVAAuthenticationCoordinator& c) { c.showResetPasswordConfirmWithEmail(email); });
}

void OVAAuthenticationCoordinator::requestResetPasswordViewModelDidCancel(OVARequestResetPasswordViewModel&) {
    popOne();
}

void OVAAuthenticationCoordinator::resetPasswordViewModelDidConfirm(OVAResetPasswordViewModel& model) {
    const std::string email = model.email();
    // The user signs in with the new password. As sign-in becomes the root, the reset screens
    // cannot be returned to.
    onMain([email](OVAAuthenticationCoordinator& c) { c.showSignInWithEmail(email); });
}

void OVAAuthenticationCoordinator::resetPasswordViewModelDidCancel(OVAResetPasswordViewModel&) { popOne(); }

void OVAAuthenticationCoordinator::resolveDeviceLimitViewModelDidCancel(OVAResolveDeviceLimitViewModel&) {
    // Does not step back but starts sign-in over with an empty address, so the steps that led to
    // the limit are discarded.
    onMain([](OVAAuthenticationCoordinator& c) { c.showSignInWithEmail(""); });
}

}  // namespace orv
