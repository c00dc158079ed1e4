/*
 * Drives the drop-down title and the plain title view through their public methods, and checks
 * frames, bar buttons, row counts, callbacks and stored settings. The fixture hangs a title over a
 * 375 by 600 content view with a monthly period from 1 March 2025, and records what the two
 * callbacks deliver. After each opening or closing the tests run the pending work until idle
 * before they check the settled state.
 */
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/budget/period/BudgetPeriodRows.h"
#include "app/features/budget/period/BudgetPeriodTitleView.h"
#include "app/features/budget/period/testing/BudgetPeriodTestFixture.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using fnd::testing::utc;

class BudgetPeriodDropDownTest : public testing::BudgetPeriodTest {
protected:
    // The base set-up runs first because the fixture's helpers and settings come from it. The
    // callbacks capture the fixture itself, which owns the title and so is there whenever they
    // run.
    void SetUp() override {
        testing::BudgetPeriodTest::SetUp();
        content = ui::create<ui::View>(fnd::Rect(0, 0, 375, 600));
        item = std::make_shared<ui::NavigationItem>();
        left = ui::BarButtonItem::itemWithTitle("Left", ui::BarButtonItemStyle::Plain);
        right = ui::BarButtonItem::itemWithTitle("Right", ui::BarButtonItemStyle::Plain);
        item->setLeftBarButtonItem(left);
        item->setRightBarButtonItem(right);
        title =
            ui::create<BudgetSettingsFilterPeriodNavigationItemTitleView>(fnd::Rect(0, 0, 200, 44));
        title->setNavigationItem(item);
        title->setContentView(content);
        title->setPeriod(period(4, utc(2025, 3, 1)));
        title->setPickerAction([this](const BudgetPeriod& picked) { reported.push_back(picked); });
        title->setCloseAction([this] { ++closes; });
    }

    // Looks the row up on every call, since an open picker shifts the periodicity rows.
    std::optional<ui::IndexPath> rowOf(int64_t type) const {
        return title->indexPathForPeriodicityType(type);
    }

    std::shared_ptr<ui::View> content;
    std::shared_ptr<ui::NavigationItem> item;
    std::shared_ptr<ui::BarButtonItem> left;
    std::shared_ptr<ui::BarButtonItem> right;
    std::shared_ptr<BudgetSettingsFilterPeriodNavigationItemTitleView> title;
    std::vector<BudgetPeriod> reported;
    int closes = 0;
};

TEST_F(BudgetPeriodDropDownTest, OpeningAndClosingSwapTitlesButtonsAndFrames) {
    EXPECT_FALSE(title->isOpened());
    EXPECT_EQ(title->titleForState(ui::ControlStates::Normal), "Mar 2025");
    // One range row and six periodicity rows. Closed, the table is 44 * 7 = 308 points high and
    // lies wholly above the content.
    const double rows = 7;
    EXPECT_EQ(title->tableView()->frame(), fnd::Rect(0, -44 * rows, 375, 44 * rows));

    // Emptying the log first makes sure that the last entry read below belongs to this opening.
    ui::AnimationLog::shared().clear();
    title->titleButtonClicked();
    EXPECT_TRUE(title->isOpened());
    EXPECT_EQ(title->titleForState(ui::ControlStates::Normal), localizedText("PeriodicityItem_4"));
    ASSERT_FALSE(ui::AnimationLog::shared().empty());
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last().duration, 0.3);
    // Checked before the pending work runs: the frame already has its final value, 350 points
    // high, when the tap returns.
    EXPECT_EQ(title->tableView()->frame(), fnd::Rect(0, 0, 375, 50 * rows));
    EXPECT_EQ(item->leftBarButtonItem(), title->fakeButtonItem());
    ui::testing::runUntilIdle();
    EXPECT_FALSE(item->rightBarButtonItem());
    EXPECT_EQ(title->tableView()->frame(), title->overlapView()->bounds());
    EXPECT_EQ(title->overlapContentView()->alpha(), 1);
    EXPECT_EQ(title->tableView()->numberOfRowsInSection(0), 7);

    // A tap on the snapshot closes without saving.
    title->overlapViewClicked();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(title->isOpened());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(item->leftBarButtonItem(), left);
    EXPECT_EQ(item->rightBarButtonItem(), right);
    EXPECT_EQ(title->titleForState(ui::ControlStates::Normal), "Mar 2025");

    // Sizes and the disabled look.
    const fnd::Size fitting = title->ui::Button::sizeThatFits({0, 0});
    // The qualified call above skips the override and measures the plain button, so the 24 points
    // are exactly what the title adds to the width.
    EXPECT_EQ(title->sizeThatFits({0, 0}).width, fitting.width + 24);
    title->setEnabled(false);
    EXPECT_DOUBLE_EQ(title->arrowView()->alpha(), 0.2);
    EXPECT_DOUBLE_EQ(title->titleLabel()->alpha(), 0.2);
    title->setEnabled(true);
    EXPECT_DOUBLE_EQ(title->arrowView()->alpha(), 1);
}

