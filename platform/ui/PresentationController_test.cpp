/*
 * Drives real presentations and dismissals in a simulated environment and checks the frames, hook
 * order, window tree and completion calls that result. For custom presentations, a transitioning
 * delegate supplies a recording presentation controller and a recording animator, and both append
 * to the delegate's one event list, so the relative order of their calls can be compared as a
 * whole. The other tests use the platform's own styles and look at the views and controllers
 * afterwards. Presentations finish asynchronously, so the tests drain pending work with
 * runUntilIdle before they check an end state.
 */
#include "platform/ui/PresentationController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/TreeDump.h"

namespace ui {
namespace {

using Events = std::vector<std::string>;

// A card in the middle of the container that records its hooks.
class CardPresentation : public PresentationController {
public:
    // The list is held by reference and belongs to CardTransitioning, which must outlive this
    // controller.
    CardPresentation(const std::shared_ptr<ViewController>& presented,
                     const std::shared_ptr<ViewController>& presenting, Events& events)
        : PresentationController(presented, presenting), events_(events) {}

    // A fixed frame that ignores the container's size, so that the animator's final frame and the
    // laid-out frame can both be compared with the same numbers.
    fnd::Rect frameOfPresentedViewInContainerView() const override {
        return fnd::Rect(10, 20, 300, 400);
    }
    void presentationTransitionWillBegin() override {
        events_.push_back("presentationTransitionWillBegin");
        // The dimming fades in along with the transition.
        auto presented = presentedViewController();
        // The coordinator is used without a null check, so the presented controller must already
        // have one when this hook runs.
        presented->transitionCoordinator()->animateAlongsideTransition(
            [this](const TransitionCoordinator&) { containerView()->setAlpha(0.9); },
            [this](const TransitionCoordinator& context) {
                // The expected order puts this entry after presentationTransitionDidEnd, as the
                // last event of a presentation.
                events_.push_back(std::string("alongside completion cancelled=") +
                                  (context.isCancelled() ? "YES" : "NO"));
            });
    }
    void presentationTransitionDidEnd(bool completed) override {
        events_.push_back(std::string("presentationTransitionDidEnd ") +
                          (completed ? "YES" : "NO"));
    }
    void dismissalTransitionWillBegin() override {
        events_.push_back("dismissalTransitionWillBegin");
    }
    void dismissalTransitionDidEnd(bool completed) override {
        events_.push_back(std::string("dismissalTransitionDidEnd ") + (completed ? "YES" : "NO"));
    }
    // Replaces the base's layout, which leaves custom styles alone. Every pass is counted, but the
    // frame is only set outside a transition, because during one the animator places the views and
    // a layout pass would overwrite its work.
    void containerViewWillLayoutSubviews() override {
        ++layouts;
        if (!isInTransition()) {
            presentedView()->setFrame(frameOfPresentedViewInContainerView());
        }
    }
    void preferredContentSizeDidChangeForChildContentContainer(ContentContainer& child) override {
        events_.push_back("preferred size " + cg::stringFromSize(child.preferredContentSize()));
    }

