/*
 * Connects the kit's screens to the load-view hook and to the navigation slide.
 */
#include "app/kit/uikit/controllers/UIKitControllers.h"

#include "app/kit/uikit/controllers/TransitionAnimators.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"

namespace orv {

void UIKitControllers::registerServices() {
    UIViewControllerOrvane::registerLoadViewHook();
    // The order follows the fields of ScreenQueries; both have one signature, so a swap would
    // still compile.
    DefaultNavigationControllerTransitionAnimator::setScreenQueries({
        &UIViewControllerOrvane::needFixNavigationBarWhenTransitionAnimation,
        &UIViewControllerOrvane::isNavigationBarHidden,
    });
}

}  // namespace orv
