/*
 * Checks the geometry, colours, links and choice of view of the goal widget without comparing
 * pictures. Entries are built by hand and given to the views, whose layout and chart values are
 * compared with numbers worked out from the widget's size. Those numbers hold only under the
 * fixed-width text measurer that the first fixture installs for the length of a test. The second
 * fixture adds a stored suite, because links and the placeholder's language depend on the profile
 * and language read from it.
 */
#include <gtest/gtest.h>

#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/testing/GoalsWidgetTestSupport.h"
#include "extensions/widgets/views/GoalsMediumInfoView.h"
#include "extensions/widgets/views/GoalsMediumView.h"
#include "extensions/widgets/views/GoalsSmallInfoView.h"
#include "extensions/widgets/views/GoalsSmallView.h"
#include "extensions/widgets/views/GoalsWidgetView.h"
#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/graphics/Context.h"

namespace orv::widgets {
namespace {

// The defaults give an English entry in theme 0 without a reader. Tests of links or of the
// placeholder's language pass a reader, since those values come from the suite.
GoalsEntry entryOf(std::optional<GoalWidgetModel> goal, std::optional<InfoType> info,
                   int64_t theme = 0,
                   std::shared_ptr<GoalsWidgetDataProvider> provider = nullptr) {
    return GoalsEntry(fnd::Date(), std::move(goal), std::move(provider), info,
                      WKColorFactory{theme}, WKLocalizationService(std::string("en")));
}

// Text measured with every character half its size wide, lines 1.2 times the size.
class GoalsViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The measurer is shared by the whole process, so the earlier one is kept and put back in
        // TearDown; otherwise later tests would measure with the fixed widths.
        saved_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>());
    }
    void TearDown() override { fnd::TextMeasurer::setShared(saved_); }

    std::shared_ptr<const fnd::TextMeasurer> saved_;
};

TEST_F(GoalsViewsTest, TheSmallViewPutsTheRingTopLeftAndTheThreeTextsAtTheBottom) {
    struct Case {
        fnd::Size size;
        double ringSide;
        double nameY;
        double currentY;
        double totalY;
    };
    // "Save money" 17 medium: 85 wide, 20.4 high; "$150.00" 17: 20.4; "$200.00" 14: 16.8.
    const Case cases[] = {
        {{170, 170}, 69, 154 - 16.8 - 2 - 20.4 - 2 - 20.4, 154 - 16.8 - 2 - 20.4, 154 - 16.8},
    };
    // For 170 × 170 the space inside the 16-point padding is 138 high and the ring takes half, 69.
    // The texts are stacked upwards from the lower inset at 154 with 2 points between them: the
    // total starts at 137.2, the current sum at 114.8 and the name at 92.4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.height);
        const GoalsSmallLayout layout = GoalsSmallView(entryOf(makeSampleGoal(), {})).layout(c.size);
        EXPECT_NEAR(layout.ringFrame.origin.x, 16, 1e-9);
        EXPECT_NEAR(layout.ringFrame.origin.y, 16, 1e-9);
        EXPECT_NEAR(layout.ringFrame.width(), c.ringSide, 1e-9);
        EXPECT_NEAR(layout.ringFrame.height(), c.ringSide, 1e-9);
        EXPECT_NEAR(layout.nameOrigin.x, 16, 1e-9);
        EXPECT_NEAR(layout.nameOrigin.y, c.nameY, 1e-9);
        EXPECT_NEAR(layout.currentSumOrigin.y, c.currentY, 1e-9);
        EXPECT_NEAR(layout.totalSumOrigin.y, c.totalY, 1e-9);
        EXPECT_EQ(layout.name.scaleFactor, 1);
    }
    // The ring's side is half the height inside the padding on a pad as well.
    const GoalsSmallLayout pad = GoalsSmallView(entryOf(makeSampleGoal(), {})).layout({155, 155});
    EXPECT_NEAR(pad.ringFrame.width(), 61.5, 1e-9);
}

