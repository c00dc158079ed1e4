/*
 * Supplies the fallback behaviour of the environment the kit reads and holds the instance in
 * force. The base methods answer null or false or do nothing, so callers must cope with an absent
 * window, view or tab bar. Registration and lookup share one slot, and both take the same mutex
 * before touching it.
 */
#include "app/uikit/views/UIKitEnvironment.h"

#include <mutex>

#include "app/uikit/views/BadgeViewing.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// Built on the first call, so it can be used even while other files' static objects are being
// initialised.
std::mutex& uikitEnvironmentMutex() {
    static std::mutex mutex;
    return mutex;
}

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

std::shared_ptr<ui::TabBar> UIKitEnvironment::currentTabBar() const {
    return nullptr;
}

bool UIKitEnvironment::showOnSplitScreen() const {
    return false;
}

void UIKitEnvironment::handleStartAction(int32_t /*actionType*/) {}

void UIKitEnvironment::handleAction(int32_t /*actionType*/) {}

void UIKitEnvironment::handleCancelAction(int32_t /*actionType*/) {}

std::shared_ptr<UIKitEnvironment> UIKitEnvironment::shared() {
    std::lock_guard lock(uikitEnvironmentMutex());
    auto& environment = registeredUIKitEnvironment();
    // Created under the lock, so threads racing to ask first still receive the same instance.
    if (!environment) {
        environment = std::make_shared<UIKitEnvironment>();
    }
    // Returns a counted copy, so a caller's environment survives a later setShared.
    return environment;
}

void UIKitEnvironment::setShared(std::shared_ptr<UIKitEnvironment> environment) {
    std::lock_guard lock(uikitEnvironmentMutex());
    registeredUIKitEnvironment() = std::move(environment);
}

}  // namespace orv
