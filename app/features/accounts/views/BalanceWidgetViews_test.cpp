/*
 * Checks the sizes, positions and colours that the account totals and the report fact row take
 * from their inputs. Views come from the layouts by class name, get a frame and texts by hand, are
 * laid out by a direct layoutSubviews call and are then read back through their labels. Expected
 * fonts come from a separate search over the same shared text measurer, so no glyph widths are
 * hard-coded. Frame and texts must be set before the layout, because the first layout measures the
 * title column and keeps it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/features/accounts/views/BalanceWidgetDetailView.h"
#include "app/features/accounts/views/WidgetReportFactTableViewCell.h"
#include "app/features/accounts/views/testing/AccountsViewsTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class BalanceWidgetViewsTest : public testing::AccountsViewsTest {
protected:
    // Builds a new view on each call. The title column is measured once per view, so a shared one
    // would carry the first case's title into the next. The default height of 70 leaves room for
    // two 21-point rows and their gap: 2 * 21 + 3 = 45.
    std::shared_ptr<BalanceWidgetDetailView> detailView(double width, double height = 70) {
        auto view =
            ui::Layouts::firstOfClass<BalanceWidgetDetailView>(BalanceWidgetDetailView::kClassName);
        EXPECT_TRUE(view);
        view->setFrame({0, 0, width, height});
        return view;
    }
    // Writes the labels directly instead of calling localize(), so the measured titles do not
    // depend on the interface language.
    static void fill(BalanceWidgetDetailView& view, const std::string& assetsTitle,
                     const std::string& liabilitiesTitle, const std::string& assets,
                     const std::string& liabilities) {
        view.assetsTitleLabel()->setText(assetsTitle);
        view.liabilitiesTitleLabel()->setText(liabilitiesTitle);
        view.assetsValueLabel()->setText(assets);
        view.liabilitiesValueLabel()->setText(liabilities);
    }
    // The largest whole size from 17 down to 10 at which `text` fits `width` in the measurer.
    static double expectedFontSize(const std::string& text, double width) {
        // Walks down in whole points and stops before 10, which is returned without measuring:
        // text too wide even at 10 still gets 10.
        for (double size = 17; size > 10; size -= 1) {
            if (fnd::TextMeasurer::shared()->widthOfString(text, fnd::Font::systemFontOfSize(size)) <=
                width) {
                return size;
            }
        }
        return 10;
    }
};

TEST_F(BalanceWidgetViewsTest, TotalsTakeOneFontFittingTheLongerTitleAndTheWiderAmount) {
    struct Case {
        const char* name;
        double width;
        const char* assetsTitle;
        const char* liabilitiesTitle;
        const char* assets;
        const char* liabilities;
        const char* expectedTitle;
        const char* expectedAmount;
    };
    const Case cases[] = {
        {"roomy", 260, "Assets", "Liabilities", "1000.00 EUR", "25.00 EUR", "Liabilities",
         "1000.00 EUR"},
        {"tighter", 150, "Assets", "Liabilities", "1000.00 EUR", "25.00 EUR", "Liabilities",
         "1000.00 EUR"},
        {"wider liabilities amount", 150, "Assets", "Liabilities", "5.00", "123456.00",
         "Liabilities", "123456.00"},
        {"longer assets title", 180, "Total assets", "Debts", "1.00", "2.00", "Total assets",
         "2.00"},
        {"a tie goes to liabilities", 180, "Abcd", "Wxyz", "1.00", "2.00", "Wxyz", "2.00"},
        {"too narrow stops at 10 points", 60, "Assets", "Liabilities", "1000.00 EUR", "1.00",
         "Liabilities", "1000.00 EUR"},
        {"no amounts yet", 120, "Assets", "Liabilities", "", "", "Liabilities", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = detailView(c.width);
        fill(*view, c.assetsTitle, c.liabilitiesTitle, c.assets, c.liabilities);
        view->layoutSubviews();
        EXPECT_EQ(view->maxTitleString(), c.expectedTitle);
        // Title and amount are measured as one joined string against the width less 5, so a width
        // of 150 leaves 145 for "Liabilities1000.00 EUR". The two may come from different rows,
        // and with empty amounts the title alone decides the size.
        const double size =
            expectedFontSize(std::string(c.expectedTitle) + c.expectedAmount, c.width - 5);
        for (const auto& label : {view->assetsTitleLabel(), view->assetsValueLabel(),
                                  view->liabilitiesTitleLabel(), view->liabilitiesValueLabel(),
                                  view->netWorthTitleLabel(), view->netWorthValueLabel()}) {
            EXPECT_DOUBLE_EQ(label->font().pointSize(), size);
        }
        const double titleWidth = fnd::TextMeasurer::shared()->widthOfString(
            c.expectedTitle, fnd::Font::systemFontOfSize(size));
        EXPECT_FLOAT_EQ(view->maxTitleWidth(), float(titleWidth));
    }
}

TEST_F(BalanceWidgetViewsTest, RowsAreCentredThreePointsApartWithAmountsRightOfTheTitles) {
    auto view = detailView(200, 70);
    fill(*view, "Assets", "Liabilities", "10.00", "2.00");
    view->layoutSubviews();
    const double lineHeight = 21;
    // Two rows and one gap are centred: (70 - 42 - 3) / 2 = 12.5, so the second row starts at 12.5
    // + 24 = 36.5.
    const double top = (70 - 2 * lineHeight - 3) / 2;
    const double titleWidth = view->maxTitleWidth();
    EXPECT_EQ(view->assetsTitleLabel()->frame(), fnd::Rect(0, top, titleWidth, lineHeight));
    EXPECT_EQ(view->liabilitiesTitleLabel()->frame(),
              fnd::Rect(0, top + lineHeight + 3, titleWidth, lineHeight));
    // The hidden third row is still placed, at 12.5 + 48 = 60.5, but does not count in the
    // centring, so it ends at 81.5, below the 70-point view.
    EXPECT_EQ(view->netWorthTitleLabel()->frame(),
              fnd::Rect(0, top + 2 * (lineHeight + 3), titleWidth, lineHeight));
    // Amounts begin 5 points after the title column and take the remainder, which puts their right
    // edge at 200.
    EXPECT_EQ(view->assetsValueLabel()->frame(),
              fnd::Rect(titleWidth + 5, top, 200 - titleWidth - 5, lineHeight));
    EXPECT_EQ(view->liabilitiesValueLabel()->frame(),
              fnd::Rect(titleWidth + 5, top + lineHeight + 3, 200 - titleWidth - 5, lineHeight));
}

TEST_F(BalanceWidgetViewsTest, TitleColumnKeepsTheTitleFirstMeasuredAfterALanguageChange) {
    auto view = detailView(240);
    fill(*view, "Assets", "Liabilities", "1.00", "2.00");
    view->layoutSubviews();
    const float firstWidth = view->maxTitleWidth();
    // The new language's titles are longer, but the column was measured for the first ones.
    fill(*view, "Vermoegenswerte gesamt", "Schulden", "1.00", "2.00");
    view->layoutSubviews();
    EXPECT_EQ(view->maxTitleString(), "Liabilities");
    // The amounts are the same in both layouts, so a changed width could come only from measuring
    // the titles again.
    EXPECT_FLOAT_EQ(view->maxTitleWidth(), firstWidth);
}

TEST_F(BalanceWidgetViewsTest, AmountColoursAndTheHiddenNetWorthRow) {
    for (bool calculating : {false, true}) {
        SCOPED_TRACE(calculating ? "calculating" : "computed");
        auto view = detailView(200);
        view->localize();
        EXPECT_EQ(view->assetsTitleLabel()->text(), InterfaceLanguage::localizedString("AssetsTitle"));
        EXPECT_EQ(view->liabilitiesTitleLabel()->text(),
                  InterfaceLanguage::localizedString("LiabilitiesTitle"));
        EXPECT_EQ(view->netWorthTitleLabel()->text(),
                  InterfaceLanguage::localizedString("BalanceTotalTitle"));
        EXPECT_TRUE(view->netWorthTitleLabel()->isHidden());
        EXPECT_TRUE(view->netWorthValueLabel()->isHidden());
        // Only the liabilities flag is raised, which is enough to fade the net-worth amount; the
        // asset and liability colours stay the same in both passes.
        view->setIsCalculatingLiabilities(calculating);
        view->layoutSubviews();
        EXPECT_EQ(view->assetsValueLabel()->textColor(), UIColorOrvane::positiveValueColor());
        EXPECT_EQ(view->liabilitiesValueLabel()->textColor(), UIColorOrvane::neutralValueColor());
        const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
        EXPECT_DOUBLE_EQ(view->netWorthValueLabel()->textColor().alpha(),
                         calculating ? 0.5 : tint.alpha());
    }
}

TEST_F(BalanceWidgetViewsTest, TabletKeepsTheLayoutsFontsAndFrames) {
    setEnvironment(ui::Environment::pad());
    auto view = detailView(120);
    // The long amount on a 120-point view would push a phone-style fit below 17, so an unchanged
    // font shows that the fitting was skipped.
    fill(*view, "Assets", "Liabilities", "1000000.00 EUR", "2.00");
    const auto frame = view->assetsValueLabel()->frame();
    view->layoutSubviews();
    EXPECT_DOUBLE_EQ(view->assetsTitleLabel()->font().pointSize(), 17);
    EXPECT_EQ(view->assetsValueLabel()->frame(), frame);
    // An empty title string means the measuring step did not run at all.
    EXPECT_TRUE(view->maxTitleString().empty());
}

TEST_F(BalanceWidgetViewsTest, FactRowBarIsTheUsableWidthTimesTheFractionAtLeastOnePoint) {
    auto row = ui::Layouts::firstOfClass<WidgetReportFactTableViewCell>(
        WidgetReportFactTableViewCell::kClassName);
    ASSERT_TRUE(row);
    struct Case {
        double width;
        double fraction;
        double bar;
    };
    // The usable width is the row width less 30: 320 gives 290, and a quarter of that is 72.5.
    // Fractions of 0 and -0.4 give 0 and -116, both raised to 1; a 31-point row has 1 usable
    // point, and half of that is raised to 1 as well.
    const Case cases[] = {
        {320, 1, 290}, {320, 0.25, 72.5}, {375, 0.5, 172.5}, {320, 0, 1}, {320, -0.4, 1},
        {31, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.fraction));
        row->setFrame({0, 0, c.width, 35});
        row->setFactPercent(c.fraction);
        EXPECT_DOUBLE_EQ(row->barView()->frame().size.width, c.bar);
        // A later layout (a new width) keeps the fraction.
        row->setFrame({0, 0, c.width + 100, 35});
        // At 320 + 100 and a quarter the bar becomes 390 * 0.25 = 97.5, which needs the row to
        // remember the fraction, not the bar's earlier width.
        row->layoutSubviews();
        EXPECT_DOUBLE_EQ(row->barView()->frame().size.width,
                         WidgetReportFactTableViewCell::barWidthForFraction(c.width + 100,
                                                                            c.fraction));
    }
    row->setName("Assets");
    row->setSumString("12.50");
    // Name and sum are each mirrored in a background label, so both copies must change together.
    EXPECT_EQ(row->nameLabel()->text(), "Assets");
    EXPECT_EQ(row->nameBackgroundLabel()->text(), "Assets");
    EXPECT_EQ(row->sumLabel()->text(), "12.50");
    EXPECT_EQ(row->sumBackgroundLabel()->text(), "12.50");
}

}  // namespace
}  // namespace orv
