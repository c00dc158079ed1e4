/*
 * Places a view controller's content in a floating box beside an anchor, or hands it to the
 * container at its adapted style's frame. popoverFrame() does the geometry: it picks a side, sizes
 * the box and reports the arrow direction, and both arrangeViews() and later layout passes apply
 * its result to the box. The box and the dimming view behind it are built on first need, kept
 * while the presentation lasts and dropped when a dismissal completes. A tap on the dimming view
 * comes back through dimmingViewTapped(), which may ask the delegate before it dismisses.
 */
#include "platform/ui/PopoverPresentationController.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/graphics/Geometry.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Touch.h"

namespace ui {
namespace {

// The popover's look when no background colour is set.
const cg::Color kPopoverDefaultBackground(1, 1, 1, 1);
constexpr double kPopoverCornerRadius = 13;

}  // namespace

// An explicitly set rectangle wins; otherwise the source view's current bounds are used, so the
// anchor follows that view's size.
fnd::Rect PopoverPresentationController::sourceRect() const {
    if (sourceRect_) {
        return *sourceRect_;
    }
    auto view = sourceView();
    return view ? view->bounds() : fnd::Rect();
}

// An empty colour brings back the default. Before the box exists the colour is only stored, and
// arrangeViews() applies it on creation.
void PopoverPresentationController::setBackgroundColor(std::optional<cg::Color> color) {
    backgroundColor_ = std::move(color);
    if (popoverView_) {
        popoverView_->setBackgroundColor(backgroundColor_.value_or(kPopoverDefaultBackground));
    }
}

std::shared_ptr<PopoverPresentationControllerDelegate>
PopoverPresentationController::popoverDelegate() const {
    // Null both when there is no delegate and when the delegate does not implement the popover
    // interface, so callers must check the result.
    return std::dynamic_pointer_cast<PopoverPresentationControllerDelegate>(delegate());
}

fnd::Rect PopoverPresentationController::anchorRectInContainer() const {
    auto container = containerView();
    std::shared_ptr<View> view;
    fnd::Rect rect;
    // A bar button item takes precedence over the source view, even when it has no view yet; the
    // rectangle then stays default-constructed.
    if (auto item = barButtonItem()) {
        view = item->barItemView();
        if (view) {
            rect = view->bounds();
        }
    } else {
        view = sourceView();
        rect = sourceRect();
    }
    // With no view or no container there is nothing to convert between, so the rectangle goes back
    // in the coordinates it came in.
    if (!view || !container) {
        return rect;
    }
    return container->convertRectFromView(rect, view.get());
}

// The arrow names the way it points, not the side the box is on: Up means the box is below the
// anchor. `direction` may be null when only the frame is wanted.
fnd::Rect PopoverPresentationController::popoverFrame(PopoverArrowDirection* direction) const {
    auto container = containerView();
    const fnd::Rect bounds =
        container ? container->bounds() : Environment::current().screenBounds();
    const cg::EdgeInsets safe = container ? container->safeAreaInsets() : cg::EdgeInsets();
    const fnd::Rect area = cg::insetBy(safe.inset(bounds), kMargin, kMargin);
    const fnd::Rect anchor = anchorRectInContainer();

    fnd::Size size = preferredContentSize();
    if (size.width <= 0 || size.height <= 0) {
        size = kDefaultContentSize;
    }
    // Caps the box to the usable area as a whole; whether it also fits beside the anchor is judged
    // per side further down.
    size.width = std::min(size.width, area.width());
    size.height = std::min(size.height, area.height());

    auto clampX = [&](double x, double width) {
        // Centres on the anchor, then slides the box back inside the area. With an area from 10 to
        // 310, a box 200 wide and an anchor centred at 300, the wanted x of 200 becomes 110. The
        // inner max keeps the upper bound from falling below the lower one, which std::clamp does
        // not allow.
        return std::clamp(x, cg::minX(area), std::max(cg::minX(area), cg::maxX(area) - width));
    };
    auto clampY = [&](double y, double height) {
        return std::clamp(y, cg::minY(area), std::max(cg::minY(area), cg::maxY(area) - height));
    };
    // The room on each side of the anchor, for the popover and its arrow.
    const double below = cg::maxY(area) - cg::maxY(anchor) - kArrowLength;
    const double above = cg::minY(anchor) - kArrowLength - cg::minY(area);
    const double right = cg::maxX(area) - cg::maxX(anchor) - kArrowLength;
    const double left = cg::minX(anchor) - kArrowLength - cg::minX(area);

    auto place = [&](PopoverArrowDirection which, fnd::Size box) {
        switch (which) {
            case PopoverArrowDirections::Up:
                return fnd::Rect(clampX(cg::midX(anchor) - box.width / 2, box.width),
                                 cg::maxY(anchor) + kArrowLength, box.width, box.height);
            case PopoverArrowDirections::Down:
                return fnd::Rect(clampX(cg::midX(anchor) - box.width / 2, box.width),
                                 cg::minY(anchor) - kArrowLength - box.height, box.width,
                                 box.height);
            case PopoverArrowDirections::Left:
                return fnd::Rect(cg::maxX(anchor) + kArrowLength,
                                 clampY(cg::midY(anchor) - box.height / 2, box.height), box.width,
                                 box.height);
            default:
                return fnd::Rect(cg::minX(anchor) - kArrowLength - box.width,
                                 clampY(cg::midY(anchor) - box.height / 2, box.height), box.width,
                                 box.height);
        }
    };
    // The order is the preference: the first permitted side that fits wins, even if a later one
    // has more room. The number is the space left over once the box is in, negative when it does
    // not fit.
    const std::array<std::pair<PopoverArrowDirection, double>, 4> choices{
        {{PopoverArrowDirections::Up, below - size.height},
         {PopoverArrowDirections::Down, above - size.height},
         {PopoverArrowDirections::Left, right - size.width},
         {PopoverArrowDirections::Right, left - size.width}}};
    PopoverArrowDirection best = PopoverArrowDirections::Unknown;
    double bestRoom = -1e9;
    for (const auto& [which, room] : choices) {
        if ((permittedArrowDirections_ & which) == 0) {
            continue;
        }
        if (room >= 0) {
            // The first permitted side where the whole box fits.
            if (direction != nullptr) {
                *direction = which;
            }
            return place(which, size);
        }
        // Remembers the side that falls short by the least; on a tie the earlier one stays. If the
        // box is 400 high with 350 below and 30 above, Up scores -50 and Down -370, so Up leads
        // and the box is later cut to 350.
        if (room > bestRoom) {
            bestRoom = room;
            best = which;
        }
    }
    // No permitted direction matched any of the four sides, so the box goes below the anchor.
    if (best == PopoverArrowDirections::Unknown) {
        best = PopoverArrowDirections::Up;
    }
    // Nowhere fits: the side with the most room, the box shrunk to it.
    fnd::Size shrunk = size;
    // Only the dimension facing away from the anchor shrinks. The room itself is negative when the
    // anchor reaches past the area, hence the floor of zero.
    if (best == PopoverArrowDirections::Up) {
        shrunk.height = std::max(0.0, below);
    } else if (best == PopoverArrowDirections::Down) {
        shrunk.height = std::max(0.0, above);
    } else if (best == PopoverArrowDirections::Left) {
        shrunk.width = std::max(0.0, right);
    } else {
        shrunk.width = std::max(0.0, left);
    }
    if (direction != nullptr) {
        *direction = best;
    }
    return place(best, shrunk);
}

// While floating, the presented view is the box around the content, not the content itself. Before
// the box is built, or when adapted, the base class answers.
std::shared_ptr<View> PopoverPresentationController::presentedView() const {
    if (popoverView_ && !isAdapted()) {
        return popoverView_;
    }
    return PresentationController::presentedView();
}

fnd::Rect PopoverPresentationController::frameOfPresentedViewInContainerView() const {
    if (isAdapted()) {
        return frameForStyle(effectivePresentationStyle());
    }
    return popoverFrame(nullptr);
}

TraitCollection PopoverPresentationController::traitCollection() const {
    TraitCollection traits = PresentationController::traitCollection();
    if (!isAdapted() && !overrideTraitCollection()) {
        // The content of a floating popover is narrow.
        traits.horizontalSizeClass = UserInterfaceSizeClass::Compact;
    }
    return traits;
}

void PopoverPresentationController::presentationTransitionWillBegin() {
    PresentationController::presentationTransitionWillBegin();
    arrangeViews();
}

// Can run repeatedly: views are created once and moved only if their superview is wrong, so it
// also carries the content across when the presentation switches between adapted and floating.
void PopoverPresentationController::arrangeViews() {
    auto container = containerView();
    auto presented = presentedViewController();
    if (!container || !presented) {
        return;
    }
    auto content = presented->view();
    if (isAdapted()) {
        // Shown full screen: the content sits in the container itself.
        if (content->superview() != container) {
            container->addSubview(content);
        }
        content->setFrame(frameForStyle(effectivePresentationStyle()));
        // The box and dimming view leave the hierarchy but are not released, so a return to
        // floating uses them again.
        if (popoverView_) {
            popoverView_->removeFromSuperview();
        }
        if (dimmingView_) {
            dimmingView_->removeFromSuperview();
        }
        return;
    }
    if (!dimmingView_) {
        auto dimming = create<PopoverDimmingView>(container->bounds());
        dimming->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        // The dimming view holds the controller weakly, as the controller owns the dimming view
        // and a strong link back would keep both alive.
        dimming->controller_ = self<PopoverPresentationController>();
        dimmingView_ = dimming;
    }
    if (!popoverView_) {
        popoverView_ = create<PopoverView>();
        popoverView_->layer()->setCornerRadius(kPopoverCornerRadius);
        popoverView_->setClipsToBounds(true);
        popoverView_->setBackgroundColor(backgroundColor_.value_or(kPopoverDefaultBackground));
    }
    dimmingView_->setFrame(container->bounds());
    if (dimmingView_->superview() != container) {
        // Index 0 puts it behind everything else in the container.
        container->insertSubview(dimmingView_, 0);
    }
    PopoverArrowDirection direction = PopoverArrowDirections::Unknown;
    const fnd::Rect frame = popoverFrame(&direction);
    arrowDirection_ = direction;
    std::static_pointer_cast<PopoverView>(popoverView_)->arrowDirection_ = direction;
    popoverView_->setFrame(frame);
    if (content->superview() != popoverView_) {
        popoverView_->addSubview(content);
    }
    // The content is resized along with the box, which matters because
    // containerViewWillLayoutSubviews() sets only the box's frame.
    content->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    content->setFrame(popoverView_->bounds());
    if (popoverView_->superview() == container) {
        return;
    }
    // Above the dimming view; the transition adds it when presenting.
    if (!isInTransition()) {
        container->addSubview(popoverView_);
    }
}

void PopoverPresentationController::dismissalTransitionDidEnd(bool completed) {
    PresentationController::dismissalTransitionDidEnd(completed);
    // A dismissal that was called off leaves the views in place, as the popover is still showing.
    if (completed) {
        if (dimmingView_) {
            dimmingView_->removeFromSuperview();
        }
        dimmingView_.reset();
        popoverView_.reset();
    }
}

void PopoverPresentationController::containerViewWillLayoutSubviews() {
    if (isInTransition() || isAdapted()) {
        PresentationController::containerViewWillLayoutSubviews();
        return;
    }
    auto container = containerView();
    if (auto delegate = popoverDelegate(); delegate && sourceView()) {
        fnd::Rect rect = sourceRect();
        auto view = sourceView();
        // The delegate may alter both the rectangle and the view; they are stored before
        // popoverFrame() reads them below.
        delegate->popoverPresentationControllerWillRepositionPopoverToRect(*this, rect, view);
        sourceRect_ = rect;
        sourceView_ = view;
    }
    if (dimmingView_ && container) {
        dimmingView_->setFrame(container->bounds());
    }
    if (popoverView_) {
        PopoverArrowDirection direction = PopoverArrowDirections::Unknown;
        popoverView_->setFrame(popoverFrame(&direction));
        arrowDirection_ = direction;
        std::static_pointer_cast<PopoverView>(popoverView_)->arrowDirection_ = direction;
    }
}

void PopoverPresentationController::dimmingViewTapped() {
    if (isAdapted()) {
        return;
    }
    auto presented = presentedViewController();
    // Ignores taps while a presentation or dismissal is already running, so a second one is not
    // started on top of it.
    if (!presented || presented->isBeingPresented() || presented->isBeingDismissed()) {
        return;
    }
    auto delegate = popoverDelegate();
    // With no delegate, nothing objects and the dismissal goes ahead.
    if (!presented->isModalInPresentation() && delegate &&
        !delegate->popoverPresentationControllerShouldDismissPopover(*this)) {
        return;
    }
    auto self = this->self<PopoverPresentationController>();
    auto alert = std::dynamic_pointer_cast<AlertController>(presented);
    // The callback holds the controller, delegate and alert strongly, so they still exist when it
    // runs. The delegate hears of the dismissal before the alert's cancel action runs.
    dismissByUser([self, delegate, alert] {
        if (delegate) {
            delegate->popoverPresentationControllerDidDismissPopover(*self);
        }
        if (alert) {
            // An action sheet closed by a tap outside counts as its cancel.
            alert->runCancelActionAfterTapOutside();
        }
    });
}

// MARK: views

void PopoverDimmingView::handleTap() {
    if (auto controller = controller_.lock()) {
        controller->dimmingViewTapped();
    }
}

void PopoverDimmingView::touchesBegan(const TouchSet& /*touches*/) {}

void PopoverDimmingView::touchesMoved(const TouchSet& /*touches*/) {}

void PopoverDimmingView::touchesEnded(const TouchSet& touches) {
    // Farther than this from where it went down, the finger dragged rather than tapped.
    constexpr double kTapSlop = 10;
    // Also guards front() below against an empty set.
    if (touches.size() != 1) {
        return;
    }
    const Touch& touch = *touches.front();
    const fnd::Point from = touch.startLocationInWindow();
    const fnd::Point to = touch.windowLocation();
    // Only the end points count, not the path between them. From (100, 100) to (106, 108) is
    // exactly 10 and still a tap; to (108, 108) is about 11.3 and is not.
    if (std::hypot(to.x - from.x, to.y - from.y) <= kTapSlop) {
        handleTap();
    }
}

// An interrupted touch never dismisses the popover.
void PopoverDimmingView::touchesCancelled(const TouchSet& /*touches*/) {}

void PopoverView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    switch (arrowDirection_) {
        case PopoverArrowDirections::Up:
            attributes.emplace_back("arrow", "up");
            break;
        case PopoverArrowDirections::Down:
            attributes.emplace_back("arrow", "down");
            break;
        case PopoverArrowDirections::Left:
            attributes.emplace_back("arrow", "left");
            break;
        case PopoverArrowDirections::Right:
            attributes.emplace_back("arrow", "right");
            break;
        // Before a side has been chosen, the dump carries no arrow entry.
        default:
            break;
    }
}

}  // namespace ui
