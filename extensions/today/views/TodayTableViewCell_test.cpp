/*
 * Checks the payment row and the add row of the Today list on views loaded from their registered
 * layouts. The fixture makes a row, gives it a recording delegate and lays it out. The tests then
 * fill it with payments dated relative to the present, tap it or press its panel buttons, and read
 * back constraints, frames, colours and recorded calls. Expected colours are looked up with the
 * theme index the test has set, so a theme has to be set before the row that should show it is
 * filled.
 */
#include "extensions/today/views/TodayTableViewCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "extensions/today/views/TodayAddTableViewCell.h"
#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today {
namespace {

// One recorder stands in for the owner of both kinds of row, so a single fixture member serves
// every test here. Expansions and adds are only counted, while actions are kept in order, so a
// test can compare both their number and their content.
class RecordingRowDelegate : public TodayTableViewCellDelegate,
                             public TodayAddTableViewCellDelegate {
public:
    void todayCellDidExpand(TodayTableViewCell& /*cell*/) override { ++expansions; }
    void todayCell(TodayTableViewCell& /*cell*/, const TodayTransactionAction& action) override {
        actions.push_back(action);
    }
    void todayAddCellDidTapAdd(TodayAddTableViewCell& /*cell*/) override { ++adds; }
    int expansions = 0;
    int adds = 0;
    std::vector<TodayTransactionAction> actions;
};

// The date is worked out from the clock at each call: -60 gives a payment a minute overdue, 3600
// one planned an hour ahead. Two calls with the same offset therefore give slightly different
// instants that normally format to the same day.
std::shared_ptr<TodayTransaction> payment(double secondsFromNow, bool income, bool expense) {
    auto transaction = std::make_shared<TodayTransaction>();
    transaction->name = "Rent";
    transaction->amount = "$40.00";
    transaction->imageName = "101";
    transaction->date = fnd::Date(fnd::Date::now().timeIntervalSince1970() + secondsFromNow);
    transaction->isIncome = income;
    transaction->isExpense = expense;
    return transaction;
}

class TodayRowTest : public testing::TodayViewsTest {
protected:
    // Each call loads a fresh row, so the cases of a loop do not inherit expansion, badge width or
    // hidden views from one another. The first layout gives the views real frames before a test
    // fills the row.
    std::shared_ptr<TodayTableViewCell> makeRow() {
        auto row = ui::Layouts::firstOfClass<TodayTableViewCell>(TodayTableViewCell::kClassName);
        EXPECT_TRUE(row);
        row->setDelegate(delegate);
        row->layoutIfNeeded();
        return row;
    }
    // The payment row holds its delegate weakly, so this member is what keeps the recorder alive.
    // It is shared by the rows a test makes, and its counts add up across them unless the test
    // clears them.
    std::shared_ptr<RecordingRowDelegate> delegate = std::make_shared<RecordingRowDelegate>();
};

// The space kept right of the title is the badge's width plus 38 (8 + 12 + 18). A longest amount
// of 105 is used as it is and gives 143; 200 is cut to 140 and gives 178; 20 is raised to 50 and
// gives 88.
TEST_F(TodayRowTest, TheBadgeWidthIsTheWidestAmountWithinFiftyAndOneHundredForty) {
    struct Case {
        double maxSumLength;
        double width;
        double titleSpace;
    };
    const Case cases[] = {
        {50, 50, 88},
        {105, 105, 143},
        {200, 140, 178},
        {20, 50, 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxSumLength);
        auto row = makeRow();
        row->configure(payment(3600, false, true), c.maxSumLength);
        EXPECT_EQ(row->sumWidthLayoutConstraint()->constant(), c.width);
        EXPECT_EQ(row->titleRightSpaceLayoutConstraint()->constant(), c.titleSpace);
        // The frame can be read without a layout call because configure lays the row out itself;
        // configureForTable would leave the old frame here.
        EXPECT_EQ(row->sumBackgroundView()->frame().size.width, c.width);
        // Not a number keeps what the row has.
        row->configure(payment(3600, false, true), std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(row->sumWidthLayoutConstraint()->constant(), c.width);
    }
}

// A kind colour needs exactly one of the two flags. With both set, or neither, the badge and its
// text fall back to the default pair.
TEST_F(TodayRowTest, TheBadgeColourFollowsIncomeAndExpenseFlags) {
    struct Case {
        bool income;
        bool expense;
        TodayColorRole background;
        TodayColorRole text;
    };
    const Case cases[] = {
        {true, false, TodayColorRole::incomeSumBackground, TodayColorRole::incomeSumText},
        {false, true, TodayColorRole::expenseSumBackground, TodayColorRole::expenseSumText},
        {false, false, TodayColorRole::defaultSumBackground, TodayColorRole::defaultSumText},
        {true, true, TodayColorRole::defaultSumBackground, TodayColorRole::defaultSumText},
    };
    setSuiteTheme(6);
    for (const Case& c : cases) {
        // The trace shows the two flags as digits, so "10" is the income case and "11" the one
        // with both flags.
        SCOPED_TRACE(std::to_string(c.income) + std::to_string(c.expense));
        auto row = makeRow();
        row->configure(payment(3600, c.income, c.expense), 50);
        EXPECT_EQ(row->sumBackgroundView()->backgroundColor(), todayColor(c.background, 6));
        EXPECT_EQ(row->sumLabel()->textColor(), todayColor(c.text, 6));
        EXPECT_EQ(row->sumLabel()->text(), "$40.00");
        EXPECT_EQ(row->titleLabel()->text(), "Rent");
    }
}

// A payment a minute old is overdue: its date and icon take the overdue colour; one an hour
// ahead takes the main colour.
TEST_F(TodayRowTest, OverduePaymentsShowTheOverdueColour) {
    setSuiteTheme(3);
    for (double offset : {-60.0, 3600.0}) {
        SCOPED_TRACE(offset);
        auto row = makeRow();
        row->configure(payment(offset, false, true), 50);
        const cg::Color expected = todayColor(
            offset < 0 ? TodayColorRole::overdue : TodayColorRole::main, 3);
        EXPECT_EQ(row->subtitleLabel()->textColor(), expected);
        EXPECT_EQ(row->transactionTypeImageView()->tintColor(), expected);
        // An assertion rather than an expectation, because the next check reads through the image
        // pointer.
        ASSERT_TRUE(row->transactionTypeImageView()->image());
        // Only a picture in template rendering is drawn in the tint, so without this the tint
        // checked above would not show.
        EXPECT_EQ(row->transactionTypeImageView()->image()->renderingMode(),
                  cg::ImageRenderingMode::AlwaysTemplate);
        EXPECT_FALSE(row->subtitleLabel()->text().empty());
        // The constraint follows the width of the date text, and after the layout in configure the
        // label's frame must agree with it.
        EXPECT_EQ(row->subtitleWidthLayoutConstraint()->constant(),
                  row->subtitleLabel()->frame().size.width);
    }
    // Guards the loop above: if the theme gave both roles the same colour, the checks could not
    // tell an overdue payment from a planned one.
    EXPECT_NE(todayColor(TodayColorRole::overdue, 3), todayColor(TodayColorRole::main, 3));
}

// Every selection toggles the panel over 0.2 s with the ease-out curve; only an opening tells the
// delegate; a deselection does nothing.
TEST_F(TodayRowTest, EachTapTogglesThePanelAndOnlyOpeningIsReported) {
    auto row = makeRow();
    row->configure(payment(3600, false, true), 50);
    // Drops whatever loading and filling the row may have logged, so the count of one below
    // belongs to the tap alone.
    ui::AnimationLog::shared().clear();
    row->setSelected(true, false);
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    EXPECT_EQ(ui::AnimationLog::shared().last().duration, 0.2);
    // The animation curve sits in two bits of the options, 16 and 17. The mask keeps just those,
    // so other options set on the animation do not disturb the comparison.
    EXPECT_EQ(ui::AnimationLog::shared().last().options & (3ULL << 16),
              ui::AnimationOption::CurveEaseOut);
    EXPECT_TRUE(row->isExpandedState());
    // An open row has its right space equal to the panel's width, which moves the content left by
    // the same amount, so its origin becomes minus that width.
    EXPECT_EQ(row->cellContentViewRightSpaceConstraint()->constant(),
              row->widthConstraint()->constant());
    EXPECT_EQ(row->cellContentView()->frame().origin.x, -row->widthConstraint()->constant());
    EXPECT_EQ(delegate->expansions, 1);
    // Deselecting must not close the row; the next selection does. Were a deselection to toggle as
    // well, a tap followed by the table's deselect would open and close the panel at once.
    row->setSelected(false, false);
    EXPECT_TRUE(row->isExpandedState());
    row->setSelected(true, false);
    EXPECT_FALSE(row->isExpandedState());
    EXPECT_EQ(row->cellContentView()->frame().origin.x, 0);
    // Still one: the closing tap went through the same method without reporting.
    EXPECT_EQ(delegate->expansions, 1);
}

// A reload hands a row a new payment object that mostly shows what the row shows: the row then
// takes the object but leaves its views, and so its layout, alone. Any difference in what the
// row shows (name, amount, picture, date, overdue or not, kind, theme) is taken at once.
TEST_F(TodayRowTest, AGivenPaymentShowingTheSameLeavesTheRowAsItIs) {
    // Each case edits one thing a row shows and names the check that proves it was taken over. The
    // theme travels beside the payment because it is stored on the view and not in the
    // transaction.
    struct Case {
        const char* name;
        std::function<void(TodayTransaction&)> change;
        int64_t theme;
        std::function<void(TodayTableViewCell&)> check;
    };
    // Formats the expected date as a medium date without a time, so the comparison is by day and
    // the few moments between making the payment and checking it normally do not matter.
    const auto subtitleOf = [](double secondsFromNow) {
        return fnd::DateFormatter::localizedStringFromDate(
            fnd::Date(fnd::Date::now().timeIntervalSince1970() + secondsFromNow),
            fnd::DateFormatterStyle::Medium, fnd::DateFormatterStyle::None);
    };
    const Case cases[] = {
        {"name", [](TodayTransaction& t) { t.name = "Water"; }, 3,
         [](TodayTableViewCell& row) { EXPECT_EQ(row.titleLabel()->text(), "Water"); }},
        {"amount", [](TodayTransaction& t) { t.amount = "$1,250.00"; }, 3,
         [](TodayTableViewCell& row) { EXPECT_EQ(row.sumLabel()->text(), "$1,250.00"); }},
        {"picture", [](TodayTransaction& t) { t.imageName = ""; }, 3,
         [](TodayTableViewCell& row) { EXPECT_FALSE(row.transactionImageView()->image()); }},
        {"date",
         [](TodayTransaction& t) {
             // Three days ahead changes the formatted day while the payment stays planned, so the
             // date text is the only thing that differs.
             t.date = fnd::Date(t.date.timeIntervalSince1970() + 3 * 86400);
         },
         3,
         [subtitleOf](TodayTableViewCell& row) {
             EXPECT_EQ(row.subtitleLabel()->text(), subtitleOf(3600 + 3 * 86400));
         }},
        {"overdue",
         [](TodayTransaction& t) {
             // One second in the past is enough to turn the planned payment overdue.
             t.date = fnd::Date(fnd::Date::now().timeIntervalSince1970() - 1);
         },
         3,
         [](TodayTableViewCell& row) {
             EXPECT_EQ(row.subtitleLabel()->textColor(), todayColor(TodayColorRole::overdue, 3));
         }},
        {"kind", [](TodayTransaction& t) { t.isIncome = true, t.isExpense = false; }, 3,
         [](TodayTableViewCell& row) {
             EXPECT_EQ(row.sumBackgroundView()->backgroundColor(),
                       todayColor(TodayColorRole::incomeSumBackground, 3));
         }},
        {"theme", [](TodayTransaction&) {}, 6,
         [](TodayTableViewCell& row) {
             EXPECT_EQ(row.titleLabel()->textColor(), todayColor(TodayColorRole::main, 6));
             EXPECT_EQ(row.sumBackgroundView()->backgroundColor(),
                       todayColor(TodayColorRole::expenseSumBackground, 6));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins in theme 3; the last one then gives its row theme 6, which makes the
        // theme the only difference.
        setSuiteTheme(3);
        auto row = makeRow();
        // This way of filling leaves the layout to the caller. The explicit call after it clears
        // the pending layout of the first fill, which would otherwise make the needsLayout checks
        // below fail.
        row->configureForTable(payment(3600, false, true), 50);
        row->layoutIfNeeded();
        const fnd::Rect subtitleFrame = row->subtitleLabel()->frame();

        // A new object with the same visible content. Its instant differs a little from the first
        // one's, but the row compares the formatted date text, so it still counts as unchanged.
        auto same = payment(3600, false, true);
        row->configureForTable(same, 50);
        // The new object is taken although no view changes, so that item() gives the payment of
        // the latest reload and not an equal-looking older one.
        EXPECT_EQ(row->item(), same);
        EXPECT_FALSE(row->needsLayout());
        // The content view is asked separately because each view carries its own layout flag.
        EXPECT_FALSE(row->cellContentView()->needsLayout());
        EXPECT_EQ(row->subtitleLabel()->frame(), subtitleFrame);
        EXPECT_EQ(row->titleLabel()->text(), "Rent");

        auto changed = payment(3600, false, true);
        c.change(*changed);
        // The theme is stored before the row is filled, since the fill compares it with the theme
        // last shown. In the other cases this stores 3 again and changes nothing.
        TodayViewTheme::setTheme(*row, c.theme);
        row->configureForTable(changed, 50);
        EXPECT_EQ(row->item(), changed);
        // The checks run without another layout: texts, colours and pictures are set by the fill
        // itself.
        c.check(*row);
    }
}

// A wide badge slides out of the row: it and its amount hide, and the picture shows again.
TEST_F(TodayRowTest, ASlidOutBadgeHidesWithItsAmount) {
    struct Case {
        double maxSumLength;
        bool badgeHidden;
    };
    // At 50 the badge still has room after the content has slid aside; at 140 it does not, and
    // badge and amount must disappear together.
    for (const Case& c : {Case{50, false}, Case{140, true}}) {
        SCOPED_TRACE(c.maxSumLength);
        auto row = makeRow();
        row->configure(payment(3600, false, true), c.maxSumLength);
        row->applyExpandedState(true);
        EXPECT_EQ(row->sumBackgroundView()->isHidden(), c.badgeHidden);
        EXPECT_EQ(row->sumLabel()->isHidden(), c.badgeHidden);
        // The picture is checked here only for the wide badge; for the narrow one the test makes
        // no claim about it while the row is open.
        if (c.badgeHidden) {
            EXPECT_FALSE(row->transactionImageView()->isHidden());
        }
        // Closing must bring back everything that opening may have hidden, whatever the badge's
        // width.
        row->applyExpandedState(false);
        EXPECT_FALSE(row->sumBackgroundView()->isHidden());
        EXPECT_FALSE(row->sumLabel()->isHidden());
        EXPECT_FALSE(row->transactionImageView()->isHidden());
        EXPECT_FALSE(row->subtitleLabel()->isHidden());
    }
}

// The panel's action reaches the delegate; later and delete then close the row, paid and info
// leave it open.
TEST_F(TodayRowTest, LaterAndDeleteCloseTheRowAfterTellingTheDelegate) {
    // Opening the row first matters for staysOpen: a row that was never open could not show that
    // later and delete close it.
    struct Case {
        TodayButtonsPanel::Slot slot;
        TodayTransactionAction action;
        bool staysOpen;
    };
    const Case cases[] = {
        {TodayButtonsPanel::kPaid, TodayTransactionAction::paid(), true},
        {TodayButtonsPanel::kLater, TodayTransactionAction::later(0), false},
        {TodayButtonsPanel::kInfo, TodayTransactionAction::info(), true},
        {TodayButtonsPanel::kDelete, TodayTransactionAction::remove(false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TodayButtonsPanel::kSlotNames[c.slot]);
        // The recorder is shared by all four rows, so earlier actions are cleared to let the
        // comparison below expect exactly one.
        delegate->actions.clear();
        auto row = makeRow();
        row->configure(payment(3600, false, true), 50);
        row->setSelected(true, false);
        // Pressing the real button runs the whole path: button, panel, row, then the row's
        // delegate.
        row->rightButtonsPanel()->button(c.slot)->sendActionsForControlEvents(
            ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(delegate->actions, std::vector<TodayTransactionAction>{c.action});
        EXPECT_EQ(row->isExpandedState(), c.staysOpen);
        // The right space is zero exactly when the content is back in place, so this checks that
        // the layout agrees with the expanded flag.
        EXPECT_EQ(row->cellContentViewRightSpaceConstraint()->constant() != 0, c.staysOpen);
    }
}

// Borrows the row fixture for its recorder and test support while giving the add row a suite name
// of its own.
class TodayAddRowTest : public TodayRowTest {};

// The add row draws the 13-point-inset separator only when asked (the controller asks in the
// expanded mode); its button tells the delegate.
TEST_F(TodayAddRowTest, TheSeparatorIsDrawnOnlyWhenAskedAndTheButtonTellsTheDelegate) {
    auto row = ui::Layouts::firstOfClass<TodayAddTableViewCell>(TodayAddTableViewCell::kClassName);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->drawSeparator());
    EXPECT_EQ(row->titleLabel()->textColor(), todayColor(TodayColorRole::secondaryText, 0));
    for (bool draw : {false, true}) {
        SCOPED_TRACE(draw);
        row->setDrawSeparator(draw);
        // At scale 1 a point is one pixel, so the separator is expected in the last line of the
        // 49-high image, y = 48. With insets of 13 it spans x from 13 to 307: 14 and 160 lie on
        // it, 11 and 308 lie outside.
        cg::ImageContextScope scope(fnd::Size(320, 49), false, 1);
        row->draw(scope.context(), row->bounds());
        auto image = scope.image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelAt(160, 48).alpha > 0, draw);
        EXPECT_EQ(image->pixelAt(14, 48).alpha > 0, draw);
        EXPECT_EQ(image->pixelAt(11, 48).alpha, 0);
        EXPECT_EQ(image->pixelAt(308, 48).alpha, 0);
    }
    row->setDelegate(delegate);
    row->addButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate->adds, 1);
}

}  // namespace
}  // namespace orv::today
