#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/ui/BarItemViewProvider.h"
#include "platform/ui/PresentationController.h"

namespace ui {

class PopoverPresentationController;

// The directions a popover's arrow may point (bits, with the platform's
// values): Up means the popover lies below its anchor.
using PopoverArrowDirection = uint64_t;
namespace PopoverArrowDirections {
inline constexpr PopoverArrowDirection Up = 1 << 0;
inline constexpr PopoverArrowDirection Down = 1 << 1;
inline constexpr PopoverArrowDirection Left = 1 << 2;
inline constexpr PopoverArrowDirection Right = 1 << 3;
inline constexpr PopoverArrowDirection Any = Up | Down | Left | Right;
inline constexpr PopoverArrowDirection Unknown = UINT64_MAX;
}  // namespace PopoverArrowDirections

// What a popover asks of its delegate beyond the adaptive questions.
class PopoverPresentationControllerDelegate : public AdaptivePresentationControllerDelegate {
public:
    // Just before the popover is presented.
    virtual void prepareForPopoverPresentation(PopoverPresentationController& /*controller*/) {}
    // Whether a tap outside may close the popover.
    virtual bool popoverPresentationControllerShouldDismissPopover(
        PopoverPresentationController& /*controller*/) {
        return true;
    }
    // After a tap outside closed the popover.
    virtual void popoverPresentationControllerDidDismissPopover(
        PopoverPresentationController& /*controller*/) {}
    // The anchor moved (a change of size): the delegate may change the
    // rectangle (in `view`'s coordinates) and the view.
    virtual void popoverPresentationControllerWillRepositionPopoverToRect(
        PopoverPresentationController& /*controller*/, fnd::Rect& /*rect*/,
        std::shared_ptr<View>& /*view*/) {}
};

// Shows the presented controller in a floating box pointing at an anchor
// (a rectangle of a view, or a bar item's view), over a clear view that
// closes it when tapped. In a compact width it adapts to full screen
// unless its delegate says otherwise; the content of a popover that did not
// adapt has a compact width.
class PopoverPresentationController : public PresentationController {
public:
    // The default size of a popover's content when it prefers none.
    static constexpr fnd::Size kDefaultContentSize{320, 480};
    // How far the box keeps from the container's edges, and the arrow's
    // length.
    static constexpr double kMargin = 10;
    static constexpr double kArrowLength = 13;

    using PresentationController::PresentationController;

    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }
    // In the source view's coordinates; its bounds when never set.
    fnd::Rect sourceRect() const;
    void setSourceRect(const fnd::Rect& rect) { sourceRect_ = rect; }
    std::shared_ptr<BarItemViewProvider> barButtonItem() const { return barButtonItem_.lock(); }
    void setBarButtonItem(const std::shared_ptr<BarItemViewProvider>& item) {
        barButtonItem_ = item;
    }
    bool hasAnchor() const { return sourceView() || barButtonItem(); }
    PopoverArrowDirection permittedArrowDirections() const { return permittedArrowDirections_; }
    void setPermittedArrowDirections(PopoverArrowDirection directions) {
        permittedArrowDirections_ = directions;
    }
    // The direction chosen when the popover was laid out (Unknown before).
    PopoverArrowDirection arrowDirection() const { return arrowDirection_; }
    const std::optional<cg::Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<cg::Color> color);
    // Views that stay usable under the popover (taps on them do not close it).
    const std::vector<std::shared_ptr<View>>& passthroughViews() const { return passthrough_; }
    void setPassthroughViews(std::vector<std::shared_ptr<View>> views) {
        passthrough_ = std::move(views);
    }

    std::shared_ptr<PopoverPresentationControllerDelegate> popoverDelegate() const;

    // The anchor in the container's coordinates.
    fnd::Rect anchorRectInContainer() const;

    std::shared_ptr<View> presentedView() const override;
    fnd::Rect frameOfPresentedViewInContainerView() const override;
    TraitCollection traitCollection() const override;
    void presentationTransitionWillBegin() override;
    void dismissalTransitionDidEnd(bool completed) override;
    void containerViewWillLayoutSubviews() override;
    bool shouldPresentInFullscreen() const override { return false; }
    void dimmingViewTapped() override;
    // The box's frame in the container, with the chosen arrow direction.
    fnd::Rect popoverFrame(PopoverArrowDirection* direction) const;

private:
    friend class PresentationEngine;
    // Wraps or unwraps the presented view as the adaptation says.
    void arrangeViews();

    std::weak_ptr<View> sourceView_;
    std::optional<fnd::Rect> sourceRect_;
    std::weak_ptr<BarItemViewProvider> barButtonItem_;
    PopoverArrowDirection permittedArrowDirections_ = PopoverArrowDirections::Any;
    PopoverArrowDirection arrowDirection_ = PopoverArrowDirections::Unknown;
    std::optional<cg::Color> backgroundColor_;
    std::vector<std::shared_ptr<View>> passthrough_;
    std::shared_ptr<View> popoverView_;
    std::shared_ptr<View> dimmingView_;
};

// The clear view under a popover that closes it when tapped.
class PopoverDimmingView : public View {
public:
    using View::View;
    // A tap on it (the touch router or ui::testing delivers it).
    void handleTap();

    // A touch that lifts where it went down (within a few points) is a tap
    // outside the popover; the dimmed screen under it hears none of it.
    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;

private:
    friend class PopoverPresentationController;
    std::weak_ptr<PopoverPresentationController> controller_;
};

// The box of a popover: its background colour with rounded corners,
// holding the presented view.
class PopoverView : public View {
public:
    using View::View;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    friend class PopoverPresentationController;
    PopoverArrowDirection arrowDirection_ = PopoverArrowDirections::Unknown;
};

}  // namespace ui
