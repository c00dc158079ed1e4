/*
 * Runs the category flight animators between small recording screens and checks what they ask of
 * each screen, which views they add to the container and when they report the end. The fixture's
 * context() puts the source's view in a new container and returns a transition whose outcome lands
 * in an optional; overlay() then finds the view in which the parts fly. Two tests put the
 * animation clock in Timed mode and step it by hand, and TearDown sets it back to Immediate. The
 * answers of PickerTransitionAnswers are checked without an animator, on the app's own picker and
 * editor screens.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Categories.h"
#include "app/features/lists/guides/CategoryViewController.h"
#include "app/features/lists/guides/CustomImageItemCell.h"
#include "app/features/lists/guides/IconManagerViewController.h"
#include "app/features/editor/editor/CategoryPickerCloseAnimator.h"
#include "app/features/editor/editor/CategoryPickerOpenAnimator.h"
#include "app/features/editor/editor/CategoryPickerViewController.h"
#include "app/features/editor/editor/CategoryToTransactionAnimator.h"
#include "app/features/editor/editor/PickerProtocol.h"
#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "app/features/editor/editor/TransactionTypePickerViewController.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {
namespace {

// A screen with parts to fly: its own parts (transitionData) and the tile of any category
// (transitionDataForCategory); it records what the animators ask of it.
class FlyingScreen : public ViewController, public AnimatorProtocol {
public:
    // The call is recorded before hasData is looked at, so a screen that gives nothing still shows
    // that it was asked.
    std::optional<TransitionData> transitionData() override {
        calls.push_back("data");
        if (!hasData) {
            return std::nullopt;
        }
        return make(ownKeys, ownOrigin);
    }
    std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>& category) override {
        // The name goes into the record so that a test can tell which category's tile was asked
        // for; a null category is written as "-".
        calls.push_back("tile " + (category ? category->name() : std::string("-")));
        if (!hasData) {
            return std::nullopt;
        }
        return make(tileKeys, tileOrigin);
    }
    void prepareTransitionDataForToTransition() override { calls.push_back("prepare"); }
    void hideTransitionObject() override { calls.push_back("hide"); }
    void showTransitionObject() override { calls.push_back("show"); }
    // Being const, this can't add to calls, so asking for the shown object leaves no trace in the
    // record.
    fnd::ObjectPtr transitionObject() const override { return shown; }

    // Lays the parts out in a column: each has x at the origin, and y starts there too and grows
    // by 30. With origin 200 and the keys image and title, the frames start at (200, 200) and
    // (200, 230). The x alone thus tells a screen's own parts from its tile's.
    TransitionData make(const std::vector<std::string>& keys, double origin) {
        TransitionData data;
        double y = origin;
        for (const auto& key : keys) {
            auto part = ui::create<ui::View>(fnd::Rect(origin, y, 40, 20));
            // The key doubles as the identifier, by which the flight test checks that no arcView
            // part is in the overlay.
            part->setAccessibilityIdentifier(key);
            data[key] = part;
            y += 30;
        }
        return data;
    }

    // When false, both data methods answer nullopt, as a screen with nothing to fly would.
    bool hasData = true;
    // The order of the keys sets the vertical places in make(); a test adds a key to one screen to
    // see that it does not fly.
    std::vector<std::string> ownKeys{"image", "title"};
    std::vector<std::string> tileKeys{"image", "title"};
    // The two origins must differ, or the landing place could not show which set of parts the
    // animator aimed at.
    double ownOrigin = 200;
    double tileOrigin = 20;
    fnd::ObjectPtr shown;
    // Kept in the order of the calls, since one test compares the whole list to prove that prepare
    // comes before data.
    std::vector<std::string> calls;
};

// A picker screen holding a pick.
class PickingScreen : public FlyingScreen, public PickerProtocol {
public:
    const PickerAction& pickerAction() const override { return action; }
    // The action is only kept; nothing in this class runs it, so a test sets picked directly.
    void setPickerAction(PickerAction made) override { action = std::move(made); }
    fnd::ObjectPtr pickedValue() const override { return picked; }
    PickerAction action;
    fnd::ObjectPtr picked;
};

// Shares one container between context() and overlay(), and resets the animation state that
// outlives a single test.
class PickerTransitionsTest : public testing::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The log is shared, and the tests compare its exact size, so entries from earlier work
        // must be gone before a test starts.
        ui::AnimationLog::shared().clear();
    }
    void TearDown() override {
        // The mode is global: left at Timed, it would hold up animations in later tests that don't
        // step the clock.
        ui::Animation::setMode(ui::AnimationMode::Immediate);
        EditorTest::TearDown();
    }

    // A transition between the two screens in the window's container; `completed` holds the
    // context's answer once it ends.
    std::shared_ptr<ui::TransitionContext> context(const std::shared_ptr<ui::ViewController>& from,
                                                   const std::shared_ptr<ui::ViewController>& to,
                                                   std::optional<bool>& completed) {
        // Each call makes a new container and points the member at it, while an earlier one stays
        // in the window until it is removed. The source's view is added here, the destination's is
        // not. The completion writes through a reference, so the caller's optional must outlive
        // the transition.
        container = ui::create<ui::View>(window->bounds());
        window->addSubview(container);
        container->addSubview(from->view());
        from->view()->setFrame(container->bounds());
        ui::TransitionContext::Setup setup;
        setup.container = container;
        setup.from = from;
        setup.to = to;
        setup.fromView = from->view();
        setup.toView = to->view();
        setup.initialFrameOfFrom = container->bounds();
        setup.finalFrameOfTo = container->bounds();
        return ui::create<ui::TransitionContext>(std::move(setup),
                                                 [&completed](bool done) { completed = done; });
    }

    // The views the flight moves: the subviews of the overlay (the container's last view
    // that is not a screen's view).
    std::shared_ptr<ui::View> overlay(const std::vector<std::shared_ptr<ui::View>>& screens) const {
        // Goes from the frontmost subview to the back. Image views are passed over because the
        // picture of the title is one and also sits in the container. Null means that the
        // container holds no overlay.
        for (auto it = container->subviews().rbegin(); it != container->subviews().rend(); ++it) {
            if (std::find(screens.begin(), screens.end(), *it) == screens.end() &&
                !std::dynamic_pointer_cast<ui::ImageView>(*it)) {
                return *it;
            }
        }
        return nullptr;
    }

    // Set by context(), which must run before overlay() reads it.
    std::shared_ptr<ui::View> container;
};

// A float widened to double keeps its rounding: 0.4f becomes about 0.400000006, which is not equal
// to the double 0.4. The exact comparison therefore fails if a duration is written as a double.
// The context is null, so the duration can't depend on it.
TEST_F(PickerTransitionsTest, DurationsAreSinglePrecision) {
    EXPECT_EQ(CategoryPickerOpenAnimator().transitionDuration(nullptr), static_cast<double>(0.4f));
    EXPECT_EQ(CategoryPickerCloseAnimator().transitionDuration(nullptr), static_cast<double>(0.4f));
    EXPECT_EQ(CategoryToTransactionAnimator().transitionDuration(nullptr),
              static_cast<double>(0.3f));
}

// The open and close flights on the virtual clock: the transition ends at T (the fade-in's
// completion), only the source's keys fly, and the overlay goes with the flight's end.
TEST_F(PickerTransitionsTest, FadeFlightsEndAtTheirDurationAndFlyOnlyTheSourceKeys) {
    // The two directions differ in the animator, in the curve of the fade-in and in which of the
    // destination's parts the flight aims at.
    struct Case {
        const char* name;
        bool open;
        uint64_t fadeInCurve;
    };
    for (const Case& c : {Case{"open", true, ui::AnimationOption::CurveEaseOut},
                          Case{"close", false, ui::AnimationOption::CurveEaseIn}}) {
        SCOPED_TRACE(c.name);
        // Timed mode has to be on before the animation starts, and the log is cleared in each
        // round because the size check below expects the entries of one flight.
        ui::Animation::setMode(ui::AnimationMode::Timed);
        ui::AnimationLog::shared().clear();
        auto from = ui::create<FlyingScreen>();
        auto to = ui::create<FlyingScreen>();
        // The destination gives a key the source has not: it must not fly.
        (c.open ? to->ownKeys : to->tileKeys).push_back("arcView");
        to->shown = groceries;
        from->shown = groceries;
        // Only the source is put in editing mode, so the check after animateTransition shows that
        // the animator passed the state on to the destination.
        from->setEditing(true, false);
        std::optional<bool> completed;
        auto running = context(from, to, completed);
        std::shared_ptr<BaseTransitionAnimator> animator;
        if (c.open) {
            animator = std::make_shared<CategoryPickerOpenAnimator>();
        } else {
            animator = std::make_shared<CategoryPickerCloseAnimator>();
        }
        animator->animateTransition(*running);
        // Read before the clock moves: the editing state is passed on at the start of the
        // transition, not at its end.
        EXPECT_TRUE(to->isEditing());
        auto flight = overlay({from->view(), to->view()});
        ASSERT_TRUE(flight);
        // Image and title fly; arcView, known to the destination alone, makes no third part.
        ASSERT_EQ(flight->subviews().size(), 2U);
        for (const auto& part : flight->subviews()) {
            EXPECT_NE(part->accessibilityIdentifier(), "arcView");
        }
        // The source's image lands where the destination shows it.
        const auto image = flight->subviews().front();
        // Opening aims at the destination's own parts, at x 200, and closing at its tile, at x 20.
        // The frame can be compared at once because it holds its end value as soon as the
        // animation has been started.
        const double landing = c.open ? to->ownOrigin : to->tileOrigin;
        EXPECT_EQ(image->frame().origin.x, landing);
        const auto& log = ui::AnimationLog::shared().entries();
        // The entries come in a fixed order, with the fade-in second and the flight last. With a
        // total of 0.4 s the first runs from 0 to 0.3 s, the fade-in from 0.1 to 0.4 s and the
        // flight from 0 to 0.4 s, so the first two overlap for 0.2 s.
        ASSERT_EQ(log.size(), 3U);
        const double total = static_cast<double>(0.4f);
        EXPECT_DOUBLE_EQ(log[0].duration, 0.75 * total);
        EXPECT_EQ(log[0].curve, ui::curveOfOptions(ui::AnimationOption::CurveEaseIn));
        EXPECT_DOUBLE_EQ(log[1].delay, 0.25 * total);
        EXPECT_DOUBLE_EQ(log[1].duration, 0.75 * total);
        EXPECT_EQ(log[1].curve, ui::curveOfOptions(c.fadeInCurve));
        EXPECT_DOUBLE_EQ(log[2].duration, total);
        EXPECT_EQ(log[2].curve, ui::curveOfOptions(ui::AnimationOption::CurveEaseOut));
        // The destination hides its real object once while the copy flies, and must show it once
        // at the end; a missing show would leave a hole in the screen.
        EXPECT_EQ(std::count(to->calls.begin(), to->calls.end(), "hide"), 1);

        // Stops 0.02 s short of the end and then goes 0.02 s past it, so that rounding at the
        // border can't decide the result.
        ui::testing::advance(total - 0.02);
        EXPECT_FALSE(completed.has_value());
        EXPECT_EQ(std::count(to->calls.begin(), to->calls.end(), "show"), 0);
        ui::testing::advance(0.04);
        ASSERT_TRUE(completed.has_value());
        EXPECT_TRUE(*completed);
        EXPECT_FALSE(flight->superview());
        EXPECT_EQ(std::count(to->calls.begin(), to->calls.end(), "show"), 1);
        EXPECT_EQ(to->view()->alpha(), 1);
        // The next round adds its own container to the same window, so this one is taken out
        // first.
        container->removeFromSuperview();
    }
}

// Opening a screen that hides the tab bar: the bar drops by its height and a strip of the
// screen picture, 5 points taller than the bar, covers its place in the flight; closing puts
// the bar back at x 0. A title picture stands in while both screens have title views.
TEST_F(PickerTransitionsTest, TabBarAndTitleDuringTheFlights) {
    auto from = ui::create<FlyingScreen>();
    auto to = ui::create<FlyingScreen>();
    // This flag on the destination is what makes the tab bar leave during the opening flight.
    to->setHidesBottomBarWhenPushed(true);
    auto tabs = ui::create<ui::TabBarController>();
    tabs->setViewControllers({from});
    window->setRootViewController(tabs);
    // The layout has to settle before the bar's frame is read, as the expected frames below are
    // worked out from it.
    ui::testing::runUntilIdle();
    auto bar = tabs->tabBar();
    const fnd::Rect before = bar->frame();
    from->navigationItem()->setTitleView(ui::create<ui::View>(fnd::Rect(100, 0, 120, 44)));
    to->navigationItem()->setTitleView(ui::create<ui::View>(fnd::Rect(100, 0, 120, 44)));
    // Gives the source's title view a superview, as a navigation bar would; the destination's
    // title view is left without one.
    auto holder = ui::create<ui::View>(fnd::Rect(0, 20, 375, 44));
    holder->addSubview(from->navigationItem()->titleView());
    std::optional<bool> completed;
    auto running = context(from, to, completed);
    std::make_shared<CategoryPickerOpenAnimator>()->animateTransition(*running);
    // Moving down by its own height puts the bar's top edge where its bottom edge was.
    EXPECT_EQ(bar->frame(), fnd::Rect(0, before.origin.y + before.size.height, before.size.width,
                                      before.size.height));
    auto flight = overlay({from->view(), to->view()});
    ASSERT_TRUE(flight);
    // The overlay is taller than the screen by the bar's height plus 5. The strip starts 5 points
    // above the screen's lower edge and, being the bar's height plus 5 tall, reaches one bar
    // height below it.
    EXPECT_EQ(flight->frame().size.height,
              to->view()->bounds().size.height + before.size.height + 5);
    auto strip = ui::testing::findView("categoryFlight.tabBarStrip");
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->frame(), fnd::Rect(0, to->view()->bounds().size.height - 5, before.size.width,
                                        before.size.height + 5));
    // The title picture: an image view in the container at the title's place.
    bool titlePicture = false;
    // The picture is recognised by its type and by the title view's size, 120 by 44.
    for (const auto& shown : container->subviews()) {
        if (std::dynamic_pointer_cast<ui::ImageView>(shown) &&
            shown->frame().size == fnd::Size(120, 44)) {
            titlePicture = true;
        }
    }
    EXPECT_TRUE(titlePicture);
    ui::testing::runUntilIdle();
    EXPECT_EQ(completed, std::optional<bool>(true));

    // Back: the bar returns to x 0.
    bar->setFrame(fnd::Rect(-50, before.origin.y, before.size.width, before.size.height));
    // The screens change roles for the way back. The bar was moved to x -50 just before, so
    // finding it at 0 proves that the close animator placed it.
    std::swap(from, to);
    std::optional<bool> closed;
    auto back = context(from, to, closed);
    std::make_shared<CategoryPickerCloseAnimator>()->animateTransition(*back);
    EXPECT_EQ(bar->frame().origin.x, 0);
    ui::testing::runUntilIdle();
    EXPECT_EQ(closed, std::optional<bool>(true));
}

TEST_F(PickerTransitionsTest, AScreenWithoutDataOnlyFades) {
    auto from = ui::create<FlyingScreen>();
    auto to = ui::create<FlyingScreen>();
    to->hasData = false;
    std::optional<bool> completed;
    auto running = context(from, to, completed);
    std::make_shared<CategoryPickerOpenAnimator>()->animateTransition(*running);
    // The two fades remain and the flight's entry is missing. Without parts there is no overlay
    // either, and the destination is not told to hide an object that nothing would replace.
    EXPECT_EQ(ui::AnimationLog::shared().size(), 2U);
    EXPECT_FALSE(overlay({from->view(), to->view()}));
    EXPECT_EQ(std::count(to->calls.begin(), to->calls.end(), "hide"), 0);
    ui::testing::runUntilIdle();
    EXPECT_EQ(completed, std::optional<bool>(true));
}

// The picker's tile flies onto the editor's row; the transition ends at T and the overlay
// 0.1 s later; the editor is asked to prepare before it gives its parts.
TEST_F(PickerTransitionsTest, CategoryToTransactionEndsAtTAndDropsTheOverlayAfterATenth) {
    // The checks below depend on moments between the end of the transition and the removal of the
    // overlay, so the clock is stepped by hand.
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto from = ui::create<PickingScreen>();
    from->picked = groceries;
    auto to = ui::create<FlyingScreen>();
    to->ownKeys.push_back("arcView");
    std::optional<bool> completed;
    auto running = context(from, to, completed);
    std::make_shared<CategoryToTransactionAnimator>()->animateTransition(*running);
    // Both lists are compared whole: the picker is asked for the tile of its picked value and
    // nothing more, and the editor gets no hide call in this flight.
    EXPECT_EQ(from->calls, (std::vector<std::string>{"tile Groceries"}));
    EXPECT_EQ(to->calls, (std::vector<std::string>{"prepare", "data"}));
    auto flight = overlay({from->view(), to->view()});
    ASSERT_TRUE(flight);
    EXPECT_EQ(flight->subviews().size(), 2U);
    // The picker's view is sent one container width to the right, and its frame holds that end
    // value already.
    EXPECT_EQ(from->view()->frame().origin.x, container->bounds().size.width);
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1U);
    EXPECT_EQ(ui::AnimationLog::shared().last().curve,
              ui::curveOfOptions(ui::AnimationOption::CurveEaseInOut));
    // The steps add up to 0.28, 0.32, 0.37 and 0.43 s. The transition ends between the first two,
    // at 0.3 s, and the overlay goes between the last two, at about 0.4 s.
    const double total = static_cast<double>(0.3f);
    ui::testing::advance(total - 0.02);
    EXPECT_FALSE(completed.has_value());
    ui::testing::advance(0.04);
    EXPECT_EQ(completed, std::optional<bool>(true));
    // The picker's view must be opaque again after the flight, or it would be invisible when shown
    // next.
    EXPECT_EQ(from->view()->alpha(), 1);
    EXPECT_TRUE(flight->superview());
    ui::testing::advance(0.05);
    EXPECT_TRUE(flight->superview());
    ui::testing::advance(0.06);
    EXPECT_FALSE(flight->superview());
}

// The answers the navigation transitions ask for, by the kind of screen.
TEST_F(PickerTransitionsTest, AnswersForTheShellsChoice) {
    auto picker = ui::create<CategoryPickerViewController>();
    auto typePicker = ui::create<TransactionTypePickerViewController>();
    auto plain = ui::create<ViewController>();
    // A category picker answers false until the mode is set, and the type picker answers false in
    // any case here.
    EXPECT_FALSE(PickerTransitionAnswers::openForChangeCategory(*picker));
    picker->setOpenForChangeCategory(true);
    EXPECT_TRUE(PickerTransitionAnswers::openForChangeCategory(*picker));
    EXPECT_FALSE(PickerTransitionAnswers::openForChangeCategory(*typePicker));
    EXPECT_FALSE(PickerTransitionAnswers::hasPickedValue(*picker));
    EXPECT_FALSE(PickerTransitionAnswers::hasPickedValue(*typePicker));
    EXPECT_FALSE(PickerTransitionAnswers::hasPickedValue(*plain));
    // The action does nothing, so the pick is simply kept by the screen and can be asked for
    // afterwards.
    typePicker->setPickerAction([](const fnd::ObjectPtr&) {});
    typePicker->pickValue(groceries);
    EXPECT_TRUE(PickerTransitionAnswers::hasPickedValue(*typePicker));

    // The icon picker holds a name once one is picked.
    auto icons = ui::create<IconManagerViewController>();
    EXPECT_FALSE(PickerTransitionAnswers::hasPickedValue(*icons));
    icons->pickValue("107");
    EXPECT_TRUE(PickerTransitionAnswers::hasPickedValue(*icons));

    // The category editor flies its icon and its name, and shows its category. (Its screen
    // and its account row are the reference lists' layouts, not registered in this program.)
    CategoryViewController::registerLayout();
    // The registry is shared, so the layout is added only if it is not there yet.
    if (!ui::Layouts::contains(CustomImageItemCell::kClassName)) {
        ui::Layouts::add(CustomImageItemCell::kClassName, [](ui::LayoutContext& context) {
            return ui::Layouts::TopLevelObjects{context.make<CustomImageItemCell>()};
        });
    }
    auto editor = ui::create<CategoryViewController>();
    editor->setItem(groceries);
    // Nothing has pushed this screen, so its view has to be loaded by hand before its parts are
    // asked for.
    editor->loadViewIfNeeded();
    const auto data = PickerTransitionAnswers::transitionData(*editor);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 2u);
    EXPECT_TRUE(data->count("image") && data->count("title"));
    EXPECT_EQ(PickerTransitionAnswers::transitionObject(*editor), groceries);
    ASSERT_TRUE(editor->nameTextField());
    // Hiding works through alpha, so the field keeps its place in the layout and showing it is
    // just a return to 1.
    PickerTransitionAnswers::hideTransitionObject(*editor);
    EXPECT_EQ(editor->nameTextField()->alpha(), 0);
    PickerTransitionAnswers::showTransitionObject(*editor);
    EXPECT_EQ(editor->nameTextField()->alpha(), 1);
}

// A swipe back the user lets go of completes with NO, and the screens are as they were.
TEST_F(PickerTransitionsTest, ACancelledSwipeCompletesWithNo) {
    auto from = ui::create<FlyingScreen>();
    auto to = ui::create<FlyingScreen>();
    std::optional<bool> completed;
    auto running = context(from, to, completed);
    // The driver is given nothing but the context, so the interactive flag and the animator must
    // be in the setup before it starts.
    running->mutableSetup().interactive = true;
    auto driver = ui::create<ui::PercentDrivenInteractiveTransition>();
    running->mutableSetup().animator = std::make_shared<CategoryPickerCloseAnimator>();
    driver->startInteractiveTransition(*running);
    // The swipe stops at 30 percent of the way, so the cancel has a half-done state to undo.
    driver->updateInteractiveTransition(0.3);
    driver->cancelInteractiveTransition();
    ui::testing::runUntilIdle();
    // A cancelled transition still reports its end, with false; an empty optional here would mean
    // that the completion was never called.
    EXPECT_EQ(completed, std::optional<bool>(false));
    EXPECT_EQ(from->view()->alpha(), 1);
}

}  // namespace
}  // namespace orv
