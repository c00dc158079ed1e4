/*
 * Drives the phone and e-mail code steps one after the other and reports the outcome to the owner.
 * The base coordinator chooses the step, builds the model, screen and request-time manager, and
 * decides in finishStep what follows. The two subclasses differ in how a screen appears: one
 * replaces the stack of the given navigation controller, the other presents a form sheet and
 * dismisses it before the step is finished. Models report back through a weak delegate, so
 * something else must keep the coordinator alive during the flow.
 */
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"

#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/OVCVerifyCodeViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Any model that is not the e-mail one is treated as the phone step.
bool isEmailModel(const OVCVerifyCodeViewModelProtocol& model) {
    return dynamic_cast<const OVCVerifyEmailViewModel*>(&model) != nullptr;
}

}  // namespace

OVCVerifyCodeBaseCoordinator::OVCVerifyCodeBaseCoordinator(std::shared_ptr<ui::NavigationController> navigationController)
    : BaseCoordinatorImpl(std::move(navigationController)) {}

std::shared_ptr<OVCAuth> OVCVerifyCodeBaseCoordinator::ovcAuth() const {
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

void OVCVerifyCodeBaseCoordinator::start() {
    // Clears what an earlier, unfinished run may have left. The phone branch then remembers the
    // e-mail step in this working copy, so needsVerifyEmail_ itself stays as configured for
    // another start.
    localNeedsVerifyEmail_ = false;
    if (needsVerifyPhone_) {
        localNeedsVerifyEmail_ = needsVerifyEmail_;
        presentVerifyPhone();
    } else if (needsVerifyEmail_) {
        presentVerifyEmail();
    }
}

std::shared_ptr<OVCVerifyCodeViewModelProtocol> OVCVerifyCodeBaseCoordinator::makeEmailViewModel() {
    auto session = ovcAuth();
    auto user = session ? session->user() : nullptr;
    // Without a session, user or address the model gets an empty string rather than failing.
    auto model = std::make_shared<OVCVerifyEmailViewModel>(user ? user->email().value_or("") : std::string(), codeDeliveryDetailsList_);
    // Must happen before the screen is built, because the request-time key read there includes the
    // id of the session's user.
    model->setOvcAuth(session);
    return model;
}

std::shared_ptr<OVCVerifyCodeViewModelProtocol> OVCVerifyCodeBaseCoordinator::makePhoneViewModel() {
    auto session = ovcAuth();
    auto user = session ? session->user() : nullptr;
    auto model =
        std::make_shared<OVCVerifyPhoneViewModel>(user ? user->phoneNumber().value_or("") : std::string(), codeDeliveryDetailsList_);
    model->setOvcAuth(session);
    return model;
}

// Connects the parts of one step. The model owns the manager, while both refer to the screen only
// weakly. The result is null when the registry yields no controller of the expected class, so
// callers check it.
std::shared_ptr<OVCVerifyCodeViewController> OVCVerifyCodeBaseCoordinator::verifyCodeViewControllerWithViewModel(
    const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& model) {
    auto screen = std::dynamic_pointer_cast<OVCVerifyCodeViewController>(ControllerRegistry::instantiate(
        std::string(OVCVerifyCodeViewController::kLayoutResource) + "/" + OVCVerifyCodeViewController::kClassName));
    if (!screen || !model) return screen;
    screen->setViewModel(model);
    model->setUiDelegate(screen);
    auto manager = std::make_shared<OVCDeliveryCodeManager>();
    // The key is copied here; a later change of the model's session or user does not reach this
    // manager.
    manager->setRequestTimeKey(model->requestTimeKey());
    manager->setUiDelegate(screen);
    model->setDeliveryCodeManager(manager);
    return screen;
}

void OVCVerifyCodeBaseCoordinator::presentVerifyEmail() {
    auto model = makeEmailViewModel();
    model->setDelegate(std::static_pointer_cast<OVCVerifyCodeViewModelDelegate>(shared_from_this()));
    presentVerifyCodeViewControllerWithViewModel(model);
}

void OVCVerifyCodeBaseCoordinator::presentVerifyPhone() {
    auto model = makePhoneViewModel();
    model->setDelegate(std::static_pointer_cast<OVCVerifyCodeViewModelDelegate>(shared_from_this()));
    presentVerifyCodeViewControllerWithViewModel(model);
}

// Empty in the base; the navigation and modal coordinators supply the presentation.
void OVCVerifyCodeBaseCoordinator::presentVerifyCodeViewControllerWithViewModel(
    const std::shared_ptr<OVCVerifyCodeViewModelProtocol>&) {}

// Ends one step, whether verified or cancelled. With both steps wanted, a cancelled phone step
// sends no success message but still leads to the e-mail step; completion is reported once that
// one ends too.
void OVCVerifyCodeBaseCoordinator::finishStep(bool verified, bool emailStep) {
    // Kept for the messages: an owner may drop the coordinator when it hears the end.
    auto keep = shared_from_this();
    auto owner = delegate();
    if (verified && owner) {
        if (emailStep) {
            owner->verifyCodeCoordinatorVerificationEmailSuccess(*this);
        } else {
            owner->verifyCodeCoordinatorVerificationPhoneSuccess(*this);
        }
    }
    if (localNeedsVerifyEmail_) {
        // Cleared before presenting, so the end of the e-mail step falls through to completion
        // instead of showing it again.
        localNeedsVerifyEmail_ = false;
        presentVerifyEmail();
        return;
    }
    // The delegate is fetched again because the owner may have changed it while handling the
    // success message.
    if (auto last = delegate()) last->verifyCodeCoordinatorVerificationCompleted(*this);
}

// MARK: navigation

void OVCVerifyCodeNavigationCoordinator::presentVerifyCodeViewControllerWithViewModel(
    const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& model) {
    auto screen = verifyCodeViewControllerWithViewModel(model);
    const auto& navigation = navigationController();
    if (!screen || !navigation) return;
    // The first screen in an empty stack appears without animation. Replacing the whole stack also
    // means the e-mail step has no finished phone screen to go back to.
    const bool animated = !navigation->viewControllers().empty();
    navigation->setViewControllers({screen}, animated);
}

void OVCVerifyCodeNavigationCoordinator::verifyCodeViewModelVerificationSuccess(OVCVerifyCodeViewModelProtocol& viewModel) {
    finishStep(true, isEmailModel(viewModel));
}

void OVCVerifyCodeNavigationCoordinator::verifyCodeViewModelVerificationCancel(OVCVerifyCodeViewModelProtocol& viewModel) {
    finishStep(false, isEmailModel(viewModel));
}

// MARK: modal

std::shared_ptr<ui::ViewController> OVCVerifyCodeModalCoordinator::presentingController() const {
    // Once a presenter has been set, its loss gives null and not the navigation controller, so
    // nothing is presented from an unexpected place.
    if (hasPresentingController_) return presentingController_.lock();
    return navigationController();
}

const std::shared_ptr<ui::NavigationController>& OVCVerifyCodeModalCoordinator::modalNavigationController() {
    // Made on first use and kept, so the phone and e-mail steps share one sheet container.
    if (!modalNavigationController_) {
        modalNavigationController_ = ui::create<ui::NavigationController>();
        if (auto color = UIColorOrvane::viewControllerBackgroundColor())
            modalNavigationController_->view()->setBackgroundColor(*color);
        modalNavigationController_->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    }
    return modalNavigationController_;
}

void OVCVerifyCodeModalCoordinator::presentVerifyCodeViewControllerWithViewModel(
    const std::shared_ptr<OVCVerifyCodeViewModelProtocol>& model) {
    auto screen = verifyCodeViewControllerWithViewModel(model);
    auto presenter = presentingController();
    if (!screen || !presenter) return;
    const auto& navigation = modalNavigationController();
    // The screen is in place before the sheet appears, so only the presentation itself is
    // animated.
    navigation->setViewControllers({screen}, false);
    presenter->presentViewController(navigation, true, nullptr);
}

// Finishes the step after the dismissal, because finishStep may present the e-mail step from the
// same presenter in the same navigation controller.
void OVCVerifyCodeModalCoordinator::dismissThen(bool verified, bool emailStep) {
    auto presenter = presentingController();
    // With no presenter there is no dismissal to wait for, so the step is finished at once and the
    // flow can go on.
    if (!presenter) {
        finishStep(verified, emailStep);
        return;
    }
    // Held weakly: if the coordinator is released during the animation, the step ends without a
    // report.
    std::weak_ptr<OVCVerifyCodeBaseCoordinator> weak = shared_from_this();
    presenter->dismissViewControllerAnimated(true, [weak, verified, emailStep] {
        if (auto self = std::static_pointer_cast<OVCVerifyCodeModalCoordinator>(weak.lock()))
            self->finishStep(verified, emailStep);
    });
}

void OVCVerifyCodeModalCoordinator::verifyCodeViewModelVerificationSuccess(OVCVerifyCodeViewModelProtocol& viewModel) {
    // The kind of model is settled now and passed as a bool, so the later completion does not
    // depend on the model still existing.
    dismissThen(true, isEmailModel(viewModel));
}

void OVCVerifyCodeModalCoordinator::verifyCodeViewModelVerificationCancel(OVCVerifyCodeViewModelProtocol& viewModel) {
    dismissThen(false, isEmailModel(viewModel));
}

}  // namespace orv
