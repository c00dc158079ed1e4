/*
 * Checks report rows on cells made from their layouts, by reading back frames, constants, texts
 * and colours. The helper made() builds a cell by layout name, gives it a chosen width and lays it
 * out; a test then changes the cell and compares the result with numbers worked out beforehand.
 * Theme and environment belong to the fixture, so a test that needs other ones sets them before it
 * makes its view.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportViews.h"
#include "app/features/reports/testing/ReportsScreenTestFixture.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::testing {
namespace {

// Returns null after recording the failure, since a fatal ASSERT cannot be used in a function that
// returns a value; the caller can stop with its own ASSERT_TRUE. The height stays the layout's
// own.
template <typename T>
std::shared_ptr<T> made(const char* layout, double width) {
    auto cell = ui::Layouts::firstOfClass<T>(layout);
    EXPECT_TRUE(cell) << layout;
    if (cell) {
        cell->setFrame(fnd::Rect(0, 0, width, cell->frame().height()));
        cell->layoutIfNeeded();
    }
    return cell;
}

TEST_F(ReportsScreenTest, TheBarIsTheShareOfTheRowLessThirtyAndNeverUnderOnePoint) {
    struct Case {
        double width;
        double share;
        double bar;
    };
    // A full bar is the width less 30, so 320 gives 290 and 375 gives 345, of which 0.2 is 69. The
    // first and fourth cases reach the floor: 290 × 0.001 is 0.29, which becomes 1.
    const Case cases[] = {
        {320, 0, 1}, {320, 1, 290}, {320, 0.5, 145}, {320, 0.001, 1}, {375, 0.2, 69},
    };
    for (const Case& c : cases) {
        // A new cell for each case, so no share or measured width carries over.
        auto cell = made<ReportFactTableViewCell>(ReportFactTableViewCell::kClassName, c.width);
        ASSERT_TRUE(cell);
        cell->setFactPercent(c.share);
        EXPECT_DOUBLE_EQ(cell->barViewWidthConstraint()->constant(), c.bar)
            << c.width << " " << c.share;
        // The constant and the frame are checked apart, because the frame follows only when layout
        // copies the constant.
        EXPECT_DOUBLE_EQ(cell->barView()->frame().width(), c.bar) << c.width << " " << c.share;
        EXPECT_EQ(cell->barView()->frame().origin.x, 15);
    }
    // A row resized keeps its share.
    auto cell = made<ReportFactTableViewCell>(ReportFactTableViewCell::kClassName, 320);
    cell->setFactPercent(0.5);
    // No new share is set: the resize alone must turn half of 290 into half of 400.
    cell->setFrame(fnd::Rect(0, 0, 430, 72));
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->barView()->frame().width(), 200);

    cell->setName("Food");
    cell->setSumString("450.00");
    EXPECT_EQ(cell->nameLabel()->text(), "Food");
    EXPECT_EQ(cell->nameBackgroundLabel()->text(), "Food");
    EXPECT_EQ(cell->sumLabel()->text(), "450.00");
    EXPECT_EQ(cell->sumBackgroundLabel()->text(), "450.00");
    cell->setHidenText(true);
    EXPECT_TRUE(cell->nameLabel()->isHidden());
    EXPECT_TRUE(cell->sumBackgroundLabel()->isHidden());
}

TEST_F(ReportsScreenTest, AFilterRowShowsOnlyTheTextFourPointsAfterTheTitle) {
    auto cell = made<ReportFilterViewCell>(ReportFilterViewCell::kClassName, 320);
    ASSERT_TRUE(cell);
    cell->filterTitleLabel()->setText("Accounts");
    // An image is passed as well, to show that the row leaves it out.
    cell->setFilterText("Several", cg::Image::imageNamed("upload-outline"));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->filterTextLabel()->text(), "Several");
    EXPECT_FALSE(cell->filterImageView()->image());
    EXPECT_TRUE(cell->filterImageView()->isHidden());
    EXPECT_EQ(cell->leadingConstraintOfFilterTextLabel()->constant(), 4);
    const fnd::Rect title = cell->filterTitleLabel()->frame();
    EXPECT_EQ(cell->filterTextLabel()->frame().origin.x, title.origin.x + title.width() + 4);

    struct Case {
        bool clear;
        double trailing;
    };
    // The last case repeats the first to show that the switch works both ways. On 320 points the
    // text ends at 296 with the button and at 312 without.
    for (const Case c : {Case{true, 24}, Case{false, 8}, Case{true, 24}}) {
        cell->setShowClearButton(c.clear);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->showClearButton(), c.clear);
        EXPECT_EQ(cell->trailingConstraintOfFilterTextLabel()->constant(), c.trailing);
        const fnd::Rect value = cell->filterTextLabel()->frame();
        EXPECT_DOUBLE_EQ(value.origin.x + value.width(), 320 - c.trailing);
    }
    int cleared = 0;
    cell->setClearButtonHandler([&cleared] { ++cleared; });
    // Calls the action itself and sends no touch, so only the path to the handler is tested.
    cell->clearButtonClick();
    EXPECT_EQ(cleared, 1);
    auto picture = cell->clearButton()->imageForState(ui::ControlStates::Normal);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
}

TEST_F(ReportsScreenTest, LegendRowsAlignTheirValueColumn) {
    auto cell = made<PieChartLegendTableViewCell>(PieChartLegendTableViewCell::kClassName, 320);
    ASSERT_TRUE(cell);
    cell->setColor(cg::Color(1, 0, 0, 1), "Rent", "1,200.00");
    cell->setValueLabelWith(80);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->colorView()->layer()->cornerRadius(), 3);
    EXPECT_EQ(cell->colorView()->backgroundColor(), cg::Color(1, 0, 0, 1));
    EXPECT_EQ(cell->titleLabel()->text(), "Rent");
    EXPECT_EQ(cell->valueLabel()->text(), "1,200.00");
    EXPECT_EQ(cell->valueLabel()->frame().width(), 80);
    const fnd::Rect value = cell->valueLabel()->frame();
    const fnd::Rect title = cell->titleLabel()->frame();
    // The title may touch the 80-point value column but not run under it.
    EXPECT_LE(title.origin.x + title.width(), value.origin.x);
    EXPECT_FALSE(cell->useCustomSelection());
}

TEST_F(ReportsScreenTest, TheTotalCaptionIsUpperCased) {
    auto cell = made<ReportTransactionsTotalTableViewCell>(
        ReportTransactionsTotalTableViewCell::kClassName, 320);
    ASSERT_TRUE(cell);
    const std::string caption = fnd::UnicodeString::uppercase(localizedText("InOutcomeTotalTitle"));
    EXPECT_EQ(cell->totalLabel()->text(), caption);
    // Without this the comparison above would also pass for a text that upper-casing leaves
    // unchanged.
    EXPECT_NE(caption, localizedText("InOutcomeTotalTitle"));
    EXPECT_NE(cell->amountLabel()->textAlignment(), fnd::TextAlignment::Left);
    cell->setAmountColumnWidth(120);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->amountColumnLayoutConstraint()->constant(), 120);
    EXPECT_EQ(cell->amountLabel()->frame().width(), 120);
    // Only a large tablet narrows the amount column's margin.
    EXPECT_EQ(cell->amountTrainingConstraint()->constant(), 15);

    ui::Environment rtl = ui::Environment::phone();
    rtl.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    // Must come before the next cell is made, because awakeFromNib picks the alignment from the
    // direction it finds then.
    setEnvironment(rtl);
    auto mirrored = made<ReportTransactionsTotalTableViewCell>(
        ReportTransactionsTotalTableViewCell::kClassName, 320);
    EXPECT_EQ(mirrored->amountLabel()->textAlignment(), fnd::TextAlignment::Left);
    EXPECT_EQ(mirrored->totalLabel()->textAlignment(), fnd::TextAlignment::Left);
}

TEST_F(ReportsScreenTest, TheNoDataNoticeIsTheTintAtHalfStrength) {
    // An opaque blue set before the view is made, so the expected label colour differs from it
    // only in alpha, 0.5 against 1.
    theme().current().namedColors["tintColor"] = cg::Color(0, 0, 1, 1);
    auto view = ui::Layouts::firstOfClass<ReportNoDataView>(ReportNoDataView::kClassName);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->label()->text(), localizedText("NoTransactionsTitle"));
    EXPECT_EQ(view->label()->textColor(), cg::Color(0, 0, 1, 0.5));
}

}  // namespace
}  // namespace orv::testing
