#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/Application.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/ViewTypes.h"

namespace ui {

class NavigationController;
class NavigationItem;
class PopoverPresentationController;
class PresentationController;
class PreviewingContext;
class StoryboardSegue;
class TabBarController;
class TabBarItem;
class TransitionCoordinator;
class View;
class ViewController;
class TransitionContext;
class ViewControllerTransitioningDelegate;
class Window;

namespace detail {
struct TransitionPlan;
std::shared_ptr<TransitionContext> runTransition(TransitionPlan plan);
}  // namespace detail

// How a presented controller is shown, with the platform's values. Automatic
// resolves to PageSheet (the system version is 14 or later).
enum class ModalPresentationStyle : int64_t {
    Automatic = -2,
    None = -1,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};

// Where a controller is in showing itself.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// What controllers and presentation controllers share: a preferred size,
// and being told about their children's sizes and about size and trait
// changes coming with a transition.
class ContentContainer {
public:
    virtual ~ContentContainer() = default;

    virtual fnd::Size preferredContentSize() const = 0;
    // A child's preferred size changed.
    virtual void preferredContentSizeDidChangeForChildContentContainer(
        ContentContainer& /*container*/) {}
    // The size a child gets inside `parentSize` (that size by default).
    virtual fnd::Size sizeForChildContentContainer(ContentContainer& /*container*/,
                                                   const fnd::Size& parentSize) {
        return parentSize;
    }
    // The container's view is about to take `size` (a rotation, a split
    // screen), animated along `coordinator`.
    virtual void viewWillTransitionToSize(
        const fnd::Size& /*size*/, const std::shared_ptr<TransitionCoordinator>& /*coordinator*/) {}
    virtual void willTransitionToTraitCollection(
        const TraitCollection& /*traits*/,
        const std::shared_ptr<TransitionCoordinator>& /*coordinator*/) {}
};

// Answers the pressure previews of a registered source view.
class PreviewingDelegate {
public:
    virtual ~PreviewingDelegate() = default;
    // The controller to preview for a press at `location` (in the source
    // view), or null for none.
    virtual std::shared_ptr<ViewController> previewingContextViewControllerForLocation(
        PreviewingContext& context, const fnd::Point& location) = 0;
    // The user pressed on into the preview.
    virtual void previewingContextCommitViewController(PreviewingContext& context,
                                                       ViewController& controller) = 0;
};

// One registration for pressure previews: a source view and its delegate.
// The registering controller holds it until it unregisters.
class PreviewingContext : public Object {
public:
    PreviewingContext(std::weak_ptr<PreviewingDelegate> delegate, std::weak_ptr<View> sourceView);

    std::shared_ptr<PreviewingDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    const fnd::Rect& sourceRect() const { return sourceRect_; }
    void setSourceRect(const fnd::Rect& rect) { sourceRect_ = rect; }

private:
    std::weak_ptr<PreviewingDelegate> delegate_;
    std::weak_ptr<View> sourceView_;
    fnd::Rect sourceRect_;
};

enum class PreviewActionStyle : int64_t { Default = 0, Selected = 1, Destructive = 2 };

// One action offered under a previewed controller: a title, a style and what
// it does with the controller that was previewed. A group is an item that
// holds actions instead of a handler; choosing it shows its actions.
class PreviewAction : public Object {
public:
    using Handler = std::function<void(PreviewAction& action, ViewController& previewed)>;
    using Actions = std::vector<std::shared_ptr<PreviewAction>>;

