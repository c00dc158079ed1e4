#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Geometry.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

class PresentationController;

// What a presentation controller asks of its delegate; every answer is
// optional (none: the presentation controller's own).
class AdaptivePresentationControllerDelegate {
public:
    virtual ~AdaptivePresentationControllerDelegate() = default;
    // The style to use in a compact width instead of the presentation's own
    // (None: keep it).
    virtual std::optional<ModalPresentationStyle>
    adaptivePresentationStyleForPresentationController(PresentationController& /*controller*/) {
        return std::nullopt;
    }
    // The same for the given traits; asked first, and for every width.
    virtual std::optional<ModalPresentationStyle>
    adaptivePresentationStyleForPresentationController(PresentationController& /*controller*/,
                                                       const TraitCollection& /*traits*/) {
        return std::nullopt;
    }
    // Just before the presentation transition starts: the style it adapted to, None when it
    // keeps its own; `coordinator` runs the transition.
    virtual void presentationControllerWillPresentWithAdaptiveStyle(
        PresentationController& /*controller*/, ModalPresentationStyle /*style*/,
        const std::shared_ptr<TransitionCoordinator>& /*coordinator*/) {}
    // Whether a dismissal by the user (a tap outside) may happen.
    virtual bool presentationControllerShouldDismiss(PresentationController& /*controller*/) {
        return true;
    }
    virtual void presentationControllerWillDismiss(PresentationController& /*controller*/) {}
    // After a dismissal by the user (not after dismissals made in code).
    virtual void presentationControllerDidDismiss(PresentationController& /*controller*/) {}
    // The user tried to dismiss a controller that is modal in presentation.
    virtual void presentationControllerDidAttemptToDismiss(PresentationController& /*controller*/) {
    }
};

// Decides how one presented controller is shown: the frame of its view in
// the container view (a view over the presenter's window), whether the
// presenter's view goes away, how the presentation adapts to the traits,
// and what it adds around the presented view. Subclasses (custom
// presentations) override the hooks; every hook of the base does the
// platform's default. A presentation controller lives for one
// presentation; the presented controller holds it.
class PresentationController : public Object, public ContentContainer {
public:
    PresentationController(const std::shared_ptr<ViewController>& presented,
                           const std::shared_ptr<ViewController>& presenting);

    std::shared_ptr<ViewController> presentedViewController() const { return presented_.lock(); }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    // The view in which the presentation happens (over the whole window),
    // while the presentation lasts.
    std::shared_ptr<View> containerView() const { return container_.lock(); }
    // The view that the transition moves: the presented controller's view
    // by default; subclasses may wrap it.
    virtual std::shared_ptr<View> presentedView() const;
    // Where the presented view sits in the container.
    virtual fnd::Rect frameOfPresentedViewInContainerView() const;

    // The style this presentation was asked for (Automatic resolved), and
    // the one it shows as once the traits were taken into account.
    ModalPresentationStyle presentationStyle() const { return style_; }
    ModalPresentationStyle effectivePresentationStyle() const { return effectiveStyle_; }
    bool isAdapted() const { return effectiveStyle_ != style_; }

    // The style for a compact width: the delegate's answer, else full
    // screen for a popover and None (no change) otherwise.
    virtual ModalPresentationStyle adaptivePresentationStyle();
    // The style for `traits`: the delegate's answer for the traits, else
    // in a compact width its answer without traits, else the defaults of
    // adaptivePresentationStyle in a compact width and None otherwise.
    virtual ModalPresentationStyle adaptivePresentationStyleForTraitCollection(
        const TraitCollection& traits);

    // The transition's hooks.
    virtual void presentationTransitionWillBegin() {}
    virtual void presentationTransitionDidEnd(bool /*completed*/) {}
    virtual void dismissalTransitionWillBegin() {}
    virtual void dismissalTransitionDidEnd(bool /*completed*/) {}
    // The container lays out: the base places the presented view at its
    // frame for the platform's own styles (not for custom ones).
    virtual void containerViewWillLayoutSubviews();
    virtual void containerViewDidLayoutSubviews() {}
    // Whether the presenter's view leaves the window while presented (full
    // screen only).
    virtual bool shouldRemovePresentersView() const;
    virtual bool shouldPresentInFullscreen() const { return true; }

    // ContentContainer: the presented controller's preferred size; a child
    // gets the size of the presented view's frame by default.
    fnd::Size preferredContentSize() const override;
    fnd::Size sizeForChildContentContainer(ContentContainer& container,
                                           const fnd::Size& parentSize) override;

    // The traits of the presented controller: the presenter's (or the
    // environment's), with the override when set.
    virtual TraitCollection traitCollection() const;
    const std::optional<TraitCollection>& overrideTraitCollection() const {
        return overrideTraits_;
    }
    void setOverrideTraitCollection(std::optional<TraitCollection> traits) {
        overrideTraits_ = std::move(traits);
    }

    std::shared_ptr<AdaptivePresentationControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<AdaptivePresentationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // A tap outside the presented view (on the popover's dimming view):
    // asks the delegate and dismisses. Nothing for other styles by default.
    virtual void dimmingViewTapped() {}

    // The frame for one of the platform's own styles in the container.
    fnd::Rect frameForStyle(ModalPresentationStyle style) const;
    // Whether a presentation or dismissal is under way.
    bool isInTransition() const { return inTransition_; }

protected:
    // Dismisses as the user asked (a tap outside): asks the delegate, tells
    // it before and after.
    void dismissByUser(std::function<void()> afterDismissal);

private:
    friend class PresentationEngine;
    friend class TransitionView;

    std::weak_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<View> container_;
    ModalPresentationStyle style_ = ModalPresentationStyle::FullScreen;
    ModalPresentationStyle effectiveStyle_ = ModalPresentationStyle::FullScreen;
    std::optional<TraitCollection> overrideTraits_;
    std::weak_ptr<AdaptivePresentationControllerDelegate> delegate_;
    // Where the presenter's view was when a full-screen presentation took
    // it out of the window, so that the dismissal puts it back.
    std::weak_ptr<View> presenterSuperview_;
    size_t presenterIndex_ = 0;
    bool presenterViewRemoved_ = false;
    // While presenting or dismissing: the animator places the views.
    bool inTransition_ = false;
};

using PresentationControllerPtr = std::shared_ptr<PresentationController>;

// The view over the window in which one presentation happens (the
// presentation controller's container view). It holds the presented view
// and lets the presentation controller lay it out.
class TransitionView : public View {
public:
    using View::View;

    std::shared_ptr<PresentationController> presentationController() const {
        return presentationController_.lock();
    }
    void layoutSubviews() override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    friend class PresentationEngine;
    std::weak_ptr<PresentationController> presentationController_;
};

// The names of the presentation styles, as the tree dump shows them.
const char* nameOfPresentationStyle(ModalPresentationStyle style);

}  // namespace ui
