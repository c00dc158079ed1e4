#pragma once

// The push and pop animations and the edge-swipe back of the application's navigation stacks:
// a screen that owns a navigation controller keeps one of these, hands it the controller and
// makes it the controller's delegate. Screens that want the show call-backs set themselves as
// its delegate.

#include <memory>

#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Object.h"

namespace ui {
class PercentDrivenInteractiveTransition;
class ScreenEdgePanGestureRecognizer;
}  // namespace ui

namespace orv {

class NavigationControllerDelegate : public ui::Object,
                                     public ui::NavigationControllerDelegate,
                                     public ui::GestureRecognizerDelegate,
                                     public PopGestureSource {
public:
    std::shared_ptr<ui::NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ui::NavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<ui::NavigationController> navigationController() const {
        return navigationController_.lock();
    }
    void setNavigationController(const std::shared_ptr<ui::NavigationController>& navigation);
    const std::shared_ptr<ui::ScreenEdgePanGestureRecognizer>& popRecognizer() const override {
        return popRecognizer_;
    }
    const std::shared_ptr<ui::PercentDrivenInteractiveTransition>& interactionController() const {
        return interactionController_;
    }
    const std::shared_ptr<ui::ViewController>& topController() const { return topController_; }

    // Installs the edge recogniser again, on the edge the layout direction now calls for.
    void replaceGestureRecognizer();
    void handlePopRecognizer(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        ui::NavigationController& navigation, ui::NavigationControllerOperation operation,
        const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) override;
    std::shared_ptr<ui::ViewControllerInteractiveTransitioning>
    navigationControllerInteractionControllerForAnimationController(
        ui::NavigationController& navigation,
        const std::shared_ptr<ui::ViewControllerAnimatedTransitioning>& animator) override;
    void navigationControllerWillShowViewController(ui::NavigationController& navigation,
                                                    ui::ViewController& controller,
                                                    bool animated) override;
    void navigationControllerDidShowViewController(ui::NavigationController& navigation,
                                                   ui::ViewController& controller,
                                                   bool animated) override;

    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;

    // The animator for a push or pop from `from` to `to`, by the two screens' classes.
    static std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animatorForTransition(
        ui::NavigationControllerOperation operation, const ui::ViewController& from,
        const ui::ViewController& to);

private:
    void addGestureRecognizer();
    void clearSwipe();

    std::weak_ptr<ui::NavigationControllerDelegate> delegate_;
    std::weak_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<ui::ScreenEdgePanGestureRecognizer> popRecognizer_;
    std::shared_ptr<ui::PercentDrivenInteractiveTransition> interactionController_;
    std::shared_ptr<ui::ViewController> topController_;
};

}  // namespace orv
