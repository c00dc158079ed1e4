/*
 * Draws whole widgets to bitmaps and compares them with stored pictures, so that a change in any
 * view's look shows up as a failed match. Most pictures come from entries built here and drawn
 * straight through the root view. The placeholder and the gallery snapshot instead pass through
 * the widget host, which joins the real provider to the widget's content function. Text is
 * measured with Pango for the length of each test, since fixed widths would not fit the glyphs
 * drawn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/testing/GoalsWidgetTestSupport.h"
#include "extensions/widgets/views/GoalsTimelineProvider.h"
#include "extensions/widgets/views/GoalsWidget.h"
#include "extensions/widgets/views/GoalsWidgetView.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/widgetkit/WidgetHost.h"

namespace orv::widgets {
namespace {

// A 100 × 100 picture as the application sends one: a sky over a field with a sun.
fnd::Data landscapePNG() {
    auto context = cg::Context::createBitmap({100, 100}, 1, true);
    context->setFillColor(cg::Color(0.35, 0.6, 0.95));
    context->fillRect({0, 0, 100, 100});
    context->setFillColor(cg::Color(0.3, 0.7, 0.3));
    // Painted over the sky, from 62 down to the edge at 100. The fills must keep this order, as
    // each covers what lies beneath.
    context->fillRect({0, 62, 100, 38});
    context->setFillColor(cg::Color(1, 0.85, 0.2));
    // A circle 28 across, from 14 to 42 in height, so it stays clear of the field that starts at
    // 62.
    context->fillEllipseInRect({58, 14, 28, 28});
    return context->pngData();
}

GoalWidgetModel pictureGoal() {
    GoalWidgetModel goal = makeSampleGoal();
    goal.identifier = "G-holiday";
    goal.name = "Holiday by the sea";
    // This type also brings the faded total into the pictures.
    goal.goalType = GoalTypeReduceExpenses;
    goal.currentSumString = "$1,240.00";
    goal.totalSumString = "$3,000.00";
    goal.imageData = landscapePNG();
    // Set together with the bytes: the goal has a picture of its own and not the standard icon.
    goal.isStandardImage = false;
    goal.arcViewModel = BudgetArcViewModel(false, false, 0.41f, true, true, true);
    return goal;
}

GoalWidgetModel iconGoal() {
    // The sample's image is left as it is, so this goal differs from the picture goal in how its
    // ring is filled as well as in its texts.
    GoalWidgetModel goal = makeSampleGoal();
    goal.identifier = "G-debt";
    goal.name = "Pay off the car";
    goal.goalType = GoalTypeLiabilities;
    goal.currentSumString = "-$820.50";
    goal.currentSumColorType = ColorType::negative;
    goal.totalSumString = "$5,000.00";
    goal.arcViewModel = BudgetArcViewModel(true, false, 0.84f, true, true, false);
    return goal;
}

// The widget's looks drawn on Cairo with the program's fonts at the phone's 3×, compared with
// the goldens in goldens/ (each looked at before it was checked in).
class GoalsWidgetGoldenTest : public testing::GoalsWidgetSuiteTest {
protected:
    void SetUp() override {
        // The suite's fixture is set up first and, in TearDown, taken down last, after the shared
        // measurer has been put back.
        testing::GoalsWidgetSuiteTest::SetUp();
        saved_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    }
    void TearDown() override {
        fnd::TextMeasurer::setShared(saved_);
        testing::GoalsWidgetSuiteTest::TearDown();
    }

    // There is no reader, so the pictures depend only on the goal, info state and theme given,
    // with English texts.
    static GoalsEntry entryOf(std::optional<GoalWidgetModel> goal, std::optional<InfoType> info,
                              int64_t theme) {
        return GoalsEntry(fnd::Date(), std::move(goal), nullptr, info, WKColorFactory{theme},
                          WKLocalizationService(std::string("en")));
    }

    static std::shared_ptr<cg::Image> render(const GoalsEntry& entry, wk::WidgetFamily family) {
        const auto size = wk::familySize(family, fnd::UserInterfaceIdiom::Phone);
        // The bitmap takes the size in points along with the phone's scale, while the environment
        // gets points alone, so the views lay out in the same units at any scale.
        auto context = cg::Context::createBitmap(size->size, size->scale);
        wk::ViewEnvironment environment;
        environment.family = family;
        environment.size = size->size;
        GoalsWidgetView(entry).draw(*context, environment);
        return context->makeImage();
    }

    static void expectGolden(const cg::Image& image, const std::string& name) {
        EXPECT_TRUE(cg::testing::matchesGolden(
            image, std::filesystem::path(ORVANE_WIDGETS_VIEWS_GOLDENS) / (name + ".png")));
    }

    static const char* familyName(wk::WidgetFamily family) {
        // Whatever is not small is called medium, so a further family in kFamilies would need a
        // name of its own here or it would be compared with the medium pictures.
        return family == wk::WidgetFamily::systemSmall ? "small" : "medium";
    }

    std::shared_ptr<const fnd::TextMeasurer> saved_;
};

const wk::WidgetFamily kFamilies[] = {wk::WidgetFamily::systemSmall,
                                      wk::WidgetFamily::systemMedium};

TEST_F(GoalsWidgetGoldenTest, GoalsWithAPictureAndWithTheStandardIconInDarkAndLightThemes) {
    // 0 and 3 are dark, 2 and 6 light.
    for (int64_t theme : {0, 3, 2, 6}) {
        for (wk::WidgetFamily family : kFamilies) {
            SCOPED_TRACE(std::to_string(theme) + familyName(family));
            // Family and theme make each file name distinct: theme 3 in the small size gives
            // PictureGoal-small-theme3.png and IconGoal-small-theme3.png. Four themes, two sizes
            // and two goals need 16 pictures.
            const std::string suffix =
                std::string("-") + familyName(family) + "-theme" + std::to_string(theme);
            expectGolden(*render(entryOf(pictureGoal(), {}, theme), family), "PictureGoal" + suffix);
            expectGolden(*render(entryOf(iconGoal(), {}, theme), family), "IconGoal" + suffix);
        }
    }
}

TEST_F(GoalsWidgetGoldenTest, EachInformationStateInBothSizes) {
    // The second member is part of the file name, as in InfoNoGoals-small.png, so renaming it
    // means renaming the picture too.
    const std::pair<InfoType, const char*> states[] = {{InfoType::noGoals, "NoGoals"},
                                                       {InfoType::selectGoal, "SelectGoal"},
                                                       {InfoType::grantAccess, "GrantAccess"}};
    for (const auto& [state, name] : states) {
        for (wk::WidgetFamily family : kFamilies) {
            SCOPED_TRACE(std::string(name) + familyName(family));
            expectGolden(*render(entryOf(std::nullopt, state, 0), family),
                         std::string("Info") + name + "-" + familyName(family));
        }
    }
}

TEST_F(GoalsWidgetGoldenTest, ThePlaceholderAndTheGallerySnapshotThroughTheHost) {
    // An empty suite stores neither sample goal nor theme, so both requests fall back to the
    // built-in sample in theme 0.
    writeSuite("{}");
    wk::WidgetHost<GoalsEntry, SelectGoalIntent> host(
        std::make_shared<GoalsTimelineProvider>(provider()), GoalsWidget::content);
    for (wk::WidgetFamily family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        const auto placeholder =
            host.render(wk::WidgetRequest::placeholder, SelectGoalIntent(), family);
        ASSERT_TRUE(placeholder);
        expectGolden(*placeholder->image, std::string("Placeholder-") + familyName(family));
        const auto snapshot = host.render(wk::WidgetRequest::snapshot, SelectGoalIntent(), family);
        ASSERT_TRUE(snapshot);
        expectGolden(*snapshot->image, std::string("Snapshot-") + familyName(family));
        // An entry with nothing to show draws the same placeholder look.
        const auto empty = render(entryOf(std::nullopt, std::nullopt, 0), family);
        const auto difference = cg::testing::compareImages(*empty, *placeholder->image, 2);
        EXPECT_EQ(difference.differingPixels, 0);
    }
}

}  // namespace
}  // namespace orv::widgets
