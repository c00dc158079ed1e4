/*
 * Draws whole report screens and compares them with stored pictures. The fixture fixes what could
 * change a picture from run to run, namely theme, chart colours and locale, and each test adds its
 * data, opens a report and ends in expectPicture. The tablet fixture differs only in the
 * environment it passes down.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/kit/charts/LineChartView.h"
#include "app/features/reports/testing/ReportChartScreenTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv::testing {
namespace {

// The cash flow and debt balance reports on a phone in English on 20 March 2025, drawn with
// the real fonts in the light look theme and the first theme's chart colours.
class ChartScreensPictureTest : public ReportChartScreenTest {
protected:
    explicit ChartScreensPictureTest(const ui::Environment& environment = ui::Environment::phone())
        : ReportChartScreenTest(Measurer::Drawing, environment) {
        theme().setTheme("theme_0", lookTheme(LookTheme::Light));
        // These edits go to the theme that is current, so setTheme has to come first.
        auto& colors = theme().current().colors;
        // Turns 0-255 channels into the 0-1 range of Color: 47 becomes about 0.184.
        auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
        colors["sumTextColor"] = rgb(33, 37, 45);
        const int chart[8][3] = {{47, 128, 237}, {242, 142, 43}, {52, 168, 83},  {225, 87, 89},
                                 {142, 97, 214}, {23, 170, 176}, {237, 190, 40}, {230, 110, 170}};
        for (int i = 0; i < 8; ++i) {
            colors["chartColor_" + std::to_string(i)] = rgb(chart[i][0], chart[i][1], chart[i][2]);
        }
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager is shared by the whole process, so the fixed service must not stay for
    // later tests.
    ~ChartScreensPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void expectPicture(const std::string& name) {
        window->setBackgroundColor(cg::Color(0.97, 0.976, 0.984));
        // Layout is completed before the comparison, so the picture shows final frames.
        window->layoutIfNeeded();
        ui::testing::advance(2);
        expectWindowMatchesGolden(name);
    }
};

TEST_F(ChartScreensPictureTest, CashFlow) {
    auto screen = openReport<ReportCashFlowViewController>(4);
    ASSERT_TRUE(screen);
    expectPicture("CashFlowPhone.png");
}

TEST_F(ChartScreensPictureTest, DebtBalanceTwoCards) {
    // The first card changes by -700 + 300 = -400 and the second by -1300, so their lines can be
    // told apart.
    addOn(cardA, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 4, 9), 700);
    addOn(cardB, Transaction::kExpense, rent, fnd::testing::utc(2025, 3, 10, 9), 1300);
    addOn(cardA, Transaction::kIncome, salary, fnd::testing::utc(2025, 3, 15, 9), 300);
    // Written before the screen opens, so that its first load already finds them.
    settings->setDebtBalanceReportShowMergedData(false);
    settings->setDebtBalanceReportBalances({cardA, cardB});
    auto screen = openReport<DebtBalanceReportViewController>(10);
    ASSERT_TRUE(screen);
    expectPicture("DebtBalancePhone.png");
}

// On a tablet the debt balance is the stack's root, titled by the report-type drop-down.
class PadChartScreensPictureTest : public ChartScreensPictureTest {
protected:
    PadChartScreensPictureTest() : ChartScreensPictureTest(ui::Environment::pad()) {}
};

TEST_F(PadChartScreensPictureTest, DebtBalanceMerged) {
    addOn(cardA, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 4, 9), 700);
    addOn(cardB, Transaction::kExpense, rent, fnd::testing::utc(2025, 3, 10, 9), 1300);
    auto screen = DebtBalanceReportViewController::instantiate();
    showInWindow(screen);
    // The report loads on a queue, so the lines can be counted only after that work has settled.
    settleLoads(*screen);
    // Two cards have transactions, yet the merged report must draw one line; a wrong count stops
    // the test before the picture is compared.
    ASSERT_EQ(screen->lineChartView()->numberOfLines(), 1);
    expectPicture("DebtBalancePad.png");
}

}  // namespace
}  // namespace orv::testing
