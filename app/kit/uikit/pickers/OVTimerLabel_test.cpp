#include "app/kit/uikit/pickers/OVTimerLabel.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

TEST(OVTimerLabelTextTest, ShowsWholeMinutesAndSecondsWithLeadingZeros) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},   {0.9, "00:00"},  {59.99, "00:59"}, {90.8, "01:30"},
        {600, "10:00"}, {3600, "60:00"}, {-5, "00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(OVTimerLabel::timeText(seconds), text) << seconds;
    }
}

class OVTimerLabelTest : public testing::UIKitTest {
protected:
    OVTimerLabelTest() {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        label_ = ui::create<OVTimerLabel>(fnd::Rect(10, 10, 100, 20));
        window_->addSubview(label_);
    }
    // Moves the clock on tick by tick.
    static void wait(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            ui::testing::advance(0.1);
        }
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVTimerLabel> label_;
};

TEST_F(OVTimerLabelTest, CountsDownEveryTenthAndHidesAtTheEnd) {
    EXPECT_TRUE(label_->isHidden());
    label_->setCountDownDuration(90);
    label_->startCounting();
    EXPECT_FALSE(label_->isHidden());
    EXPECT_TRUE(label_->isCounting());
    EXPECT_EQ(label_->text(), "01:30");
    wait(0.5);
    EXPECT_EQ(label_->text(), "01:30");
    wait(0.5);
    EXPECT_EQ(label_->text(), "01:29");
    wait(88.9);
    EXPECT_EQ(label_->text(), "00:00");
    EXPECT_TRUE(label_->isCounting());
    wait(1.0);
    EXPECT_EQ(label_->text(), "00:00");
    EXPECT_FALSE(label_->isCounting());
    EXPECT_TRUE(label_->isHidden());
}

TEST_F(OVTimerLabelTest, StartingAgainRestartsWithOneTimer) {
    label_->setCountDownDuration(90);
    label_->startCounting();
    wait(10);
    EXPECT_EQ(label_->text(), "01:20");
    label_->startCounting();
    EXPECT_EQ(label_->text(), "01:30");
    wait(5);
    EXPECT_EQ(label_->text(), "01:25");
    // Once stopped nothing ticks on: a second, forgotten timer would write
    // the time again.
    label_->stopCounting();
    EXPECT_EQ(label_->text(), "00:00");
    EXPECT_TRUE(label_->isHidden());
    wait(1);
    EXPECT_EQ(label_->text(), "00:00");
}

TEST_F(OVTimerLabelTest, EndDatesAndVisibilityRules) {
    // An end date counts to that moment whenever the counting starts.
    label_->setCountDownEndDate(fnd::Date::now().addingTimeInterval(30));
    wait(10);
    label_->startCounting();
    EXPECT_EQ(label_->text(), "00:20");

    // An end already past stops at the first tick.
    label_->setCountDownEndDate(fnd::Date::now().addingTimeInterval(-1));
    label_->startCounting();
    EXPECT_FALSE(label_->isCounting());
    EXPECT_TRUE(label_->isHidden());
    EXPECT_EQ(label_->text(), "00:00");

    // Without hiding the label stays visible at zero.
    label_->setHidesWhenStopped(false);
    EXPECT_TRUE(label_->isHidden());
    label_->setHidden(false);
    label_->setCountDownDuration(2);
    label_->startCounting();
    wait(3);
    EXPECT_FALSE(label_->isHidden());
    EXPECT_EQ(label_->text(), "00:00");

    // Turning hiding on again applies the rule at once; so does moving into
    // a window.
    label_->setHidesWhenStopped(true);
    EXPECT_TRUE(label_->isHidden());
    label_->removeFromSuperview();
    label_->setHidden(false);
    window_->addSubview(label_);
    EXPECT_TRUE(label_->isHidden());
}

}  // namespace
}  // namespace orv
