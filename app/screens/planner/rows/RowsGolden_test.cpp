/*
 * Draws four transaction rows of different kinds under each other in a window and compares the
 * picture with a stored one. The rows are laid out by hand, without a table, so the test does for
 * each cell what a table's data source would: load it from its layout, give it a frame and fill it
 * from its transaction.
 */
#include <gtest/gtest.h>

#include "app/screens/planner/rows/BillsTableViewCell.h"
#include "app/screens/planner/rows/testing/RowsTestSupport.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class RowsGoldenTest : public testing::RowsLedgerTest {};

// A registered, a planned, an overdue and a suggested row of one list, as a phone shows them
// on 10 March 2025 in English.
TEST_F(RowsGoldenTest, RegisteredPlannedOverdueAndFrequentRows) {
    auto groceries = category("Groceries", Categories::kExpense);
    auto salary = category("Salary", Categories::kIncome);
    groceries->setImageName("455");
    salary->setImageName("482");
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 240));
    window->setBackgroundColor(cg::Color::white());
    window->makeKeyAndVisible();

    struct Row {
        std::shared_ptr<Transaction> transaction;
        const char* note;
    };
    auto registered = make(Transaction::kExpense, 0, at(3, 8, 10), 23.4, groceries);
    // The planned and the overdue row are both made with 1 as second argument; only the date sets
    // them apart, 28 March lying after the test's day, 10 March, and 5 March before it.
    auto planned = make(Transaction::kIncome, 1, at(3, 28, 9), 2450, salary);
    auto overdue = make(Transaction::kExpense, 1, at(3, 5, 9), 45, groceries);
    auto frequent = make(Transaction::kExpense, 5, at(3, 10, 12), 4.2, groceries);
    const Row rows[] = {{registered, "Market"},
                        {planned, "March salary"},
                        {overdue, "Weekly box"},
                        {frequent, "Bakery"}};
    std::vector<std::shared_ptr<Transaction>> list;
    for (const auto& row : rows) {
        row.transaction->setDescription(row.note);
        list.push_back(row.transaction);
    }
    // The width is measured over all four amounts, from 4.2 to 2450, before a row is filled, so
    // that every row gets the same amount column. The true must agree with the decimal setting
    // given to the cells below, or the width would be measured for other texts than those drawn.
    const double column = BillsTableViewCell::maxDisplayedSumForArray(list, true);
    double y = 0;
    for (const auto& row : rows) {
        auto cell = ui::Layouts::firstOfClass<BillsTableViewCell>(BillsTableViewCell::kClassName);
        ASSERT_NE(cell, nullptr);
        cell->setFrame({0, y, 375, BillsTableViewCell::kRowHeight});
        window->addSubview(cell);
        cell->setAlwaysDisplayDecimalFractionPart(true);
        cell->configureForItem(row.transaction, column);
        y += BillsTableViewCell::kRowHeight;
    }
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/screens/planner/rows/testing/goldens/TransactionRows.png")));
}

}  // namespace
}  // namespace orv
