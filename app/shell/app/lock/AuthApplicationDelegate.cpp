/*
 * Keeps two process-wide registrations: the authentication delegate, held weakly so that
 * registering it does not prolong its life, and the profile screens, held strongly until replaced.
 */
#include "app/shell/app/lock/AuthApplicationDelegate.h"

#include "platform/ui/AuthenticationContext.h"

namespace orv {
namespace {

std::weak_ptr<AuthApplicationDelegate>& registeredAuthDelegate() {
    static std::weak_ptr<AuthApplicationDelegate> delegate;
    return delegate;
}

std::shared_ptr<AuthProfileScreens>& registeredProfileScreens() {
    static std::shared_ptr<AuthProfileScreens> screens;
    return screens;
}

}  // namespace

std::shared_ptr<ui::AuthenticationContext> AuthApplicationDelegate::laContext() {
    return std::make_shared<ui::AuthenticationContext>();
}

std::shared_ptr<AuthApplicationDelegate> AuthApplicationDelegate::shared() {
    if (auto delegate = registeredAuthDelegate().lock()) {
        return delegate;
    }
    // Reached when no delegate was registered or the registered one is gone. The fallback is made
    // once and kept, so callers get the same non-null object each time.
    static const auto fallback = std::make_shared<AuthApplicationDelegate>();
    return fallback;
}

void AuthApplicationDelegate::setShared(std::weak_ptr<AuthApplicationDelegate> delegate) {
    registeredAuthDelegate() = std::move(delegate);
}

std::shared_ptr<AuthProfileScreens> AuthProfileScreens::shared() {
    // Null until setShared() is called; unlike the delegate, there is no fallback.
    return registeredProfileScreens();
}

void AuthProfileScreens::setShared(std::shared_ptr<AuthProfileScreens> screens) {
    registeredProfileScreens() = std::move(screens);
}

}  // namespace orv
