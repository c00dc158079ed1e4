#include "extensions/today/TodayViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/views/CategoryView.h"
#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetBalanceView.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/today/ExtensionContext.h"
#include "platform/today/TodayHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "extensions/today/testing/TodayWidgetTestSupport.h"

namespace orv {
namespace {

using testing::TodayWidgetTest;
namespace fs = std::filesystem;

// The layout for each display mode and number of payments, with the list limited to 3:
// expanded, T = 49 R + strip + 8 (+ 17 from 3 rows), F = max(220, min(H, T)); compact with
// payments, the strip only and F = H; without payments, min(H, 220).
TEST_F(TodayWidgetTest, TheLayoutFollowsTheModeAndThePayments) {
    struct Case {
        nc::DisplayMode mode;
        size_t payments;
        int64_t rows;
        double tableHeight;
        double stripBottom;
        double height;
        double listAlpha;
        bool stripCompact;
        bool plus;
    };
    using Mode = nc::DisplayMode;
    const Case cases[] = {
        {Mode::expanded, 0, 0, 0, 0, 220, 0, false, true},
        {Mode::expanded, 2, 2, 106, 14, 220, 1, true, true},
        {Mode::expanded, 3, 3, 155, 17, 272, 1, true, true},
        {Mode::expanded, 5, 3, 155, 17, 272, 1, true, true},
        {Mode::compact, 0, 0, 0, 0, 110, 0, true, false},
        {Mode::compact, 2, 2, 0, 0, 110, 0, true, false},
        {Mode::compact, 3, 2, 0, 0, 110, 0, true, false},
        {Mode::compact, 5, 2, 0, 0, 110, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nc::displayModeName(c.mode)) + " " + std::to_string(c.payments));
        writePayments(c.payments);
        writeCategories();
        launch(c.mode);
        EXPECT_EQ(widget_->transactionCount(), TodayTransactionsCount::custom(3));
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(widget_->tableHeightConstraint()->constant(), c.tableHeight);
        EXPECT_EQ(widget_->categoryBottomConstraint()->constant(), c.stripBottom);
        EXPECT_EQ(widget_->preferredContentSize(), fnd::Size(359, c.height));
        EXPECT_EQ(host_->widgetSize(), fnd::Size(359, c.height));
        EXPECT_EQ(widget_->mainTableView()->alpha(), c.listAlpha);
        EXPECT_EQ(widget_->categoryView()->isCompactMode(), c.stripCompact);
        EXPECT_EQ(widget_->categoryView()->needShowPlus(), c.plus);
        // The placeholders serve only until the first refresh.
        EXPECT_TRUE(widget_->emptyLabel()->isHidden());
        EXPECT_TRUE(widget_->addButton()->isHidden());
        app_->setDelegate(nullptr);
    }
}

// The add row's title: "Show all" when more payments are loaded than the list may show, none
// when all show, the empty-list text when there are none.
TEST_F(TodayWidgetTest, TheAddRowTitleTellsWhatTheListLeavesOut) {
    struct Case {
        size_t payments;
        std::string title;
    };
    const Case cases[] = {{4, "Show all"}, {3, ""}, {1, ""}, {0, "Nothing planned for today"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payments);
        writePayments(c.payments);
        launch(nc::DisplayMode::compact);
        auto table = widget_->mainTableView();
        const int64_t addRow = std::min<int64_t>(int64_t(c.payments), 3);
        auto cell = std::dynamic_pointer_cast<today::TodayAddTableViewCell>(
            widget_->tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(addRow, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->titleLabel()->text(), c.title);
        EXPECT_FALSE(cell->drawSeparator());
        app_->setDelegate(nullptr);
    }
}

// Twice with the same stamp: new data, then no data; a changed stamp is new data again, a
// vanished one is not.
TEST_F(TodayWidgetTest, HostUpdatesAnswerByTheStamp) {
    writePayments(2);
    suite_->setObject(fnd::Value(fnd::Date(1000)), TodayContract::kLastUpdateKey);
    launch();
    EXPECT_EQ(update(), nc::UpdateResult::noData);
    writePayments(4);
    suite_->setObject(fnd::Value(fnd::Date(2000)), TodayContract::kLastUpdateKey);
    EXPECT_EQ(update(), nc::UpdateResult::newData);
    EXPECT_EQ(widget_->transactionsArray().size(), 4u);
    EXPECT_EQ(update(), nc::UpdateResult::noData);
    suite_->removeObjectForKey(TodayContract::kLastUpdateKey);
    writePayments(1);
    EXPECT_EQ(update(), nc::UpdateResult::noData);
    EXPECT_EQ(widget_->transactionsArray().size(), 4u);
}

TEST_F(TodayWidgetTest, TheUnlockCoverFollowsTheLockAndEachChangeReloads) {
    writePayments(1);
    launch();
    EXPECT_TRUE(widget_->unlockView()->isHidden());
    EXPECT_EQ(widget_->unlockLabel()->text(), "Unlock your device to see Orvane");
    fnd::ProtectedData::setAvailable(false);
    EXPECT_FALSE(widget_->unlockView()->isHidden());
    writePayments(3);
    settle();
    EXPECT_EQ(widget_->transactionsArray().size(), 3u);
    fnd::ProtectedData::setAvailable(true);
    EXPECT_TRUE(widget_->unlockView()->isHidden());
    writePayments(2);
    settle();
    EXPECT_EQ(widget_->transactionsArray().size(), 2u);
}

// Paying a row removes it and refills the list from beyond its limit; 0.3 s later the rows are
// numbered again.
TEST_F(TodayWidgetTest, PayingARowRemovesItAndRefillsTheList) {
    struct Case {
        nc::DisplayMode mode;
        size_t payments;
        int64_t paid;
        int64_t rowsAfter;
    };
    using Mode = nc::DisplayMode;
    const Case cases[] = {
        {Mode::expanded, 5, 1, 3},
        {Mode::expanded, 3, 0, 2},
        {Mode::compact, 1, 0, 0},
        {Mode::compact, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nc::displayModeName(c.mode)) + " " + std::to_string(c.payments));
        writePayments(c.payments);
        launch(c.mode);
        const std::string row = "today.row." + std::to_string(c.paid);
        const std::string name = widget_->transactionsArray()[size_t(c.paid)]->name;
        if (c.mode == Mode::compact) {
            // The compact list is transparent: its rows are driven through the controller.
            auto cell = std::dynamic_pointer_cast<today::TodayTableViewCell>(
                widget_->tableViewCellForRowAtIndexPath(*widget_->mainTableView(),
                                                        ui::IndexPath::forRow(c.paid, 0)));
            ASSERT_TRUE(cell);
            cell->setSelected(true, false);
            cell->rightButtonsPanel()->buttonPaidClick();
        } else {
            ASSERT_TRUE(ui::testing::tap(row));
            ASSERT_TRUE(ui::testing::tap(row + ".paid"));
        }
        EXPECT_EQ(rows(), c.rowsAfter);
        const auto actions = recordedActions();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].type, TodayActionEntry::kPaid);
        EXPECT_EQ(actions[0].pk, "plan" + std::to_string(c.paid));
        EXPECT_EQ(widget_->transactionsArray().size(), c.payments - 1);
        ui::testing::advance(0.31);
        for (size_t i = 0; i < widget_->transactionsArray().size(); ++i) {
            EXPECT_EQ(widget_->transactionsArray()[i]->index, int64_t(i));
            EXPECT_NE(widget_->transactionsArray()[i]->name, name);
        }
        app_->setDelegate(nullptr);
        fs::remove_all(container_ / TodayWidgetAddLogic::accountPK());
    }
}

