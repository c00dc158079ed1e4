/*
 * Walks through the repetition list, the custom repetition screen and the end screen in a
 * navigation stack and checks what each leaves in the Periodicity. The fixture builds a flow in
 * steps: planned() makes the transaction, openList() pushes the list above the root, and
 * openCustom() taps its custom row. Tests compare periodicities through Rule, a plain copy of the
 * fields that matter here. The custom screen works on a copy of its own, so many tests look at the
 * given periodicity both before and after Done. The member answers counts how often a screen
 * called its return handler.
 */
#include <cmath>
#include <filesystem>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/PlanItem.h"
#include "app/features/editor/editor/CustomPeriodicityViewController.h"
#include "app/features/editor/editor/EndPeriodicityViewController.h"
#include "app/features/editor/editor/PeriodicityPickerCell.h"
#include "app/features/editor/editor/PeriodicityViewController.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Renderer.h"

namespace orv::testing {

namespace {

// The type numbers as the cases below use them: 0 once, 1 day, 2 week, 3 two weeks, 4 month, 5
// year, 6 three months, 7 six months. The same length can thus be written in two ways, for example
// {6, 1} and {4, 3} for three months.
struct Rule {
    int64_t type;
    int32_t count;
    bool custom;
    bool operator==(const Rule&) const = default;
};

// Lets the test library print a rule in failure messages and traces, for example "{type 4, count
// 3, custom}".
std::ostream& operator<<(std::ostream& out, const Rule& rule) {
    return out << "{type " << rule.type << ", count " << rule.count
               << (rule.custom ? ", custom}" : "}");
}

// The end date is left out, so two periodicities that differ only in it compare as equal rules.
Rule ruleOf(const Periodicity& periodicity) {
    return {periodicity.periodicityType(), periodicity.count(), periodicity.isCustom()};
}

// Makes a new object on each call, so a screen that changes its periodicity can't affect another
// case.
std::shared_ptr<Periodicity> periodicityOf(const Rule& rule) {
    auto made = Periodicity::create();
    made->setPeriodicityType(rule.type);
    made->setCount(rule.count);
    made->setIsCustom(rule.custom);
    return made;
}

// Each test gets a new fixture, but the rounds of a loop within one test share its navigation
// stack and its counter, which is why the loops return to the root at the end of each round.
class RepetitionScreensTest : public EditorTest {
protected:
    // A new planned expense with the repetition, dated 15 March.
    std::shared_ptr<Transaction> planned(const Rule& rule,
                                         int32_t classType = Transaction::kClassPlanned) {
        // The class decides whether the repetition may be changed; the default is a planned
        // transaction, and one test passes the registered class instead.
        auto made = make(Transaction::kExpense, classType, at(3, 15, 9), 10, groceries);
        made->setPeriodicity(periodicityOf(rule));
        return made;
    }
    // The push is not animated and the loop is run until idle, so that the rows are there for the
    // taps that follow.
    std::shared_ptr<PeriodicityViewController> openList(const std::shared_ptr<Transaction>& t) {
        auto list = ui::create<PeriodicityViewController>();
        list->setTransaction(t);
        list->setReturnHandler([this] { ++answers; });
        navigation->pushViewController(list, false);
        ui::testing::runUntilIdle();
        return list;
    }
    // The list must be on top. The result is null if the tap led to some other screen, so callers
    // check it before they use it.
    std::shared_ptr<CustomPeriodicityViewController> openCustom() {
        EXPECT_TRUE(ui::testing::tap("periodicity.custom"));
        ui::testing::runUntilIdle();
        return std::dynamic_pointer_cast<CustomPeriodicityViewController>(
            navigation->topViewController());
    }
    // The wheels sit in the first row of the custom screen; the result is null if that cell is of
    // another type.
    static std::shared_ptr<PeriodicityPickerCell> wheels(CustomPeriodicityViewController& screen) {
        return std::dynamic_pointer_cast<PeriodicityPickerCell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    }
    // The accessibility identifiers of the list's rows that carry the check mark.
    static std::vector<std::string> checked(PeriodicityViewController& list) {
        // A row counts as checked when its image view holds an image. The table is laid out first
        // so that its cells exist, and rows without a cell are skipped. The identifiers come in
        // table order, standard rows before the custom row.
        std::vector<std::string> ids;
        auto table = list.tableView();
        table->layoutIfNeeded();
        for (int64_t section = 0; section < 2; ++section) {
            for (int64_t row = 0; row < table->numberOfRowsInSection(section); ++row) {
                auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
                if (cell && cell->imageView() && cell->imageView()->image()) {
                    ids.push_back(cell->accessibilityIdentifier());
                }
            }
        }
        return ids;
    }

