#include "platform/ui/testing/Presentations.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace ui::testing {
namespace {

// The presented chain over the key window's root, bottom first.
std::vector<std::shared_ptr<ViewController>> presentedChain() {
    std::vector<std::shared_ptr<ViewController>> chain;
    auto window = Application::sharedApplication()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        return chain;
    }
    for (auto presented = root->presentedViewController(); presented;
         presented = presented->presentedViewController()) {
        chain.push_back(presented);
    }
    return chain;
}

}  // namespace

std::shared_ptr<ViewController> topPresentedViewController() {
    auto chain = presentedChain();
    return chain.empty() ? nullptr : chain.back();
}

std::shared_ptr<AlertController> presentedAlert() {
    return std::dynamic_pointer_cast<AlertController>(topPresentedViewController());
}

bool tapAlertButton(const std::string& identifier) {
    auto alert = presentedAlert();
    if (!alert || alert->isBeingPresented() || alert->isBeingDismissed()) {
        return false;
    }
    for (const auto& action : alert->actions()) {
        auto button = alert->buttonForAction(*action);
        const bool matches = action->title() == identifier ||
                             (button && button->accessibilityIdentifier() == identifier);
        if (matches) {
            const bool tapped = alert->tapAction(action);
            runUntilIdle();
            return tapped;
        }
    }
    return false;
}

bool tapOutsidePopover(const std::string& identifier) {
    return input::tapOutsidePopover(identifier);
}

}  // namespace ui::testing
