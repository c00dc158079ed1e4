/*
 * Drives the transaction list through the report screens that lead to it: a test opens the report,
 * taps the row of one side, then a category, and examines the list that ends up on top. Listed
 * sums are compared with sums queried from the database, so the report's computation and the
 * ledger have to agree. Loads, recomputations and results hop between background queues and the
 * main loop, so the tests settle them before reading the list. Where a segue is expected, one fake
 * screen stands in for its destination and records what it was handed.
 */
#include "app/features/reports/ReportFactTransactionListViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/features/reports/testing/ReportChartTestFixture.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableView.h"

namespace orv::testing {
namespace {

// The editor and the add flow the segues show in these tests.
class FakeEditor : public ui::ViewController, public TransactionEditing, public TransactionAddFlow {
public:
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr& transaction) override { editing = transaction; }
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    void setCashFlow(const fnd::ObjectPtr&) override {}
    void setOpenByBalance(bool) override {}
    void setOpenBalanceList(bool) override {}
    void setAsset(const fnd::ObjectPtr&) override {}
    void setLiability(const fnd::ObjectPtr&) override {}
    void setTransactionTypePreset(int32_t) override {}
    void setParentCategory(const fnd::ObjectPtr&) override {}
    void setGuideValue(const fnd::ObjectPtr& value) override { guide = value; }
    void setSkipStepSelectCategory(bool skip) override { skipCategory = skip; }
    void setDate(fnd::Date value) override { date = value; }

    // A tap fills item, a copy fills editing and the add flow fills guide, so a test can tell from
    // the filled field which way the screen was opened.
    fnd::ObjectPtr item, editing, guide;
    bool skipCategory = false;
    std::optional<fnd::Date> date;
};

class FactListTest : public ReportChartTest {
protected:
    // The segue registry outlives a test, and its closures hold the fake editors. Removing both
    // identifiers releases the fakes and keeps the next test from reaching them; a test that
    // registered neither comes through here as well.
    void TearDown() override {
        ui::Segues::remove(TransactionEditing::kEditSegue);
        ui::Segues::remove(TransactionAddFlow::kAddSegue);
        ReportChartTest::TearDown();
    }

