/*
 * Runs the older sign-in flow as one modal sheet over a navigation controller. An entry method
 * builds a switcher, loads it with a registration or sign-in container that reports back to this
 * coordinator, and then presents it. The containers' callbacks swap the content of that sheet,
 * stack password recovery on top of it, or dismiss. No pointer to the switcher is kept: each
 * callback that needs it looks it up through the navigation controller. Because the coordinator
 * hands itself out with shared_from_this, a shared_ptr must own it before any entry is called.
 */
#include "app/features/account/older/AWSAuthCoordinator.h"

#include "app/domain/account/session/OVCAuth.h"
#include "app/features/account/older/AWSAuthorizationRegistrationMasterViewController.h"
#include "app/features/account/password/OVCPasswordRecoveryViewModel.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVFormSheetPresentationController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace orv {

// The presentation manager is made once here and serves every recovery sheet this coordinator
// presents.
AWSAuthCoordinator::AWSAuthCoordinator(std::shared_ptr<ui::NavigationController> navigationController)
    : BaseCoordinatorImpl(std::move(navigationController)),
      formSheetPresentationManager_(ui::create<OVFormSheetPresentationManager>()) {}

AWSAuthCoordinator::~AWSAuthCoordinator() = default;

// The fallback is looked up on each call and not stored, so a session set later takes effect from
// the next recovery sheet on.
std::shared_ptr<OVCAuth> AWSAuthCoordinator::ovcAuth() const {
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

// Looks the controller up under the key layout resource, slash, class name. The result is null if
// the registry yields nothing or another type, and callers then present nothing. The container
// set-up is handed over here, before callers ask for a container, so that it is in place when the
// first one is made.
std::shared_ptr<AWSAuthorizationRegistrationMasterViewController> AWSAuthCoordinator::makeSwitcher() {
    auto switcher = std::dynamic_pointer_cast<AWSAuthorizationRegistrationMasterViewController>(
        ControllerRegistry::instantiate(std::string(AWSAuthorizationRegistrationMasterViewController::kLayoutResource) +
                                        "/" + AWSAuthorizationRegistrationMasterViewController::kClassName));
    if (switcher) switcher->setContainerSetup(containerSetup_);
    return switcher;
}

void AWSAuthCoordinator::presentSwitcher(const std::shared_ptr<AWSAuthorizationRegistrationMasterViewController>& switcher) {
    const auto& navigation = navigationController();
    if (!switcher || !navigation) return;
    // Blocks dismissal by swipe, so that the sheet leaves through the coordinator's own dismiss
    // calls.
    switcher->setModalInPresentation(true);
    navigation->presentViewController(switcher, true, nullptr);
}

void AWSAuthCoordinator::start() { presentAWSRegistration(); }

void AWSAuthCoordinator::presentAWSRegistration() {
    auto switcher = makeSwitcher();
    if (!switcher) return;
    // The container goes in before the sheet is presented, so the sheet comes up with its content
    // already chosen.
    switcher->presentAWSRegistrationWithDelegate(
        std::static_pointer_cast<AWSRegistrationMasterViewControllerDelegate>(shared_from_this()));
    presentSwitcher(switcher);
}

void AWSAuthCoordinator::presentAWSAuthorization() { presentAWSAuthorizationWithUserEmail(std::nullopt); }

// Shared path of the sign-in entries, which differ only in the address and the re-login flag. An
// email of nullopt leaves the login field empty.
void AWSAuthCoordinator::presentAuthorization(const std::optional<std::string>& email, bool reLogin) {
    auto switcher = makeSwitcher();
    if (!switcher) return;
    switcher->presentAWSAuthorizationWithDelegate(
        std::static_pointer_cast<AWSAuthorizationMasterViewControllerDelegate>(shared_from_this()), email, reLogin);
    presentSwitcher(switcher);
}

void AWSAuthCoordinator::presentAWSAuthorizationWithUserEmail(const std::optional<std::string>& email) {
    presentAuthorization(email, false);
}

void AWSAuthCoordinator::startForReLogInWithUserEmail(const std::string& email) { presentAuthorization(email, true); }

// Null when there is no navigation controller, when it presents nothing, or when it presents some
// other controller. Callers use that to choose between changing the open sheet and starting
// afresh.
std::shared_ptr<AWSAuthorizationRegistrationMasterViewController> AWSAuthCoordinator::presentedSwitcher() const {
    const auto& navigation = navigationController();
    return navigation ? std::dynamic_pointer_cast<AWSAuthorizationRegistrationMasterViewController>(
                            navigation->presentedViewController())
                      : nullptr;
}

void AWSAuthCoordinator::presentPasswordRecoveryWithLogin(const std::optional<std::string>& login) {
    auto switcher = presentedSwitcher();
    auto sheet = std::dynamic_pointer_cast<OVCPasswordRecoveryMasterViewController>(ControllerRegistry::instantiate(
        std::string(OVCPasswordRecoveryMasterViewController::kLayoutResource) + "/" +
        OVCPasswordRecoveryMasterViewController::kClassName));
    // Recovery is presented from the switcher, not from the navigation controller, which is
    // already presenting the switcher. Without an open switcher the request is dropped.
    if (!switcher || !sheet) return;
    sheet->setDelegate(std::static_pointer_cast<OVCPasswordRecoveryMasterViewControllerDelegate>(shared_from_this()));
    auto model = std::make_shared<OVCPasswordRecoveryViewModel>(ovcAuth(), std::make_shared<OVCDeliveryCodeManager>());
    model->setUiDelegate(sheet);
    model->setDelegate(sheet);
    // The address is set before the sheet receives the model, so the sheet can fill its email
    // field from it. A missing login becomes an empty string.
    model->setUserEmail(login.value_or(""));
    sheet->setViewModel(model);
    // The custom style goes with the transitioning delegate: it hands the presentation to the form
    // sheet manager instead of a built-in style.
    sheet->setTransitioningDelegate(formSheetPresentationManager_);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    sheet->setModalInPresentation(true);
    switcher->presentViewController(sheet, true, nullptr);
}

// Every success ends here. Dismissing from the navigation controller takes down the switcher
// together with a recovery sheet above it. The owner is read inside the completion, so one that
// was replaced or released during the animation is respected, and the weak capture keeps the
// pending dismissal from prolonging the coordinator's life. Without a navigation controller the
// owner is not told.
void AWSAuthCoordinator::authSuccess() {
    const auto& navigation = navigationController();
    if (!navigation) return;
    std::weak_ptr<AWSAuthCoordinator> weak = shared_from_this();
    navigation->dismissViewControllerAnimated(true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto owner = self->delegate()) owner->awsAuthCoordinatorAuthorizationSuccess();
    });
}

