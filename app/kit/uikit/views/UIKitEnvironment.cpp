/*
 * Supplies the answers the kit gets while no application shell is registered: no window, no tab
 * interface, plain badges, and action handlers that do nothing. It also keeps the one registered
 * environment of the process, which shared and setShared reach under a single lock.
 */
#include "app/kit/uikit/views/UIKitEnvironment.h"

#include <mutex>

#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

std::mutex& uikitEnvironmentMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the slot itself, so callers must hold the mutex for as long as they use
// it. Being a local static, the slot is made on first use and does not depend on the
// initialisation order of other files.
std::shared_ptr<UIKitEnvironment>& registeredUIKitEnvironment() {
    static std::shared_ptr<UIKitEnvironment> environment;
    return environment;
}

}  // namespace

std::shared_ptr<ui::Window> UIKitEnvironment::window() const {
    return nullptr;
}

std::shared_ptr<ui::View> UIKitEnvironment::mainTabbarControllerView() const {
    return nullptr;
}

std::shared_ptr<BadgeViewing> UIKitEnvironment::makeBadgeView(const std::string& text) const {
    return ui::create<BadgeViewing>(text);
}

std::shared_ptr<ui::Label> UIKitEnvironment::makeBadgeLabel() const {
    auto label = ui::create<ui::Label>();
    label->setTextAlignment(fnd::TextAlignment::Center);
    label->setTextColor(cg::Color::white());
    label->setBackgroundColor(UIColorOrvane::badgeBackgroundColor());
    label->setClipsToBounds(true);
    return label;
}

std::shared_ptr<ui::View> UIKitEnvironment::calculatorKeyboard() {
    return nullptr;
}

std::shared_ptr<ui::ImagePickerController> UIKitEnvironment::imagePickerController() {
    // The device is looked at just once, when the picker is made; a picker that exists keeps its
    // background. The picker belongs to this environment object, so a newly made default
    // environment starts without one.
    if (!imagePickerController_) {
        imagePickerController_ = ui::create<ui::ImagePickerController>();
        if (ui::Environment::current().isPad()) {
            imagePickerController_->view()->setBackgroundColor(cg::Color::white());
        }
    }
    return imagePickerController_;
}

std::shared_ptr<ui::TabBar> UIKitEnvironment::currentTabBar() const {
    return nullptr;
}

bool UIKitEnvironment::showOnSplitScreen() const {
    return false;
}

void UIKitEnvironment::setShowOnSplitScreen(bool /*split*/) {}

void UIKitEnvironment::handleStartAction(int32_t /*actionType*/) {}

void UIKitEnvironment::handleAction(int32_t /*actionType*/) {}

void UIKitEnvironment::handleCancelAction(int32_t /*actionType*/) {}

std::shared_ptr<UIKitEnvironment> UIKitEnvironment::shared() {
    std::lock_guard lock(uikitEnvironmentMutex());
    auto& environment = registeredUIKitEnvironment();
    // The default is made while the lock is held, so two threads asking at once get the same
    // object. The returned pointer shares ownership and stays valid after another environment is
    // registered.
    if (!environment) {
        environment = std::make_shared<UIKitEnvironment>();
    }
    return environment;
}

void UIKitEnvironment::setShared(std::shared_ptr<UIKitEnvironment> environment) {
    std::lock_guard lock(uikitEnvironmentMutex());
    // Null empties the slot, and the next call of shared fills it with a fresh default.
    registeredUIKitEnvironment() = std::move(environment);
}

}  // namespace orv