// Later asks when: tomorrow, in 3 days, next week; delete of a repeating plan asks for this and
// later occurrences or this one; cancel records nothing. Each sheet is titled "name: amount".
TEST_F(TodayWidgetTest, SheetAnswersRecordTheChosenAction) {
    struct Case {
        const char* button;
        int64_t answer;
        std::optional<int64_t> type;
        int64_t param;
        int choices;
    };
    const Case cases[] = {
        {"later", 1, 2, 1, 3},   {"later", 2, 2, 3, 3},  {"later", 3, 2, 7, 3},
        {"later", 0, {}, 0, 3},  {"delete", 1, 3, 1, 2}, {"delete", 2, 3, 0, 2},
        {"delete", 0, {}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.answer));
        writePayments(2);
        launch();
        ASSERT_TRUE(ui::testing::tap("today.row.0"));
        ASSERT_TRUE(ui::testing::tap(std::string("today.row.0.") + c.button));
        auto sheet = widget_->actionSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->numberOfButton(), c.choices);
        EXPECT_EQ(sheet->titleLabel()->text(), "P0: $10.00");
        EXPECT_TRUE(widget_->mainTableView()->isHidden());
        EXPECT_EQ(host_->widgetSize().height, c.choices == 3 ? 235 : 197);
        ASSERT_TRUE(ui::testing::tap(c.answer == 0 ? std::string("today.sheet.cancel")
                                                   : "today.sheet.choice." +
                                                         std::to_string(c.answer)));
        ui::testing::advance(0.5);
        EXPECT_FALSE(widget_->actionSheet());
        EXPECT_FALSE(widget_->mainTableView()->isHidden());
        const auto actions = recordedActions();
        if (c.type) {
            ASSERT_EQ(actions.size(), 1u);
            EXPECT_EQ(actions[0].type, *c.type);
            EXPECT_EQ(actions[0].param, c.param);
            EXPECT_EQ(actions[0].pk, "plan0");
        } else {
            EXPECT_TRUE(actions.empty());
        }
        app_->setDelegate(nullptr);
        fs::remove_all(container_ / TodayWidgetAddLogic::accountPK());
    }
}

