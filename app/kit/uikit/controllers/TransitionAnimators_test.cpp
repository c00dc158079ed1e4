/*
 * Runs the animators on real views and controllers and checks where things start, where they end
 * and when the context completes. In timed mode a view's own frame, alpha and transform hold the
 * end values as soon as animateTransition returns, while its presentation layer still shows the
 * start, so one call lets a test check both. Advancing the clock past the duration then fires the
 * completion. The tests share the process-wide screen queries and the animation log, so the
 * fixture clears the queries after each test and the log is read right after the animation it
 * concerns.
 */
#include "app/kit/uikit/controllers/TransitionAnimators.h"

#include <set>

#include <gtest/gtest.h>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// Where a view is shown at the start of the running animation (timed mode
// presents changed values moving from their old ones).
struct Shown {
    fnd::Rect frame;
    double alpha;
};

Shown shownAtStart(const ui::View& view) {
    const auto presented = view.layer()->presentation();
    return {fnd::Rect{presented.position.x - presented.bounds.width() / 2,
                      presented.position.y - presented.bounds.height() / 2,
                      presented.bounds.width(), presented.bounds.height()},
            presented.opacity};
}

// The widths and heights expected by the navigation tests rest on this 375 x 667 screen; the
// direction is the one thing that varies.
ui::Environment screenEnvironment(bool rightToLeft) {
    auto environment = ui::Environment::classicPhone();  // 375 x 667
    if (rightToLeft) {
        environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    }
    return environment;
}

// The flag takes the value passed to completion, so a transition completed with false looks the
// same as one not completed at all. The flag is held by pointer and must outlive the callback;
// null means the test does not care.
std::shared_ptr<ui::TransitionContext> makeContext(ui::TransitionContext::Setup setup,
                                                   bool* completed) {
    return ui::create<ui::TransitionContext>(std::move(setup), [completed](bool done) {
        if (completed) {
            *completed = done;
        }
    });
}

// The queries are static and outlive a test. One test stores a lambda that refers to its own local
// variables, so leaving it in place would let a later transition call into variables that no
// longer exist.
class TransitionAnimatorsTest : public ::testing::Test {
protected:
    void TearDown() override {
        DefaultNavigationControllerTransitionAnimator::setScreenQueries({});
    }
};

TEST_F(TransitionAnimatorsTest, Durations) {
    ui::testing::EnvironmentScope environment;
    BaseTransitionAnimator base;
    // These durations do not depend on the context, so null will do. The cover animator below
    // needs a real one, since it asks whether the transition is animated.
    EXPECT_DOUBLE_EQ(base.transitionDuration(nullptr), 0.4);
    DefaultNavigationControllerTransitionAnimator push(NavigationOperation::Push);
    EXPECT_DOUBLE_EQ(push.transitionDuration(nullptr), 0.4);
    EXPECT_EQ(push.operation(), NavigationOperation::Push);
    ZoomAnimatedTransitioning zoom;
    EXPECT_DOUBLE_EQ(zoom.transitionDuration(nullptr), 0.5);

    OVCoverVerticalTransitionAnimator cover(true);
    for (bool animated : {true, false}) {
        ui::TransitionContext::Setup setup;
        setup.animated = animated;
        auto context = makeContext(setup, nullptr);
        EXPECT_DOUBLE_EQ(cover.transitionDuration(context.get()), animated ? 0.35 : 0.0);
    }
}