// Covers both outcomes of tapping a periodicity row: the current type only closes the list, while
// another type is saved, reported once and kept as the picked value.
TEST_F(BudgetPeriodDropDownTest, ChoosingWeekSavesItAndReportsAWeekHoldingToday) {
    title->titleButtonClicked();
    ui::testing::runUntilIdle();
    // The current periodicity, nothing picked: closes without saving.
    title->tableViewDidSelectRowAtIndexPath(*title->tableView(), *rowOf(4));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(title->isOpened());
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(closes, 1);
    // No begin date stored under type 4 shows that the first closing wrote nothing to the
    // settings.
    EXPECT_FALSE(settings->budgetPeriodBeginDate(4));

    title->titleButtonClicked();
    ui::testing::runUntilIdle();
    title->tableViewDidSelectRowAtIndexPath(*title->tableView(), *rowOf(2));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(title->isOpened());
    EXPECT_EQ(closes, 2);
    ASSERT_EQ(reported.size(), 1U);
    BudgetPeriod week = reported[0];
    EXPECT_EQ(week.periodicityType(), 2);
    const fnd::Date now = utc(2025, 3, 10, 12);
    // The week only has to contain noon on 10 March 2025. Checking the two bounds keeps the test
    // independent of the weekday on which a week begins.
    EXPECT_LE(*week.startDate(), now);
    EXPECT_GE(*week.endDate(), now);
    EXPECT_EQ(settings->budgetFiltrPeriod(), 2);
    // Begin dates are stored per periodicity type, so the week's start is read back under type 2.
    EXPECT_EQ(settings->budgetPeriodBeginDate(2), week.startDate());
    ASSERT_TRUE(title->pickedValue());
    EXPECT_EQ(title->pickedValue()->startDate(), week.startDate());
}

TEST_F(BudgetPeriodDropDownTest, APickedDateIsKeptButNotSavedWhenTheSnapshotIsTapped) {
    title->titleButtonClicked();
    ui::testing::runUntilIdle();
    title->toggleDatePicker();
    EXPECT_TRUE(title->isPickerOpened());
    // The picker row comes on top of the usual seven.
    EXPECT_EQ(title->tableView()->numberOfRowsInSection(0), 8);
    // Rows move down by one; the picker row itself changes nothing.
    EXPECT_EQ(rowOf(4)->row, 5);
    title->tableViewDidSelectRowAtIndexPath(*title->tableView(), ui::IndexPath::forRow(1, 0));
    EXPECT_TRUE(title->isOpened());
    auto picker = title->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    ASSERT_TRUE(picker);
    // The picker's handler: a new begin date.
    auto cell = std::dynamic_pointer_cast<SelectPickerCell>(picker);
    ASSERT_TRUE(cell);
    ASSERT_GT(cell->itemsArray().size(), 5U);
    // Copied before the selection, so the comparison at the end does not depend on the cell or its
    // items after the table has changed.
    const fnd::Value chosen = cell->itemsArray()[4].object;
    ASSERT_TRUE(cell->listPicker());
    cell->pickerViewDidSelectRow(*cell->listPicker(), 4, 0);
    EXPECT_TRUE(title->changed());
    title->overlapViewClicked();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(reported.empty());
    // The pick lives only in the title's own period at this point: the settings still hold nothing
    // for type 4, while period() already has the new start.
    EXPECT_FALSE(settings->budgetPeriodBeginDate(4));
    EXPECT_EQ(title->period().startDate(), *chosen.date());

    // Days: the range button is disabled and the picker never opens.
    title->setPeriod(period(1, utc(2025, 3, 10)));
    title->titleButtonClicked();
    ui::testing::runUntilIdle();
    auto range = std::dynamic_pointer_cast<ButtonCell>(
        title->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(range);
    EXPECT_FALSE(range->button()->isEnabled());
    // Calls the cell's tap handler directly, so the check goes further than the button's enabled
    // flag.
    range->buttonTap();
    EXPECT_FALSE(title->isPickerOpened());
}

// A month fits in one short text, while a week needs a range. With the balance option on, that
// range must stay on one line, joined by a dash, although the label allows two lines.
TEST_F(BudgetPeriodDropDownTest, TheTitleViewShowsThePeriodAndFollowsTheTint) {
    auto view = ui::create<BudgetPeriodTitleView>(fnd::Rect(0, 0, 200, 44));
    view->setPeriod(period(4, utc(2025, 3, 1)));
    EXPECT_EQ(view->firstLabel()->text(), "Mar 2025");
    EXPECT_EQ(view->firstLabel()->numberOfLines(), 2);
    view->setShowOnBalance(true);
    view->setPeriod(period(2, utc(2025, 3, 5)));
    const std::string range = view->firstLabel()->text();
    EXPECT_EQ(range.find('\n'), std::string::npos);
    EXPECT_NE(range.find(" - "), std::string::npos);
    auto second = ui::create<ui::Label>();
    view->addSubview(second);
    // Adding the label as a subview and handing it over are separate steps; the test does both
    // before expecting the tint to reach it.
    view->setSecondLabel(second);
    view->setTintColor(cg::Color(1, 0, 0, 1));
    EXPECT_EQ(view->firstLabel()->textColor(), cg::Color(1, 0, 0, 1));
    EXPECT_EQ(second->textColor(), cg::Color(1, 0, 0, 1));
}

}  // namespace
}  // namespace orv
