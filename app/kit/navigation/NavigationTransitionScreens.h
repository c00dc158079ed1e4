#pragma once

// What the navigation transitions need of screens that live in later libraries (the category
// pickers, the transaction editor, the charts): those libraries register their animators and
// answers here at start-up. Screens are recognised by their registered class names; until a
// library registers, its transitions run with the default animator.

#include <functional>
#include <memory>

#include "app/kit/uikit/controllers/TransitionAnimators.h"

namespace ui {
class ViewController;
class ViewControllerAnimatedTransitioning;
}  // namespace ui

namespace orv {

struct NavigationTransitionScreens {
    using AnimatorPtr = std::shared_ptr<ui::ViewControllerAnimatedTransitioning>;

    // A category picker opened to change a transaction's category.
    std::function<bool(const ui::ViewController&)> openForChangeCategory;
    // A picker screen holding a picked value.
    std::function<bool(const ui::ViewController&)> hasPickedValue;

    std::function<AnimatorPtr()> categoryPickerOpenAnimator;
    std::function<AnimatorPtr()> categoryPickerCloseAnimator;
    std::function<AnimatorPtr()> categoryToTransactionAnimator;
    std::function<AnimatorPtr(NavigationOperation)> barChartAnimator;

    static NavigationTransitionScreens current();
    static void setCurrent(NavigationTransitionScreens screens);
};

}  // namespace orv