// The slide of a push or pop, with and without a tab bar controller
// around, in both layout directions, and with the two screens agreeing or
// not about showing the navigation bar.
TEST_F(TransitionAnimatorsTest, NavigationSlideGeometry) {
    // The start values are compared with the presentation layer, and the target values with the
    // view's own frame. The bar columns hold x alone, because y and size must not change.
    struct Case {
        NavigationOperation operation;
        bool rightToLeft;
        bool tabBar;
        bool barChanges;
        double toStartX, fromTargetX;
        double barStartX, barTargetX;
    };
    constexpr auto push = NavigationOperation::Push;
    constexpr auto pop = NavigationOperation::Pop;
    // With a changing bar, a left-to-right push brings the destination from 375, sends the source
    // to -375 and moves the bar from 375 to 0. A pop instead leaves the bar at 0 and sends it out
    // to 375. The right-to-left rows carry the same distances with the signs turned.
    const Case cases[] = {
        {push, false, false, false, 375, -375, 0, 0},  {push, false, true, false, 375, -375, 0, 0},
        {push, false, false, true, 375, -375, 375, 0}, {push, true, false, false, -375, 375, 0, 0},
        {push, true, true, true, -375, 375, -375, 0},  {pop, false, false, false, -375, 375, 0, 0},
        {pop, false, true, false, -375, 375, 0, 0},    {pop, false, false, true, -375, 375, 0, 375},
        {pop, true, false, true, 375, -375, 0, -375},  {pop, true, true, false, 375, -375, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.operation == push ? "push" : "pop") << (c.rightToLeft ? " rtl" : "")
                     << (c.tabBar ? " tab" : "") << (c.barChanges ? " bar" : ""));
        // Each case gets its own environment, which has to be in place before the views are made
        // so that they take up its layout direction.
        ui::testing::EnvironmentScope environment(screenEnvironment(c.rightToLeft));
        // Timed mode is what makes the starting positions visible through shownAtStart.
        ui::Animation::setMode(ui::AnimationMode::Timed);
        auto window = ui::create<ui::Window>(fnd::Rect{0, 0, 375, 667});
        auto from = ui::create<ui::ViewController>();
        auto to = ui::create<ui::ViewController>();
        auto nav = ui::create<ui::NavigationController>(from);
        std::shared_ptr<ui::TabBarController> tab;
        // Wrapping the navigation controller gives it a tab bar controller, which is how the
        // animator finds the tab bar. Without one, the animator's tab bar steps are skipped.
        if (c.tabBar) {
            tab = ui::create<ui::TabBarController>();
            tab->setViewControllers({nav}, false);
            window->setRootViewController(tab);
        } else {
            window->setRootViewController(nav);
        }
        window->makeKeyAndVisible();
        // Layout has to settle first, because the bar frames recorded below serve as the reference
        // for the checks.
        window->layoutIfNeeded();

        const ui::ViewController* hiding = from.get();
        // Only the source can report a hidden bar, so the two answers differ exactly when
        // barChanges is set. The empty first query means that no picture is put over the bar.
        DefaultNavigationControllerTransitionAnimator::setScreenQueries(
            {nullptr,
             [&](const ui::ViewController& screen) { return c.barChanges && &screen == hiding; }});

        const fnd::Rect full{0, 0, 375, 667};
        auto container = ui::create<ui::View>(full);
        window->addSubview(container);
        // The source must already be in the container, because the animator inserts the
        // destination below it. The destination is left for the animator to add.
        container->addSubview(from->view());
        from->view()->setFrame(full);
        const auto& bar = nav->navigationBar();
        const fnd::Rect barBefore = bar->frame();
        fnd::Rect tabBefore;
        if (tab) {
            tabBefore = tab->tabBar()->frame();
        }

        ui::TransitionContext::Setup setup;
        setup.container = container;
        setup.from = from;
        // The destination belongs to no navigation controller, so the animator has to find the
        // bars through the source.
        setup.to = to;
        setup.fromView = from->view();
        setup.toView = to->view();
        setup.initialFrameOfFrom = full;
        setup.finalFrameOfTo = full;
        bool completed = false;
        auto context = makeContext(setup, &completed);
        DefaultNavigationControllerTransitionAnimator animator(c.operation);
        animator.animateTransition(*context);

        // The destination lies below the source, both in the container.
        ASSERT_EQ(container->subviews().size(), 2u);
        EXPECT_EQ(container->subviews()[0], to->view());
        // The first check reads the presented start and the next one the frame already set as the
        // end; a missing starting frame would show up only in the first.
        EXPECT_EQ(shownAtStart(*to->view()).frame, (fnd::Rect{c.toStartX, 0, 375, 667}));
        EXPECT_EQ(to->view()->frame(), full);
        EXPECT_EQ(from->view()->frame(), (fnd::Rect{c.fromTargetX, 0, 375, 667}));
        EXPECT_EQ(shownAtStart(*bar).frame.origin.x, c.barStartX);
        EXPECT_EQ(bar->frame().origin.x, c.barTargetX);
        // The slide may change the bar's x and nothing else.
        EXPECT_EQ(bar->frame().origin.y, barBefore.origin.y);
        EXPECT_EQ(bar->frame().size, barBefore.size);

        if (tab) {
            const auto& tabBar = tab->tabBar();
            const double h = tabBefore.height();
            const fnd::Rect rest{0, 667 - h, 375, h};
            // Confirms the resting place that the checks below build on: the tab bar lies along
            // the lower edge of the 667-high screen.
            EXPECT_EQ(tabBefore, rest);
            if (c.operation == push) {
                // Slides out to the lower right and fades away.
                EXPECT_EQ(shownAtStart(*tabBar).frame, rest);
                // The expected corner is the same in both layout directions, since the tab bar's
                // path is not mirrored.
                EXPECT_EQ(tabBar->frame(), (fnd::Rect{375, 667, 375, h}));
                EXPECT_EQ(tabBar->alpha(), 0);
            } else {
                // Comes up from below the tab controller's view, fading in.
                EXPECT_EQ(shownAtStart(*tabBar).frame, (fnd::Rect{0, 667, 375, h}));
                EXPECT_NEAR(shownAtStart(*tabBar).alpha, 0, 1e-9);
                EXPECT_EQ(tabBar->frame(), rest);
                EXPECT_EQ(tabBar->alpha(), 1);
            }
        }

        const auto& record = ui::AnimationLog::shared().last();
        EXPECT_DOUBLE_EQ(record.duration, 0.4);
        // 0 is what the log records for the ease-in-out option; the cover test expects 2 for
        // ease-out.
        EXPECT_EQ(record.curve, 0);
        // Completion must wait for the animation: the flag is still false here and turns true once
        // 0.5 s have passed, beyond the 0.4 s duration.
        EXPECT_FALSE(completed);
        ui::testing::advance(0.5);
        EXPECT_TRUE(completed);
        EXPECT_TRUE(context->isCompleted());
    }
}

