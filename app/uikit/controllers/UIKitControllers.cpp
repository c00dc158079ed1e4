/*
 * Connects the view controller hook and the navigation transition animator at startup.
 */
#include "app/uikit/controllers/UIKitControllers.h"

#include "app/uikit/controllers/TransitionAnimators.h"
#include "app/uikit/controllers/UIViewControllerOrvane.h"

namespace orv {

void UIKitControllers::registerServices() {
    UIViewControllerOrvane::registerLoadViewHook();
    // The queries are matched by position, so their order must stay.
    DefaultNavigationControllerTransitionAnimator::setScreenQueries({
        &UIViewControllerOrvane::needFixNavigationBarWhenTransitionAnimation,
        &UIViewControllerOrvane::isNavigationBarHidden,
    });
}

}  // namespace orv