TEST_F(TodayWidgetTest, DeletingASinglePlanRecordsAtOnceWithoutASheet) {
    writePayments(2, true);
    launch();
    ASSERT_TRUE(ui::testing::tap("today.row.1"));
    ASSERT_TRUE(ui::testing::tap("today.row.1.delete"));
    EXPECT_FALSE(widget_->actionSheet());
    const auto actions = recordedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].type, TodayActionEntry::kDelete);
    EXPECT_EQ(actions[0].param, 0);
    EXPECT_EQ(rows(), 1);
}

// A reload while the sheet shows clears what it was asked for: the answer records nothing and
// still closes the sheet.
TEST_F(TodayWidgetTest, AnAnswerAfterAReloadClosesTheSheetWithoutRecording) {
    writePayments(2);
    launch();
    ASSERT_TRUE(ui::testing::tap("today.row.0"));
    ASSERT_TRUE(ui::testing::tap("today.row.0.later"));
    ASSERT_TRUE(widget_->actionSheet());
    widget_->loadTodayData(false);
    ASSERT_TRUE(ui::testing::tap("today.sheet.choice.1"));
    ui::testing::advance(0.5);
    EXPECT_FALSE(widget_->actionSheet());
    EXPECT_TRUE(recordedActions().empty());
    EXPECT_FALSE(widget_->mainTableView()->isHidden());
}

TEST_F(TodayWidgetTest, OpeningASecondRowClosesTheFirst) {
    writePayments(3);
    launch();
    ASSERT_TRUE(ui::testing::tap("today.row.0"));
    auto first = widget_->lastExpandedCell();
    ASSERT_TRUE(first && first->isExpandedState());
    ASSERT_TRUE(ui::testing::tap("today.row.1"));
    ui::testing::advance(0.2);
    EXPECT_FALSE(first->isExpandedState());
    EXPECT_EQ(first->cellContentViewRightSpaceConstraint()->constant(), 0);
    ASSERT_TRUE(widget_->currentTransaction());
    EXPECT_EQ(widget_->currentTransaction()->name, "P1");
    // The open row, tapped left of its buttons, toggles itself closed; the controller keeps it.
    ASSERT_TRUE(ui::testing::tapRow(widget_->mainTableView(), ui::IndexPath::forRow(1, 0),
                                    fnd::Point(20, 25)));
    ASSERT_TRUE(widget_->lastExpandedCell());
    EXPECT_EQ(widget_->lastExpandedCell()->item()->name, "P1");
    EXPECT_FALSE(widget_->lastExpandedCell()->isExpandedState());
    EXPECT_TRUE(recordedActions().empty());
}

