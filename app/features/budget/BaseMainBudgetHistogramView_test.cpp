#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/charts/HistogramView.h"
#include "app/kit/charts/ReportsCharts.h"
#include "app/kit/charts/UIChartGraphAndLineView.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetHistogramChart.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// The budget screen with the chart views' histogram in it, as the program makes it: the chart
// views' layouts registered and the screen's histogram made by the factory its library
// registers at start-up. The layouts are removed again, so the other tests of this program keep
// a screen without a histogram.
class BudgetHistogramViewTest : public testing::BudgetScreenTest {
protected:
    explicit BudgetHistogramViewTest(const ui::Environment& environment = ui::Environment::phone(),
                                     Measurer measurer = Measurer::FixedWidth)
        : BudgetScreenTest(environment, measurer) {}

    void SetUp() override {
        BudgetScreenTest::SetUp();
        ReportsCharts::registerServices();
    }
    void TearDown() override {
        BudgetScreenTest::TearDown();
        ui::Layouts::remove(HistogramView::kClassName);
        ui::Layouts::remove("HistogramCell");
    }

    void settleFills() {
        for (int round = 0; round < 4; ++round) {
            screen->loadDataQueue().waitUntilAllOperationsAreFinished();
            screen->loadHistogramQueue().waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
        // The end of the scrolling the first array started, then a last draw.
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
        if (window) {
            window->layoutIfNeeded();
        }
    }

    BudgetReportItemPtr barOf(const BudgetItemList& bars, double start) {
        if (!bars) {
            return nullptr;
        }
        for (const auto& bar : *bars) {
            if (bar->date().timeIntervalSince1970() == start) {
                return bar;
            }
        }
        return nullptr;
    }
};

TEST_F(BudgetHistogramViewTest, TheScreenDrivesTheChartViewsHistogram) {
    fillMarch();
    showScreen();
    settleFills();
    auto view = screen->histogramView();
    ASSERT_TRUE(view) << "the chart views' histogram is in the screen";
    ASSERT_TRUE(std::dynamic_pointer_cast<HistogramViewChart>(screen->histogramChart()))
        << "the registered factory made the screen's histogram";
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->period(), screen->period());

    // The screen's array is the view's and its chart's: eleven months around March.
    const auto bars = view->itemsArray();
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->size(), 11u);
    EXPECT_EQ(screen->collectionView()->chartArray(), bars);
    auto graph = view->graphView();
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->itemsArray(), bars);
    EXPECT_EQ(graph->contentType(), 3);
    EXPECT_EQ(graph->budgetPeriod(), screen->period());
    ASSERT_TRUE(graph->currency());
    EXPECT_EQ(graph->currency()->key(), "EUR");

    // Every bar filled; March's figures are the whole budget's, against plain SQL.
    for (const auto& bar : *bars) {
        EXPECT_TRUE(bar->isFillData()) << bar->date().timeIntervalSince1970();
    }
    auto march = barOf(bars, testing::kBudgetMarchStart);
    ASSERT_TRUE(march);
    const double income = plainSum("st.categoryPrimaryKey = '" + salary->primaryKey() + "'");
    const double expense = plainSum("st.categoryPrimaryKey <> '" + salary->primaryKey() + "'");
    EXPECT_DOUBLE_EQ(march->factSum(), income - expense);
    EXPECT_DOUBLE_EQ(march->planSum(), 2000 - 100 - 200);

    // Drawn: the chart is not empty, its scale reaches March's plan, its bars are on screen and
    // the selected period is March.
    EXPECT_FALSE(graph->empty());
    EXPECT_GE(graph->totalMax(), march->planSum());
    ASSERT_TRUE(graph->barLayers());
    EXPECT_FALSE(graph->barLayers()->sublayers().empty());
    ASSERT_NE(view->indexForSelectedPeriod(), HistogramView::kNotFound);
    EXPECT_EQ((*bars)[view->indexForSelectedPeriod()], march);
}

