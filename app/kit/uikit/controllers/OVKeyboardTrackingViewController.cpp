/*
 * Keeps a screen's content clear of the keyboard by changing the constants of up to two
 * constraints. Loading wraps the view in a scroll view inside a container, and once loaded a
 * screen without a tracker makes its own. Tracker events, a newly set tracker and layout passes
 * all end in one update routine, which measures the overlap with the keyboard's end frame and lays
 * out again. The constraints are held weakly here, so a missing one is simply skipped.
 */
#include "app/kit/uikit/controllers/OVKeyboardTrackingViewController.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Environment.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace orv {

OVKeyboardTrackingViewController::~OVKeyboardTrackingViewController() {
    if (keyboardTracker_) {
        // A shared tracker can outlive this screen, so its entry is taken out by plain address.
        keyboardTracker_->removeDelegate(this);
    }
}

void OVKeyboardTrackingViewController::setKeyboardTracker(
    std::shared_ptr<OVKeyboardTracker> tracker) {
    if (keyboardTracker_) {
        keyboardTracker_->removeDelegate(this);
    }
    keyboardTracker_ = std::move(tracker);
    if (keyboardTracker_) {
        keyboardTracker_->addDelegate(self<OVKeyboardTrackingViewController>());
        // Before the view is loaded, or before the tracker has seen a change, this returns at
        // once; the first layout pass then applies the frame.
        updateKeyboardConstraintIfNeededUsingInfo(keyboardTracker_->lastTrackedInfo(), false);
    }
}

void OVKeyboardTrackingViewController::setContentView(const std::shared_ptr<ui::View>& view) {
    contentView_ = view;
    // The content must already sit two levels deep when it is set: without a superview and a view
    // above that, no constraint is made and only the content is remembered.
    if (!view || !ui::Environment::current().isPad()) {
        return;
    }
    auto superview = view->superview();
    auto outer = superview ? superview->superview() : nullptr;
    if (!outer) {
        return;
    }
    // Reads as superview.bottom = outer.bottom * 1 + constant, so a negative constant lifts the
    // superview.
    auto constraint = ui::LayoutConstraint::constraintWithItem(
        superview, ui::LayoutAttribute::Bottom, ui::LayoutRelation::Equal, outer,
        ui::LayoutAttribute::Bottom, 1, 0);
    outer->addConstraint(constraint);
    contentBottomConstraint_ = constraint;
}

void OVKeyboardTrackingViewController::loadView() {
    ui::ViewController::loadView();
    setView(embedInContainerView(view()));
}

void OVKeyboardTrackingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // A tracker given before loading is kept as it is, and is not switched on here.
    if (!keyboardTracker_) {
        auto tracker =
            std::make_shared<OVKeyboardTracker>(fnd::NotificationCenter::defaultCenter());
        tracker->setEnabled(true);
        setKeyboardTracker(std::move(tracker));
    }
}

void OVKeyboardTrackingViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    // A layout pass can follow a change of size or safe area, so the last known frame is measured
    // against the new geometry.
    if (keyboardTracker_) {
        updateKeyboardConstraintIfNeededUsingInfo(keyboardTracker_->lastTrackedInfo(), false);
    }
}

void OVKeyboardTrackingViewController::keyboardTrackerWillChangeFrame(
    OVKeyboardTracker& /*tracker*/, const OVKeyboardTrackerInfoPtr& info) {
    updateKeyboardConstraintIfNeededUsingInfo(info, true);
}

void OVKeyboardTrackingViewController::keyboardTrackerDidChangeFrame(
    OVKeyboardTracker& /*tracker*/, const OVKeyboardTrackerInfoPtr& info) {
    updateKeyboardConstraintIfNeededUsingInfo(info, false);
}