    // Tests compare this with an earlier reading rather than with a fixed number, since presenting
    // can cause layout passes of its own.
    int layouts = 0;

private:
    Events& events_;
};

// What the animator saw of its context.
struct ContextRecord {
    // Strong pointers keep these objects alive, so the record can still be compared after the
    // transition has ended.
    std::shared_ptr<View> container;
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    std::shared_ptr<View> fromView;
    std::shared_ptr<View> toView;
    fnd::Rect initialFrom, finalFrom, initialTo, finalTo;
    bool animated = false;
    ModalPresentationStyle style = ModalPresentationStyle::None;
};

// Copies what the context reports, does the minimum of view work and then finishes the transition.
// One instance serves one direction, chosen by the constructor's flag; records and events go to
// lists owned by the delegate.
class RecordingAnimator : public ViewControllerAnimatedTransitioning {
public:
    RecordingAnimator(bool presenting, std::vector<ContextRecord>& records, Events& events)
        : presenting_(presenting), records_(records), events_(events) {}
    // The alongside animation is expected to be logged with this same duration, so a change here
    // must be made in that check too.
    double transitionDuration(const TransitionContext*) const override { return 0.45; }
    void animateTransition(TransitionContext& context) override {
        ContextRecord record;
        record.container = context.containerView();
        record.from = context.viewControllerForKey(TransitionContextKey::From);
        record.to = context.viewControllerForKey(TransitionContextKey::To);
        record.fromView = context.viewForKey(TransitionContextKey::From);
        record.toView = context.viewForKey(TransitionContextKey::To);
        // The frames are read before any view is touched, so they show what the context promised
        // and not the effect of this animator.
        record.initialFrom = context.initialFrameForViewController(record.from.get());
        record.finalFrom = context.finalFrameForViewController(record.from.get());
        record.initialTo = context.initialFrameForViewController(record.to.get());
        record.finalTo = context.finalFrameForViewController(record.to.get());
        record.animated = context.isAnimated();
        record.style = context.presentationStyle();
        records_.push_back(record);
        events_.push_back(presenting_ ? "animate presentation" : "animate dismissal");
        if (presenting_) {
            // When presenting, the animator itself puts the presented view into the container.
            // When dismissing it moves nothing, and the test still expects the view to be out of
            // the window at the end.
            context.containerView()->addSubview(record.toView);
            record.toView->setFrame(record.finalTo);
        }
        // The completion holds the context weakly, so a pending animation does not keep it alive,
        // and nothing happens if the context has gone by then.
        std::weak_ptr<TransitionContext> weak = context.self<TransitionContext>();
        // The empty block changes no view; the animation is only there to have its completion end
        // the transition later instead of inside this call.
        View::animateWithDuration(
            transitionDuration(&context), [] {},
            [weak](bool) {
                if (auto context = weak.lock()) {
                    // Reports success exactly when the transition was not cancelled. The entries
                    // for animationEnded and the DidEnd hooks are expected after this point.
                    context->completeTransition(!context->transitionWasCancelled());
                }
            });
    }
    void animationEnded(bool completed) override {
        events_.push_back(std::string("animationEnded ") + (completed ? "YES" : "NO"));
    }

private:
    bool presenting_;
    std::vector<ContextRecord>& records_;
    Events& events_;
};

// Hands out a new animator for each transition and a new CardPresentation for each presentation,
// all writing into the lists below. The test holds this object through a local shared pointer,
// which keeps those lists valid while transitions run.
class CardTransitioning : public ViewControllerTransitioningDelegate {
public:
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        const std::shared_ptr<ViewController>&, const std::shared_ptr<ViewController>&,
        const std::shared_ptr<ViewController>&) override {
        return std::make_shared<RecordingAnimator>(true, records, events);
    }
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        const std::shared_ptr<ViewController>&) override {
        return std::make_shared<RecordingAnimator>(false, records, events);
    }
    std::shared_ptr<PresentationController> presentationControllerForPresentedViewController(
        const std::shared_ptr<ViewController>& presented,
        const std::shared_ptr<ViewController>& presenting,
        const std::shared_ptr<ViewController>&) override {
        // Kept so that tests can reach the controller directly; a further presentation would
        // replace it.
        card = create<CardPresentation>(presented, presenting, events);
        return card;
    }

    std::vector<ContextRecord> records;
    // Declared before card, hence destroyed after it, so the reference inside the controller does
    // not dangle when this object lets go of it.
    Events events;
    std::shared_ptr<CardPresentation> card;
};

class PresentationTest : public ::testing::Test {
protected:
    // The root needs to be in a visible window, because a controller outside any window has its
    // presentations refused.
    void SetUp() override {
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }

