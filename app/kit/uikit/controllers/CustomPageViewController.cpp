/*
 * Swaps the pages of a page controller through a cross-fade between two views. The page controller
 * itself learns of the new pages only when the fade has ended, so until then it still reports the
 * old ones.
 */
#include "app/kit/uikit/controllers/CustomPageViewController.h"

#include <utility>

#include "platform/ui/AnimationLog.h"
#include "platform/ui/View.h"

namespace orv {

void CustomPageViewController::setViewControllersWithFaidInAnimation(
    std::vector<std::shared_ptr<ui::ViewController>> controllers, PageCompletion completion) {
    constexpr auto forward = ui::PageViewControllerNavigationDirection::Forward;
    if (viewControllers().empty()) {
        setViewControllers(std::move(controllers), forward, true, std::move(completion));
        return;
    }
    auto fromView = viewControllers().back()->view();
    // Asking for the view loads it if need be, so the last new controller is loaded before the
    // fade begins.
    auto toView = controllers.empty() ? nullptr : controllers.back()->view();
    if (!toView || toView == fromView) {
        // Nothing to fade into (no new page, or the shown one again): the
        // fade would only take the shown view away.
        setViewControllers(std::move(controllers), forward, false, std::move(completion));
        return;
    }
    // The fade may outlive the controller. If it does, the new view is still removed, but no pages
    // are set and the completion is not called.
    std::weak_ptr<CustomPageViewController> weak = self<CustomPageViewController>();
    ui::View::transitionFromView(fromView, toView, kFadeDuration,
                                 ui::AnimationOption::TransitionCrossDissolve,
                                 [weak, toView, controllers = std::move(controllers),
                                  completion = std::move(completion)](bool /*finished*/) mutable {
                                     toView->removeFromSuperview();
                                     if (auto self = weak.lock()) {
                                         self->setViewControllers(std::move(controllers), forward,
                                                                  false, std::move(completion));
                                     }
                                 });
}

}  // namespace orv