// Checks that the picture is added once, fills the bar and is gone after completion.
TEST_F(TransitionAnimatorsTest, BarPictureCoversTheBarWhileItMoves) {
    ui::testing::EnvironmentScope environment(screenEnvironment(false));
    auto window = ui::create<ui::Window>(fnd::Rect{0, 0, 375, 667});
    auto from = ui::create<ui::ViewController>();
    auto to = ui::create<ui::ViewController>();
    auto nav = ui::create<ui::NavigationController>(from);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    // Both screens answer yes, which the picture requires. The empty second query gives false for
    // both, so the bar itself stays in place.
    DefaultNavigationControllerTransitionAnimator::setScreenQueries(
        {[](const ui::ViewController&) { return true; }, nullptr});

    auto container = ui::create<ui::View>(fnd::Rect{0, 0, 375, 667});
    window->addSubview(container);
    container->addSubview(from->view());
    ui::TransitionContext::Setup setup;
    setup.container = container;
    setup.from = from;
    setup.to = to;
    setup.initialFrameOfFrom = container->bounds();
    setup.finalFrameOfTo = container->bounds();
    bool completed = false;
    auto context = makeContext(setup, &completed);
    // The bar may have subviews of its own, so the test compares against this count and not
    // against fixed numbers.
    const size_t barSubviews = nav->navigationBar()->subviews().size();
    DefaultNavigationControllerTransitionAnimator animator(NavigationOperation::Push);
    animator.animateTransition(*context);
    const auto& bar = nav->navigationBar();
    ASSERT_EQ(bar->subviews().size(), barSubviews + 1);
    // The picture is the last subview and so lies on top of the others.
    EXPECT_EQ(bar->subviews().back()->frame(), bar->bounds());
    ui::testing::runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(bar->subviews().size(), barSubviews);
}

// Presents a card and then dismisses the same one, so the dismissal starts from the frame in which
// the presentation left it.
TEST_F(TransitionAnimatorsTest, CoverVerticalComesFromAndGoesBelowTheContainer) {
    ui::testing::EnvironmentScope environment(screenEnvironment(false));
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto container = ui::create<ui::View>(fnd::Rect{0, 0, 768, 1024});
    auto presented = ui::create<ui::ViewController>();
    // The card is centred in the 768 x 1024 container: (768 - 480) / 2 = 144 and (1024 - 540) / 2
    // = 242.
    const fnd::Rect card{144, 242, 480, 540};

    ui::TransitionContext::Setup setup;
    setup.container = container;
    setup.to = presented;
    setup.toView = presented->view();
    setup.finalFrameOfTo = card;  // no initial frame: starts below
    bool completed = false;
    auto presentation = makeContext(setup, &completed);
    OVCoverVerticalTransitionAnimator up(true);
    up.animateTransition(*presentation);
    EXPECT_EQ(presented->view()->superview(), container);
    // Only y differs from the final frame: the card's top starts at the container's lower edge,
    // 1024.
    EXPECT_EQ(shownAtStart(*presented->view()).frame, (fnd::Rect{144, 1024, 480, 540}));
    EXPECT_EQ(presented->view()->frame(), card);
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0.35);
    EXPECT_EQ(ui::AnimationLog::shared().last().curve, 2);  // ease out
    ui::testing::advance(0.4);
    EXPECT_TRUE(completed);

    // Dismissal with equal frames slides from where the card is to below.
    ui::TransitionContext::Setup back;
    back.container = container;
    back.from = presented;
    back.fromView = presented->view();
    back.initialFrameOfFrom = card;
    // The same frame at both ends describes no movement, so the animator has to work out its own
    // end below the container.
    back.finalFrameOfFrom = card;
    // Not animated means a duration of 0, yet the end frame and the completion are still expected.
    back.animated = false;
    // The presentation left the flag true, so it must be cleared for the dismissal's result to
    // count.
    completed = false;
    auto dismissal = makeContext(back, &completed);
    OVCoverVerticalTransitionAnimator down(false);
    down.animateTransition(*dismissal);
    EXPECT_EQ(presented->view()->frame(), (fnd::Rect{144, 1024, 480, 540}));
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(completed);
}

