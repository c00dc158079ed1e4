#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace ui {

class NavigationController;

// The two changes of a navigation stack that animate, with the platform's values.
enum class NavigationControllerOperation : int64_t { None = 0, Push = 1, Pop = 2 };

// What a navigation controller tells and asks its delegate; every answer
// is optional (null: the platform's own slide, without interaction).
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // Before the controllers are told of the change.
    virtual void navigationControllerWillShowViewController(NavigationController& /*navigation*/,
                                                            ViewController& /*controller*/,
                                                            bool /*animated*/) {}
    // After the shown controller's viewDidAppear.
    virtual void navigationControllerDidShowViewController(NavigationController& /*navigation*/,
                                                           ViewController& /*controller*/,
                                                           bool /*animated*/) {}
    // The animator of an animated push or pop.
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        NavigationController& /*navigation*/, NavigationControllerOperation /*operation*/,
        const std::shared_ptr<ViewController>& /*from*/,
        const std::shared_ptr<ViewController>& /*to*/) {
        return nullptr;
    }
    // The interactive driver of a transition whose animator the delegate gave.
    virtual std::shared_ptr<ViewControllerInteractiveTransitioning>
    navigationControllerInteractionControllerForAnimationController(
        NavigationController& /*navigation*/,
        const std::shared_ptr<ViewControllerAnimatedTransitioning>& /*animator*/) {
        return nullptr;
    }
};

// Decides whether the built-in swipe back may begin.
class InteractivePopGestureDelegate {
public:
    virtual ~InteractivePopGestureDelegate() = default;
    virtual bool interactivePopGestureShouldBegin(NavigationController& /*navigation*/) {
        return true;
    }
};

// A stack of controllers: the top one's view fills the content area below
// the navigation bar; pushes and pops change the stack at once and show the
// change with a transition (the delegate's animator, else a slide). A
// change asked for while a transition runs shows once it has ended.
//
// The stack and the bar: items follow the stack; the back button and pops
// made in code ask the bar's delegate (this controller) through
// navigationBarShouldPopItem, which subclasses may override.
class NavigationController : public ViewController, public NavigationBarDelegate {
public:
    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController);

    // MARK: the stack
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    // Replaces the stack (controllers leaving it are removed as children).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;
    // Refused (with a message) for a controller already in a stack.
    virtual void pushViewController(const std::shared_ptr<ViewController>& controller,
                                    bool animated);
    // The popped controller; null when only the root is left.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The controllers popped above `controller` (empty when it is the top
    // or not in the stack).
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& controller, bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(
        bool animated);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // MARK: the bar
    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    // The area the top controller's view fills, in this controller's view.
    fnd::Rect contentFrameFor(const ViewController& controller);
    // A transition (push, pop) is being shown.
    bool isTransitioning() const { return transitioning_; }

    // MARK: swipe back
    // The built-in swipe back that an edge pan drives: it may begin when
    // enabled, the stack holds two or more, nothing transitions and the
    // delegate agrees; it pops interactively until ended.
    bool isInteractivePopEnabled() const { return interactivePopEnabled_; }
    void setInteractivePopEnabled(bool enabled) { interactivePopEnabled_ = enabled; }
    std::shared_ptr<InteractivePopGestureDelegate> interactivePopGestureDelegate() const {
        return popGestureDelegate_.lock();
    }
    void setInteractivePopGestureDelegate(std::weak_ptr<InteractivePopGestureDelegate> delegate) {
        popGestureDelegate_ = std::move(delegate);
    }
    bool beginInteractivePop();
    void updateInteractivePop(double percentComplete);
    // Finishes the pop when `complete`, else cancels it.
    void endInteractivePop(bool complete);

    // MARK: overrides
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override;
    bool disablesAutomaticKeyboardDismissal() const override;
    // The top controller's preferred size unless this one has its own.
    fnd::Size preferredContentSize() const override;
    void preferredContentSizeDidChangeForChildContentContainer(
        ContentContainer& container) override;
    void showViewController(const std::shared_ptr<ViewController>& controller,
                            const std::shared_ptr<Object>& sender) override;
    void describeForDump(DumpAttributes& attributes) const override;

    // NavigationBarDelegate: a pop made by the back button pops the top
    // controller; one made in code goes ahead.
    bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) override;

protected:
    void didInit() override;

private:
    friend class NavigationLayoutView;

    // Lays out the bar and the shown controller's view.
    void layoutNavigationViews();
    // Shows the top of the stack when it is not the shown controller.
    void showTopIfNeeded(
        bool animated,
        std::shared_ptr<ViewControllerInteractiveTransitioning> builtInInteraction = nullptr);
    void syncBarItems();
    void updateTabBarVisibility();
    // Children that left the stack leave; those that joined are told.
    void finishStackChange();
    // The safe-area insets the bar gives `controller`'s view.
    void applyBarInsets(ViewController& controller);
    bool isOnScreen() const;
    // Pops the controllers above index `keep` in code.
    std::vector<std::shared_ptr<ViewController>> popAbove(size_t keep, bool animated);

    std::vector<std::shared_ptr<ViewController>> stack_;
    // The controller whose view is shown (the stack's top once transitions end).
    std::shared_ptr<ViewController> shown_;
    // The stack as last shown, to go back to when a transition is cancelled.
    std::vector<std::shared_ptr<ViewController>> shownStack_;
    // Pushed controllers not yet told they arrived.
    std::vector<std::shared_ptr<ViewController>> awaitingDidMove_;
    bool transitioning_ = false;
    bool pendingAnimated_ = false;
    std::shared_ptr<ViewControllerInteractiveTransitioning> pendingInteraction_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::shared_ptr<NavigationBar> navigationBar_;
    std::shared_ptr<View> transitionView_;
    bool navigationBarHidden_ = false;
    // Set while a pop started in code asks the bar's delegate.
    bool poppingInCode_ = false;
    bool interactivePopEnabled_ = true;
    std::weak_ptr<InteractivePopGestureDelegate> popGestureDelegate_;
    std::shared_ptr<PercentDrivenInteractiveTransition> interactivePop_;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

// The navigation controller's own view: it lays out the bar and the content.
class NavigationLayoutView : public View {
public:
    using View::View;
    void layoutSubviews() override;

private:
    friend class NavigationController;
    std::weak_ptr<NavigationController> controller_;
};

// The area in which the stack's views are shown and change.
class NavigationTransitionView : public View {
public:
    using View::View;
};

}  // namespace ui
