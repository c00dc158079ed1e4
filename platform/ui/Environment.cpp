/*
 * Keeps the one process-wide Environment in step with the layers below. setCurrent copies a value
 * in, then pushes its idiom and longer screen side to fnd::Device and its scale to
 * cg::ImageContext; current reads the idiom back from fnd::Device. The presets and resized only
 * build values, which take effect when given to setCurrent.
 */
#include "platform/ui/Environment.h"

#include <algorithm>

#include "platform/graphics/ImageContext.h"
#include "platform/ui/Object.h"

namespace ui {
namespace {

Environment& currentEnvironment() {
    // Made once on first use and never freed, so references handed out by current stay valid until
    // the process ends.
    static Environment* environment = [] {
        auto* made = new Environment(Environment::phone());
        // Pictures drawn "at the screen's scale" follow the screen from the start, not only
        // once another environment is set.
        cg::ImageContext::setMainScreenScale(made->screenScale);
        return made;
    }();
    return *environment;
}

}  // namespace

Environment Environment::phone() {
    return Environment{};
}

Environment Environment::classicPhone() {
    // Fields not assigned here keep the struct's defaults, such as the compact width class.
    Environment environment;
    environment.screenSize = {375, 667};
    environment.screenScale = 2;
    environment.safeAreaInsets = {20, 0, 0, 0};
    environment.statusBarHeight = 20;
    return environment;
}

Environment Environment::pad() {
    Environment environment;
    environment.idiom = UserInterfaceIdiom::Pad;
    environment.screenSize = {768, 1024};
    environment.screenScale = 2;
    environment.horizontalSizeClass = UserInterfaceSizeClass::Regular;
    environment.verticalSizeClass = UserInterfaceSizeClass::Regular;
    environment.safeAreaInsets = {20, 0, 0, 0};
    environment.statusBarHeight = 20;
    return environment;
}

UserInterfaceSizeClass Environment::horizontalSizeClassForWidth(UserInterfaceIdiom idiom,
                                                               double width) {
    if (idiom == UserInterfaceIdiom::Pad && width >= kRegularWidthMinimum) {
        return UserInterfaceSizeClass::Regular;
    }
    return UserInterfaceSizeClass::Compact;
}

Environment Environment::resized(fnd::Size size) const {
    Environment environment = *this;
    environment.screenSize = size;
    // Only the width class follows the size; height class, scale and insets are kept. A pad
    // resized to 360 by 600 becomes compact in width and stays regular in height.
    environment.horizontalSizeClass = horizontalSizeClassForWidth(idiom, size.width);
    return environment;
}

const Environment& Environment::current() {
    Environment& current = currentEnvironment();
    // The idiom may have been set below this layer since (written only when it changed).
    const UserInterfaceIdiom idiom = fnd::Device::userInterfaceIdiom();
    if (current.idiom != idiom) {
        current.idiom = idiom;
    }
    // The reference shows later changes too; copy the value to remember a state.
    return current;
}

void Environment::setCurrent(const Environment& environment) {
    assertMainThread();
    Environment& current = currentEnvironment();
    current = environment;
    // Raised in the stored copy, so the caller's value is untouched: 12.4 comes in, 14 is in
    // force.
    current.systemVersion = std::max(current.systemVersion, kMinimumSystemVersion);
    fnd::Device::setUserInterfaceIdiom(current.idiom);
    fnd::Device::setScreenLongerSide(std::max(current.screenSize.width, current.screenSize.height));
    // Pictures drawn "at the screen's scale" follow the screen.
    cg::ImageContext::setMainScreenScale(current.screenScale);
}

}  // namespace ui
