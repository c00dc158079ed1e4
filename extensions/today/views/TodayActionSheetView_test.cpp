/*
 * Loads the sheet from its layout and checks its sizes, its colours and the timing of its answer.
 * A recording delegate collects the answers, and the tests move time on themselves with advance,
 * so the half second is checked just before and just after it ends. Presses arrive either as taps
 * in a window or as events sent straight to a button.
 */
#include "extensions/today/views/TodayActionSheetView.h"

#include <gtest/gtest.h>

#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/today/ExtensionContext.h"
#include "platform/today/WidgetProviding.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv::today {
namespace {

// Keeps every answer in order, so a repeated one shows up as a second entry.
class RecordingSheetDelegate : public TodayActionSheetViewDelegate {
public:
    void actionSheetDidSelectButton(int64_t button) override { answers.push_back(button); }
    std::vector<int64_t> answers;
};

// Joins both bases because preferredHeight finds the widget side by a dynamic cast from the view
// controller.
class SheetWidgetController : public ui::ViewController, public nc::WidgetProviding {};

class ActionSheetTest : public testing::TodayViewsTest {
protected:
    // Configures in the order the sheet needs: load, frame, texts.
    std::shared_ptr<TodayActionSheetView> makeSheet(bool three) {
        auto sheet = TodayActionSheetView::loadFromNib();
        // An expectation, because gtest's fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(sheet);
        // The width of 320 is what makes half the sheet 160 in the compact case with three
        // choices.
        sheet->setFrame(fnd::Rect(0, 0, 320, 235));
        sheet->configure("Rent: $40.00", delegate, "One", "Two",
                         three ? std::optional<std::string>("Three") : std::nullopt);
        return sheet;
    }
    // Owned by the fixture, since the sheet keeps only a weak reference.
    std::shared_ptr<RecordingSheetDelegate> delegate = std::make_shared<RecordingSheetDelegate>();
};

// The last two numbers of a case belong to different constraints: nextTop and nextLeft with three
// choices, button2Top and cancelTop with two.
TEST_F(ActionSheetTest, HeightAndConstraintsFollowTheModeAndTheChoices) {
    struct Case {
        std::optional<nc::DisplayMode> mode;  // none: a controller without a context
        bool three;
        double height;
        double titleTop;
        double button1Top;
        double second;
        double third;
    };
    // The expected 160 stands where the table in the sheet holds -1, so this row covers the
    // conversion to half the width. The last row repeats the expanded values for a controller
    // without a context.
    const Case cases[] = {
        {nc::DisplayMode::expanded, true, 235, 0, 16, 14, 12},
        {nc::DisplayMode::expanded, false, 197, 0, 14, 14, -30},
        {nc::DisplayMode::compact, true, 235, -40, 25, -82, 160},
        {nc::DisplayMode::compact, false, 197, -40, 11, 4, -40},
        {std::nullopt, false, 197, 0, 14, 14, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode ? int(*c.mode) : -1) + (c.three ? " three" : " two"));
        auto sheet = makeSheet(c.three);
        auto controller = ui::create<SheetWidgetController>();
        // Without a mode the controller keeps no context, which is the fallback to expanded.
        if (c.mode) {
            auto context = std::make_shared<nc::ExtensionContext>();
            context->setWidgetActiveDisplayMode(*c.mode);
            controller->setExtensionContext(context);
        }
        EXPECT_EQ(sheet->preferredHeight(*controller), c.height);
        EXPECT_EQ(sheet->numberOfButton(), c.three ? 3 : 2);
        EXPECT_EQ(sheet->titleTopConstraint()->constant(), c.titleTop);
        EXPECT_EQ(sheet->button1TopConstraint()->constant(), c.button1Top);
        if (c.three) {
            EXPECT_EQ(sheet->nextTopConstraint()->constant(), c.second);
            EXPECT_EQ(sheet->nextLeftConstraint()->constant(), c.third);
        } else {
            EXPECT_EQ(sheet->button2TopConstraint()->constant(), c.second);
            EXPECT_EQ(sheet->cancelTopConstraint()->constant(), c.third);
        }
        EXPECT_EQ(sheet->checkButton(3)->isHidden(), !c.three);
        EXPECT_EQ(sheet->textButton(3)->isHidden(), !c.three);
    }
}