    // Keeps adding up over the rounds of a loop, so a test with five rounds can expect 5.
    int answers = 0;
};

// MARK: the list

TEST_F(RepetitionScreensTest, ListRowsAndStandardPicks) {
    auto transaction = planned({4, 3, true});
    auto list = openList(transaction);
    // Six standard rows and one custom row make up the seven entries of the array.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 6);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 1);
    EXPECT_EQ(list->periodicityArray().size(), 7u);
    // Monthly × 3 with the custom flag counts as custom.
    EXPECT_EQ(checked(*list), std::vector<std::string>{"periodicity.custom"});
    auto custom = std::dynamic_pointer_cast<TitleTextCell>(
        list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1)));
    // The custom row spells out the repetition it carries.
    EXPECT_EQ(custom->detailLabel()->text(), transaction->periodicity()->description());

    ASSERT_TRUE(ui::testing::tap("periodicity.3"));
    // The count falls from 3 to 1 and the custom flag is cleared. A standard pick also calls the
    // handler once and closes the list.
    EXPECT_EQ(ruleOf(*transaction->periodicity()), (Rule{3, 1, false}));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(RepetitionScreensTest, StandardRowsOfTheTwoFlows) {
    auto transaction = planned({0, 1, false});
    auto list = openList(transaction);
    // A transaction's list has a row for type 0, so a repetition of once is checked there and not
    // in the custom row.
    EXPECT_EQ(checked(*list), std::vector<std::string>{"periodicity.0"});
    navigation->popToRootViewControllerAnimated(false);

    auto plan = PlanItem::create();
    plan->setPeriodicity(periodicityOf({5, 1, false}));
    auto budget = ui::create<PeriodicityViewController>();
    budget->setPlanItem(plan);
    navigation->pushViewController(budget, false);
    ui::testing::runUntilIdle();
    // The plan line's list has five standard rows where the transaction's list has six.
    EXPECT_EQ(budget->tableView()->numberOfRowsInSection(0), 5);
    EXPECT_EQ(checked(*budget), std::vector<std::string>{"periodicity.5"});
    // Every three months has no row of its own: the custom row carries it.
    plan->periodicity()->setPeriodicityType(6);
    // The type was changed behind the list's back, so the table has to be reloaded before the
    // check mark can move.
    budget->tableView()->reloadData();
    EXPECT_EQ(checked(*budget), std::vector<std::string>{"periodicity.custom"});
}

TEST_F(RepetitionScreensTest, RegisteredTransactionCannotChangeItsRepetition) {
    auto transaction = planned({4, 1, false}, Transaction::kClassRegistered);
    auto list = openList(transaction);
    // Both taps reach their rows, yet nothing follows: the rule stays, the custom screen does not
    // open and the handler is not called.
    ASSERT_TRUE(ui::testing::tap("periodicity.1"));
    ASSERT_TRUE(ui::testing::tap("periodicity.custom"));
    EXPECT_EQ(ruleOf(*transaction->periodicity()), (Rule{4, 1, false}));
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(answers, 0);
}

// MARK: the custom screen

// What the wheels show for a periodicity, and what the copy holds after their write-back.
TEST_F(RepetitionScreensTest, WheelsShowAndWriteBackUnfolded) {
    // Rows count from 0, so the count is the row plus one, and the unit rows 0 to 3 stand for the
    // types 1, 2, 4 and 5. Count row 2 with unit row 2 is therefore three months, {4, 3}.
    struct Case {
        Rule start;
        int64_t countRow;
        int64_t unitRow;
        Rule copy;
    };
    const Case cases[] = {
        {{3, 1, false}, 1, 1, {2, 2, false}},  // every two weeks: 2 weeks
        {{6, 1, false}, 2, 2, {4, 3, false}},  // every three months: 3 months
        {{7, 1, false}, 5, 2, {4, 6, false}},  // every six months: 6 months
        {{5, 2, true}, 1, 3, {5, 2, true}},
        {{1, 1, false}, 0, 0, {1, 1, false}},
        // Once has no unit: the wheel shows a day and the copy takes it.
        {{0, 1, false}, 0, 0, {1, 1, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.start));
        auto transaction = planned(c.start);
        openList(transaction);
        auto custom = openCustom();
        ASSERT_TRUE(custom);
        auto cell = wheels(*custom);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->picker()->selectedRowInComponent(0), c.countRow);
        EXPECT_EQ(cell->picker()->selectedRowInComponent(1), c.unitRow);
        // The copy already holds the unfolded form although no wheel was touched: {6, 1} has
        // become {4, 3}, still without the custom flag.
        EXPECT_EQ(ruleOf(*custom->editingPeriodicity()), c.copy);
        // The given periodicity is untouched until Done.
        EXPECT_EQ(ruleOf(*transaction->periodicity()), c.start);
        // Closes the custom screen and the list together, so the next case starts from the root
        // again.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// A wheel change folds the standard repetitions; Done stores the copy and returns to the list
// with the custom row checked.
TEST_F(RepetitionScreensTest, WheelChangesFoldAndDoneCommits) {
    // Holds the wheel rows to turn to and the rule expected in the transaction after Done.
    struct Case {
        int64_t countRow;
        int64_t unitRow;
        Rule stored;
        bool customChecked;
    };
    // Folding turns a count and unit that match a standard repetition into that type with count 1
    // and no flag: three months, {4, 3}, become {6, 1}. Two years match none, so the count stays 2
    // and the flag is set.
    const Case cases[] = {
        {2, 2, {6, 1, false}, true},   // 3 months
        {5, 2, {7, 1, false}, true},   // 6 months
        {1, 1, {3, 1, false}, false},  // 2 weeks
        {0, 0, {1, 1, false}, false},  // 1 day
        {1, 3, {5, 2, true}, true},    // 2 years
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.countRow << " × unit " << c.unitRow);
        auto transaction = planned({4, 1, false});
        auto list = openList(transaction);
        auto custom = openCustom();
        ASSERT_TRUE(custom);
        auto cell = wheels(*custom);
        // The first argument is the row and the second the wheel: 1 is the unit, 0 the count.
        cell->picker()->spinToRow(c.unitRow, 1);
        cell->picker()->spinToRow(c.countRow, 0);
        // Both wheels have been turned, but until Done the changes stay in the custom screen's
        // copy.
        EXPECT_EQ(ruleOf(*transaction->periodicity()), (Rule{4, 1, false}));
        ui::testing::tap(custom->doneButton());
        ui::testing::runUntilIdle();
        EXPECT_EQ(ruleOf(*transaction->periodicity()), c.stored);
        EXPECT_EQ(navigation->topViewController(), list);
        // The mark depends on the way back from the custom screen, not on the rule: even one day,
        // stored as the standard {1, 1}, leaves the custom row checked.
        EXPECT_TRUE(list->isCustom());
        // Once back from the custom screen the list counts as custom for its life.
        EXPECT_EQ(checked(*list), std::vector<std::string>{"periodicity.custom"});
        (void)c.customChecked;
        // A standard pick afterwards resets the count and the flag.
        ASSERT_TRUE(ui::testing::tap("periodicity.2"));
        // Even {5, 2} with the custom flag becomes a plain {2, 1}, so nothing of the custom rule
        // is left behind.
        EXPECT_EQ(ruleOf(*transaction->periodicity()), (Rule{2, 1, false}));
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// Folding happens on a wheel change and not on Done. Every two weeks, {3, 1}, is thus stored as
// two weeks, {2, 2}: the same length in another form.
TEST_F(RepetitionScreensTest, DoneWithoutTouchingTheWheelsStoresTheUnfoldedCopy) {
    auto transaction = planned({3, 1, false});
    openList(transaction);
    auto custom = openCustom();
    ASSERT_TRUE(custom);
    ui::testing::tap(custom->doneButton());
    ui::testing::runUntilIdle();
    EXPECT_EQ(ruleOf(*transaction->periodicity()), (Rule{2, 2, false}));
}

TEST_F(RepetitionScreensTest, BackLeavesThePeriodicityAsItWas) {
    auto transaction = planned({4, 1, false});
    auto list = openList(transaction);
    auto custom = openCustom();
    ASSERT_TRUE(custom);
    // Turns the unit to years, so the copy differs from the transaction and going back has
    // something to drop.
    wheels(*custom)->picker()->spinToRow(3, 1);
    custom->backButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(ruleOf(*transaction->periodicity()), (Rule{4, 1, false}));
    // The list becomes custom through Done; leaving by the back button doesn't count.
    EXPECT_FALSE(list->isCustom());
}

// For a plan line Done closes the custom screen and the list, and the list answers.
TEST_F(RepetitionScreensTest, PlanLineDoneClosesBothScreens) {
    auto plan = PlanItem::create();
    plan->setPeriodicity(periodicityOf({4, 1, false}));
    auto list = ui::create<PeriodicityViewController>();
    list->setPlanItem(plan);
    list->setReturnHandler([this] { ++answers; });
    navigation->pushViewController(list, false);
    ui::testing::runUntilIdle();
    auto custom = openCustom();
    ASSERT_TRUE(custom);
    // The custom screen has to know that it was opened for a plan line, because Done then closes
    // two screens instead of one.
    EXPECT_TRUE(custom->forBudget());
    wheels(*custom)->picker()->spinToRow(1, 0);
    ui::testing::tap(custom->doneButton());
    ui::testing::runUntilIdle();
    // Count row 1 means two. No standard repetition covers two months, so the rule keeps type 4
    // with count 2 and gets the custom flag.
    EXPECT_EQ(ruleOf(*plan->periodicity()), (Rule{4, 2, true}));
    EXPECT_EQ(navigation->topViewController(), root);
    // The custom screen and the list close together, but the handler runs once.
    EXPECT_EQ(answers, 1);
}

TEST_F(RepetitionScreensTest, WheelColumnsAreMeasured) {
    auto transaction = planned({4, 1, false});
    openList(transaction);
    auto custom = openCustom();
    ASSERT_TRUE(custom);
    auto cell = wheels(*custom);
    // One title for each unit: day, week, month and year.
    ASSERT_EQ(cell->dataArray().size(), 4u);
    auto measurer = fnd::TextMeasurer::shared();
    const auto font = UIFontOrvane::datePickerLabelFont();
    double longest = 0;
    // Each width is rounded before the largest is taken, as rounding only the result could be off
    // from the cell's way of measuring. Titles 40.4 and 37.8 wide would give 40, and with the
    // added 11 a column of 51.
    for (const auto& title : cell->dataArray()) {
        longest = std::max(longest, std::round(measurer->sizeOfString(title, font).width));
    }
    EXPECT_DOUBLE_EQ(cell->dataWidth(), longest + 11);
    // The number column is measured by "31", the last number on its 31 rows.
    EXPECT_DOUBLE_EQ(cell->numberWidth(),
                     std::round(measurer->sizeOfString("31", font).width) + 11);
    EXPECT_EQ(cell->picker()->numberOfRowsInComponent(0), 31);
    EXPECT_DOUBLE_EQ(cell->picker()->rowSizeForComponent(0).height, 35);
}

// MARK: the end screen

TEST_F(RepetitionScreensTest, EndScreenProposesOneUnitAfterTheStart) {
    // Type and count make up the rule given to the screen; proposedDay is the day expected as its
    // end.
    struct Case {
        int64_t type;
        int32_t count;
        fnd::Date proposedDay;
    };
    // The proposal is one single unit after the start whatever the count, so {4, 3} gives 15 April
    // and not 15 June. Two weeks count by their unit, which gives 22 March. The yearly case spells
    // out its year, since at() takes none.
    const Case cases[] = {
        {4, 1, at(4, 15)},   // monthly from 15 March: 15 April
        {4, 3, at(4, 15)},   // the count is not applied
        {3, 1, at(3, 22)},   // every two weeks: one week
        {1, 1, at(3, 16)},
        {5, 1, berlin(2026, 3, 15, 12, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto rule = periodicityOf({c.type, c.count, false});
        auto end = ui::create<EndPeriodicityViewController>();
        end->setPeriodicity(rule);
        // This is the only date the screen is given, so the proposal has to be counted from it.
        end->setMinimumDate(OVDateBounds::startOfDay(at(3, 15, 9)));
        end->setReturnHandler([this] { ++answers; });
        navigation->pushViewController(end, false);
        ui::testing::runUntilIdle();
        // The two rows are the choices for no end and for a date; choosing the date adds a third
        // row with the picker.
        EXPECT_EQ(end->tableView()->numberOfRowsInSection(0), 2);
        ASSERT_TRUE(ui::testing::tap("endPeriodicity.date"));
        ui::testing::runUntilIdle();
        ASSERT_TRUE(rule->endDate());
        // The end is stored as the last moment of the proposed day, so that the day itself still
        // belongs to the repetition.
        EXPECT_EQ(*rule->endDate(), OVDateBounds::endOfDay(c.proposedDay));
        EXPECT_TRUE(end->datePickerShowed());
        EXPECT_EQ(end->tableView()->numberOfRowsInSection(0), 3);
        EXPECT_TRUE(ui::testing::findView("endPeriodicity.date.check"));
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
    // Five cases with one tap each: proposing the date calls the handler once, and opening the
    // picker adds no second call.
    EXPECT_EQ(answers, 5);
}

TEST_F(RepetitionScreensTest, EndPickerAndNoEnd) {
    auto rule = periodicityOf({4, 1, false});
    // With an end date already set, the screen opens with the picker shown, so its row 2 can be
    // read below without a tap.
    rule->setEndDate(OVDateBounds::endOfDay(at(5, 1)));
    auto end = ui::create<EndPeriodicityViewController>();
    end->setPeriodicity(rule);
    end->setMinimumDate(OVDateBounds::startOfDay(at(3, 15, 9)));
    end->setReturnHandler([this] { ++answers; });
    navigation->pushViewController(end, false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(end->preferredContentSize(), fnd::Size(375, 562));
    EXPECT_TRUE(end->datePickerShowed());
    auto picker = std::dynamic_pointer_cast<DatePickerCell>(
        end->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
    ASSERT_TRUE(picker);
    // The picker can't go before the start day, which keeps the end from falling ahead of the
    // first date.
    EXPECT_EQ(picker->datePicker()->minimumDate(), OVDateBounds::startOfDay(at(3, 15, 9)));
    EXPECT_EQ(picker->datePickerMode(), DatePickerCell::kModeDate);
    picker->datePicker()->setDate(at(6, 2, 8), false);
    // The date was set from code, so the cell's handler is called by hand to play the user's turn
    // of the wheel.
    picker->pickerValueChange();
    // The time of 8:00 is dropped and the end of 2 June is stored, as with a proposed date.
    EXPECT_EQ(*rule->endDate(), OVDateBounds::endOfDay(at(6, 2, 8)));
    // A tap on the chosen row changes nothing.
    ASSERT_TRUE(ui::testing::tap("endPeriodicity.date"));
    // Input pauses while a row deselects.
    ui::testing::advance(1);
    // A second proposal would have put the date back to 15 April, one month after the minimum.
    EXPECT_EQ(*rule->endDate(), OVDateBounds::endOfDay(at(6, 2, 8)));
    ASSERT_TRUE(ui::testing::tap("endPeriodicity.none"));
    ui::testing::advance(1);
    ui::testing::runUntilIdle();
    // Choosing no end clears the stored date and takes the picker's row away again, which brings
    // the table back to two rows.
    EXPECT_FALSE(rule->endDate());
    EXPECT_FALSE(end->datePickerShowed());
    EXPECT_EQ(end->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(ui::testing::findView("endPeriodicity.none.check"));
    // One call for the picker's new date and one for choosing no end; the tap on the row already
    // chosen adds none.
    EXPECT_EQ(answers, 2);
}

// MARK: looks

TEST_F(RepetitionScreensTest, CustomScreenOnAPhoneLooksRight) {
    // Every three months is shown unfolded, so the picture has the wheels at 3 and months.
    auto transaction = planned({6, 1, false});
    openList(transaction);
    auto custom = openCustom();
    ASSERT_TRUE(custom);
    ui::testing::runUntilIdle();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3, true);
    ASSERT_TRUE(image);
    const auto out =
        std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "editor" / "CustomRepetition.png";
    // The picture is written before the comparison, so it is there to look at when the match
    // fails. The result of the write is ignored because the test turns on the comparison alone.
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / "CustomRepetition.png"));
}

}  // namespace

}  // namespace orv::testing