    // Must stay the first member: members are built in order, so the window and the root are
    // created under this environment and destroyed before it ends.
    testing::EnvironmentScope scope_{Environment::classicPhone()};
    std::shared_ptr<Window> window_ = create<Window>();
    std::shared_ptr<ViewController> root_ = create<ViewController>();
};

TEST_F(PresentationTest, CustomPresentationGivesItsAnimatorTheContextsFrames) {
    auto transitioning = std::make_shared<CardTransitioning>();
    auto card = create<ViewController>();
    card->setModalPresentationStyle(ModalPresentationStyle::Custom);
    card->setTransitioningDelegate(transitioning);
    bool presented = false;
    root_->presentViewController(card, true, [&] { presented = true; });
    // The completion must not run inside the call itself, only once the transition has been driven
    // to its end.
    EXPECT_FALSE(presented);
    testing::runUntilIdle();
    ASSERT_TRUE(presented);

    ASSERT_EQ(transitioning->records.size(), 1u);
    // A reference into the vector. The dismissal appends a second record and may reallocate, so
    // this one is not used after that.
    const ContextRecord& in = transitioning->records[0];
    ASSERT_NE(in.container, nullptr);
    EXPECT_EQ(in.container->frame(), window_->bounds());
    EXPECT_EQ(in.container, transitioning->card->containerView());
    EXPECT_EQ(in.from, root_);
    EXPECT_EQ(in.to, card);
    EXPECT_EQ(in.fromView, nullptr) << "the presenter's view stays as it is";
    EXPECT_EQ(in.toView, card->view());
    // The card was not on screen before, so it has no initial frame. The presenter takes no part
    // with a view, and its initial frame is empty as well.
    EXPECT_EQ(in.initialTo, fnd::Rect());
    EXPECT_EQ(in.finalTo, fnd::Rect(10, 20, 300, 400));
    EXPECT_EQ(in.initialFrom, fnd::Rect());
    EXPECT_TRUE(in.animated);
    EXPECT_EQ(in.style, ModalPresentationStyle::Custom);
    EXPECT_EQ(root_->presentedViewController(), card);
    EXPECT_EQ(card->presentingViewController(), root_);
    EXPECT_EQ(card->presentationController(), transitioning->card);
    EXPECT_EQ(root_->view()->window(), window_);

    // The card moves with its presented view; the dismissal starts there.
    card->view()->setFrame(fnd::Rect(10, 20, 300, 380));
    // No idle run comes between the frame change and this call, since a layout pass outside a
    // transition would set the height back from 380 to 400.
    root_->dismissViewControllerAnimated(true, nullptr);
    testing::runUntilIdle();
    ASSERT_EQ(transitioning->records.size(), 2u);
    const ContextRecord& out = transitioning->records[1];
    EXPECT_EQ(out.from, card);
    EXPECT_EQ(out.to, root_);
    EXPECT_EQ(out.fromView, card->view());
    EXPECT_EQ(out.toView, nullptr);
    // The height of 380 shows that the start frame comes from the view as it stands, not from the
    // presentation's hook, which still answers 400.
    EXPECT_EQ(out.initialFrom, fnd::Rect(10, 20, 300, 380));
    EXPECT_EQ(out.finalFrom, out.initialFrom);
    EXPECT_EQ(card->view()->window(), nullptr);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    // The presented controller has let go of its presentation controller, although the delegate
    // still holds it.
    EXPECT_EQ(card->presentationController(), nullptr);

    // Comparing the whole list also catches extra or repeated calls. The dismissal has no
    // alongside entry because its hook registers none.
    EXPECT_EQ(transitioning->events,
              (Events{"presentationTransitionWillBegin", "animate presentation",
                      "animationEnded YES", "presentationTransitionDidEnd YES",
                      "alongside completion cancelled=NO", "dismissalTransitionWillBegin",
                      "animate dismissal", "animationEnded YES", "dismissalTransitionDidEnd YES"}));
    // The alongside change ran within one animation as long as the animator's.
    bool alongside = false;
    for (const auto& record : AnimationLog::shared().entries()) {
        if (record.kind == "alongside") {
            alongside = true;
            // Exact comparison works as long as the duration is passed on without arithmetic.
            EXPECT_EQ(record.duration, 0.45);
        }
    }
    // Without this flag the loop would pass even if no alongside animation had been logged.
    EXPECT_TRUE(alongside);
}

