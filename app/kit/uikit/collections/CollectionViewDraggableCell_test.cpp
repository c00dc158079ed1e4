/*
 * Checks the draggable tile, the layout attributes that carry its edit state, and the drag
 * context's cleanup of its recognizer. The tile tests feed the edit flag in through
 * applyLayoutAttributes, then read the outcome from the layer's animation and the delete button's
 * hidden state. Timing, animation entries and taps come from the platform's testing helpers, so
 * endless swings can be checked without waiting. The last two tests need no tile.
 */
#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/kit/uikit/collections/DragContext.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class DraggableCellTest : public testing::UIKitTest {
protected:
    std::shared_ptr<CollectionViewDraggableCell> cell =
        ui::create<CollectionViewDraggableCell>(fnd::Rect(0, 0, 90, 110));
};

// Builds attributes for a frame of the tile's own size and adds the draggable fields to them,
// since plain attributes carry no edit flag.
ui::CollectionViewLayoutAttributes editingAttributes(bool editing) {
    auto attributes = ui::CollectionViewLayoutAttributes::forCell({0, 0}, {0, 0, 90, 110});
    CollectionViewDraggableLayoutAttributes::ensure(attributes).setEditing(editing);
    return attributes;
}

TEST_F(DraggableCellTest, QuiveringAndDeleteButtonFollowTheFlags) {
    struct Case {
        bool hasDeleteButton;
        bool alwaysVisible;
        bool editable;
        bool editing;
        bool quivers;
        bool buttonShown;
    };
    // The rows bear out two rules: the tile swings when it is both editable and editing, and the
    // button shows when there is one and it is either always visible or the tile swings. Row
    // {true, false, false, true} therefore shows nothing, while {true, true, false, true} shows
    // the button on a still tile.
    const Case cases[] = {
        {false, false, true, false, false, false}, {false, true, true, true, true, false},
        {false, true, false, true, false, false},  {true, false, true, false, false, false},
        {true, false, true, true, true, true},     {true, false, false, true, false, false},
        {true, true, false, false, false, true},   {true, true, false, true, false, true},
        {true, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hasDeleteButton << c.alwaysVisible << c.editable
                                          << c.editing);
        // One tile serves all the rows, so the flags of the previous row are reset first.
        cell->prepareForReuse();
        cell->setHasDeleteButton(c.hasDeleteButton);
        cell->setDeleteButtonAlwaysVisible(c.alwaysVisible);
        cell->setIsEditable(c.editable);
        // The edit state arrives only through the layout's attributes.
        cell->applyLayoutAttributes(editingAttributes(c.editing));
        EXPECT_EQ(cell->isQuivering(), c.quivers);
        EXPECT_EQ(!cell->deleteButton()->isHidden(), c.buttonShown);
    }
}

TEST_F(DraggableCellTest, TheSwingIsOneEndlessAnimationUnderItsKey) {
    // The log is shared, so entries left by other tests would spoil the count of 40 at the end.
    ui::AnimationLog::shared().clear();
    std::set<double> offsets;
    for (int i = 0; i < 40; ++i) {
        cell->applyLayoutAttributes(editingAttributes(true));
        auto swing = cell->layer()->animationForKey("quivering");
        ASSERT_TRUE(swing);
        EXPECT_EQ(swing->keyPath(), "transform.rotation");
        // The comparison is exact, so the expected angle has to be rounded through float just as
        // the animation's value is. The swing runs from -1 to 3 degrees.
        EXPECT_EQ(std::get<double>(*swing->fromValue()),
                  static_cast<double>(static_cast<float>(-M_PI / 180)));
        EXPECT_EQ(std::get<double>(*swing->toValue()),
                  static_cast<double>(static_cast<float>(3 * M_PI / 180)));
        EXPECT_TRUE(swing->autoreverses());
        EXPECT_DOUBLE_EQ(swing->duration(), 0.1);
        EXPECT_TRUE(swing->repeatsForever());
        const double offset = swing->timeOffset();
        // The phase is a whole number of hundredths from -0.50 to 0.49, which leaves 100 possible
        // values. The tolerances only absorb floating-point error.
        EXPECT_GE(offset, -0.5);
        EXPECT_LE(offset, 0.49 + 1e-9);
        EXPECT_NEAR(std::round(offset * 100), offset * 100, 1e-6);
        offsets.insert(offset);
        // A second start keeps the running swing and its phase.
        cell->setEditing(true);
        EXPECT_EQ(cell->layer()->animationForKey("quivering"), swing);
        // Leaving edit mode must remove the animation, otherwise the next round would find the old
        // swing and add no new phase.
        cell->applyLayoutAttributes(editingAttributes(false));
        EXPECT_FALSE(cell->layer()->animationForKey("quivering"));
    }
    // Tiles start at different phases.
    EXPECT_GT(offsets.size(), 5U);
    // One log entry a start, none for the repeated starts.
    size_t started = 0;
    for (const auto& entry : ui::AnimationLog::shared().entries()) {
        if (entry.kind == "layer" && entry.name == "quivering") {
            ++started;
            EXPECT_EQ(entry.options & ui::AnimationOption::Autoreverse,
                      ui::AnimationOption::Autoreverse);
        }
    }
    EXPECT_EQ(started, 40U);
    // An endless swing keeps running when time passes.
    cell->applyLayoutAttributes(editingAttributes(true));
    // Five seconds is fifty times the swing's 0.1 duration, so an animation that ended by itself
    // would be gone by now.
    ui::testing::advance(5);
    EXPECT_TRUE(cell->isQuivering());
}

