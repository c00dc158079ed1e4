/*
 * Loads the period view from its layout and checks field texts, focus and clear button against a
 * host that only records. The three handlers add a word each to calls_, so one list shows both
 * which of them ran and in what order.
 */
#include "app/kit/uikit/pickers/CustomDatePeriodView.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class CustomDatePeriodViewTest : public testing::UIKitTest {
protected:
    CustomDatePeriodViewTest() {
        view_ = ui::Layouts::firstOfClass<CustomDatePeriodView>(CustomDatePeriodView::kClassName);
        view_->setShowDatePickerAction(
            [this](bool start) { calls_.push_back(start ? "show begin" : "show end"); });
        view_->setHideDatePickerAction([this] { calls_.push_back("hide"); });
        view_->setClearEndDate([this] { calls_.push_back("cleared"); });
    }
    std::shared_ptr<CustomDatePeriodView> view_;
    std::vector<std::string> calls_;
};

TEST_F(CustomDatePeriodViewTest, ShowsTheDatesAndAnOpenEnd) {
    const fnd::Date begin(1700000000);
    view_->setShowClearEndButtonIfNeed(true);
    view_->setStartDate(begin);
    // Thirty days of 86,400 seconds after the begin; the button needs both this date and the flag
    // set above.
    view_->setEndDate(begin.addingTimeInterval(86400 * 30));
    EXPECT_EQ(view_->startField()->text(),
              OVDateFormatters::dateFormatterMediumDate()->stringFromDate(begin));
    EXPECT_FALSE(view_->clearButton()->isHidden());
    EXPECT_EQ(view_->startField()->attributedPlaceholder()->string(), "Begin");
    EXPECT_EQ(view_->endField()->attributedPlaceholder()->string(), "End");

    view_->setEndDate(std::nullopt);
    EXPECT_EQ(view_->endField()->text(), "Once");
    // The flag is still on, so it is the missing end date that hides the button.
    EXPECT_TRUE(view_->clearButton()->isHidden());
    view_->setStartDate(std::nullopt);
    EXPECT_EQ(view_->startField()->text(), "");
}

TEST_F(CustomDatePeriodViewTest, TapsMoveTheFocusAndAskTheHost) {
    view_->startFieldTap();
    EXPECT_TRUE(view_->isStartDateFocused());
    EXPECT_TRUE(view_->startField()->isHighlighted());
    view_->endFieldTap();
    EXPECT_FALSE(view_->isStartDateFocused());
    EXPECT_TRUE(view_->isEndDateFocused());
    view_->endFieldTap();
    EXPECT_FALSE(view_->isEndDateFocused());
    view_->startFieldTap();
    view_->startFieldTap();
    // Five taps, five calls: moving from begin to end gives no hide, while a second tap on the
    // same field does.
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"show begin", "show end", "hide", "show begin", "hide"}));
}

TEST_F(CustomDatePeriodViewTest, ClearingAFocusedEndHidesThePickerFirst) {
    view_->setShowClearEndButtonIfNeed(true);
    view_->setEndDate(fnd::Date(1700000000));
    view_->endFieldTap();
    // Drops the call made by the tap that set the focus, so the list holds only what clearing
    // causes.
    calls_.clear();
    view_->clearButtonTap();
    EXPECT_FALSE(view_->endDate());
    EXPECT_FALSE(view_->isEndDateFocused());
    EXPECT_TRUE(view_->clearButton()->isHidden());
    EXPECT_EQ(calls_, (std::vector<std::string>{"hide", "cleared"}));

    // Without focus only the clearing is reported.
    view_->setEndDate(fnd::Date(1700000000));
    calls_.clear();
    // Sent through the button and not by calling clearButtonTap(), so the layout's connection
    // between the two is checked as well.
    view_->clearButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(calls_, (std::vector<std::string>{"cleared"}));
}

}  // namespace
}  // namespace orv