    // Lets the list's load and the report's recomputation settle.
    void settleList(const std::shared_ptr<ReportFactTransactionListViewController>& list) {
        // One pass may not do: running the main loop can queue a new load, which the next round
        // then waits for and applies.
        for (int round = 0; round < 3; ++round) {
            settle();
            list->loadDataQueue().waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
    }

    // The report opened from the list's row, then the level of the row named `group` (an
    // expense or income total), then the list of the category named `name`.
    std::shared_ptr<ReportFactTransactionListViewController> openList(bool income,
                                                                      const std::string& name) {
        auto top = openFactReport();
        if (!top) {
            return nullptr;
        }
        // Picks the first row of the wanted side. If there is none, nothing is tapped, the report
        // stays on top, and the check that level differs from top reports it.
        for (int64_t i = 0; i < int64_t(top->reportItems().size()); ++i) {
            auto row = std::dynamic_pointer_cast<DiagramReportItem>(top->itemAtIndex(i));
            if (row && row->isIncome() == income) {
                tapAndSettle("report.legend." + std::to_string(i));
                break;
            }
        }
        settle();
        auto level =
            std::dynamic_pointer_cast<ReportFactViewController>(navigation->topViewController());
        // EXPECT and an explicit return, because the ASSERT macros return without a value and so
        // cannot be used in a function that returns the list.
        EXPECT_TRUE(level && level != top);
        if (!level) {
            return nullptr;
        }
        // The legend's identifiers carry the row index, so the name has to be turned into an index
        // first. Without a match nothing is tapped and the cast below yields null.
        for (int64_t i = 0; i < int64_t(level->reportItems().size()); ++i) {
            if (level->itemAtIndex(i)->name() == name) {
                tapAndSettle("report.legend." + std::to_string(i));
                break;
            }
        }
        auto list = std::dynamic_pointer_cast<ReportFactTransactionListViewController>(
            navigation->topViewController());
        EXPECT_TRUE(list);
        if (list) {
            settleList(list);
        }
        return list;
    }

    double listedSum(const ReportFactTransactionListViewController& list) {
        double sum = 0;
        for (const auto& transaction : list.items()) {
            sum += transaction->sum();
        }
        return sum;
    }

    // Gives the first column of the first row, or -1 when the statement cannot be prepared or has
    // no row, which keeps a failed query apart from a count or flag of 0. The column is read as a
    // double, exact for integers as small as these.
    int64_t sqlInt(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        int64_t value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = int64_t(statementColumnDouble(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    // Serves the edit and the add identifier alike. The closure returns the same fake for each
    // segue, so the test can inspect it afterwards, but what an earlier segue stored stays until
    // it is reset.
    std::shared_ptr<FakeEditor> registerEditSegue(const std::string& identifier) {
        auto editor = ui::create<FakeEditor>();
        ui::Segues::add(identifier, [editor, identifier](
                                        const std::shared_ptr<ui::ViewController>& source) {
            return std::make_shared<ui::StoryboardSegue>(identifier, source, editor,
                                                         ui::StoryboardSegue::Kind::Custom);
        });
        return editor;
    }
};

TEST_F(FactListTest, TheRowOfTheReportOpensItsTransactionsWithTheFiguresOfTheLedger) {
    auto list = openList(false, "Food");
    ASSERT_TRUE(list);
    // The path runs from the side's key to the category's key, one element for each level that was
    // tapped.
    EXPECT_EQ(list->rootItemPath(), (std::vector<std::string>{ReportFactViewController::kExpenseKey,
                                                              food->primaryKey()}));
    ASSERT_EQ(list->items().size(), 3u);
    EXPECT_DOUBLE_EQ(listedSum(*list), sqlSum(food->primaryKey()));
    // The literal pins the fixture's total. The comparison with the ledger alone would also pass
    // if the fixture's data changed.
    EXPECT_DOUBLE_EQ(listedSum(*list), 450);
    // The amount column: the widest amount of the rows, with decimals on reports.
    EXPECT_GT(list->maxSumWidth(), 0);
    EXPECT_DOUBLE_EQ(list->maxSumWidth(),
                     BillsTableViewCell::maxDisplayedSumForArray(list->items(), true));
    // One section of rows 59 high, each a transaction row under its own identifier.
    auto table = list->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // Section 1 does not exist, so it has to report no rows instead of repeating the first
    // section's 3.
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*table, 1), 0);
    EXPECT_DOUBLE_EQ(table->rowHeight(), 59);
    EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
    for (int64_t row = 0; row < 3; ++row) {
        EXPECT_TRUE(ui::input::findView("factList.row." + std::to_string(row))) << row;
    }
    EXPECT_EQ(list->title(), localizedText("TransactionsPageTitle"));

    // The test still holds the list, so the source has to be dropped because the screen was
    // popped, not because it was destroyed.
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(list->dataSource()) << "a popped list leaves the report's source";
}

TEST_F(FactListTest, SwipeButtonsClearCopyAndDeleteByTheirType) {
    auto list = openList(false, "Food");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items().size(), 3u);
    auto editor = registerEditSegue(TransactionEditing::kEditSegue);
    // A copy of the pointer, since the list shrinks after the deletion below while this
    // transaction's key and sum are still needed for the final checks.
    const auto first = list->items()[0];
    const std::string clearedSql =
        "SELECT isCleared FROM `transactions` WHERE primaryKey = '" + first->primaryKey() + "'";
    const int64_t clearedBefore = sqlInt(clearedSql);

    struct Case {
        int32_t type;
        bool togglesCleared;
        bool opensCopy;
    };
    // Type 3 flips the cleared flag and 5 opens a copy; 1 and 9 stand for types the list does not
    // handle and must change nothing. Delete is left out because it asks first.
    const Case cases[] = {{3, true, false}, {5, false, true}, {1, false, false}, {9, false, false}};
    int64_t expectedCleared = clearedBefore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // One fake serves all four cases, so the copy from type 5 would otherwise still be there
        // when types 1 and 9 expect none.
        editor->editing.reset();
        list->didSelectSwipeButton(c.type, ui::IndexPath::forRow(0, 0), nullptr);
        // The cleared flag is written on a background queue: wait for every queue.
        ASSERT_TRUE(fnd::testing::settleQueues());
        ui::testing::runUntilIdle();
        if (c.togglesCleared) {
            // Counts from the stored flag, so the fixture may start either way: 0 becomes 1, or 1
            // becomes 0. The later cases must leave that value alone.
            expectedCleared = expectedCleared ? 0 : 1;
        }
        EXPECT_EQ(sqlInt(clearedSql), expectedCleared);
        EXPECT_EQ(editor->editing != nullptr, c.opensCopy);
        if (auto copy = std::dynamic_pointer_cast<Transaction>(editor->editing)) {
            // The copy is a transaction of its own: a new key with the same amount.
            EXPECT_NE(copy->primaryKey(), first->primaryKey());
            EXPECT_DOUBLE_EQ(copy->sum(), first->sum());
        }
        EXPECT_FALSE(list->selectedItem()) << "the segue drops the handed item";
        EXPECT_FALSE(list->isCopyTransaction());
        EXPECT_FALSE(list->presentedViewController());
    }
    // Guards the loop itself: exactly one case toggles, so the flag must end up different from
    // where it began.
    EXPECT_NE(expectedCleared, clearedBefore);