// An update that reloads the list hands each row the cell it showed in, configured afresh, and a
// row fewer leaves its cell off the table.
TEST_F(TodayWidgetTest, AReloadHandsEachRowItsOwnCell) {
    writePayments(3);
    launch();
    const auto cellAt = [this](int64_t row) {
        return std::dynamic_pointer_cast<today::TodayTableViewCell>(
            widget_->mainTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    };
    std::vector<std::shared_ptr<today::TodayTableViewCell>> before;
    for (int64_t row = 0; row < 3; ++row) {
        before.push_back(cellAt(row));
        ASSERT_TRUE(before.back()) << row;
    }
    const struct {
        int payments;
        int rows;
    } loads[] = {{3, 3}, {3, 3}, {2, 2}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.payments);
        writePayments(load.payments);
        widget_->loadTodayData(true);
        settle();
        for (int64_t row = 0; row < load.rows; ++row) {
            auto cell = cellAt(row);
            ASSERT_TRUE(cell) << row;
            EXPECT_EQ(cell, before[size_t(row)]) << row;
            EXPECT_EQ(cell->item()->name, "P" + std::to_string(row));
            EXPECT_EQ(cell->superview().get(), widget_->mainTableView().get()) << row;
        }
    }
    EXPECT_NE(before[2]->superview().get(), widget_->mainTableView().get());
}

// A category, an account and 12.5 on the keys record a quick add; the category's ring shows the
// raised spending at once.
TEST_F(TodayWidgetTest, AQuickAddRecordsTheAmountAndRaisesTheRing) {
    writeCategories();
    launch();
    ASSERT_TRUE(ui::testing::tap("today.category.0"));
    ui::testing::advance(0.25);
    // The panel came in from beside the screen: its two accounts share the grid's first row.
    const auto cells = widget_->balanceView()->collectionView()->visibleCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->frame().origin.y, cells[1]->frame().origin.y);
    EXPECT_GT(cells[1]->frame().origin.x, cells[0]->frame().origin.x);
    ASSERT_TRUE(ui::testing::tap("today.account.0"));
    ui::testing::advance(0.25);
    for (const char* key : {"today.key.1", "today.key.2", "today.key.sep", "today.key.5",
                            "today.key.done"}) {
        ASSERT_TRUE(ui::testing::tap(key)) << key;
    }
    ui::testing::advance(0.25);
    const auto adds = recordedAdds();
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].categoryPK, "cat1");
    EXPECT_EQ(adds[0].balancePK, "acc-Cash");
    EXPECT_DOUBLE_EQ(adds[0].amount, 12.5);
    ASSERT_FALSE(widget_->categoryView()->categoryArray().empty());
    EXPECT_DOUBLE_EQ(widget_->categoryView()->categoryArray()[0]->factSum, 32.5);
    EXPECT_EQ(widget_->leftConstraint()->constant(), 0);
    EXPECT_EQ(widget_->balanceView()->alpha(), 0);
}

TEST_F(TodayWidgetTest, LinksOpenTheApplication) {
    writeCategories();
    writePayments(2);
    launch();
    ASSERT_TRUE(ui::testing::tap("today.category.plus"));
    EXPECT_NE(links_.text().find("open-url orvane-today://tw_new_transaction\n"),
              std::string::npos)
        << links_.text();
}

// With room for one payment and two loaded, a tap on the compact list's add row opens every
// payment; with room for three, nothing.
TEST_F(TodayWidgetTest, TheAddRowBeyondTheLimitOpensAllPayments) {
    for (double height : {320.0, 400.0}) {
        SCOPED_TRACE(height);
        useSquareScreen(height);
        writePayments(2);
        launch(nc::DisplayMode::compact);
        EXPECT_EQ(widget_->transactionCount(), TodayTransactionsCount::custom(height == 320.0 ? 1 : 3));
        const size_t before = links_.text().size();
        auto table = widget_->mainTableView();
        widget_->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0));
        const std::string opened = links_.text().substr(before);
        EXPECT_EQ(opened.find("tw_all_transactions") != std::string::npos, height == 320.0)
            << opened;
        app_->setDelegate(nullptr);
    }
}

