/*
 * Checks the ring chart and its two-amount variant through numbers, not pixels: a test sets items
 * or a frame, then reads back the geometry and the list of marks that a draw pass would draw. The
 * marks are filtered by kind and compared with angles, radii and text positions worked out by hand
 * in the test. The fixture pins the locale first, because the percent and amount texts depend on
 * it. The legend test also runs the event loop and forces a layout before it looks at table rows.
 */
#include "app/kit/charts/ChartView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/kit/charts/ChartCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Kind = ChartView::Mark::Kind;

const cg::Color kRed(0.9, 0.2, 0.2);
const cg::Color kBlue(0.2, 0.4, 0.9);
const cg::Color kGreen(0.2, 0.7, 0.3);

// Value and shown value are set alike, so an expectation holds whichever of the two the chart
// reads for a slice, a label or a legend row.
std::shared_ptr<ChartItem> item(double value, std::string name, const cg::Color& color) {
    auto made = std::make_shared<ChartItem>();
    made->setValue(value);
    made->setShownValue(value);
    made->setName(std::move(name));
    made->setColor(color);
    return made;
}

// Keeps the drawing order, which the tests rely on when they take index 0 as the first slice,
// label or disc drawn.
std::vector<ChartView::Mark> ofKind(const std::vector<ChartView::Mark>& marks, Kind kind) {
    std::vector<ChartView::Mark> found;
    for (const auto& mark : marks) {
        if (mark.kind == kind) {
            found.push_back(mark);
        }
    }
    return found;
}

class ChartViewTest : public testing::UIKitTest {
protected:
    ChartViewTest() {
        // The locale manager is shared by the whole process, so the fixed locale set here has to
        // be taken out again in the destructor or later tests would inherit it.
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~ChartViewTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    template <typename T = ChartView>
    std::shared_ptr<T> chart(const fnd::Rect& frame = fnd::Rect(0, 0, 300, 500)) {
        // The view is made in code, not from a layout, so the awake step is called by hand before
        // a test uses it.
        auto view = ui::create<T>(frame);
        view->awakeFromNib();
        return view;
    }
};

TEST_F(ChartViewTest, SlicesAndLabelsOfPositiveItems) {
    auto view = chart();
    view->setItems(ChartView::Items{item(3, "Food", kRed), item(1, "Rent", kBlue),
                                    item(-2, "Refund", kGreen)});
    EXPECT_FLOAT_EQ(view->totalValue(), 4);
    const auto marks = view->marks();
    const auto bands = ofKind(marks, Kind::Band);
    // The negative item takes no slice.
    ASSERT_EQ(bands.size(), 2u);
    const double quarter = ChartView::kFullTurn / 4;
    const double g = ChartView::kGap;
    EXPECT_EQ(bands[0].color, kRed);
    // The outer arc gives up 0.7 of a gap at each end and the inner arc a whole gap. In points the
    // two come out close: 0.7 * 0.01047 * 135 is about 0.99 outside and 0.01047 * 81 about 0.85
    // inside, so the space between slices looks nearly even. The inner arc runs backwards, hence
    // its start lies near the end of the slice.
    EXPECT_NEAR(bands[0].outerStart, 0.7 * g, 1e-9);
    EXPECT_NEAR(bands[0].outerEnd, 3 * quarter - 0.7 * g, 1e-6);
    EXPECT_NEAR(bands[0].innerStart, 3 * quarter - g, 1e-6);
    EXPECT_NEAR(bands[0].innerEnd, g, 1e-9);
    EXPECT_EQ(bands[1].color, kBlue);
    EXPECT_NEAR(bands[1].outerStart, 3 * quarter + 0.7 * g, 1e-6);
    EXPECT_NEAR(bands[1].outerEnd, 4 * quarter - 0.7 * g, 1e-6);
    // Radius 135 from the 300-point width; the inner radius is 0.6 of it.
    EXPECT_FLOAT_EQ(view->radius(), 135);
    EXPECT_DOUBLE_EQ(bands[0].outerRadius, 135);
    EXPECT_DOUBLE_EQ(bands[0].innerRadius, 81);

    const auto texts = ofKind(marks, Kind::Text);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "75.0%");
    EXPECT_EQ(texts[1].text, "25.0%");
    EXPECT_EQ(texts[0].color, UIColorOrvane::sumTextColor());
    // The first label sits at 0.8 r along the middle of its slice (3π/4), baseline 4 lower.
    const double m = 3 * quarter / 2;
    // Text is expected to measure half the point size per character: the five characters of
    // "75.0%" at 13 points give 32.5.
    const double width = 5 * 13 * 0.5;
    // Worked through: 150 - 16.25 - 76.37 + 1 is about 58.38 across, and 140 + 76.37 - 10.4 is
    // about 205.97 down. The last term, 0.8 of the font size, goes from the baseline up to the top
    // of the text.
    EXPECT_NEAR(texts[0].origin.x, 150 - width / 2 + 0.8 * 135 * std::cos(m) + 1, 1e-6);
    EXPECT_NEAR(texts[0].origin.y, 136 + 4 + 0.8 * 135 * std::sin(m) - 0.8 * 13, 1e-6);

