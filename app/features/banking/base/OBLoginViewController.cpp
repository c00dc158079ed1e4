#include "app/features/banking/base/OBLoginViewController.h"

#include "app/domain/banking/core/OBBank.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

void OBLoginViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    if (const auto bank = loginBank()) {
        navigationItem()->setTitle(bank->name());
    }
    const auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        makeCloseButton("oblogin.close");
    }
}

void OBLoginViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto stack = navigation->viewControllers();
    const auto before = stack.size();
    std::erase_if(stack, [this](const std::shared_ptr<ui::ViewController>& screen) {
        return screen.get() != this && screen->className() == kAccountListClassName;
    });
    if (stack.size() != before) {
        navigation->setViewControllers(stack, false);
    }
}

void OBLoginViewController::cancelButtonClick() {
    if (const auto application = ui::Application::sharedApplication()) {
        application->setIdleTimerDisabled(false);
    }
    fnd::NotificationCenter::defaultCenter().post(kCloseNotification);
    const auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        if (navigation) {
            navigation->dismissViewControllerAnimated(true, nullptr);
        } else {
            dismissViewControllerAnimated(true, nullptr);
        }
        return;
    }
    navigation->popViewControllerAnimated(true);
}

}  // namespace orv