    PreviewAction(std::string title, PreviewActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<PreviewAction> actionWithTitle(std::string title,
                                                          PreviewActionStyle style,
                                                          Handler handler);
    static std::shared_ptr<PreviewAction> actionGroupWithTitle(std::string title,
                                                               PreviewActionStyle style,
                                                               Actions actions);

    const std::string& title() const { return title_; }
    PreviewActionStyle style() const { return style_; }
    bool isGroup() const { return group_; }
    // The group's actions (none for a plain action).
    const Actions& actions() const { return actions_; }
    // Runs the handler for `previewed` (nothing without one, nor for a group).
    void perform(ViewController& previewed);

private:
    std::string title_;
    PreviewActionStyle style_;
    Handler handler_;
    bool group_ = false;
    Actions actions_;
};

// Manages one screen's view: loads it on first use, tells it where it is in
// its life (appearing, laid out, disappearing, resized, short of memory),
// holds child controllers, presents other controllers over it and carries
// what bars show for it.
//
// The life cycle, in order:
// - the view loads on first access: loadView(), then the load hooks (see
//   addLoadViewHook), then viewDidLoad();
// - showing: viewWillAppear, the layout (viewWillLayoutSubviews,
//   viewDidLayoutSubviews), viewDidAppear; hiding: viewWillDisappear,
//   viewDidDisappear. In a transition between two controllers (push, pop,
//   present, dismiss, a tab switch) the order is: the leaving one's
//   viewWillDisappear, the arriving one's viewWillAppear, the animation,
//   the leaving one's viewDidDisappear, the arriving one's viewDidAppear.
// - A controller whose view enters or leaves a visible window by other means
//   (a window's root, a child's view added by hand) is told so as the view
//   moves; containers tell their children as they themselves appear, unless
//   they forward the calls themselves.
//
// Make controllers with ui::create<T>(); overrides of the hooks call the
// base first. Main thread only.
class ViewController : public Responder, public ContentContainer {
public:
    using Completion = std::function<void()>;
    using LoadViewHook = std::function<void(ViewController& controller)>;

    ViewController() = default;
    // A controller whose view comes from the layout `nibName` (see Layouts).
    explicit ViewController(std::string nibName);
    ~ViewController() override;

    // MARK: the view
    // The view, loaded first when needed.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    void loadViewIfNeeded();
    // The layout the view is made from (empty: a plain view).
    const std::string& nibName() const { return nibName_; }
    // Makes the view: the named layout with this controller as owner (its
    // builder sets the view, else the layout's first top-level view becomes
    // it), or a plain view as large as the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Registers a hook that runs on every controller right after loadView()
    // and before viewDidLoad() (libraries register theirs at start-up);
    // answers a token for removeLoadViewHook.
    static int addLoadViewHook(LoadViewHook hook);
    static void removeLoadViewHook(int token);

    // MARK: life cycle
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Brings the view's constraints up to date (calls the view's
    // updateConstraints); overrides call the base last.
    virtual void updateViewConstraints();
    // The traits changed; `previous` is none the first time.
    virtual void traitCollectionDidChange(const std::optional<TraitCollection>& previous);
    virtual void didReceiveMemoryWarning() {}

    AppearanceState appearanceState() const { return appearanceState_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    // Drives the appearance calls by hand (containers that forward them
    // themselves): a begin calls will-appear or will-disappear when the state
    // changes, the end the matching did- call.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Whether the appearance calls reach the children on their own (true);
    // containers that choose which child shows answer false.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    // MARK: title and bar items
    const std::string& title() const { return title_; }
    virtual void setTitle(std::string title);
    // What a navigation bar shows for this controller (made on first use).
    std::shared_ptr<NavigationItem> navigationItem();
    // What a tab bar shows for this controller (made on first use).
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    // MARK: layout preferences
    fnd::Size preferredContentSize() const override;
    // Tells the parent (or the presentation controller) when it changes.
    void setPreferredContentSize(const fnd::Size& size);
    // The edges under which the view may extend below bars (all by default).
    RectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(RectEdge edges);
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool includes);
    // Insets added to the view's safe area, and those the containers add
    // for the bars over the view.
    const cg::EdgeInsets& additionalSafeAreaInsets() const { return additionalSafeAreaInsets_; }
    void setAdditionalSafeAreaInsets(const cg::EdgeInsets& insets);
    const cg::EdgeInsets& barSafeAreaInsets() const { return barSafeAreaInsets_; }
    void setBarSafeAreaInsets(const cg::EdgeInsets& insets);
    // Whether a tab bar hides while this controller is in a pushed stack.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // MARK: containment
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
        return children_;
    }
    // Adopts `child` (removing it from a former parent) and calls its
    // willMoveToParentViewController(this); the caller adds its view and
    // then calls didMoveToParentViewController.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Leaves the parent and calls didMoveToParentViewController(null); the
    // caller has called willMoveToParentViewController(null) first.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    // The nearest navigation or tab bar controller among the ancestors.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;
    // Traits given to `child` in place of this controller's own.
    void setOverrideTraitCollection(std::optional<TraitCollection> traits,
                                    const ViewController& child);
    std::optional<TraitCollection> overrideTraitCollectionForChildViewController(
        const ViewController& child) const;