TEST_F(PresentationTest, CustomPresentationLaysOutThroughItsControllerAndHearsOfSizes) {
    auto transitioning = std::make_shared<CardTransitioning>();
    auto card = create<ViewController>();
    card->setModalPresentationStyle(ModalPresentationStyle::Custom);
    card->setTransitioningDelegate(transitioning);
    root_->presentViewController(card, false, nullptr);
    testing::runUntilIdle();
    const int before = transitioning->card->layouts;
    transitioning->card->containerView()->setNeedsLayout();
    testing::runUntilIdle();
    // One request for layout gives exactly one pass through the controller.
    EXPECT_EQ(transitioning->card->layouts, before + 1);
    EXPECT_EQ(card->view()->frame(), fnd::Rect(10, 20, 300, 400));

    // Drops the entries of the presentation, so that only the size change remains to compare.
    transitioning->events.clear();
    card->setPreferredContentSize({200, 100});
    // Checked without an idle run: the notice must arrive during the setter.
    EXPECT_EQ(transitioning->events, Events{"preferred size {200, 100}"});
}

TEST_F(PresentationTest, FullScreenTakesThePresenterOutOfTheWindowUntilDismissed) {
    // With or without animation the presenter's view comes back to the window.
    for (bool animated : {true, false}) {
        // A new editor for each pass, while the root and window are reused, so the second pass
        // also depends on the first having restored them.
        auto editor = create<ViewController>();
        editor->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
        root_->presentViewController(editor, animated, nullptr);
        testing::runUntilIdle();
        EXPECT_EQ(root_->view()->superview(), nullptr) << animated;
        EXPECT_EQ(editor->view()->frame(), window_->bounds()) << animated;
        EXPECT_EQ(root_->appearanceState(), AppearanceState::Disappeared) << animated;

        editor->dismissViewControllerAnimated(animated, nullptr);
        testing::runUntilIdle();
        EXPECT_EQ(root_->view()->superview(), window_) << animated;
        // Only the root's view is left.
        EXPECT_EQ(window_->subviews().size(), 1u) << "the container went with the editor";
        EXPECT_EQ(root_->appearanceState(), AppearanceState::Appeared) << animated;
    }
}