    // The centre discs: 0.8 of the inner radius, then 7 points less.
    const auto discs = ofKind(marks, Kind::Disc);
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_DOUBLE_EQ(discs[0].outerRadius, 0.8 * 81);
    EXPECT_DOUBLE_EQ(discs[1].outerRadius, 0.8 * 81 - 7);
    EXPECT_EQ(discs[0].color, cg::Color(122 / 255.0, 144 / 255.0, 151 / 255.0));
    EXPECT_EQ(discs[1].color, cg::Color(76 / 255.0, 103 / 255.0, 112 / 255.0));
}

TEST_F(ChartViewTest, SmallSlicesGapsAndNonPositiveTotals) {
    struct Row {
        const char* name;
        std::vector<double> values;
        std::vector<double> sweeps;  // outer arc end minus start, plus 1.4 gaps where they are
        std::vector<bool> gaps;
        size_t labels;
    };
    const double turn = ChartView::kFullTurn;
    const double g = ChartView::kGap;
    // Radians for one unit of value, the values adding up to 1002.5. The 0.5 slice sweeps about
    // 0.0031 and the 2 slice about 0.0125, both below two gaps (0.0209), so the different outcomes
    // come from what precedes them and not from their size.
    const double f = turn / 1002.5;
    const std::vector<Row> rows = {
        // The second slice, narrower than two gaps after a gap, gets none; the third, after a
        // slice without a gap, gets one and widens to 2.1 gaps.
        {"tiny slices", {1000, 0.5, 2}, {1000 * f, 0.5 * f, 2.1 * g}, {true, false, true}, 1},
        // Nothing above zero: every slice sweeps the whole ring, without gaps or labels.
        {"all zero or less", {0, -3, 0}, {turn, turn, turn}, {false, false, false}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = chart();
        ChartView::Items items;
        for (double v : row.values) {
            items.push_back(item(v, "x", kRed));
        }
        view->setItems(items);
        const auto marks = view->marks();
        const auto bands = ofKind(marks, Kind::Band);
        ASSERT_EQ(bands.size(), row.sweeps.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            const double gap = row.gaps[i] ? g : 0;
            // Adding back the 0.7 gap cut from both ends restores the full sweep, so one column of
            // expected values serves slices with and without gaps.
            EXPECT_NEAR(bands[i].outerEnd - bands[i].outerStart + 1.4 * gap, row.sweeps[i], 1e-6);
            EXPECT_NEAR(bands[i].innerEnd - bands[i].outerStart, gap - 0.7 * gap, 1e-9);
        }
        // Labels, then the name and the total.
        EXPECT_EQ(ofKind(marks, Kind::Text).size(), row.labels + 2);
    }
}

TEST_F(ChartViewTest, EmptyMissingAndHiddenText) {
    auto view = chart();
    // A list that was never set draws nothing at all, while an empty list draws one faint grey
    // ring as a placeholder.
    EXPECT_TRUE(view->marks().empty());
    view->setItems(ChartView::Items{});
    auto marks = view->marks();
    ASSERT_EQ(ofKind(marks, Kind::Band).size(), 1u);
    EXPECT_EQ(ofKind(marks, Kind::Band)[0].color,
              cg::Color(184 / 255.0, 184 / 255.0, 184 / 255.0, 0.1));
    EXPECT_TRUE(ofKind(marks, Kind::Disc).empty());

    view->setItems(ChartView::Items{item(3, "Food", kRed), item(1, "Rent", kBlue)});
    view->setChartName("Spent");
    marks = view->marks();
    const auto texts = ofKind(marks, Kind::Text);
    // Two percent labels come first, then the name, then the total.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2].text, "Spent");
    EXPECT_EQ(texts[2].font.pointSize(), 17);
    EXPECT_EQ(texts[3].text, "4");
    view->setHideText(true);
    marks = view->marks();
    // One mark for each of the two items leaves no room for the centre discs, so hiding the text
    // has to remove them as well.
    EXPECT_EQ(marks.size(), 2u);
    EXPECT_TRUE(ofKind(marks, Kind::Text).empty());
}

TEST_F(ChartViewTest, FrameTitleAndLegend) {
    auto view = chart(fnd::Rect(0, 0, 300, 500));
    view->setItems(ChartView::Items{item(3, "Food", kRed), item(1, "Rent", kBlue),
                                    item(-2, "Refund", kGreen)});
    EXPECT_EQ(view->centerPoint(), (fnd::Point{150, 136}));
    // The ring is 2 * 135 = 270 points wide. Its top is at 136 - 135 = 1 and its bottom at 271;
    // the table starts 10 points lower, at 281, and takes the remaining 219 of 500.
    EXPECT_EQ(view->chartRect(), fnd::Rect(15, 1, 270, 270));
    EXPECT_EQ(view->tableView()->frame(), fnd::Rect(15, 281, 270, 219));
    view->setChartTitle("March");
    // A title pushes the centre and the table down by 30 points, and the table loses the same 30
    // in height.
    EXPECT_EQ(view->centerPoint(), (fnd::Point{150, 166}));
    EXPECT_EQ(view->tableView()->frame(), fnd::Rect(15, 311, 270, 189));
    EXPECT_EQ(ofKind(view->marks(), Kind::Text).front().text, "MARCH");
    // A frame of odd size: the smaller side cut to whole points, the radius rounded.
    view->setFrame(fnd::Rect(0, 0, 251.9, 600));
    // 251.9 is cut to 251, and 0.45 of that is 112.95, which rounds to 113. The same factor gives
    // 135 for a width of 300.
    EXPECT_FLOAT_EQ(view->radius(), 113);
    EXPECT_EQ(view->centerPoint().x, 126);

    EXPECT_FALSE(view->tableView()->superview());
    view->setShowLegend(true);
    ASSERT_EQ(view->tableView()->superview().get(), view.get());
    ui::testing::runUntilIdle();
    view->tableView()->layoutIfNeeded();
    ASSERT_EQ(view->tableView()->numberOfRowsInSection(0), 3);
    auto row = std::dynamic_pointer_cast<ChartCell>(
        view->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textLabel()->text(), "Refund");
    // Amounts in the accounting form.
    EXPECT_EQ(row->amountLabel()->text(), "(2)");
    EXPECT_EQ(row->colorView()->backgroundColor(), kGreen);
    EXPECT_FLOAT_EQ(row->maxAmountWidth(), view->maxAmountWidth());
    // "(2)" is the widest amount: three characters at 15 points, half of that each, make 22.5.
    EXPECT_FLOAT_EQ(view->maxAmountWidth(), 3 * 15 * 0.5f);
    EXPECT_DOUBLE_EQ(row->frame().height(), 35);
    // New items reload the shown legend.
    view->setItems(ChartView::Items{item(1, "Only", kRed)});
    EXPECT_EQ(view->tableView()->numberOfRowsInSection(0), 1);
    view->setShowLegend(false);
    EXPECT_FALSE(view->tableView()->superview());
}

TEST_F(ChartViewTest, DoubleChartComparesTwoAmounts) {
    auto view = chart<DoubleChartView>(fnd::Rect(0, 0, 300, 300));
    EXPECT_FLOAT_EQ(view->chartIndent(), 9.5f);
    view->setItems(ChartView::Items{item(100, "Budget", kBlue), item(25, "Spent", kRed)});
    // The full radius of 135 less the indent of 9.5; the chart rect below still spans 270 because
    // the back ring keeps the full radius.
    EXPECT_FLOAT_EQ(view->radius(), 125.5f);
    EXPECT_EQ(view->centerPoint(), (fnd::Point{150, 136}));
    EXPECT_EQ(view->chartRect(), fnd::Rect(15, 1, 270, 270));
    auto marks = view->marks();
    ASSERT_EQ(marks.size(), 2u);
    const double top = -ChartView::kFullTurn / 4;
    const double g = ChartView::kGap;
    // The second item is drawn first so that the full ring lies over it. Its share, 25 of 100, is
    // a quarter turn from twelve o'clock (-π/2) to three o'clock (0).
    EXPECT_EQ(marks[0].color, kRed);
    EXPECT_DOUBLE_EQ(marks[0].outerRadius, 135);
    EXPECT_DOUBLE_EQ(marks[0].innerRadius, 81);
    EXPECT_NEAR(marks[0].outerStart, top + 0.7 * g, 1e-9);
    EXPECT_NEAR(marks[0].outerEnd, 0 - 0.7 * g, 1e-9);
    EXPECT_EQ(marks[1].color, kBlue);
    EXPECT_DOUBLE_EQ(marks[1].outerRadius, 125.5);
    EXPECT_NEAR(marks[1].outerEnd - marks[1].outerStart, ChartView::kFullTurn, 1e-12);

    // A sliver is widened and drawn without gaps; a single item is the full ring alone.
    view->setItems(ChartView::Items{item(100, "Budget", kBlue), item(0.1, "Spent", kRed)});
    marks = view->marks();
    ASSERT_EQ(marks.size(), 2u);
    // The true share would sweep only about 0.0063. The expected width is close to 2.1 gaps but
    // differs from 2.1 * kGap by about 1.5e-9, far more than the tolerance, so the literal can't
    // be swapped for that product.
    EXPECT_NEAR(marks[0].outerEnd - marks[0].outerStart, 0.021991149, 1e-12);
    view->setItems(ChartView::Items{item(100, "Budget", kBlue)});
    marks = view->marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].color, kBlue);
}

}  // namespace
}  // namespace orv