    // MARK: presentation
    // The controller presented over this controller's context (the whole
    // chain of its ancestors shares one).
    std::shared_ptr<ViewController> presentedViewController() const;
    // The controller that presented this one or one of its ancestors.
    std::shared_ptr<ViewController> presentingViewController() const;
    // Shows `controller` over this controller's context (the root-most
    // ancestor), as its modalPresentationStyle says; the completion runs
    // after its viewDidAppear. Refused, with a message on the standard error,
    // when something is presented already or a transition runs, or when
    // this controller's view is not in a window.
    virtual void presentViewController(const std::shared_ptr<ViewController>& controller,
                                       bool animated, Completion completion);
    // Dismisses what this controller presents, or this controller when it
    // presents nothing and was presented; the completion runs after the
    // last disappearance. Nothing happens (and nothing runs) otherwise.
    virtual void dismissViewControllerAnimated(bool animated, Completion completion);
    // Pushes onto the navigation controller around, else presents.
    virtual void showViewController(const std::shared_ptr<ViewController>& controller,
                                    const std::shared_ptr<Object>& sender);

    ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style);
    // The delegate that gives custom presentations their presentation
    // controller and animators (held weakly: the caller keeps it alive).
    std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const {
        return transitioningDelegate_.lock();
    }
    void setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate> delegate) {
        transitioningDelegate_ = std::move(delegate);
    }
    // Whether the user may not dismiss this controller by a tap outside (the
    // presentation's delegate hears of the attempt instead).
    bool isModalInPresentation() const { return modalInPresentation_; }
    void setModalInPresentation(bool modal) { modalInPresentation_ = modal; }
    // Whether a presented controller that does not cover the screen decides
    // the status bar's look all the same.
    bool modalPresentationCapturesStatusBarAppearance() const { return capturesStatusBar_; }
    void setModalPresentationCapturesStatusBarAppearance(bool captures) {
        capturesStatusBar_ = captures;
    }
    // The presentation controller of this controller's presentation, while
    // it is presented; for the popover style one is made on first use, so
    // that the popover's anchor can be set before presenting.
    std::shared_ptr<PresentationController> presentationController();
    std::shared_ptr<PopoverPresentationController> popoverPresentationController();
    // The coordinator of the transition this controller (or an ancestor)
    // takes part in, or null.
    std::shared_ptr<TransitionCoordinator> transitionCoordinator() const;

    // MARK: status bar and keyboard
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // The child whose style the status bar takes instead of this one's.
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const {
        return nullptr;
    }
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const {
        return nullptr;
    }
    // Asks the application to read the status bar's style and visibility
    // again (see Application::updateStatusBarAppearance).
    void setNeedsStatusBarAppearanceUpdate();
    // Whether the keyboard stays up when an editing field of this controller
    // resigns (true for form sheets, false otherwise).
    virtual bool disablesAutomaticKeyboardDismissal() const;

    // MARK: traits and size changes
    // The traits of this controller: its parent's (or the override its
    // parent set), a presented controller's from its presentation
    // controller, otherwise the environment's.
    virtual TraitCollection traitCollection() const;
    // Passes the change on to the children and the presented controller.
    void viewWillTransitionToSize(
        const fnd::Size& size, const std::shared_ptr<TransitionCoordinator>& coordinator) override;
    void willTransitionToTraitCollection(
        const TraitCollection& traits,
        const std::shared_ptr<TransitionCoordinator>& coordinator) override;
    // Nothing by default; containers that follow their children's sizes
    // override it.
    void preferredContentSizeDidChangeForChildContentContainer(
        ContentContainer& container) override;

    // MARK: previewing
    // Registers `sourceView` for pressure previews answered by `delegate`;
    // the controller keeps the registration until it unregisters it.
    std::shared_ptr<PreviewingContext> registerForPreviewingWithDelegate(
        const std::shared_ptr<PreviewingDelegate>& delegate,
        const std::shared_ptr<View>& sourceView);
    void unregisterForPreviewingWithContext(const std::shared_ptr<PreviewingContext>& context);
    const std::vector<std::shared_ptr<PreviewingContext>>& previewingContexts() const {
        return previewingContexts_;
    }
    // The actions offered under this controller while it is previewed; none
    // by default.
    virtual std::vector<std::shared_ptr<PreviewAction>> previewActionItems() { return {}; }

    // MARK: segues
    // Whether the segue `identifier` may go ahead (yes by default).
    virtual bool shouldPerformSegueWithIdentifier(const std::string& identifier,
                                                  const std::shared_ptr<Object>& sender);
    // Called before a segue shows its destination.
    virtual void prepareForSegue(StoryboardSegue& segue, const std::shared_ptr<Object>& sender);
    // Runs the segue registered under `identifier` (see Segues): false when
    // none is.
    bool performSegueWithIdentifier(const std::string& identifier,
                                    const std::shared_ptr<Object>& sender);

    std::shared_ptr<Responder> nextResponder() const override;

    // The lines this controller adds to its view's line in the tree dump.
    virtual void describeForDump(DumpAttributes& attributes) const;

