/*
 * Draws four transaction rows into a window and compares the picture with a stored image, once in
 * light colours and once in a dark theme. drawRows makes the transactions, measures the amount
 * column for the whole list, then fills and stacks the cells. A theme has to be in place before
 * drawRows is called, since the rows are created, configured and drawn inside it.
 */
#include <gtest/gtest.h>

#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class RowsGoldenTest : public testing::RowsLedgerTest {
protected:
    // A registered, a planned, an overdue and a suggested row of one list, as a phone shows
    // them on 10 March 2025 in English, on a window of `background`.
    cg::ImagePtr drawRows(const cg::Color& background);
};

// The four rows in the light colours.
TEST_F(RowsGoldenTest, RegisteredPlannedOverdueAndFrequentRows) {
    auto image = drawRows(cg::Color::white());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/ledger/rows/testing/goldens/TransactionRows.png")));
}

// The same rows in a dark theme: the rows' surface is the theme's (not white), and the
// application's own icons take the tint as the titles do.
TEST_F(RowsGoldenTest, RowsInADarkTheme) {
    // Taken by reference, so the colours go into the environment's own theme, where the rows built
    // by drawRows find them.
    auto& current = environment->theme().current();
    current.namedColors["tintColor"] = cg::Color(96 / 255.0, 170 / 255.0, 1, 1);
    current.colors["popoverColor"] = cg::Color(42 / 255.0, 49 / 255.0, 66 / 255.0, 1);
    current.colors["budgetLightTextColor"] = cg::Color(0.62, 0.66, 0.72, 1);
    current.colors["negativeSumTextColor"] = cg::Color(1, 0.55, 0.5, 1);
    current.colors["negativeValueColor"] = cg::Color(0.35, 0.16, 0.16, 1);
    current.colors["positiveSumTextColor"] = cg::Color(0.45, 0.85, 0.55, 1);
    current.colors["positiveValueColor"] = cg::Color(0.14, 0.3, 0.2, 1);
    current.colors["transactionStateRegisteredColor"] = cg::Color(0.62, 0.66, 0.72, 1);
    current.colors["transactionStatePlannedColor"] = cg::Color(0.5, 0.7, 1, 1);
    current.colors["transactionStateOverdueColor"] = cg::Color(1, 0.45, 0.4, 1);
    // Darker than the popoverColor above (red 0.08 against 42 / 255, about 0.16), so the rows'
    // surface can be told from the window.
    auto image = drawRows(cg::Color(0.08, 0.1, 0.15));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/kit/ledger/rows/testing/goldens/TransactionRowsDark.png")));
}

cg::ImagePtr RowsGoldenTest::drawRows(const cg::Color& background) {
    auto groceries = category("Groceries", Categories::kExpense);
    auto salary = category("Salary", Categories::kIncome);
    groceries->setImageName("455");
    salary->setImageName("482");
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 240));
    window->setBackgroundColor(background);
    window->makeKeyAndVisible();

    struct Row {
        std::shared_ptr<Transaction> transaction;
        const char* note;
    };
    // The second argument is the transaction's class: 0 for the registered row, 1 for both the
    // planned and the overdue one, 5 for the frequent one. Planned and overdue differ by their
    // dates: 28 March is after the 10th, 5 March before it.
    auto registered = make(Transaction::kExpense, 0, at(3, 8, 10), 23.4, groceries);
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
    // One column for the whole list, measured before the first row is configured, so that 4.2 and
    // 2450 are laid out to the same width.
    const double column = BillsTableViewCell::maxDisplayedSumForArray(list, true);
    double y = 0;
    for (const auto& row : rows) {
        auto cell = ui::Layouts::firstOfClass<BillsTableViewCell>(BillsTableViewCell::kClassName);
        if (!cell) {
            // This function returns a value, so a gtest ASSERT cannot be used; the null stops the
            // test at its own ASSERT_NE.
            ADD_FAILURE() << "no transaction row";
            return nullptr;
        }
        cell->setFrame({0, y, 375, BillsTableViewCell::kRowHeight});
        window->addSubview(cell);
        cell->setAlwaysDisplayDecimalFractionPart(true);
        cell->configureForItem(row.transaction, column);
        y += BillsTableViewCell::kRowHeight;
    }
    // Layout and pending work are finished before drawing, or the picture could catch the rows
    // half done.
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    return ui::Renderer::imageOfView(*window, 2);
}

}  // namespace
}  // namespace orv