TEST_F(DraggableCellTest, DeleteButtonSitsOverTheCornerAndRunsItsAction) {
    const auto& button = cell->deleteButton();
    // The button hangs 6 points outside the tile at the top and left. With the tile at (40, 40) it
    // covers 34 to 68 in the window on both axes, so a tap at its centre lands inside both the
    // tile and the window.
    EXPECT_EQ(button->frame(), fnd::Rect(-6, -6, 34, 34));
    EXPECT_EQ(button->superview().get(), cell.get());
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 200, 200));
    window->makeKeyAndVisible();
    cell->setFrame({40, 40, 90, 110});
    window->addSubview(cell);
    cell->setHasDeleteButton(true);
    // Always visible lets the button take taps without putting the tile in edit mode.
    cell->setDeleteButtonAlwaysVisible(true);
    // No action: the tap does nothing.
    EXPECT_TRUE(ui::testing::tap(button));
    int taps = 0;
    cell->setDeleteButtonAction([&taps] { ++taps; });
    ui::testing::tap(button);
    EXPECT_EQ(taps, 1);
    // Reuse clears the action and the flags.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->deleteButtonAction());
    EXPECT_FALSE(cell->hasDeleteButton());
    EXPECT_TRUE(cell->isEditable());
    EXPECT_TRUE(button->isHidden());
}

TEST(DraggableLayoutAttributesTest, EqualOnlyWithEqualFlagsAndCopiesCarryThem) {
    auto plain = ui::CollectionViewLayoutAttributes::forCell({0, 1}, {0, 0, 10, 10});
    auto a = plain;
    auto b = plain;
    CollectionViewDraggableLayoutAttributes::ensure(a).setEditing(true);
    CollectionViewDraggableLayoutAttributes::ensure(b).setEditing(true);
    EXPECT_EQ(a, b);
    // Only b becomes a drop target, so one differing flag is enough to make the two unequal.
    CollectionViewDraggableLayoutAttributes::ensure(b).setDropTarget(true);
    EXPECT_NE(a, b);
    // Attributes without the flags differ from attributes with them.
    EXPECT_NE(a, plain);
    // Copying the attributes has to duplicate the added fields too; if both copies shared them,
    // the change made below would show in b.
    auto copy = b;
    ASSERT_TRUE(CollectionViewDraggableLayoutAttributes::of(copy));
    EXPECT_TRUE(CollectionViewDraggableLayoutAttributes::of(copy)->isDropTarget());
    EXPECT_TRUE(CollectionViewDraggableLayoutAttributes::of(copy)->isEditing());
    // The copy is independent.
    CollectionViewDraggableLayoutAttributes::of(copy)->setEditing(false);
    EXPECT_TRUE(CollectionViewDraggableLayoutAttributes::of(b)->isEditing());
    // Equal flags, different frames: not equal.
    auto moved = a;
    moved.frame.origin.x = 5;
    EXPECT_NE(moved, a);
}

TEST(DragContextTest, ReleasingTheContextTakesItsRecognizerOffTheView) {
    auto view = ui::create<ui::View>(fnd::Rect(0, 0, 10, 10));
    auto context = ui::create<DragContext>();
    auto recognizer = context->longPressGestureRecognizer();
    ASSERT_TRUE(recognizer);
    view->addGestureRecognizer(recognizer);
    ASSERT_EQ(view->gestureRecognizers().size(), 1U);
    // The test still holds the recognizer at this point, so the view's empty list must come from
    // the context's own cleanup.
    context.reset();
    EXPECT_TRUE(view->gestureRecognizers().empty());
}

}  // namespace
}  // namespace orv