TEST_F(BudgetHistogramViewTest, ASavedTransactionRedrawsItsBarInTheChart) {
    fillMarch();
    showScreen();
    settleFills();
    auto view = screen->histogramView();
    ASSERT_TRUE(view);
    auto march = barOf(view->itemsArray(), testing::kBudgetMarchStart);
    ASSERT_TRUE(march);
    const double before = march->factSum();
    save(garden, 45, testing::kBudgetMarch10, Transaction::kExpense);
    settleFills();
    // The same bar object, patched; the chart still shows it.
    auto after = barOf(view->itemsArray(), testing::kBudgetMarchStart);
    ASSERT_TRUE(after);
    const double income = plainSum("st.categoryPrimaryKey = '" + salary->primaryKey() + "'");
    const double expense = plainSum("st.categoryPrimaryKey <> '" + salary->primaryKey() + "'");
    EXPECT_DOUBLE_EQ(after->factSum(), income - expense);
    EXPECT_DOUBLE_EQ(after->factSum(), before - 45);
    EXPECT_EQ(view->graphView()->itemsArray(), view->itemsArray());
}

// The budget screen of 10 March 2025 with its histogram, drawn with real fonts in the look
// themes, on a phone and on a tablet.
struct PictureCase {
    const char* name;
    bool pad;
    bool dark;
    const char* golden;
};

class BudgetHistogramPictureTest : public BudgetHistogramViewTest,
                                   public ::testing::WithParamInterface<PictureCase> {
protected:
    BudgetHistogramPictureTest()
        : BudgetHistogramViewTest(
              GetParam().pad ? ui::Environment::pad() : ui::Environment::phone(),
              Measurer::Drawing) {
        const bool dark = GetParam().dark;
        theme().setTheme("look",
                         ::orv::testing::lookTheme(dark ? ::orv::testing::LookTheme::Dark
                                                        : ::orv::testing::LookTheme::Light));
        // The chart's colours as a theme package gives them.
        auto& current = theme().current();
        current.namedColors["tintColor"] =
            dark ? cg::Color(0.45, 0.7, 1, 1) : cg::Color(0.1, 0.35, 0.85, 1);
        current.colors["positiveValueColor"] = cg::Color(0.15, 0.65, 0.3, 1);
        current.colors["negativeValueColor"] = cg::Color(0.85, 0.25, 0.2, 1);
        current.colors["planBudgetColor"] = cg::Color(0.95, 0.6, 0.1, 1);
        current.colors["budgetLineColor"] =
            dark ? cg::Color(0.35, 0.35, 0.38, 1) : cg::Color(0.8, 0.8, 0.8, 1);
        current.colors["budgetFillColor"] =
            dark ? cg::Color(0.16, 0.16, 0.18, 1) : cg::Color(0.93, 0.93, 0.95, 1);
        current.colors["budgetLightTextColor"] =
            dark ? cg::Color(0.6, 0.62, 0.68, 1) : cg::Color(0.45, 0.5, 0.58, 1);
    }
};

TEST_P(BudgetHistogramPictureTest, TheBudgetScreenDrawsItsHistogram) {
    fillMarch();
    showScreen();
    settleFills();
    auto holder = screen->histogramViewPlaceholder();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(screen->histogramView());
    ASSERT_FALSE(screen->histogramView()->graphView()->empty());
    holder->layoutIfNeeded();
    // The theme's background picture is none here: the window gives the look's ground.
    window->setBackgroundColor(GetParam().dark ? cg::Color(0.07, 0.07, 0.09, 1)
                                               : cg::Color(1, 1, 1, 1));
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath(std::string("app/features/budget/testing/goldens/") +
                                        GetParam().golden)));
}

INSTANTIATE_TEST_SUITE_P(
    Looks, BudgetHistogramPictureTest,
    ::testing::Values(PictureCase{"phoneLight", false, false, "BudgetHistogramPhone.png"},
                      PictureCase{"phoneDark", false, true, "BudgetHistogramPhoneDark.png"},
                      PictureCase{"padLight", true, false, "BudgetHistogramPad.png"},
                      PictureCase{"padDark", true, true, "BudgetHistogramPadDark.png"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orv
