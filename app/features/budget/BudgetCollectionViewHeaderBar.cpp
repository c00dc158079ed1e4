// The show-type bar above the budget grid's first row and the scrolling that reveals it.
#include <cmath>
#include <limits>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Environment.h"
#include "platform/ui/SegmentedControl.h"

namespace orv {

namespace {

// Tolerance under which two offsets or two alphas count as equal. It is about 2.2e-16, so in
// practice only values that match exactly pass.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The bar's animations: 0.2 s held in single precision, no delay, ease-out.
double barDuration() {
    // Going through float turns 0.2 into about 0.200000003, and the bar's tests compare with that
    // widened value, not with the double 0.2.
    return static_cast<double>(static_cast<float>(BudgetCollectionView::kAnimationDuration));
}

bool zeroInsets(const cg::EdgeInsets& insets) {
    return insets.top == 0 && insets.left == 0 && insets.bottom == 0 && insets.right == 0;
}

}  // namespace

// Colours the control from one tint: the tint fills the selected segment and also draws the titles
// of the others, so the selected title needs a colour of its own to stay readable. Does nothing
// until the control exists.
void BudgetCollectionView::styleSegmentControl() {
    auto control = budgetShowTypeSegmentControl_;
    if (!control) {
        return;
    }
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    control->setTintColor(tint);
    control->setBackgroundColor(UIColorOrvane::budgetFillColor());
    control->setSelectedSegmentTintColor(tint);
    fnd::TextAttributes normal;
    normal.foregroundColor = tint.rgba();
    control->setTitleTextAttributes(normal, ui::ControlStates::Normal);
    fnd::TextAttributes selected;
    selected.foregroundColor = UIColorOrvane::dateRangeFocusedTextColor().rgba();
    control->setTitleTextAttributes(selected, ui::ControlStates::Selected);
}

// Builds the bar with an empty frame and alpha 0; layoutSubviews places it and a drag from the top
// fades it in. The segment order is a contract: the index is used directly as the show type, so 0
// is plan with fact, 1 fact and 2 the remainder.
void BudgetCollectionView::createHeaderSegmentControllView() {
    headerCollectionView_ = ui::create<ui::View>(fnd::Rect());
    const auto texts = OVTextServices::shared();
    budgetShowTypeSegmentControl_ = ui::SegmentedControl::controlWithItems(
        {texts->localizedStringForKey("PlanFactModeTitle"),
         texts->localizedStringForKey("FactModeTitle"),
         texts->localizedStringForKey("BudgetRemainingSegmentTitle")});
    budgetShowTypeSegmentControl_->setAccessibilityIdentifier("budgetShowTypeSegmentControl");
    // Keeps the segments in left-to-right order in a right-to-left interface too.
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        budgetShowTypeSegmentControl_->setSemanticContentAttribute(
            ui::SemanticContentAttribute::ForceLeftToRight);
    }
    styleSegmentControl();
    headerCollectionView_->addSubview(budgetShowTypeSegmentControl_);
    budgetShowTypeSegmentControl_->setSelectedSegmentIndex(budgetShowType_);
    headerCollectionView_->setAlpha(0);
    addSubview(headerCollectionView_);
}

// Sets the alpha without comparing it first, so callers check whether a fade is needed. The block
// holds the bar strongly, which keeps it alive for as long as the block is.
void BudgetCollectionView::fadeHeaderBar(double alpha) {
    auto bar = headerCollectionView_;
    if (!bar) {
        return;
    }
    ui::View::animateWithDuration(
        barDuration(), 0, ui::AnimationOption::CurveEaseOut, [bar, alpha] { bar->setAlpha(alpha); },
        nullptr);
}

void BudgetCollectionView::layoutSubviews() {
    ui::CollectionView::layoutSubviews();
    if (headerCollectionView_) {
        // The bar lies at negative y, just above the content. At offset 0 it is out of view, and
        // at -50 it is fully uncovered.
        const fnd::Rect bar(0, -kHeaderBarHeight, frame().size.width, kHeaderBarHeight);
        headerCollectionView_->setFrame(bar);
        if (auto control = budgetShowTypeSegmentControl_) {
            const fnd::Rect current = control->frame();
            // A size the control already has is kept; the default height and the intrinsic width
            // serve only while its frame is still empty.
            const double h =
                current.size.height > 0 ? current.size.height : ui::SegmentedControl::kHeight;
            double w =
                current.size.width > 0 ? current.size.width : control->intrinsicContentSize().width;
            // Leaves at least 15 points on both sides: a 375-point grid allows 345. A control 200
            // wide gets x = round(87.5) = 88, and its bottom edge rests on the bar's.
            w = std::min(w, bar.size.width - 30);
            const double x = std::round(static_cast<float>((bar.size.width - w) / 2));
            control->setFrame(fnd::Rect(x, bar.size.height - h, w, h));
        }
    }
    if (ui::Environment::current().isPad()) {
        createMask();
    }
}