// Text `each` points wide a character, so that amounts measure by their length.
class CharacterWidthMeasurer final : public fnd::TextMeasurer {
public:
    explicit CharacterWidthMeasurer(double each) : each_(each) {}
    fnd::Size sizeOfString(std::string_view text, const fnd::Font& /*font*/) const override {
        return {each_ * double(text.size()), 20};
    }
    fnd::FontMetrics metricsForFont(const fnd::Font& /*font*/) const override {
        return {16, 4, 12, 20};
    }

private:
    double each_;
};

// Each load sizes the badges by its own widest amount within 50 to 105, under the measurer
// registered at the time: amounts measured by an earlier load or another measurer count only
// as they measure now.
TEST_F(TodayWidgetTest, TheBadgeWidthFollowsTheWidestAmountOfEachLoad) {
    const auto writeAmounts = [this](const std::vector<std::string>& amounts) {
        std::vector<TodayReminderEntry> entries;
        for (size_t i = 0; i < amounts.size(); ++i) {
            TodayReminderEntry entry;
            entry.name = "P" + std::to_string(i);
            entry.date = dayAfter(0, 3600.0 * double(i + 1));
            entry.image = "101";
            entry.amount = amounts[i];
            entry.expense = true;
            entry.planpk = "plan" + std::to_string(i);
            entries.push_back(entry);
        }
        ASSERT_TRUE(TodayFiles::writeArray(encodeTodayEntries(entries),
                                           container_ / TodayContract::kNotificationsFile));
    };
    const auto previous = fnd::TextMeasurer::shared();
    const auto eight = std::make_shared<CharacterWidthMeasurer>(8);
    const auto six = std::make_shared<CharacterWidthMeasurer>(6);
    fnd::TextMeasurer::setShared(eight);
    writeAmounts({"$1.00"});
    launch();
    struct Case {
        std::shared_ptr<const fnd::TextMeasurer> measurer;
        std::vector<std::string> amounts;
        double width;
    };
    const Case cases[] = {
        {eight, {"$1.00", "$2.00"}, 50},
        {eight, {"$1.00", "$1,000.00"}, 72},
        {eight, {"$1.00", "$2.00"}, 50},
        {eight, {"$1,000.00", "$10,000,000.00"}, 105},
        {six, {"$1.00", "$1,000.00"}, 54},
        {six, {"$1.00", "$1,000.00"}, 54},
        {eight, {"$2.00", "$1,000.00", "$1.00"}, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amounts.back() + " at " + std::to_string(c.measurer == six ? 6 : 8));
        fnd::TextMeasurer::setShared(c.measurer);
        writeAmounts(c.amounts);
        widget_->loadTodayData(true);
        settle();
        EXPECT_DOUBLE_EQ(widget_->maxSumLength(), c.width);
        auto cell = std::dynamic_pointer_cast<today::TodayTableViewCell>(
            widget_->mainTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        ASSERT_TRUE(cell);
        EXPECT_DOUBLE_EQ(cell->sumBackgroundView()->frame().width(), c.width);
    }
    fnd::TextMeasurer::setShared(previous);
}

// A theme changed in the application: the next load takes it to the root view, the next
// layout paints its background and the next refresh hands it to the strip.
TEST_F(TodayWidgetTest, ANewThemeReachesTheWidgetWithTheNextLoad) {
    writePayments(2);
    writeCategories();
    launch();
    EXPECT_EQ(today::TodayViewTheme::theme(*widget_->view()), 0);
    suite_->setInteger(6, TodayContract::kThemeIndexKey);
    widget_->loadTodayData(true);
    EXPECT_EQ(today::TodayViewTheme::theme(*widget_->view()), 6);
    EXPECT_EQ(widget_->view()->backgroundColor(),
              today::todayColor(today::TodayColorRole::widgetBackground, 6));
    EXPECT_EQ(widget_->categoryView()->theme(), 6);
}

}  // namespace
}  // namespace orv