// Deriving from both bases lets the animator's dynamic cast find the protocol on an ordinary
// controller. The rectangle is a public field so that a test can set it.
class ZoomSourceController : public ui::ViewController, public ZoomTransitionSourceProtocol {
public:
    fnd::Rect zoomRect() const override { return rect; }
    fnd::Rect rect;
};

TEST_F(TransitionAnimatorsTest, ZoomScalesFromTheSourceRectangleAndFades) {
    ui::testing::EnvironmentScope environment(screenEnvironment(false));
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto container = ui::create<ui::View>(fnd::Rect{0, 0, 400, 800});
    auto plain = ui::create<ui::ViewController>();
    auto source = ui::create<ZoomSourceController>();
    source->rect = fnd::Rect{100, 100, 100, 100};
    auto target = ui::create<ui::ViewController>();
    // All the views fill the container, so the scale and the centre (200, 400) used for the
    // expected transforms hold for each screen.
    for (auto& c : {plain, std::static_pointer_cast<ui::ViewController>(source)}) {
        c->view()->setFrame(container->bounds());
    }
    target->view()->setFrame(container->bounds());

    // The plain screen names no rectangle, so the container's bounds are used: the scale is 1,
    // nothing moves, and only the fade remains. The source screen supplies the smaller rectangle.
    struct Case {
        std::shared_ptr<ui::ViewController> from;
        cg::AffineTransform start;
    };
    // Scale min(100/400, 100/800) = 0.125, moved from (200, 400) to (150, 150).
    const Case cases[] = {
        {plain, cg::AffineTransform::identity()},
        {source, cg::AffineTransform::makeScale(0.125, 0.125)
                     .concatenating(cg::AffineTransform::makeTranslation(-50, -250))},
    };
    for (const auto& c : cases) {
        container->addSubview(c.from->view());
        ui::TransitionContext::Setup setup;
        setup.container = container;
        setup.from = c.from;
        setup.to = target;
        bool completed = false;
        auto context = makeContext(setup, &completed);
        ZoomAnimatedTransitioning zoom;
        zoom.animateTransition(*context);
        // Transform and opacity are read from the layer because shownAtStart returns no transform.
        const auto shown = target->view()->layer()->presentation();
        EXPECT_EQ(shown.transform, c.start);
        EXPECT_NEAR(shown.opacity, 0, 1e-9);
        EXPECT_EQ(target->view()->transform(), cg::AffineTransform::identity());
        EXPECT_EQ(target->view()->alpha(), 1);
        EXPECT_EQ(ui::AnimationLog::shared().last().kind, "keyframes");
        EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0.5);
        ui::testing::advance(0.6);
        EXPECT_TRUE(completed);
        // Both views are taken out so that the next case begins with an empty container.
        target->view()->removeFromSuperview();
        c.from->view()->removeFromSuperview();
    }

    // The way back shrinks the source into the rectangle of the screen it
    // returns to, then puts it back as it was.
    container->addSubview(target->view());
    // The roles are exchanged: the full view is now the source, and the screen that names the
    // rectangle is the destination.
    ui::TransitionContext::Setup back;
    back.container = container;
    back.from = target;
    back.to = source;
    bool completed = false;
    auto context = makeContext(back, &completed);
    ZoomAnimatedTransitioning zoom;
    zoom.setReverse(true);
    zoom.animateTransition(*context);
    // The destination has to lie at the bottom, so that the shrinking view uncovers it.
    EXPECT_EQ(container->subviews().front(), source->view());
    // The same rectangle and view sizes give the same transform as the way in, now as the end
    // instead of the start.
    EXPECT_EQ(target->view()->transform(), cases[1].start);
    EXPECT_EQ(target->view()->alpha(), 0);
    ui::testing::advance(0.6);
    EXPECT_TRUE(completed);
    // The shrunken state lasts until completion, which puts back the identity and full opacity.
    EXPECT_EQ(target->view()->transform(), cg::AffineTransform::identity());
    EXPECT_EQ(target->view()->alpha(), 1);
}

}  // namespace
}  // namespace orv
