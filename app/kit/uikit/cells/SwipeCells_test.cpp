/*
 * Drives the swipe rows and their button panel with simulated touches and checks where they come
 * to rest. The first fixture registers a recording row as a layout, puts it on a 375-point window
 * and drags it; the recorded widths show the movement, while a shared delegate logs the callbacks
 * in order. The second fixture reuses the window, the delegate and the drag helper for the row
 * with a panel on either side. Most expected numbers follow from the panel's width, which is 158
 * points for three image buttons on a phone.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/cells/SwipeTableViewCell.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// A swipe row that records the revealed width after every change.
class RecordingSwipeRow : public NewSwipeTableViewCell {
public:
    std::vector<double> revealed;
    void swipeInProgress() override {
        // The constraint's constant is the revealed width, so the list traces the whole drag,
        // including the value the row settles at.
        revealed.push_back(cellContentViewRightSpaceConstraint->constant());
    }
};

// Serves both kinds of row and writes their callbacks into one list of strings, so a test can
// compare order and arguments at once. The "right" prefix tells the two-panel row's taps from the
// other's.
class SwipeScreenDelegate : public NewSwipeTableViewCellDelegate,
                            public SwipeTableViewCellDelegate {
public:
    std::vector<std::string> calls;
    void newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell&) override {
        calls.push_back("begin");
    }
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell&) override {
        calls.push_back("end");
    }
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell&,
                                                                  int64_t index,
                                                                  int32_t type) override {
        calls.push_back("tap " + std::to_string(index) + " " + std::to_string(type));
    }
    void swipeTableViewCellRightButtonsPanelClickedButtonIndex(SwipeTableViewCell&, int64_t index,
                                                               int32_t type) override {
        calls.push_back("right tap " + std::to_string(index) + " " + std::to_string(type));
    }
};

class SwipeCellsTest : public testing::UIKitTest {
protected:
    SwipeCellsTest() {
        // The name must match the one newRow asks for. The destructor removes it again, because
        // the registry is reached through static functions and would keep the entry for later
        // tests.
        ui::Layouts::add("RecordingSwipeRow", [](ui::LayoutContext& context) {
            auto cell = context.make<RecordingSwipeRow>();
            CellLayouts::buildSwipeRow(context, *cell);
            return ui::Layouts::TopLevelObjects{cell};
        });
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
    }
    ~SwipeCellsTest() override { ui::Layouts::remove("RecordingSwipeRow"); }

    void useRightToLeft() {
        auto environment = ui::Environment::phone();
        // Call this before making the views under test, so that they are built in the new
        // direction.
        environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        setEnvironment(environment);
    }

    // A row with three image buttons (158 points), on the window.
    std::shared_ptr<RecordingSwipeRow> newRow(int buttons = 3) {
        auto row = ui::Layouts::firstOfClass<RecordingSwipeRow>("RecordingSwipeRow");
        row->setFrame({0, 100, 375, 50});
        // Types start at 1 while button indexes start at 0, so the button at index 2 has type 3.
        for (int type = 1; type <= buttons; ++type) {
            row->rightButtonsPanel->addImageButtonWithType(type);
        }
        row->setDelegate(delegate_);
        window_->addSubview(row);
        // Lays the row out now, so that a drag starts from final frames.
        row->layoutIfNeeded();
        return row;
    }
    // A drag of `dx` across the row's middle, resting before the lift.
    void drag(const std::shared_ptr<ui::View>& row, double dx, int steps = 10) {
        ui::testing::PanOptions options;
        options.steps = steps;
        // Resting before the lift takes the speed out of the gesture, so the distance decides
        // whether the row opens.
        options.holdAtEnd = true;
        ui::testing::pan(row, {dx, 0}, options);
        // Lets the row finish settling, so that tests read its final state.
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::Window> window_;
    // The tests hold the one lasting reference, which lets them reset it and see whether a row
    // kept the delegate alive.
    std::shared_ptr<SwipeScreenDelegate> delegate_ = std::make_shared<SwipeScreenDelegate>();
};

// The phone's 158 points are 3 × 50 + 8, and the tablet's 188 fit 3 × 60 + 8. A tablet panel
// marked narrow goes back to the phone's width.
TEST_F(SwipeCellsTest, PanelWidthsPerDevice) {
    struct Case {
        const char* name;
        ui::Environment environment;
        bool narrow;
        double width;
    };
    const std::vector<Case> cases = {
        {"phone", ui::Environment::phone(), false, 158},
        {"tablet", ui::Environment::pad(), false, 188},
        {"narrow tablet", ui::Environment::pad(), true, 158},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.environment);
        auto panel = ui::create<ButtonsPanel>(fnd::Rect(0, 0, 0, 50));
        panel->setIsNarrow(c.narrow);
        for (int32_t type : {7, 1, 5}) {
            panel->addImageButtonWithType(type);
        }
        // Adding buttons marks the widths as stale, and updating clears the mark.
        EXPECT_TRUE(panel->needUpdateButtonsConstraints());
        panel->updateButtonsConstraints();
        EXPECT_FALSE(panel->needUpdateButtonsConstraints());
        EXPECT_DOUBLE_EQ(panel->frame().width(), c.width);
    }
    // Starts at 99 points to show that the update really shrinks the panel; without buttons the
    // extra 8 points go too.
    auto empty = ui::create<ButtonsPanel>(fnd::Rect(0, 0, 99, 50));
    empty->updateButtonsConstraints();
    EXPECT_DOUBLE_EQ(empty->frame().width(), 0);
}

TEST_F(SwipeCellsTest, PanelLaysOutByTypeAndReportsTapsByInsertion) {
    // Left to right has to run first, because the environment stays switched once it is changed.
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        if (rightToLeft) {
            useRightToLeft();
        }
        auto panel = ui::create<ButtonsPanel>(fnd::Rect(0, 0, 0, 50));
        auto width = panel->widthAnchor().constraintEqualToConstant(0);
        // Delete is added before Paid on purpose: insertion order then differs from type order,
        // and the test can tell which of them governs layout and which governs the reported index.
        auto deleteButton = panel->addImageButtonWithType(ButtonsPanelButtonTypeDelete);
        auto paid = panel->addImageButtonWithType(ButtonsPanelButtonTypePaid);
        // Adding a type that is already there returns the existing button instead of a second one.
        EXPECT_EQ(panel->addImageButtonWithType(ButtonsPanelButtonTypeDelete), deleteButton);
        EXPECT_EQ(panel->buttons().size(), 2u);
        EXPECT_EQ(paid->accessibilityIdentifier(), "panel.Paid");
        EXPECT_EQ(deleteButton->accessibilityIdentifier(), "panel.Delete");
        panel->setWidthConstraint(width);
        // Handing over the constraint sets its constant at once: 2 × 50 + 8 = 108.
        EXPECT_DOUBLE_EQ(width->constant(), 108);
        panel->setFrame({0, 0, 108, 50});
        panel->layoutIfNeeded();
        // Paid (1) comes first on the reading side, delete (7) after it.
        EXPECT_EQ(paid->frame(), rightToLeft ? fnd::Rect(50, 0, 50, 50) : fnd::Rect(0, 0, 50, 50));
        EXPECT_EQ(deleteButton->frame(),
                  rightToLeft ? fnd::Rect(0, 0, 50, 50) : fnd::Rect(50, 0, 50, 50));

        std::vector<std::pair<int64_t, int32_t>> taps;
        panel->setButtonClickHandler(
            [&](int64_t index, int32_t type) { taps.emplace_back(index, type); });
        paid->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        deleteButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        // Paid was added second and reports index 1 with type 1; Delete was added first and
        // reports index 0 with type 7.
        EXPECT_EQ(taps, (std::vector<std::pair<int64_t, int32_t>>{{1, 1}, {0, 7}}));

        panel->removeImageButtonWithType(ButtonsPanelButtonTypeDelete);
        EXPECT_EQ(panel->buttons().size(), 1u);
        // The local pointer keeps the removed button alive, so its missing superview can be
        // checked.
        EXPECT_EQ(deleteButton->superview(), nullptr);
    }
}

TEST_F(SwipeCellsTest, RightToLeftPanelHidesButtonsWithoutRoom) {
    useRightToLeft();
    // The frame is 100 points wide, yet the button gets an empty rectangle: in this direction a
    // frame alone does not give it room.
    auto panel = ui::create<ButtonsPanel>(fnd::Rect(0, 0, 100, 50));
    auto button = panel->addImageButtonWithType(ButtonsPanelButtonTypeCopy);
    panel->layoutIfNeeded();
    EXPECT_EQ(button->frame(), fnd::Rect()) << "no width constraint";
}

TEST_F(SwipeCellsTest, DragOpensPastFortyPercentAndClosesBack) {
    auto row = newRow();
    EXPECT_TRUE(row->rightButtonsPanel->needUpdateButtonsConstraints())
        << "the panel sizes itself when a drag begins";

    // Opening takes 40 % of 158, which is 63.2 points; 120 leaves a wide margin for the event that
    // merely decides the direction.
    drag(row, -120);
    EXPECT_DOUBLE_EQ(row->rightButtonsPanel->widthConstraint()->constant(), 158);
    EXPECT_EQ(row->currentState(), 1);
    EXPECT_DOUBLE_EQ(row->cellContentViewRightSpaceConstraint->constant(), 158);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"begin", "end"}));
    // Intermediate widths count as well: the content must not pass the panel's edge or its own
    // resting place on the way.
    for (double width : row->revealed) {
        EXPECT_GE(width, 0);
        EXPECT_LE(width, 158);
    }

    // From open, the row closes once more than 40 % is pushed back.
    drag(row, 70);
    EXPECT_EQ(row->currentState(), 0);
    EXPECT_DOUBLE_EQ(row->cellContentViewRightSpaceConstraint->constant(), 0);
}

TEST_F(SwipeCellsTest, ShortDragsFallBack) {
    auto row = newRow();
    drag(row, -50);  // below 40 % of 158 once the deciding event is spent
    EXPECT_EQ(row->currentState(), 0);

    drag(row, -150);
    ASSERT_EQ(row->currentState(), 1);
    // At least 158 - 50 = 108 points remain uncovered, above the 94.8 needed.
    drag(row, 50);  // less than 40 % back: stays open (60 % must remain)
    EXPECT_EQ(row->currentState(), 1);
}

// The same stretch, from 63.2 up to 94.8 points, opens a closed row and closes an open one, so the
// outcome depends on the state in which the drag began.
TEST_F(SwipeCellsTest, ClosedRowsOpenFromFortyPercentOpenOnesCloseBelowSixty) {
    auto row = newRow();
    drag(row, -100);
    ASSERT_FALSE(row->revealed.empty());
    // The last entry is the width the row settled at after the lift; the one before it is the
    // width at release.
    const double atRelease = row->revealed[row->revealed.size() - 2];
    ASSERT_GE(atRelease, 0.4 * 158);
    ASSERT_LT(atRelease, 0.6 * 158) << "the drag must end between the two thresholds";
    EXPECT_EQ(row->currentState(), 1);

    // An open row pushed back to between the thresholds closes.
    row->revealed.clear();
    drag(row, 90);
    ASSERT_GE(row->revealed.size(), 2u);
    const double back = row->revealed[row->revealed.size() - 2];
    ASSERT_GE(back, 0.4 * 158);
    ASSERT_LT(back, 0.6 * 158);
    EXPECT_EQ(row->currentState(), 0);
}

TEST_F(SwipeCellsTest, FirstMovementOnlyDecidesTheDirection) {
    auto row = newRow();
    // Four steps make the movements large, about 50 points apiece, so a first step that moved the
    // content would show clearly.
    drag(row, -200, 4);
    ASSERT_FALSE(row->revealed.empty());
    EXPECT_DOUBLE_EQ(row->revealed.front(), 0) << "the deciding event moves nothing";
    // The 200 points of the drag exceed the panel's 158, so the maximum shows the clamp.
    EXPECT_DOUBLE_EQ(*std::max_element(row->revealed.begin(), row->revealed.end()), 158)
        << "clamped to the panel";

    // A drag that heads away from the panel first never opens the row.
    auto other = newRow();
    drag(other, 60, 3);
    EXPECT_EQ(other->currentState(), 0);
    for (double width : other->revealed) {
        EXPECT_DOUBLE_EQ(width, 0);
    }
}

TEST_F(SwipeCellsTest, EmptyPanelNeverOpens) {
    auto row = newRow(0);
    // With a panel of no width there is nothing to uncover, however long the drag.
    drag(row, -300);
    EXPECT_EQ(row->currentState(), 0);
    EXPECT_DOUBLE_EQ(row->cellContentViewRightSpaceConstraint->constant(), 0);
}

TEST_F(SwipeCellsTest, RightToLeftRowsOpenTowardTheRight) {
    useRightToLeft();
    auto row = newRow();
    // The first drag proves that the direction is mirrored and leaves the row closed for the
    // second.
    drag(row, -150);
    EXPECT_EQ(row->currentState(), 0) << "leftward heads away from the panel";
    drag(row, 150);
    EXPECT_EQ(row->currentState(), 1);
    // The constant is the uncovered width, not a signed offset, so it is positive in this
    // direction too.
    EXPECT_DOUBLE_EQ(row->cellContentViewRightSpaceConstraint->constant(), 158);
}

TEST_F(SwipeCellsTest, DisabledRowsAndReuseStayClosed) {
    auto row = newRow();
    row->setDisabledSwipe(true);
    drag(row, -150);
    EXPECT_EQ(row->currentState(), 0);
    row->setDisabledSwipe(false);
    drag(row, -150);
    ASSERT_EQ(row->currentState(), 1);
    // Nothing runs between the reuse and the checks, so the row must close at once and not through
    // an animation.
    row->prepareForReuse();
    EXPECT_EQ(row->currentState(), 0);
    EXPECT_DOUBLE_EQ(row->cellContentViewRightSpaceConstraint->constant(), 0);
}

TEST_F(SwipeCellsTest, PanelTapsReachTheDelegateAndTheRowHoldsItWeakly) {
    auto row = newRow();
    row->rightButtonsPanel->buttons()[2]->sendActionsForControlEvents(
        ui::ControlEvent::TouchUpInside);
    // Index 2 is the third button added, which newRow gave type 3.
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"tap 2 3"}));
    std::weak_ptr<SwipeScreenDelegate> weak = delegate_;
    delegate_.reset();
    EXPECT_TRUE(weak.expired());
    // A tap after the delegate is gone has to pass quietly; reaching the end of the test is the
    // check.
    row->rightButtonsPanel->buttons()[0]->sendActionsForControlEvents(
        ui::ControlEvent::TouchUpInside);
}

// MARK: the two-panel row

class TwoPanelSwipeTest : public SwipeCellsTest {
protected:
    std::shared_ptr<SwipeTableViewCell> twoPanelRow() {
        // Made directly, without a registered layout: this row has both its panels from the start.
        auto row = ui::create<SwipeTableViewCell>();
        row->setFrame({0, 100, 375, 50});
        window_->addSubview(row);
        row->leftButtonsPanel()->addButtonWithColor(cg::Color(0, 0.6, 0, 1), "Paid",
                                                    ButtonsPanelButtonTypePaid);
        row->rightButtonsPanel()->addButtonWithColor(cg::Color(1, 0, 0, 1), "Delete",
                                                     ButtonsPanelButtonTypeDelete);
        row->setDelegate(delegate_);
        row->layoutIfNeeded();
        return row;
    }
};

TEST_F(TwoPanelSwipeTest, SlowDragsOpenPastSixtyPercent) {
    auto row = twoPanelRow();
    // Read from the row instead of being written down, since these buttons carry titles and not
    // the fixed-width images.
    const double right = row->rightButtonsPanelWidth();
    ASSERT_GE(right, 44);
    drag(row, -180);
    // Status 2 means that the right panel is open, 1 the left one, and 0 that the row is closed.
    EXPECT_EQ(row->currentStatus(), 2);
    EXPECT_TRUE(row->isPanelOpened());
    // The content moves left by the panel's width and the panel sits flush with the row's right
    // edge: a width of 80 would give -80 and 295.
    EXPECT_DOUBLE_EQ(row->contentView()->frame().origin.x, -right);
    EXPECT_DOUBLE_EQ(row->rightButtonsPanel()->frame().origin.x, 375 - right);

    drag(row, 150);
    EXPECT_EQ(row->currentStatus(), 0);
    EXPECT_DOUBLE_EQ(row->contentView()->frame().origin.x, 0);
}

TEST_F(TwoPanelSwipeTest, FlicksOpenTowardTheMovement) {
    auto row = twoPanelRow();
    ui::testing::PanOptions flick;
    flick.steps = 3;
    // 30 / 0.02 is 1500 points a second, against a limit of 2 × 375 = 750. There is no rest at the
    // end, so the speed lasts until the lift.
    flick.duration = 0.02;  // 30 points in 0.02 s: far above twice the row width a second
    ui::testing::pan(row, {30, 0}, flick);
    ui::testing::runUntilIdle();
    EXPECT_EQ(row->currentStatus(), 1) << "a flick opens even a little uncovered panel";

    // Speed alone does not pick the result: from an open left panel the leftward flick stops at
    // closed and does not go on to the right panel.
    ui::testing::pan(row, {-30, 0}, flick);
    ui::testing::runUntilIdle();
    EXPECT_EQ(row->currentStatus(), 0) << "a flick the other way from an open panel closes it";
}

TEST_F(TwoPanelSwipeTest, UnsupportedDirectionLeavesTheRowInPlace) {
    auto row = twoPanelRow();
    // The direction names the way the content moves, so the row still opens its right panel with a
    // leftward drag.
    row->setSupportedDirection(SwipeTableViewCell::kDirectionLeft);
    drag(row, 200);
    EXPECT_EQ(row->currentStatus(), 0);
    EXPECT_DOUBLE_EQ(row->contentView()->frame().origin.x, 0);
    drag(row, -200);
    EXPECT_EQ(row->currentStatus(), 2);
}

TEST_F(TwoPanelSwipeTest, RightToLeftDragsMoveTheSameWay) {
    useRightToLeft();
    auto row = twoPanelRow();
    // Unlike the one-panel row, this one does not mirror: a rightward drag still uncovers the left
    // panel, which stays at x = 0.
    drag(row, 200);
    EXPECT_EQ(row->currentStatus(), 1);
    EXPECT_DOUBLE_EQ(row->contentView()->frame().origin.x, row->leftButtonsPanelWidth());
    EXPECT_DOUBLE_EQ(row->leftButtonsPanel()->frame().origin.x, 0);
}

TEST_F(TwoPanelSwipeTest, DelegateIsWeakAndPanelTapsReachIt) {
    auto row = twoPanelRow();
    row->rightButtonsPanel()->buttons()[0]->sendActionsForControlEvents(
        ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"right tap 0 7"}));
    std::weak_ptr<SwipeScreenDelegate> weak = delegate_;
    delegate_.reset();
    EXPECT_TRUE(weak.expired()) << "the row must not keep its screen alive";
    // With the last owner gone the row reports no delegate, not a dangling one.
    EXPECT_EQ(row->delegate(), nullptr);
}

}  // namespace
}  // namespace orv
