/*
 * Renders the bar, ring, double and balance charts under a light and a dark look and compares the
 * pictures with stored golden images. The fixture pins the locale and owns a window in which a
 * test places its chart. A test loops over the looks, applies the look first, then builds, fills
 * and lays out a fresh chart, takes the picture and removes the chart again. Small builders supply
 * the slices and report items, and the golden file name carries the look's suffix, except for the
 * single picture taken in the middle of an animation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/kit/charts/BalanceChartView.h"
#include "app/kit/charts/BarChartView.h"
#include "app/kit/charts/ChartView.h"
#include "app/domain/reports/engine/ReportItem.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "platform/ui/Animation.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Twelve month-end net worths, one of them below zero.
class NetWorth : public BarChartViewDataSource {
public:
    // Must match the lengths of the two arrays below, since neither lookup checks its index: 13
    // here would allow index 12, which reads past their end.
    int64_t numberOfBarsInBarChartView(BarChartView&) override { return 12; }
    // Index 3 gives -1200, the single bar below zero, so the picture also covers a bar on the
    // other side of the axis. Index 7, the bar the test selects, gives 7400.
    double valueForBar(BarChartView&, int64_t index) override {
        const double values[] = {4200, 5100, 3900, -1200, 800,  2600,
                                 6100, 7400, 6900, 8800,  9700, 11250};
        return values[index];
    }
    std::optional<std::string> labelForBarAtIndex(BarChartView&, int64_t index) override {
        const char* months[] = {"Jan 2026", "Feb 2026", "Mar 2026", "Apr 2026",
                                "May 2026", "Jun 2026", "Jul 2026", "Aug 2026",
                                "Sep 2026", "Oct 2026", "Nov 2026", "Dec 2026"};
        return months[index];
    }
    // Builds the two-line text from the same value the bar is drawn with, so bar and text cannot
    // disagree: index 7 passes 7400 to the chart's own compressed formatting.
    std::optional<std::string> infoStringForBarAtIndex(BarChartView& view, int64_t index) override {
        return "Net worth\n" + BarChartView::compressedStringFromValue(valueForBar(view, index));
    }
};

// The suffix does double duty: it is the name under which the theme is registered and also part of
// the golden file name, so changing it means renaming the stored images.
struct Look {
    testing::LookTheme theme;
    const char* suffix;
    cg::Color background;
};

// Light stands first on purpose or not, but the balance chart test leans on it: its light pass
// sets the animation mode that its dark pass then runs in.
const Look kLooks[] = {
    {testing::LookTheme::Light, "Light", cg::Color(0.97, 0.976, 0.984)},
    {testing::LookTheme::Dark, "Dark", cg::Color(0.08, 0.16, 0.13)},
};

class BarAndRingGoldenTest : public testing::UIKitTest {
protected:
    // The locale service is set before any chart exists, so text formatted from then on uses en_US
    // and not the machine's own locale, which could change the pictures.
    BarAndRingGoldenTest() : UIKitTest(Measurer::Drawing) {
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        window_->makeKeyAndVisible();
    }
    // The locale service is shared by the whole process, so it is cleared here to keep the fixed
    // locale from reaching later tests.
    ~BarAndRingGoldenTest() override {
        window_->setHidden(true);
        LocaleManager::shared().setLocaleService(nullptr);
    }
    // Call this before building a chart. The order inside matters too: the theme is registered,
    // then made current, and then its colours are changed through a reference, so the edits land
    // in the theme just switched to. Done before the switch, they would go to the previous theme.
    void useLook(const Look& look) {
        theme().setTheme(look.suffix, testing::lookTheme(look.theme));
        theme().switchToTheme(look.suffix);
        auto& colors = theme().current().colors;
        const bool dark = look.theme == testing::LookTheme::Dark;
        colors["transactionStateRegisteredColor"] =
            dark ? cg::Color(0.3, 0.72, 0.5) : cg::Color(0.2, 0.6, 0.35);
        colors["transactionStateOverdueColor"] = cg::Color(0.86, 0.26, 0.22);
        colors["dateRangeFocusedTextColor"] =
            dark ? cg::Color(0.08, 0.16, 0.13) : cg::Color::white();
        colors["sumTextColor"] = cg::Color::white();
        window_->setBackgroundColor(look.background);
    }
    // The name is relative to the goldens folder and includes the extension. The ASSERT leaves
    // only this helper when no image comes back; the calling test goes on to its next line.
    void expectGolden(ui::View& view, const std::string& name) {
        auto image = ui::Renderer::imageOfView(view, 3, true);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/kit/charts/testing/goldens/" + name)));
    }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(BarAndRingGoldenTest, TwelveNetWorthBarsWithOneSelected) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        useLook(look);
        auto source = std::make_shared<NetWorth>();
        auto chart = ui::create<BarChartView>(fnd::Rect(0, 100, 375, 260));
        chart->setBackgroundColor(look.background);
        chart->setDataSource(source);
        window_->addSubview(chart);
        chart->reloadData();
        // The assertion below pins which bar this point hits. If twelve bars share the width of
        // 375 evenly, a slot is 31.25 wide and x = 230 falls at 7.36, inside the slot with index
        // 7.
        chart->selectBarAtLocation({230, 120});
        ASSERT_EQ(chart->selectedBarItem()->index(), 7);
        expectGolden(*chart, std::string("BarChartNetWorth") + look.suffix + ".png");
        // The window outlives the loop pass, so the chart is taken out before the next look adds
        // its own.
        chart->removeFromSuperview();
    }
}

// Sets the value and the shown value to the same number, so the chart starts from the final figure
// in both.
std::shared_ptr<ChartItem> slice(double value, const char* name, const cg::Color& color) {
    auto item = std::make_shared<ChartItem>();
    item->setValue(value);
    item->setShownValue(value);
    item->setName(name);
    item->setColor(color);
    return item;
}

TEST_F(BarAndRingGoldenTest, RingChartWithLegendAndDoubleChart) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        useLook(look);
        auto ring = ui::create<ChartView>(fnd::Rect(0, 0, 300, 480));
        // The view is created in code, not loaded from a nib, so the setup hook that nib loading
        // would call is called by hand, before anything is configured.
        ring->awakeFromNib();
        ring->setBackgroundColor(cg::Color(0.2, 0.29, 0.33));
        window_->addSubview(ring);
        ring->setChartTitle("March 2026");
        ring->setChartName("Spent");
        ring->setShowLegend(true);
        // The positive slices add up to 1995.5 and the refund of -60 brings the plain sum to
        // 1935.5, so the picture covers a negative item beside ordinary ones.
        ring->setItems(ChartView::Items{slice(1250, "Rent", cg::Color(0.16, 0.5, 0.73)),
                                        slice(480.5, "Food", cg::Color(0.9, 0.49, 0.13)),
                                        slice(220, "Transport", cg::Color(0.18, 0.8, 0.44)),
                                        slice(45, "Books", cg::Color(0.61, 0.35, 0.71)),
                                        slice(-60, "Refund", cg::Color(0.91, 0.3, 0.24))});
        // Lets pending work finish before layout, then lays out the ring and after it the legend
        // table inside, so the table works with the frame the ring has given it.
        ui::testing::runUntilIdle();
        ring->layoutIfNeeded();
        ring->tableView()->layoutIfNeeded();
        expectGolden(*ring, std::string("RingChartLegend") + look.suffix + ".png");
        ring->removeFromSuperview();

        auto pair = ui::create<DoubleChartView>(fnd::Rect(0, 0, 200, 200));
        pair->awakeFromNib();
        pair->setBackgroundColor(look.background);
        window_->addSubview(pair);
        pair->setItems(ChartView::Items{slice(100, "Budget", cg::Color(0.16, 0.5, 0.73)),
                                        slice(25, "Spent", cg::Color(0.9, 0.49, 0.13))});
        expectGolden(*pair, std::string("DoubleChart") + look.suffix + ".png");
        pair->removeFromSuperview();
    }
}

// Leaving out the parts makes a leaf. The item's value is taken as given and is not summed from
// the parts, so callers must keep the two in step.
std::shared_ptr<ReportItem> part(const std::string& name, double value,
                                 BalanceChartView::ReportItems parts = {}) {
    auto item = ReportItem::create(name, value, std::nullopt);
    item->setItems(std::move(parts));
    return item;
}

// The assets of a household, coloured as the accounts tab colours them.
std::shared_ptr<ReportItem> household() {
    const std::vector<cg::Color> palette = {cg::Color(0.16, 0.5, 0.73), cg::Color(0.9, 0.49, 0.13),
                                            cg::Color(0.18, 0.8, 0.44), cg::Color(0.61, 0.35, 0.71),
                                            cg::Color(0.91, 0.3, 0.24)};
    // Cash is the one entry with parts of its own, 200 + 300 = 500. The five values add up to
    // 25950, the figure written by hand for the root below, so changing one means changing that
    // total.
    auto rows = BalanceChartView::sortReportItems(
        {part("Cash", 500, {part("Wallet", 200), part("Bank", 300)}), part("Car", 8200),
         part("Savings", 12400), part("Shares", 3900), part("Gold", 950)},
        palette);
    return part("Assets", 25950, rows);
}

TEST_F(BarAndRingGoldenTest, BalanceChartInBothFormsAndAMorphFrame) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        useLook(look);
        auto chart = BalanceChartView::loadFromNib();
        chart->setFrame(fnd::Rect(0, 0, 375, 560));
        window_->addSubview(chart);
        chart->setPieChartWidth(230);
        chart->setRootItem(household());
        ui::testing::runUntilIdle();
        chart->layoutIfNeeded();
        ui::testing::runUntilIdle();
        expectGolden(*chart, std::string("BalanceChartPie") + look.suffix + ".png");

        if (look.theme == testing::LookTheme::Light) {
            // Timed mode lets the test stop the one-second switch at 0.3 s and picture the
            // half-changed chart. The further advance of 1 s takes the clock to 1.3 s, past the
            // end, and the mode is then put back because it is shared.
            ui::Animation::setMode(ui::AnimationMode::Timed);
            chart->animatedSwitchWithDuration(1.0f, nullptr);
            ui::testing::advance(0.3);
            expectGolden(*chart, "BalanceChartMorph.png");
            ui::testing::advance(1);
            ui::Animation::setMode(ui::AnimationMode::Immediate);
        } else {
            chart->animatedSwitchWithDuration(1.0f, nullptr);
            ui::testing::runUntilIdle();
            ui::testing::advance(0.3);
            ui::testing::runUntilIdle();
        }
        // Confirms that the switch has reached the bar form in both branches, so the next golden
        // cannot be compared with a picture of the pie.
        ASSERT_FALSE(chart->showPieChart());
        chart->layoutIfNeeded();
        expectGolden(*chart, std::string("BalanceChartBars") + look.suffix + ".png");
        chart->removeFromSuperview();
    }
}

}  // namespace
}  // namespace orv