void BudgetCollectionView::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    // A drop sets needInvalidate instead of invalidating at once; the layout is refreshed here,
    // when the next drag begins.
    if (needInvalidate) {
        if (auto layout = collectionViewLayout()) {
            layout->invalidateLayout();
        }
        needInvalidate = false;
        OV_LOG_DEBUG("");
    }
    // The bar is offered only to a drag that starts at exactly 0 outside edit mode. From offset
    // 100 a hidden bar stays at alpha 0, and scrollViewDidEndDragging then leaves early.
    if (!editingMode && scrollView.contentOffset().y == 0) {
        lastContentOffset = scrollView.contentOffset();
        if (headerCollectionView_ && headerCollectionView_->alpha() == 0) {
            fadeHeaderBar(1);
        }
    }
}

void BudgetCollectionView::scrollViewWillEndDragging(ui::ScrollView& scrollView,
                                                     const fnd::Point& velocity, fnd::Point&) {
    // A fling towards the content nearly hides the bar at once. The alpha stops at 0.01 because 0
    // would make the end-of-scroll callbacks return early; this way they still run and fade it to
    // 0.
    if (velocity.y > 0 && scrollView.contentOffset().y >= 0 && headerCollectionView_) {
        headerCollectionView_->setAlpha(0.01);
    }
}

void BudgetCollectionView::scrollViewDidEndDragging(ui::ScrollView& scrollView,
                                                    bool willDecelerate) {
    // Without deceleration the scroll ends here, so its final offset is stored now; otherwise
    // scrollViewDidEndDecelerating stores it.
    if (!willDecelerate) {
        endScrollingContentOffset = scrollView.contentOffset();
    }
    if (editingMode || !headerCollectionView_ || headerCollectionView_->alpha() == 0) {
        return;
    }
    const fnd::Point offset = scrollView.contentOffset();
    int32_t direction = 0;
    // 3 means the offset grew, 4 that it fell, 0 that it did not change. The reference is the
    // start of a drag from 0, or else the point where the last handled drag was released: released
    // at -30 and next at -40 gives 4, even if the second drag began at -50.
    if (lastContentOffset.y < offset.y) {
        direction = 3;
    } else if (lastContentOffset.y > offset.y) {
        direction = 4;
    }
    if (lastContentOffset != offset) {
        lastContentOffset = offset;
    }
    scrollDirection = direction;
    // While the grid is still moving only the inset changes, which decides where it will come to
    // rest. Snapping the offset waits for the end of the deceleration.
    if (willDecelerate) {
        scrollViewEndScrollingChangeInset(scrollView);
    } else {
        scrollViewEndScrollingChangeOffset(scrollView);
    }
}

void BudgetCollectionView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    endScrollingContentOffset = scrollView.contentOffset();
    if (!editingMode && headerCollectionView_ && headerCollectionView_->alpha() != 0) {
        scrollViewEndScrollingChangeOffset(scrollView);
    }
}

void BudgetCollectionView::scrollViewEndScrollingChangeInset(ui::ScrollView& scrollView) {
    const double y = scrollView.contentOffset().y;
    const double pull = y < 0 ? -y : 0;
    const double barHeight =
        headerCollectionView_ ? headerCollectionView_->frame().size.height : kHeaderBarHeight;
    // A downward pull past half the bar earns an inset as high as the bar, so the grid can rest
    // with it uncovered. With a height of 50, a pull of 30 gives inset 50, while 20 gives 0.
    const double wanted = pull > barHeight / 2 && scrollDirection == 4 ? barHeight : 0;
    if (wanted == scrollView.contentInset().top) {
        return;
    }
    ui::ScrollView* view = &scrollView;
    // The strong reference keeps the grid alive while the block exists; view is a plain pointer
    // and holds nothing.
    auto keep = self<BudgetCollectionView>();
    ui::View::animateWithDuration(
        barDuration(), 0, ui::AnimationOption::CurveEaseOut,
        [keep, view, wanted] {
            if (view->contentInset().top != wanted) {
                view->setContentInset(cg::EdgeInsets{wanted, 0, 0, 0});
            }
        },
        nullptr);
}

