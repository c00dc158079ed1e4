/*
 * Pins the sample goal and both charts field by field, then checks how a goal's picture is chosen
 * and that copies of a timeline entry carry the same contents. The models are compared with
 * literal values, so a change to a sample has to be repeated here. The picture test makes its own
 * small PNG and needs the bundle's icon to be present.
 */
#include "extensions/widgets/data/GoalsWidgetSamples.h"

#include <gtest/gtest.h>

#include "app/shared/goals/GoalWidgetJSON.h"
#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "platform/graphics/Image.h"

namespace orv::widgets {
namespace {

TEST(GoalsWidgetSamplesTest, TheSampleGoalIsTheGallerysSaving) {
    const GoalWidgetModel goal = makeSampleGoal();
    EXPECT_EQ(goal.identifier, "test_id");
    // The enumerations are compared as plain numbers, so renumbering them fails here even though
    // the sample names its enumerators: savings is 0, month is 2 and the positive colour is 2.
    EXPECT_EQ(goal.goalType, 0);
    EXPECT_EQ(goal.periodicityType, 2);
    EXPECT_EQ(goal.name, "Save money");
    EXPECT_FALSE(goal.isCompleted);
    EXPECT_FALSE(goal.isAchieved);
    EXPECT_EQ(goal.totalSumString, "$200.00");
    EXPECT_EQ(goal.currentSumString, "$150.00");
    EXPECT_EQ(static_cast<int64_t>(goal.currentSumColorType), 2);
    EXPECT_FALSE(goal.imageData);
    EXPECT_TRUE(goal.isStandardImage);
    EXPECT_EQ(static_cast<int64_t>(goal.goalImageTintColorType), 2);
    EXPECT_EQ(goal.profileId, "test_profile_id");
    EXPECT_EQ(goal.reportModel, makeSampleReport());
    const BudgetArcViewModel& ring = goal.arcViewModel;
    // The ring's fraction agrees with the two sums above: 150 / 200 = 0.75.
    EXPECT_FLOAT_EQ(ring.percent(), 0.75F);
    EXPECT_FALSE(ring.isNegativeColor());
    EXPECT_FALSE(ring.isDisabledColor());
    EXPECT_FALSE(ring.fillBackground());
    EXPECT_TRUE(ring.fillBorder());
    EXPECT_TRUE(ring.clockwiseFill());
    EXPECT_FALSE(ring.customBorderWidth());
    // A snapshot like any the application sends: it survives the strict reading.
    auto json = GoalWidgetJSON::encode(goal);
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(GoalWidgetJSON::decodeGoalWidgetModel(*json), goal);
}

TEST(GoalsWidgetSamplesTest, TheChartsAreTheSampleAndTheEmptyFrame) {
    // The fields stand in the order of the report's and the chart parameters' constructor
    // arguments, so a row reads like the code that builds the report.
    struct Chart {
        std::vector<double> values;
        std::string start, end;
        std::vector<std::string> labels;
        double max, min, displayMax, displayMin, rounding;
        int64_t rows;
        double lowestLine, step;
        std::optional<double> goalValue;
    };
    const std::pair<GoalWidgetReportModel, Chart> cases[] = {
        {makeSampleReport(),
         {{10, 12, 5, 3, 16}, "Jan", "Dec", {"0", "4", "8", "12", "16"}, 16, 0, 16, 0, 100, 5, 0,
          4, 14}},
        {makeBlankReport(), {{}, "", "", {"", "", "", ""}, 0, 0, 0, 0, 1, 4, 0, 0, std::nullopt}},
    };
    for (const auto& [report, chart] : cases) {
        // The start label tells the two charts apart in a failure: "Jan" for the sample, nothing
        // for the empty frame.
        SCOPED_TRACE(chart.start);
        EXPECT_EQ(report.values, chart.values);
        EXPECT_EQ(report.xAxesStartValueLabel, chart.start);
        EXPECT_EQ(report.xAxesEndValueLabel, chart.end);
        EXPECT_EQ(report.yAxesLabels, chart.labels);
        const LineChartViewParameters& p = report.parameters;
        // Exact comparison is fine for these doubles: they are small whole numbers that are stored
        // and not calculated.
        EXPECT_EQ(p.maxValue(), chart.max);
        EXPECT_EQ(p.minValue(), chart.min);
        EXPECT_EQ(p.displayMaxValue(), chart.displayMax);
        EXPECT_EQ(p.displayMinValue(), chart.displayMin);
        EXPECT_EQ(p.roundingFactor(), chart.rounding);
        EXPECT_EQ(p.numberOfGridRows(), chart.rows);
        EXPECT_EQ(p.minGridLineValue(), chart.lowestLine);
        EXPECT_EQ(p.gridRowValue(), chart.step);
        // The sample has a goal value of 14, the empty frame has none; comparing the optionals
        // covers both.
        EXPECT_EQ(report.goalValue, chart.goalValue);
    }
}

TEST(GoalsWidgetSamplesTest, AGoalsPictureIsItsBytesOrTheBundlesIcon) {
    // A solid red picture of 12 by 8 pixels, 96 in all, encoded to PNG; its width of 12 is what
    // the table looks for.
    const std::vector<cg::Pixel> red(12 * 8, cg::Pixel{255, 0, 0, 255});
    const fnd::Data png = cg::Image::imageWithPixels(12, 8, red)->pngData();
    // The sample goal has no image bytes, so this is the icon, and its width serves as the
    // expected value for the fallback rows.
    auto icon = goalImage(makeSampleGoal());
    ASSERT_TRUE(icon);
    struct Case {
        const char* name;
        std::optional<fnd::Data> bytes;
        // The picture's pixel width, or 0 for no picture.
        int width;
    };
    // The rows separate absent from unreadable: no bytes and empty bytes give the icon, while
    // bytes that do not decode give no picture at all. A PNG cut in half belongs to the second
    // group and is not shown in part.
    const Case cases[] = {
        {"its own picture", png, 12},
        {"bytes that are no picture", fnd::Data::fromString("not a png"), 0},
        {"half a picture", fnd::Data(png.bytes(), png.length() / 2), 0},
        {"empty bytes", fnd::Data(), icon->pixelWidth()},
        {"no bytes", std::nullopt, icon->pixelWidth()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoalWidgetModel goal = makeSampleGoal();
        goal.imageData = c.bytes;
        auto image = goalImage(goal);
        // No picture maps to 0, a width none of the expected pictures has.
        EXPECT_EQ(image ? image->pixelWidth() : 0, c.width);
    }
    // The icon is the bundle's own, at the best scale it carries.
    EXPECT_EQ(icon->scale(), 3);
}

TEST(GoalsEntryTest, CopiesShareTheReaderAndTheTexts) {
    // The provider has no suite behind it, which is enough here because the test only passes the
    // pointer along and reads nothing through it.
    auto provider = std::make_shared<GoalsWidgetDataProvider>(nullptr);
    const GoalsEntry entry(fnd::Date(100), makeSampleGoal(), provider, InfoType::selectGoal,
                           WKColorFactory{6}, WKLocalizationService(std::nullopt));
    const GoalsEntry copy = entry;
    EXPECT_EQ(copy.date(), fnd::Date(100));
    EXPECT_EQ(copy.goalModel(), makeSampleGoal());
    EXPECT_EQ(copy.infoType(), InfoType::selectGoal);
    EXPECT_EQ(copy.colorFactory().colorTheme, 6);
    // Compares pointers: the copy refers to the same provider and not to another one.
    EXPECT_EQ(copy.dataProvider(), provider);
    // No language was given, yet the service still has a bundle.
    EXPECT_FALSE(copy.localizationService().language());
    ASSERT_TRUE(copy.localizationService().bundle());
    EXPECT_EQ(copy.localizationService().bundle(), entry.localizationService().bundle());
}

}  // namespace
}  // namespace orv::widgets