TEST_F(PresentationTest, SheetsTakeTheirPlatformFrames) {
    struct Case {
        const char* name;
        Environment environment;
        ModalPresentationStyle style;
        fnd::Size preferred;
        fnd::Rect expected;
    };
    Environment pad = Environment::pad();
    // On the tablet's 768 by 1024 container, form sheets are centred: (768 - 540) / 2 = 114 and
    // (1024 - 620) / 2 = 202, or with a preferred size (768 - 375) / 2 = 196.5 and (1024 - 562) /
    // 2 = 231. An empty preferred size gives the default 540 by 620. The page sheet is centred
    // across only, (768 - 704) / 2 = 32, and reaches the bottom, 30 + 994 = 1024. In the phone's
    // compact width the preferred 300 by 300 has no effect.
    const std::vector<Case> cases = {
        // Compact width: a card below the safe top (20 + 10).
        {"phone page sheet",
         Environment::classicPhone(),
         ModalPresentationStyle::Automatic,
         {},
         fnd::Rect(0, 30, 375, 637)},
        {"phone form sheet",
         Environment::classicPhone(),
         ModalPresentationStyle::FormSheet,
         {300, 300},
         fnd::Rect(0, 30, 375, 637)},
        {"tablet form sheet",
         pad,
         ModalPresentationStyle::FormSheet,
         {},
         fnd::Rect(114, 202, 540, 620)},
        {"tablet form sheet of a preferred size",
         pad,
         ModalPresentationStyle::FormSheet,
         {375, 562},
         fnd::Rect(196.5, 231, 375, 562)},
        {"tablet page sheet",
         pad,
         ModalPresentationStyle::PageSheet,
         {},
         fnd::Rect(32, 30, 704, 994)},
        {"over full screen",
         pad,
         ModalPresentationStyle::OverFullScreen,
         {},
         fnd::Rect(0, 0, 768, 1024)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Nested inside the fixture's environment. The window and controllers are created after
        // it, so they take this case's metrics and are destroyed before it ends.
        testing::EnvironmentScope scope(testCase.environment);
        auto window = create<Window>();
        auto root = create<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto sheet = create<ViewController>();
        sheet->setModalPresentationStyle(testCase.style);
        sheet->setPreferredContentSize(testCase.preferred);
        root->presentViewController(sheet, true, nullptr);
        testing::runUntilIdle();
        EXPECT_EQ(sheet->view()->frame(), testCase.expected);
        // Holds for OverFullScreen too, which covers the same area as FullScreen but leaves the
        // presenter's view in the window.
        EXPECT_EQ(root->view()->superview(), window) << "the presenter stays";
    }
}

TEST_F(PresentationTest, RefusedPresentationsChangeNothingAndNeverComplete) {
    auto first = create<ViewController>();
    root_->presentViewController(first, false, nullptr);
    testing::runUntilIdle();
    int completions = 0;
    auto second = create<ViewController>();
    // The root is already presenting, so this request is refused. The first presentation must
    // survive it, and the second controller must not be linked to the root.
    root_->presentViewController(second, true, [&] { ++completions; });
    EXPECT_EQ(root_->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);

    auto offscreen = create<ViewController>();
    // This presenter is in no window, which is the other ground for refusal.
    offscreen->presentViewController(create<ViewController>(), true, [&] { ++completions; });
    EXPECT_EQ(offscreen->presentedViewController(), nullptr);
    testing::runUntilIdle();
    // Checked after an idle run, because a completion that was wrongly queued would not show up
    // earlier.
    EXPECT_EQ(completions, 0);
    // Dismissing what is not presented does nothing either.
    offscreen->dismissViewControllerAnimated(true, [&] { ++completions; });
    testing::runUntilIdle();
    EXPECT_EQ(completions, 0);
}

TEST_F(PresentationTest, DismissingFromBelowTakesTheWholeChainAway) {
    auto middle = create<ViewController>();
    auto top = create<ViewController>();
    root_->presentViewController(middle, false, nullptr);
    testing::runUntilIdle();
    // The middle controller has to be on screen before it can present, hence the idle run above.
    middle->presentViewController(top, false, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(middle->presentedViewController(), top);
    int completions = 0;
    root_->dismissViewControllerAnimated(true, [&] { ++completions; });
    testing::runUntilIdle();
    // Two controllers go away, but the completion belongs to the one call and runs once.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(top->view()->window(), nullptr);
    EXPECT_EQ(top->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(window_->subviews().size(), 1u);
}

TEST_F(PresentationTest, ChildrenShareTheirContextsPresentation) {
    auto child = create<ViewController>();
    root_->addChildViewController(child);
    root_->view()->addSubview(child->view());
    child->didMoveToParentViewController(root_.get());
    auto sheet = create<ViewController>();
    // The child asks, but its parent becomes the presenter; both then report the sheet as
    // presented.
    child->presentViewController(sheet, false, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(sheet->presentingViewController(), root_);
    EXPECT_EQ(child->presentedViewController(), sheet);
    EXPECT_EQ(root_->presentedViewController(), sheet);
    // A screen inside the presented one dismisses its context.
    auto inner = create<ViewController>();
    sheet->addChildViewController(inner);
    // The inner controller was never presented itself; the answer comes through its parent, the
    // sheet.
    EXPECT_EQ(inner->presentingViewController(), root_);
    inner->dismissViewControllerAnimated(false, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace ui