void BudgetCollectionView::scrollViewEndScrollingChangeOffset(ui::ScrollView& scrollView) {
    if (editingMode) {
        return;
    }
    const double y0 = scrollView.contentOffset().y;
    const double barHeight =
        headerCollectionView_ ? headerCollectionView_->frame().size.height : kHeaderBarHeight;
    double target = y0;
    // Falling and partly uncovered, with an inset in place, goes on to the full bar: -40 becomes
    // -50. Rising but still negative closes it: -10 becomes 0. Other offsets stay where they are.
    if (scrollDirection == 4) {
        if (y0 < 0 && y0 > -barHeight && scrollView.contentInset().top > 0) {
            target = -barHeight;
        }
    } else if (scrollDirection == 3) {
        if (y0 < 0) {
            target = 0;
        }
    }
    // Already at the target, so there is no animation to wait for and the alpha is settled now.
    if (std::fabs(target - static_cast<double>(static_cast<float>(y0))) < kEpsilon) {
        scrollviewEndScrollingChangeHeaderAlpha(scrollView);
        return;
    }
    ui::ScrollView* view = &scrollView;
    std::weak_ptr<BudgetCollectionView> weak = self<BudgetCollectionView>();
    ui::View::animateWithDuration(
        barDuration(), 0, ui::AnimationOption::CurveEaseOut,
        [weak, view, target] {
            view->setContentOffset(fnd::Point(0, target));
            if (auto grid = weak.lock()) {
                grid->endScrollingContentOffset = view->contentOffset();
            }
        },
        [weak, view](bool) {
            // The alpha depends on the final offset, so it is settled after the snap, and only if
            // the grid still exists.
            if (auto grid = weak.lock()) {
                grid->scrollviewEndScrollingChangeHeaderAlpha(*view);
            }
        });
}

void BudgetCollectionView::scrollviewEndScrollingChangeHeaderAlpha(ui::ScrollView& scrollView) {
    if (!headerCollectionView_) {
        return;
    }
    // A negative offset means part of the bar is uncovered, so it should be opaque; from 0 on it
    // should be gone.
    const double wanted = static_cast<float>(scrollView.contentOffset().y) < 0 ? 1 : 0;
    if (std::fabs(wanted - headerCollectionView_->alpha()) >= kEpsilon) {
        fadeHeaderBar(wanted);
    }
}

void BudgetCollectionView::hideHeaderSegmentControll() {
    const bool shown = headerCollectionView_ && headerCollectionView_->alpha() > 0;
    // Both conditions matter: an inset can remain after the bar has faded, and it still has to be
    // removed.
    if (!shown && zeroInsets(contentInset())) {
        return;
    }
    std::weak_ptr<BudgetCollectionView> weak = self<BudgetCollectionView>();
    ui::View::animateWithDuration(
        barDuration(), 0, ui::AnimationOption::CurveEaseOut,
        [weak] {
            auto grid = weak.lock();
            if (!grid) {
                return;
            }
            grid->setContentInset(cg::EdgeInsets{0, 0, 0, 0});
            grid->setContentOffset(fnd::Point(0, 0));
            // Read back after the inset and offset are reset, so the stored end offset matches
            // where the grid now stands.
            grid->endScrollingContentOffset = grid->contentOffset();
            if (grid->headerCollectionView_) {
                grid->headerCollectionView_->setAlpha(0);
            }
        },
        nullptr);
}

void BudgetCollectionView::setHidden(bool hidden) {
    // The same reset as hideHeaderSegmentControll but without animation, so a grid shown again
    // starts at the top with no bar. It is skipped when the bar is already transparent.
    if (hidden && headerCollectionView_ && headerCollectionView_->alpha() > 0) {
        if (auto layout = collectionViewLayout()) {
            layout->invalidateLayout();
        }
        setContentInset(cg::EdgeInsets{0, 0, 0, 0});
        setContentOffset(fnd::Point(0, 0));
        endScrollingContentOffset = contentOffset();
        headerCollectionView_->setAlpha(0);
    }
    ui::CollectionView::setHidden(hidden);
    // The masks are separate views held weakly, so they have to follow the grid's visibility here,
    // and may already be gone.
    if (auto mask = maskCollectionViewView_.lock()) {
        mask->setHidden(hidden);
    }
    if (auto additional = additionalMaskCollectionViewView_.lock()) {
        additional->setHidden(hidden);
    }
}

}  // namespace orv
