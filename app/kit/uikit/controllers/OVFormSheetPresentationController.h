#pragma once

#include <cstdint>
#include <memory>

#include "app/kit/uikit/controllers/OVKeyboardObserver.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

// Shows the presented screen as a card centred over a dimmed background:
// shadowed, with rounded corners, sized from the screen's preferred content
// size (480 x 540 when it has none) and kept between the status bar and the
// keyboard. A tap on the dimmed background dismisses it when allowed. In a
// compact width the presentation adapts to over full screen.
class OVFormSheetPresentationController : public ui::PresentationController,
                                          public OVKeyboardObserverDelegate {
public:
    static constexpr double kDefaultCardWidth = 480;
    static constexpr double kDefaultCardHeight = 540;
    static constexpr double kKeyboardGap = 4;
    static constexpr double kDimmingAlpha = 0.6;

    OVFormSheetPresentationController(const std::shared_ptr<ui::ViewController>& presented,
                                      const std::shared_ptr<ui::ViewController>& presenting);

    bool isDismissWhenTapOutside() const { return dismissWhenTapOutside_; }
    void setDismissWhenTapOutside(bool dismiss) { dismissWhenTapOutside_ = dismiss; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    const std::shared_ptr<ui::View>& dimmingView() const { return dimmingView_; }
    const std::shared_ptr<ui::View>& presentationWrappingView() const {
        return presentationWrappingView_;
    }
    OVKeyboardObserver& keyboardObserver() { return *keyboardObserver_; }
    // The margins of the area the card is centred in: the status bar above,
    // the keyboard below.
    const cg::EdgeInsets& contentInsets() const { return contentInsets_; }

    ui::ModalPresentationStyle adaptivePresentationStyle() override;
    ui::ModalPresentationStyle adaptivePresentationStyleForTraitCollection(
        const ui::TraitCollection& traits) override;
    std::shared_ptr<ui::View> presentedView() const override;
    fnd::Rect frameOfPresentedViewInContainerView() const override;
    fnd::Size sizeForChildContentContainer(ui::ContentContainer& container,
                                           const fnd::Size& parentSize) override;

    void presentationTransitionWillBegin() override;
    void presentationTransitionDidEnd(bool completed) override;
    void dismissalTransitionWillBegin() override;
    void dismissalTransitionDidEnd(bool completed) override;
    void containerViewWillLayoutSubviews() override;
    void viewWillTransitionToSize(
        const fnd::Size& size,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void preferredContentSizeDidChangeForChildContentContainer(
        ui::ContentContainer& container) override;

    // Only will-show and will-hide move the card, with the keyboard.
    void keyboardInfoDidChange(const OVKeyboardInfoPtr& info) override;

    // The steps of a presentation, callable on their own.
    void preparePresentation();
    void wrapPresentedView();
    void addDimmingView();
    // Bottom inset: the keyboard's height in the container plus 4 while it
    // is up and not going down, else 0.
    void updateKeyboardHeight(const OVKeyboardInfoPtr& info);
    void updateStatusBarHeight();
    // Dismisses the card when allowed.
    void dimmingViewTapped() override;

private:
    void releaseViews();

    bool dismissWhenTapOutside_ = false;
    double cornerRadius_ = 4.0;
    std::shared_ptr<ui::View> dimmingView_;
    std::shared_ptr<ui::View> presentationWrappingView_;
    std::unique_ptr<OVKeyboardObserver> keyboardObserver_;
    cg::EdgeInsets contentInsets_{0, 0, 0, 0};
};

// The transitioning delegate that turns a custom presentation into the
// form-sheet card: its presentation controller and the cover-vertical
// animators. The caller keeps it alive while the screen is shown.
class OVFormSheetPresentationManager : public ui::Object,
                                       public ui::ViewControllerTransitioningDelegate {
public:
    std::shared_ptr<ui::PresentationController> presentationControllerForPresentedViewController(
        const std::shared_ptr<ui::ViewController>& presented,
        const std::shared_ptr<ui::ViewController>& presenting,
        const std::shared_ptr<ui::ViewController>& source) override;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(
        const std::shared_ptr<ui::ViewController>& presented,
        const std::shared_ptr<ui::ViewController>& presenting,
        const std::shared_ptr<ui::ViewController>& source) override;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(
        const std::shared_ptr<ui::ViewController>& dismissed) override;
};

// Shows a screen over the whole screen, sliding up from the bottom
// (animation 0) or fading in (any other), and serves as its own
// transitioning delegate and animator. A screen of a class that the
// presenter shows already is not presented again. The caller keeps it
// alive while the screen is shown.
class CustomPresentationController : public ui::Object,
                                     public ui::ViewControllerTransitioningDelegate,
                                     public ui::ViewControllerAnimatedTransitioning {
public:
    static constexpr double kDefaultDuration = 0.25;

    bool isPresenting() const { return isPresenting_; }
    int32_t animation() const { return animation_; }
    double duration() const { return duration_; }

    void presentViewController(const std::shared_ptr<ui::ViewController>& screen,
                               const std::shared_ptr<ui::ViewController>& presenter,
                               int32_t animation);
    void presentViewController(const std::shared_ptr<ui::ViewController>& screen,
                               const std::shared_ptr<ui::ViewController>& presenter,
                               int32_t animation, double duration);

    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(
        const std::shared_ptr<ui::ViewController>& presented,
        const std::shared_ptr<ui::ViewController>& presenting,
        const std::shared_ptr<ui::ViewController>& source) override;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(
        const std::shared_ptr<ui::ViewController>& dismissed) override;

    double transitionDuration(const ui::TransitionContext* /*context*/) const override {
        return duration_;
    }
    void animateTransition(ui::TransitionContext& context) override;

private:
    bool isPresenting_ = false;
    int32_t animation_ = 0;
    double duration_ = kDefaultDuration;
};

}  // namespace orv