    // A row that left the table only closes the buttons.
    list->didSelectSwipeButton(7, std::nullopt, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(list->presentedViewController());

    // Delete: a registered transaction asks Cancel or Delete; cancelling keeps it.
    list->didSelectSwipeButton(7, ui::IndexPath::forRow(0, 0), nullptr);
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->actions().size(), 2u);
    EXPECT_TRUE(sheet->tapButtonWithTitle(localizedText("CancelButtonTitle")));
    // Settling before the count gives a wrongly started deletion the time to show up; the 3 rows
    // must still be there.
    settleList(list);
    EXPECT_EQ(list->items().size(), 3u);
    list->didSelectSwipeButton(7, ui::IndexPath::forRow(0, 0), nullptr);
    ui::testing::runUntilIdle();
    sheet = std::dynamic_pointer_cast<ui::AlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->tapButtonWithTitle(localizedText("DeleteShortButtonTitle")));
    settleList(list);
    // The list follows the recomputed report: the ledger and the list agree.
    EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM `transactions` WHERE isDeleted = 0 AND primaryKey = '" +
                     first->primaryKey() + "'"),
              0);
    EXPECT_EQ(list->items().size(), 2u);
    EXPECT_DOUBLE_EQ(listedSum(*list), sqlSum(food->primaryKey()));
    // With the first row gone the list holds 2 of the 3 transactions, and its sum is 450 less the
    // deleted amount.
    EXPECT_DOUBLE_EQ(listedSum(*list), 450 - first->sum());
}

TEST_F(FactListTest, ATapOpensTheEditorAndAddPresetsTheRowsCategory) {
    auto list = openList(false, "Food");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items().size(), 3u);
    auto editor = registerEditSegue(TransactionEditing::kEditSegue);
    auto add = registerEditSegue(TransactionAddFlow::kAddSegue);
    // Row 1 and not row 0, so a list that handed over its first transaction whatever was tapped
    // would be caught.
    ui::input::tapRow(list->tableView(), ui::IndexPath::forRow(1, 0));
    ui::testing::advance(0.5);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(editor->item);
    EXPECT_EQ(std::dynamic_pointer_cast<Transaction>(editor->item)->primaryKey(),
              list->items()[1]->primaryKey());
    // A plain edit must not arrive as a copy, which would come through the other setter.
    EXPECT_FALSE(editor->editing);

    list->addButtonClick();
    ui::testing::runUntilIdle();
    // The guide value can be a category or a transaction type; the cast proves that the category
    // won, as the list was opened from one.
    auto preset = std::dynamic_pointer_cast<Categories>(add->guide);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->primaryKey(), food->primaryKey());
    EXPECT_TRUE(add->skipCategory);
    ASSERT_TRUE(add->date) << "the phone's add flow gets the date";
}

TEST_F(FactListTest, ARowThatVanishesEmptiesTheListAndDecimalsReloadIt) {
    auto list = openList(true, "Salary");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items().size(), 1u);
    EXPECT_DOUBLE_EQ(listedSum(*list), sqlSum(salary->primaryKey()));
    const double withDecimals = list->maxSumWidth();

    // Without the cents the column narrows once the setting's change is posted.
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(false);
    fnd::NotificationCenter::defaultCenter().post(
        "OVDecimalSettingsDidChangedNotification", nullptr);
    settleList(list);
    EXPECT_LT(list->maxSumWidth(), withDecimals);
    // The setting is app-wide, so it is put back for the tests that follow.
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(true);

    // The only salary goes: the report recomputes without the row, the list is empty.
    transactionLogic()->deleteRegisteredTransaction(list->items()[0]);
    // The deletion went through the logic and not through the list, so the list can learn of it
    // only from the report's recomputation.
    settleList(list);
    EXPECT_DOUBLE_EQ(sqlSum(salary->primaryKey()), 0);
    // The path now leads to a row that no longer exists. The list must end up empty and not keep
    // the last rows it showed.
    EXPECT_TRUE(list->items().empty());
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
}

}  // namespace
}  // namespace orv::testing