void AWSAuthCoordinator::awsAuthorizationMasterViewControllerAuthorizationSuccess() { authSuccess(); }

void AWSAuthCoordinator::awsRegistrationMasterViewControllerRegistrationSuccess() { authSuccess(); }

void AWSAuthCoordinator::passwordRecoveryMasterViewControllerDidRecoverySuccess() { authSuccess(); }

void AWSAuthCoordinator::awsAuthorizationMasterViewControllerDidSelectRegistration() {
    if (auto switcher = presentedSwitcher()) {
        switcher->presentAWSRegistrationWithDelegate(
            std::static_pointer_cast<AWSRegistrationMasterViewControllerDelegate>(shared_from_this()));
        return;
    }
    const auto& navigation = navigationController();
    if (!navigation) return;
    // No switcher is on screen, so whatever is presented has to go first; the new sheet is opened
    // from the completion because the navigation controller can't present it while the old one is
    // still up.
    std::weak_ptr<AWSAuthCoordinator> weak = shared_from_this();
    navigation->dismissViewControllerAnimated(true, [weak] {
        if (auto self = weak.lock()) self->presentAWSRegistration();
    });
}

void AWSAuthCoordinator::awsRegistrationMasterViewControllerDidSelectAuthorizationWithUserEmail(
    const std::optional<std::string>& email) {
    // From registration, always the ordinary sign-in: re-login off.
    if (auto switcher = presentedSwitcher()) {
        switcher->presentAWSAuthorizationWithDelegate(
            std::static_pointer_cast<AWSAuthorizationMasterViewControllerDelegate>(shared_from_this()), email, false);
        return;
    }
    const auto& navigation = navigationController();
    if (!navigation) return;
    std::weak_ptr<AWSAuthCoordinator> weak = shared_from_this();
    // The email is captured by value, since the caller's reference may no longer be valid when the
    // dismissal completes.
    navigation->dismissViewControllerAnimated(true, [weak, email] {
        if (auto self = weak.lock()) self->presentAWSAuthorizationWithUserEmail(email);
    });
}

void AWSAuthCoordinator::awsAuthorizationMasterViewControllerDidSelectPasswordRecoveryWithLogin(const std::string& login) {
    presentPasswordRecoveryWithLogin(login);
}

void AWSAuthCoordinator::awsAuthorizationMasterViewControllerDidCancel() {
    if (const auto& navigation = navigationController()) navigation->dismissViewControllerAnimated(true, nullptr);
}

void AWSAuthCoordinator::awsRegistrationMasterViewControllerDidCancel() { awsAuthorizationMasterViewControllerDidCancel(); }

// Dismisses through the switcher, not the navigation controller, so only the recovery sheet goes
// and the sign-in form below keeps its state.
void AWSAuthCoordinator::passwordRecoveryMasterViewControllerDidCancel() {
    auto switcher = presentedSwitcher();
    if (!switcher) return;
    switcher->view()->endEditing(true);
    switcher->dismissViewControllerAnimated(true, nullptr);
}

}  // namespace orv