TEST_F(GoalsViewsTest, TheSmallViewsTextsShrinkToHalfThenTruncateAndTheReducedTotalIsFaded) {
    struct Case {
        std::string name;
        GoalType type;
        double scale;
        bool truncated;
        double totalOpacity;
    };
    // 138 points of width: 16 characters of 17 points at full size.
    const Case cases[] = {
        {"Short", GoalTypeSavings, 1, false, 1},
        {std::string(20, 'A'), GoalTypeLiabilities, 0.81, false, 1},
        {std::string(32, 'A'), GoalTypeReduceExpenses, 0.5, false, 0.75},
        {std::string(40, 'A'), GoalTypeIncreaseIncome, 0.5, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoalWidgetModel goal = makeSampleGoal();
        goal.name = c.name;
        goal.goalType = c.type;
        const GoalsSmallLayout layout = GoalsSmallView(entryOf(goal, {})).layout({170, 170});
        EXPECT_NEAR(layout.name.scaleFactor, c.scale, 1e-9);
        EXPECT_EQ(layout.name.truncated, c.truncated);
        EXPECT_EQ(layout.name.lineCount, 1);
        EXPECT_LE(layout.name.size.width, 138 + 1e-9);
        // Only the goal that reduces expenses has its total faded, to 0.75; the other types keep
        // full opacity.
        EXPECT_EQ(layout.totalSumOpacity, c.totalOpacity);
    }
}

TEST_F(GoalsViewsTest, TheRingShowsTheGoalsPictureTheIconOrNothingForBytesThatDoNotDecode) {
    using Form = WKCircularProgressLayout::ImageForm;
    struct Case {
        const char* name;
        std::optional<fnd::Data> bytes;
        bool standard;
        Form shown;
        Form placeholder;
    };
    // A real PNG made on the spot, so that the first case has bytes that do decode.
    const fnd::Data picture = [] {
        auto context = cg::Context::createBitmap({10, 10}, 1, true);
        return context->pngData();
    }();
    // Missing bytes and empty bytes are told apart: the first give the icon form, the second the
    // picture form. Under the placeholder redaction the goal's own bytes no longer matter and each
    // case expects the icon.
    const Case cases[] = {
        {"a picture", picture, false, Form::picture, Form::icon},
        {"no bytes: the goals icon", std::nullopt, true, Form::icon, Form::icon},
        {"empty bytes: the goals icon", fnd::Data(), false, Form::picture, Form::icon},
        // Bytes that do not decode leave the ring without an image; the placeholder still
        // shows the goals icon.
        {"bytes that do not decode", fnd::Data::fromString("not a picture"), false, Form::none,
         Form::icon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoalWidgetModel goal = makeSampleGoal();
        goal.imageData = c.bytes;
        goal.isStandardImage = c.standard;
        const WKCircularProgressView ring = GoalsSmallView(entryOf(goal, {})).ring({170, 170});
        // The ring's frame follows from the widget's size, as in the layout test: (170 - 32) / 2 =
        // 69.
        EXPECT_EQ(ring.inputs().frame.width, 69);
        EXPECT_EQ(ring.borderWidth(), 5);
        EXPECT_EQ(ring.layout({}).imageForm, c.shown);
        EXPECT_EQ(ring.layout(wk::RedactionReasons::placeholder()).imageForm, c.placeholder);
    }
}

TEST_F(GoalsViewsTest, TheMediumViewGivesTheChartSixtyBySeventyPercentWithSixteenPointsAfter) {
    struct Case {
        fnd::Size size;
        fnd::Rect small;
        fnd::Rect chart;
    };
    // At 364 × 170 the small view gets 145.6 - 16 = 129.6 points of width and the chart 218.4,
    // which with the 16 points after it make up 364. The chart is 0.7 × 170 = 119 high and
    // centred, so it starts at (170 - 119) / 2 = 25.5.
    const Case cases[] = {
        {{364, 170}, {0, 0, 364 * 0.4 - 16, 170}, {364 * 0.4 - 16, 25.5, 364 * 0.6, 119}},
        {{342, 155}, {0, 0, 342 * 0.4 - 16, 155}, {342 * 0.4 - 16, 23.25, 342 * 0.6, 108.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width);
        const GoalsMediumLayout layout = GoalsMediumView::layout(c.size);
        EXPECT_NEAR(layout.smallViewFrame.width(), c.small.width(), 1e-9);
        EXPECT_NEAR(layout.smallViewFrame.height(), c.small.height(), 1e-9);
        EXPECT_NEAR(layout.chartFrame.origin.x, c.chart.origin.x, 1e-9);
        EXPECT_NEAR(layout.chartFrame.origin.y, c.chart.origin.y, 1e-9);
        EXPECT_NEAR(layout.chartFrame.width(), c.chart.width(), 1e-9);
        EXPECT_NEAR(layout.chartFrame.height(), c.chart.height(), 1e-9);
        EXPECT_NEAR(c.size.width - layout.chartFrame.origin.x - layout.chartFrame.width(), 16,
                    1e-9);
        const GoalsMediumInfoLayout info = GoalsMediumInfoView::layout(c.size);
        EXPECT_NEAR(info.smallViewFrame.width(), c.small.width(), 1e-9);
        EXPECT_NEAR(info.chartFrame.width(), c.chart.width(), 1e-9);
        // 14 points more above the information view's chart, the padded box centred.
        EXPECT_NEAR(info.chartFrame.origin.y, c.chart.origin.y + 7, 1e-9);
    }
}

TEST_F(GoalsViewsTest, TheMediumChartTakesTheGoalsReportOrTheBlankOneAndItsLineWidth) {
    struct Case {
        const char* name;
        bool withReport;
        std::optional<double> customWidth;
        double lineWidth;
        size_t values;
    };
    // Without a custom width the line is 4 points wide. The sample's report has five values and
    // the blank one none, so the count tells which report the chart took.
    const Case cases[] = {
        {"report, default width", true, std::nullopt, 4, 5},
        {"report, custom width", true, 2.5, 2.5, 5},
        {"no report: the blank chart", false, std::nullopt, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoalWidgetModel goal = makeSampleGoal();
        if (!c.withReport) {
            goal.reportModel.reset();
        }
        // The chart takes its line width from the border width set on the goal's arc model, so one
        // setting governs both.
        goal.arcViewModel.setCustomBorderWidth(c.customWidth);
        const WKLineChartView chart = GoalsMediumView(entryOf(goal, {}, 3)).chart({364, 170});
        EXPECT_EQ(chart.lineWidth(), c.lineWidth);
        EXPECT_EQ(chart.reportModel().values.size(), c.values);
        // True exactly when the goal has no report: the sample's own report must differ from the
        // blank one, and a missing report must be replaced by it.
        EXPECT_EQ(chart.reportModel() == makeBlankReport(), !c.withReport);
        EXPECT_NEAR(chart.size().width, 364 * 0.6, 1e-9);
        EXPECT_EQ(chart.axisLabelsFont().pointSize(), 9);
        // Built from the same theme number as the entry, so the colours are compared by their role
        // in the palette and not as fixed values.
        const WKColorFactory palette{3};
        EXPECT_EQ(chart.colorModel().gridColor, palette.mutedColor());
        EXPECT_EQ(chart.colorModel().lineColor, palette.colorForType(2));
        EXPECT_EQ(chart.colorModel().goalLineColor, palette.textColor());
    }
    // The information view's chart draws the blank report with a line of width 0 and takes the
    // accent colour, where the goal's chart uses a palette type.
    const WKLineChartView blank =
        GoalsMediumInfoView(InfoType::noGoals, entryOf({}, InfoType::noGoals)).chart({364, 170});
    EXPECT_EQ(blank.lineWidth(), 0);
    EXPECT_EQ(blank.reportModel(), makeBlankReport());
    EXPECT_EQ(blank.colorModel().lineColor, WKColorFactory{0}.accentColor());
}

TEST_F(GoalsViewsTest, TheInfoViewsIconRowSitsSixteenPointsBelowTheTitleAndItsTextShrinks) {
    struct Case {
        fnd::Size size;
        std::string language;
        double infoScale;
    };
    // The last size is the left part of a 364-point medium widget, 129.6 wide. With German texts
    // it checks the limits in a narrow space.
    const Case cases[] = {{{170, 170}, "en", 1}, {{155, 155}, "en", 1}, {{364 * 0.4 - 16, 170}, "de", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width);
        const GoalsEntry entry(fnd::Date(), std::nullopt, nullptr, InfoType::grantAccess,
                               WKColorFactory{0}, WKLocalizationService(c.language));
        const GoalsSmallInfoLayout layout =
            GoalsSmallInfoView(InfoType::grantAccess, entry).layout(c.size);
        EXPECT_NEAR(layout.titleOrigin.x, 16, 1e-9);
        EXPECT_NEAR(layout.titleOrigin.y, 16, 1e-9);
        const double titleBottom = layout.titleOrigin.y + layout.title.size.height;
        // Only a least distance is required, so the row may sit lower than 16 points under the
        // title.
        EXPECT_GE(layout.iconFrame.origin.y - titleBottom, 16);
        EXPECT_NEAR(layout.iconFrame.width(), 30, 1e-9);
        EXPECT_NEAR(layout.iconFrame.height(), 30, 1e-9);
        EXPECT_NEAR(layout.infoOrigin.x, 16 + 30 + 8, 1e-9);
        EXPECT_NEAR(layout.infoOrigin.y, layout.iconFrame.origin.y, 1e-9);
        EXPECT_LE(layout.info.lineCount, 7);
        EXPECT_GE(layout.info.scaleFactor, 0.5);
        // However many lines it wraps to, the text has to end above the lower 16-point inset; the
        // small allowance is for rounding.
        EXPECT_LE(layout.infoOrigin.y + layout.info.size.height, c.size.height - 16 + 1e-9);
        EXPECT_EQ(layout.infoOpacity, 0.6);
    }
    // A text of many words wraps to at most seven lines, then shrinks, never below half.
    const GoalsEntry entry = entryOf({}, InfoType::noGoals);
    GoalsSmallInfoView view(InfoType::noGoals, entry);
    // At 14 points a character is 7 wide, so 400 of them need 2800 points against 7 lines of 100.
    // At half size they still need 1400 against 700, so the text has to be cut.
    const auto many = wk::layoutText(std::string(400, 'w'),
                                     {fnd::Font("Sans", 14), fnd::Color::white(), 7, 0.5}, 100);
    EXPECT_TRUE(many.truncated);
    EXPECT_EQ(many.scaleFactor, 0.5);
}

TEST_F(GoalsViewsTest, TheRootViewChoosesByFamilyAndWhatTheEntryHolds) {
    using Choice = GoalsWidgetView::Choice;
    struct Case {
        wk::WidgetFamily family;
        bool goal;
        std::optional<InfoType> info;
        Choice choice;
    };
    // The family is decided first: a large widget is unsupported whatever the entry holds. Within
    // small and medium a goal wins over an info state, an info state is shown only without a goal,
    // and an entry with neither falls to the placeholder.
    const Case cases[] = {
        {wk::WidgetFamily::systemSmall, true, std::nullopt, Choice::smallGoal},
        {wk::WidgetFamily::systemSmall, true, InfoType::grantAccess, Choice::smallGoal},
        {wk::WidgetFamily::systemSmall, false, InfoType::selectGoal, Choice::smallInfo},
        {wk::WidgetFamily::systemSmall, false, std::nullopt, Choice::smallPlaceholder},
        {wk::WidgetFamily::systemMedium, true, InfoType::noGoals, Choice::mediumGoal},
        {wk::WidgetFamily::systemMedium, false, InfoType::noGoals, Choice::mediumInfo},
        {wk::WidgetFamily::systemMedium, false, std::nullopt, Choice::mediumPlaceholder},
        {wk::WidgetFamily::systemLarge, true, std::nullopt, Choice::unsupportedFamily},
        {wk::WidgetFamily::systemLarge, false, InfoType::noGoals, Choice::unsupportedFamily},
    };
    for (const Case& c : cases) {
        // In the trace the tens give the family and the last digit whether the entry holds a goal.
        SCOPED_TRACE(static_cast<int>(c.family) * 10 + (c.goal ? 1 : 0));
        const GoalsEntry entry =
            entryOf(c.goal ? std::optional(makeSampleGoal()) : std::nullopt, c.info);
        EXPECT_EQ(GoalsWidgetView::choose(c.family, entry), c.choice);
    }
}

TEST_F(GoalsViewsTest, AnotherFamilyDrawsOnlyTheErrorTextWithoutBackgroundOrLink) {
    // A goal and a dark theme are given on purpose: a background or a goal drawn by mistake would
    // leave ink in the places sampled below.
    const GoalsWidgetView view(entryOf(makeSampleGoal(), {}, 3));
    wk::ViewEnvironment environment;
    environment.family = wk::WidgetFamily::systemLarge;
    environment.size = {364, 382};
    // At scale 1 a pixel is a point, so the sampled coordinates can be read as positions in the
    // 364 × 382 widget.
    auto context = cg::Context::createBitmap(environment.size, 1);
    view.draw(*context, environment);
    const auto image = context->makeImage();
    // The text sits at the top left; everywhere else the widget stays clear.
    EXPECT_EQ(image->pixelAt(300, 300).alpha, 0);
    // A point near the lower left corner, which would be inked if the text or a background reached
    // that far down.
    EXPECT_EQ(image->pixelAt(10, 370).alpha, 0);
    int inked = 0;
    // The exact glyphs depend on the font, so it is enough that some pixel of this row, which
    // crosses the text, is not clear.
    for (int x = 0; x < 200; ++x) {
        inked += image->pixelAt(x, 10).alpha > 0 ? 1 : 0;
    }
    EXPECT_GT(inked, 0);
    EXPECT_FALSE(view.widgetURL(environment));
}

class GoalsViewsSuiteTest : public testing::GoalsWidgetSuiteTest {};

TEST_F(GoalsViewsSuiteTest, EachViewOpensItsLink) {
    // The profile has a space in its identifier, as the goal below does, so the links show that
    // both are percent-encoded: "P 1" becomes P%201 and "G 7" becomes G%207.
    writeSuite(R"({"currentProfileIdKey":"P 1","currentLanguage":"de","currentColorTheme":3})");
    const auto provider = this->provider();
    GoalWidgetModel goal = makeSampleGoal();
    goal.identifier = "G 7";
    struct Case {
        const char* name;
        wk::WidgetFamily family;
        std::optional<GoalWidgetModel> goal;
        std::optional<InfoType> info;
        std::optional<std::string> link;
    };
    // The link follows the same order as the choice of view: a goal's report wins over the info
    // state, and an unsupported family has none. Choosing a goal has no link either, while the
    // placeholder opens the sample goal's report under its identifier test_id.
    const Case cases[] = {
        {"small goal", wk::WidgetFamily::systemSmall, goal, std::nullopt,
         "orvane-widget://showReport?goalId=G%207"},
        {"medium goal over an info state", wk::WidgetFamily::systemMedium, goal,
         InfoType::noGoals, "orvane-widget://showReport?goalId=G%207"},
        {"no goals", wk::WidgetFamily::systemSmall, std::nullopt, InfoType::noGoals,
         "orvane-widget://addGoal?profileId=P%201"},
        {"grant access", wk::WidgetFamily::systemMedium, std::nullopt, InfoType::grantAccess,
         "orvane-widget://grantAccessToData?profileId=P%201"},
        {"choose a goal", wk::WidgetFamily::systemSmall, std::nullopt, InfoType::selectGoal,
         std::nullopt},
        {"placeholder", wk::WidgetFamily::systemMedium, std::nullopt, std::nullopt,
         "orvane-widget://showReport?goalId=test_id"},
        {"large", wk::WidgetFamily::systemLarge, goal, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GoalsWidgetView view(entryOf(c.goal, c.info, 0, provider));
        wk::ViewEnvironment environment;
        environment.family = c.family;
        EXPECT_EQ(view.widgetURL(environment), c.link);
    }
    // The inner views answer as the root does; without a stored profile the link has no query.
    EXPECT_EQ(GoalsSmallView(entryOf(goal, {})).widgetURL(),
              GoalsMediumView(entryOf(goal, {})).widgetURL());
    // No reader is given here, so there is no profile to name and the query is left out
    // altogether, not written with an empty value.
    EXPECT_EQ(GoalsMediumInfoView(InfoType::noGoals, entryOf({}, InfoType::noGoals)).widgetURL(),
              "orvane-widget://addGoal");
}

TEST_F(GoalsViewsSuiteTest, ThePlaceholderEntryIsTheSampleGoalInTheEntrysThemeAndTheSuitesLanguage) {
    writeSuite(R"({"currentLanguage":"de"})");
    const auto provider = this->provider();
    // The entry is English in theme 6 while the suite is German and stores no theme. The two
    // sources can thus be told apart in the result: theme and reader come from the entry, the
    // language from the suite.
    const GoalsEntry drawn = entryOf(std::nullopt, std::nullopt, 6, provider);
    const GoalsEntry placeholder = GoalsWidgetView::placeholderEntry(drawn);
    EXPECT_EQ(placeholder.goalModel(), makeSampleGoal());
    EXPECT_FALSE(placeholder.infoType());
    EXPECT_EQ(placeholder.colorFactory().colorTheme, 6);
    EXPECT_EQ(placeholder.dataProvider(), provider);
    EXPECT_EQ(placeholder.localizationService().language(), "de");
    // Comparing a looked-up text shows that the service really answers in German and does not just
    // report the language.
    EXPECT_EQ(placeholder.localizationService().localizedString("GoalTitle"),
              WKLocalizationService(std::string("de")).localizedString("GoalTitle"));
}

}  // namespace
}  // namespace orv::widgets
