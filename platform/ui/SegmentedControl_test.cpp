/*
 * Drives a three-segment control inside a key window with simulated taps and direct calls, and
 * checks the selection, the events sent and the segment frames. The fixture logs the selected
 * index at each ValueChanged, so one list shows both how often the event fired and what a handler
 * saw.
 */
#include "platform/ui/SegmentedControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

class SegmentedControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>();
        window_->makeKeyAndVisible();
        control_ = SegmentedControl::controlWithItems({"Day", "Week", "Month"});
        // Replaces the size fitted to the titles, so each of the three segments is 100 wide.
        control_->setFrame(fnd::Rect(0, 100, 300, 32));
        window_->addSubview(control_);
        control_->addAction(ControlEvent::ValueChanged, [this](Control&) {
            changes_.push_back(control_->selectedSegmentIndex());
        });
    }
    // Taps the middle of a segment.
    void tapSegment(size_t index) {
        // The frame is in the control's coordinates and the tap goes to the window, hence the
        // conversion; 16 is half the control's height of 32.
        const fnd::Rect frame = control_->rectForSegmentAtIndex(index);
        testing::tapAt(window_, control_->convertPointToView(
                                    {frame.origin.x + frame.width() / 2, 16}, window_.get()));
        testing::advance(1);
    }
    // Declared first, so it is constructed before the window and control and destroyed after them.
    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<SegmentedControl> control_;
    std::vector<int64_t> changes_;
};

TEST_F(SegmentedControlTest, TapsSelectSegmentsAndCodeDoesNotSend) {
    EXPECT_EQ(control_->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    tapSegment(1);
    tapSegment(1);  // already selected: nothing new
    tapSegment(2);
    EXPECT_EQ(changes_, (std::vector<int64_t>{1, 2}));

    // Neither the selection from code nor the tap on the disabled segment may add to the two
    // logged changes.
    control_->setSelectedSegmentIndex(0);
    control_->setEnabled(false, 1);
    tapSegment(1);
    EXPECT_EQ(control_->selectedSegmentIndex(), 0);
    EXPECT_EQ(changes_.size(), 2u);

    // Momentary: every tap sends, nothing stays selected.
    control_->setMomentary(true);
    // The log gains kNoSegment twice because the selection is cleared before the event is sent.
    tapSegment(2);
    tapSegment(2);
    EXPECT_EQ(changes_, (std::vector<int64_t>{1, 2, SegmentedControl::kNoSegment,
                                              SegmentedControl::kNoSegment}));
}

TEST_F(SegmentedControlTest, SegmentsKeepTheSelectionAndShareTheWidth) {
    control_->setSelectedSegmentIndex(1);
    control_->insertSegmentWithTitle("Year", 0, false);
    EXPECT_EQ(control_->selectedSegmentIndex(), 2);  // still "Week"
    // The row is now Year, Day, Week, Month, so this removes the selected Week and leaves Month at
    // index 2.
    control_->removeSegmentAtIndex(2, false);
    EXPECT_EQ(control_->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    control_->setSelectedSegmentIndex(7);
    EXPECT_EQ(control_->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    EXPECT_EQ(control_->titleForSegmentAtIndex(2), "Month");

    // Three segments of 100 points; a fixed one keeps its width.
    EXPECT_EQ(control_->rectForSegmentAtIndex(1), fnd::Rect(100, 0, 100, 32));
    // The other two share 300 - 60 = 240, so segment 2 starts at 60 + 120 = 180 and contains the
    // point at 200.
    control_->setWidth(60, 0);
    EXPECT_EQ(control_->rectForSegmentAtIndex(0), fnd::Rect(0, 0, 60, 32));
    EXPECT_EQ(control_->rectForSegmentAtIndex(2), fnd::Rect(180, 0, 120, 32));
    EXPECT_EQ(control_->segmentIndexAtPoint({200, 10}), 2);
}

}  // namespace
}  // namespace ui