void OVKeyboardTrackingViewController::updateKeyboardConstraintIfNeededUsingInfo(
    const OVKeyboardTrackerInfoPtr& info, bool animated) {
    // Checked before view() is called, because asking for the view would load it. The info is null
    // until the tracker has seen its first change.
    if (!isViewLoaded() || !info) {
        return;
    }
    const auto& root = view();
    // The end frame is not in this view's coordinates; a null view stands for the window as the
    // source.
    const fnd::Rect keyboard = root->convertRectFromView(info->endingKeyboardFrame(), nullptr);
    if (auto constraint = keyboardConstraint_.lock()) {
        auto covered = cg::intersection(keyboard, root->safeAreaLayoutGuide()->layoutFrame());
        // Only the part inside the safe area counts. In a root of 375 by 667 without insets, a
        // keyboard at y 407 with height 260 gives 260; with a bottom inset of 34 the safe area
        // ends at 633 and the result is 633 - 407 = 226. No overlap gives 0.
        constraint->setConstant(covered ? covered->height() : 0);
    }
    auto content = contentView_.lock();
    auto bottom = contentBottomConstraint_.lock();
    if (content && bottom) {
        const fnd::Rect inWindow = root->convertRectToView(content->frame(), nullptr);
        auto covered = cg::intersection(inWindow, info->endingKeyboardFrame());
        // Negative because this constraint has the moving view on its left side: an overlap of 100
        // becomes -100 and lifts it by 100.
        bottom->setConstant(covered ? -covered->height() : 0);
    }
    if (animated) {
        // The constants are already changed; doing the layout inside the block is what makes the
        // move animate, in step with the keyboard's duration and curve. Starting from the current
        // state avoids a jump when a change arrives during an earlier animation. The block holds
        // its own reference to the root.
        ui::View::animateWithDuration(
            info->animationDuration(), 0,
            info->animationCurveOptions() | ui::AnimationOption::BeginFromCurrentState,
            [root] { root->layoutIfNeeded(); }, nullptr);
    } else {
        root->layoutIfNeeded();
    }
}

std::shared_ptr<ui::View> OVKeyboardTrackingViewController::embedInContainerView(
    const std::shared_ptr<ui::View>& view) {
    auto container = ui::create<ui::View>(view->frame());
    // The colour has to be read before the next line clears it. The container then shows it behind
    // the margins and the scroll view.
    container->setBackgroundColor(view->backgroundColor());
    view->setBackgroundColor(cg::Color::clear());

    auto scroll = embedInScrollView(view);
    scroll->setPreservesSuperviewLayoutMargins(true);
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(scroll);
    auto margins = container->layoutMarginsGuide();
    // The container's margin comes first, so margin bottom = scroll bottom + constant and a
    // positive constant raises the scroll view's bottom.
    auto keyboard = margins->bottomAnchor().constraintEqualToAnchor(scroll->bottomAnchor(), 0);
    ui::LayoutConstraint::activateConstraints({
        scroll->topAnchor().constraintEqualToAnchor(margins->topAnchor()),
        scroll->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
        scroll->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor()),
        keyboard,
    });
    keyboardConstraint_ = keyboard;
    return container;
}

std::shared_ptr<ui::View> OVKeyboardTrackingViewController::embedInScrollView(
    const std::shared_ptr<ui::View>& view) {
    auto scroll = ui::create<ui::ScrollView>(view->frame());
    scroll->setBackgroundColor(cg::Color::clear());
    scroll->addSubview(view);
    view->setPreservesSuperviewLayoutMargins(true);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto height = view->heightAnchor().constraintEqualToAnchor(scroll->heightAnchor());
    // Weaker than the other, required constraints: short content is stretched to the scroll view's
    // height, while content that needs more may grow past it and scroll. The equal width leaves
    // only vertical scrolling.
    height->setPriority(250);
    ui::LayoutConstraint::activateConstraints({
        view->topAnchor().constraintEqualToAnchor(scroll->topAnchor()),
        view->bottomAnchor().constraintEqualToAnchor(scroll->bottomAnchor()),
        view->leadingAnchor().constraintEqualToAnchor(scroll->leadingAnchor()),
        view->trailingAnchor().constraintEqualToAnchor(scroll->trailingAnchor()),
        view->widthAnchor().constraintEqualToAnchor(scroll->widthAnchor()),
        height,
    });
    return scroll;
}

}  // namespace orv