TEST_F(ActionSheetTest, TheSheetTakesItsThemesColoursAndTexts) {
    // Set before the sheet is made, because the colours are chosen while it loads.
    setSuiteTheme(6);
    auto sheet = makeSheet(true);
    const cg::Color pink = testing::rgb255(245, 105, 145);
    EXPECT_EQ(sheet->titleLabel()->text(), "Rent: $40.00");
    EXPECT_EQ(sheet->titleLabel()->textColor(), pink);
    EXPECT_EQ(sheet->titleBackgroundView()->backgroundColor(),
              todayColor(TodayColorRole::sheetTitleBackground, 6));
    EXPECT_EQ(sheet->theCancelButton()->titleForState(ui::ControlStates::Normal),
              std::optional<std::string>("Cancel"));
    EXPECT_EQ(sheet->theCancelButton()->titleColorForState(ui::ControlStates::Normal), pink);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(sheet->checkButton(n)->tintColor(), pink) << n;
        EXPECT_EQ(sheet->textButton(n)->titleColorForState(ui::ControlStates::Normal), pink) << n;
    }
    EXPECT_EQ(sheet->textButton(3)->titleForState(ui::ControlStates::Normal),
              std::optional<std::string>("Three"));
}

// A choice disables everything, fades the others over 0.3 s, ticks its box and answers half a
// second later, once: a second tap within the half second changes nothing.
TEST_F(ActionSheetTest, AChoiceAnswersOnceAfterHalfASecond) {
    // The tap looks for a button by its identifier on screen, so the sheet has to sit in a
    // visible, laid out window.
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto sheet = makeSheet(true);
    window->addSubview(sheet);
    window->layoutIfNeeded();
    // Emptied so that the count of one below covers the choice's animation alone.
    ui::AnimationLog::shared().clear();
    ASSERT_TRUE(ui::testing::tap("today.sheet.choice.2"));
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    EXPECT_EQ(ui::AnimationLog::shared().last().duration, 0.3);
    for (int n : {1, 3}) {
        EXPECT_EQ(sheet->checkButton(n)->alpha(), 0) << n;
        EXPECT_EQ(sheet->textButton(n)->alpha(), 0) << n;
    }
    // The chosen row stays fully visible while the rest fades.
    EXPECT_EQ(sheet->textButton(2)->alpha(), 1);
    EXPECT_EQ(sheet->theCancelButton()->alpha(), 0);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_FALSE(sheet->checkButton(n)->isUserInteractionEnabled());
        EXPECT_FALSE(sheet->textButton(n)->isUserInteractionEnabled());
    }
    EXPECT_FALSE(sheet->theCancelButton()->isUserInteractionEnabled());
    EXPECT_EQ(sheet->checkButton(2)->imageForState(ui::ControlStates::Normal)->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);

    ui::testing::advance(0.2);
    // The frame is relative to the sheet, but the sheet sits at the window's origin, so its centre
    // is also the right point in the window.
    const fnd::Rect cancel = sheet->theCancelButton()->frame();
    ui::testing::tapAt(window, fnd::Point(cancel.origin.x + cancel.size.width / 2,
                                           cancel.origin.y + cancel.size.height / 2));
    // Time now stands at 0.2 + 0.29 = 0.49 s, just short of the answer; the next step takes it to
    // 0.51 s.
    ui::testing::advance(0.29);
    EXPECT_TRUE(delegate->answers.empty());
    ui::testing::advance(0.02);
    EXPECT_EQ(delegate->answers, std::vector<int64_t>{2});
    // The fixture still owns the delegate, so null here means the sheet dropped it, not that it
    // expired.
    EXPECT_FALSE(sheet->delegate());
    // Goes well past 0.7 s, when an answer to the second tap would have come.
    ui::testing::advance(1);
    EXPECT_EQ(delegate->answers, std::vector<int64_t>{2});
}

// Sends the event to the button directly, so no window is needed. The loop includes the hidden
// third box, which fades with the others.
TEST_F(ActionSheetTest, CancelFadesEveryChoiceAndKeepsItself) {
    auto sheet = makeSheet(false);
    sheet->theCancelButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(sheet->checkButton(n)->alpha(), 0) << n;
    }
    EXPECT_EQ(sheet->theCancelButton()->alpha(), 1);
    // Exactly the delay, which shows that the answer is due at 0.5 s and not after it.
    ui::testing::advance(0.5);
    EXPECT_EQ(delegate->answers, std::vector<int64_t>{0});
}

}  // namespace
}  // namespace orv::today
