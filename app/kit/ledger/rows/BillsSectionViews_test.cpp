/*
 * Checks the section footer and header on views loaded from their real layouts. The footer test
 * takes one view from a table and reconfigures it again and again, so leftovers of an earlier
 * configuration would show up as failures. The header test calls the tap action directly instead
 * of simulating a gesture.
 */
#include <gtest/gtest.h>

#include "app/kit/ledger/rows/BillsSectionFooterView.h"
#include "app/kit/ledger/rows/BillsSectionHeaderView.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"

namespace orv {
namespace {

class SectionViewsTest : public testing::RowsLedgerTest {};

TEST_F(SectionViewsTest, FooterShowsExpensesFirstAndOneLineForOneTotal) {
    // The expected texts carry cents, so the setting is fixed here and not left to its default.
    AppWideSettings::setAlwaysDisplayDecimalFractionPartForTransaction(true);
    auto table = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 400));
    table->registerHeaderFooterLayout(BillsSectionFooterView::kClassName,
                                      BillsSectionFooterView::kReuseIdentifier);
    auto footer = std::dynamic_pointer_cast<BillsSectionFooterView>(
        table->dequeueReusableHeaderFooterViewWithIdentifier(
            BillsSectionFooterView::kReuseIdentifier));
    ASSERT_NE(footer, nullptr);
    // Reads the four labels in display order, so that one comparison covers captions, sums and
    // their placement.
    const auto lines = [&] {
        return std::vector<std::string>{footer->total1TitleLabel->text(), footer->total1SumLabel->text(),
                                        footer->total2TitleLabel->text(), footer->total2SumLabel->text()};
    };
    const struct {
        const char* name;
        std::map<int64_t, double> total;
        std::vector<std::string> lines;
        // The order of the cases matters: "both" comes first and fills the second line, which the
        // single-total cases must then empty and hide.
        bool oneLine;
    } cases[] = {
        {"both", {{1, 1200}, {2, 45.5}},
         {"TOTAL EXPENSES:", "€45.50", "TOTAL INCOME:", "€1,200.00"}, false},
        // Reused after two lines: the second is emptied.
        {"income only", {{1, 1200}}, {"TOTAL INCOME:", "€1,200.00", "", ""}, true},
        {"expenses only", {{2, 7}}, {"TOTAL EXPENSES:", "€7.00", "", ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        footer->configureWithTotal(c.total);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(footer->total2TitleLabel->isHidden(), c.oneLine);
        EXPECT_EQ(footer->total2SumLabel->isHidden(), c.oneLine);
        // Both constraint sets are checked, because a set left active beside the other would give
        // conflicting layouts.
        for (const auto& constraint : footer->oneLineConstraints) {
            EXPECT_EQ(constraint->isActive(), c.oneLine);
        }
        for (const auto& constraint : footer->twoLinesConstraints) {
            EXPECT_EQ(constraint->isActive(), !c.oneLine);
        }
    }
    // The setting is read each time a sum is formatted, so the same 7 turns from "€7.00" into "€7"
    // on the next configuration.
    AppWideSettings::setAlwaysDisplayDecimalFractionPartForTransaction(false);
    footer->configureWithTotal({{2, 7}});
    EXPECT_EQ(footer->total1SumLabel->text(), "€7");

    footer->setSeparatorInset(cg::EdgeInsets{0, 15, 0, 20});
    EXPECT_DOUBLE_EQ(footer->separatorViewLeftConstraint->constant(), 15);
    EXPECT_DOUBLE_EQ(footer->separatorViewRightConstraint->constant(), 20);
    // The colour is compared with its earlier value, not with a fixed one, because the test is
    // about the setter having no effect.
    const auto before = footer->backgroundColor();
    footer->setBackgroundColor(cg::Color::white());
    EXPECT_EQ(footer->backgroundColor(), before) << "the colour is not changed from outside";
}

TEST_F(SectionViewsTest, HeaderRunsItsTapHandler) {
    auto header = ui::Layouts::firstOfClass<BillsSectionHeaderView>(BillsSectionHeaderView::kClassName);
    ASSERT_NE(header, nullptr);
    // Tapping before a handler is set must do nothing; the counter below then proves that just the
    // second tap is delivered.
    header->tapGestureAction();
    int taps = 0;
    header->setTapHandlerBlock([&](BillsSectionHeaderView& view) {
        EXPECT_EQ(&view, header.get());
        ++taps;
    });
    header->tapGestureAction();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(header->titleLabel->adjustsFontSizeToFitWidth());
    // Four points below a 15-point header font: (15 - 4) / 15.
    EXPECT_DOUBLE_EQ(header->titleLabel->minimumScaleFactor(), 11.0 / 15.0);
}

}  // namespace
}  // namespace orv