protected:
    // Called on the controllers of a view that enters or leaves a visible
    // window (from View); appearance by window moves.
    void viewWillMoveToWindow(Window* window);
    void viewDidMoveToWindow();

private:
    friend class View;
    friend class Window;
    friend class Application;
    friend class NavigationController;
    friend class TabBarController;
    friend class PageViewController;
    friend class PresentationEngine;
    friend std::shared_ptr<TransitionContext> detail::runTransition(detail::TransitionPlan plan);

    void forwardAppearanceToChildren(bool begin, std::optional<bool> appearing, bool animated);
    std::shared_ptr<ViewController> rootMostAncestor();
    // Calls traitCollectionDidChange when the traits differ from those last
    // reported (the first time with none).
    void notifyTraitsIfChanged();
    // The same for this controller, its children and what it presents,
    // once they have been shown.
    void notifyTraitsInTree();
    void receiveMemoryWarningInTree();
    // The insets the view's safe area grows by: the bars' and the additional ones.
    cg::EdgeInsets extraSafeAreaInsets() const;

    std::string nibName_;
    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    bool editing_ = false;

    AppearanceState appearanceState_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    // Set when the appearance began because the view moved into or out of
    // a window, so that the move's end also ends it.
    bool appearingByWindow_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    std::optional<TraitCollection> lastTraits_;

    fnd::Size preferredContentSize_;
    RectEdge edgesForExtendedLayout_ = RectEdges::All;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    cg::EdgeInsets additionalSafeAreaInsets_;
    cg::EdgeInsets barSafeAreaInsets_;
    bool hidesBottomBarWhenPushed_ = false;

    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::vector<std::pair<const ViewController*, TraitCollection>> childTraitOverrides_;

    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<PresentationController> presentationController_;
    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::Automatic;
    std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate_;
    bool capturesStatusBar_ = false;
    bool modalInPresentation_ = false;
    std::shared_ptr<TransitionCoordinator> transitionCoordinator_;

    std::vector<std::shared_ptr<PreviewingContext>> previewingContexts_;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace ui
