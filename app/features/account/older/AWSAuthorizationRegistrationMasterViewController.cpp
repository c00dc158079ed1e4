/*
 * Hosts one account container at a time and swaps it for a new one on request. Each present method
 * builds its container, gives it the delegate and starting values, runs the optional setup and
 * passes it to presentChildViewController. That method adds the first child directly and
 * cross-fades to each later one, dropping the old child when the fade ends.
 */
#include "app/features/account/older/AWSAuthorizationRegistrationMasterViewController.h"

#include "app/features/account/older/AWSAuthorizationMasterViewController.h"
#include "app/features/account/older/AWSRegistrationMasterViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Looks up the container under the layout resource and its class name, for example
// "AWS/AWSAuthorizationMasterViewController". Null when the registry gives nothing or another
// type; the callers then return and the current child stays.
template <typename Container>
std::shared_ptr<Container> instantiate() {
    return std::dynamic_pointer_cast<Container>(ControllerRegistry::instantiate(
        std::string(AWSAuthorizationRegistrationMasterViewController::kLayoutResource) + "/" + Container::kClassName));
}

}  // namespace

void AWSAuthorizationRegistrationMasterViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        root->setAccessibilityIdentifier("authSwitcher");
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSAuthorizationRegistrationMasterViewController>(); });
}

void AWSAuthorizationRegistrationMasterViewController::viewDidLoad() {
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
}

void AWSAuthorizationRegistrationMasterViewController::presentAWSRegistrationWithDelegate(
    const std::weak_ptr<AWSRegistrationMasterViewControllerDelegate>& delegate) {
    auto container = instantiate<AWSRegistrationMasterViewController>();
    if (!container) return;
    container->setDelegate(delegate);
    // Runs before presentChildViewController asks for the container's view, so what the setup
    // provides is there when that view is first needed.
    if (containerSetup_) containerSetup_(*container);
    presentChildViewController(container, true);
}

void AWSAuthorizationRegistrationMasterViewController::presentAWSAuthorizationWithDelegate(
    const std::weak_ptr<AWSAuthorizationMasterViewControllerDelegate>& delegate,
    const std::optional<std::string>& userEmail, bool isReLogin) {
    auto container = instantiate<AWSAuthorizationMasterViewController>();
    if (!container) return;
    container->setDelegate(delegate);
    // No e-mail becomes an empty string, which leaves the form's field blank.
    container->setLogin(userEmail.value_or(""));
    container->setReLogin(isReLogin);
    if (containerSetup_) containerSetup_(*container);
    presentChildViewController(container, true);
}

void AWSAuthorizationRegistrationMasterViewController::presentChildViewController(
    const std::shared_ptr<ui::ViewController>& child, bool animated) {
    if (!child) return;
    // Read before the new child is added; afterwards the last child would be the new one and the
    // switch would start from itself.
    const auto children = childViewControllers();
    const std::shared_ptr<ui::ViewController> current = children.empty() ? nullptr : children.back();
    child->view()->setFrame(current ? current->view()->bounds() : view()->bounds());
    child->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    addChildViewController(child);
    if (!current) {
        view()->addSubview(child->view());
        child->didMoveToParentViewController(this);
        return;
    }
    // The old child is told it is leaving before the fade, and is removed only in the completion,
    // so both are children while it runs.
    current->willMoveToParentViewController(nullptr);
    std::weak_ptr<ui::ViewController> weakSelf = self<ui::ViewController>();
    ui::View::transitionFromView(current->view(), child->view(), animated ? kSwitchDuration : 0,
                                 ui::AnimationOption::TransitionCrossDissolve | ui::AnimationOption::CurveEaseIn,
                                 [weakSelf, child, current](bool) {
                                     // The callback keeps both children alive but not the host. If
                                     // the host is gone by the end of the fade, there is no parent
                                     // left to report to.
                                     auto self = weakSelf.lock();
                                     if (!self) return;
                                     child->didMoveToParentViewController(self.get());
                                     current->removeFromParentViewController();
                                 });
}

}  // namespace orv
