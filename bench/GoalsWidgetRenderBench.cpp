// goals_widget_render_bench: one timeline request of a configured medium goal widget and the
// render of its entry (the widget host over the goal widget's provider and views: suite reads,
// the choice, layout, text fitting, chart, ring, picture) against drawing the same chart
// path, ring arcs, picture and texts straight into a bitmap context at the same size and
// scale, both timed in the same run, as "ratio" (the goal is 2 or less).

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/shared/goals/GoalWidgetJSON.h"
#include "app/shared/goals/GoalsWidgetSuiteKeys.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "extensions/widgets/data/GoalIntent.h"
#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/SelectGoalIntent.h"
#include "extensions/widgets/views/GoalsTimelineProvider.h"
#include "extensions/widgets/views/GoalsWidget.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/widgetkit/WidgetHost.h"

namespace {

// Writes one goal with a picture to a suite in a temporary sandbox, points a widget intent at that
// goal, then times two ways of drawing it. The widget host goes through the timeline provider,
// which gets the goal back from the suite, while the plain side takes the same goal and picture
// straight from memory. The bundle, text measurer, sandbox root and written suite are set up
// before measureRatio, so neither side's time includes them.
constexpr int kRenderBenchRounds = 20;
constexpr const char* kRenderBenchSuite = "group.bench.widgets.render";

// Encodes the picture as PNG bytes, the form in which a goal carries its image. Its 100 pixels a
// side are later drawn into 58 points at scale 3, which is 174 pixels, so the plain side scales
// the picture up.
fnd::Data renderBenchPicture() {
    auto context = cg::Context::createBitmap({100, 100}, 1, true);
    context->setFillColor(cg::Color(0.35, 0.6, 0.95));
    context->fillRect({0, 0, 100, 100});
    context->setFillColor(cg::Color(1, 0.85, 0.2));
    context->fillEllipseInRect({58, 14, 28, 28});
    return context->pngData();
}

// Starts from the sample goal and replaces its ids, name and picture, so the report and the sums
// stay the sample's. drawPlainWidget holds its chart values and labels as literals, so a change to
// the sample's report has to be carried over there by hand.
orv::GoalWidgetModel renderBenchGoal(const fnd::Data& picture) {
    orv::GoalWidgetModel goal = orv::widgets::makeSampleGoal();
    goal.identifier = "G-render";
    goal.profileId = "PROFILE-1";
    goal.name = "Holiday by the sea";
    goal.imageData = picture;
    goal.isStandardImage = false;
    return goal;
}

// The same strokes, picture and texts as the medium view of the sample report, drawn directly.
void drawPlainWidget(const cg::Image& picture, const orv::GoalWidgetModel& goal) {
    auto context = cg::Context::createBitmap({364, 170}, 3);
    context->setFillColor(cg::Color(0.13, 0.17, 0.22));
    context->fillRect({0, 0, 364, 170});
    fnd::TextAttributes text;
    text.font = fnd::Font("Sans", 17, fnd::Font::kWeightMedium);
    text.foregroundColor = fnd::Color::white();
    context->drawText(goal.name, fnd::Point{16, 100}, text);
    context->drawText(goal.currentSumString, fnd::Point{16, 122}, text);
    context->drawText(goal.totalSumString, fnd::Point{16, 144}, text);

    context->setLineWidth(5);
    context->setStrokeColor(cg::Color(1, 1, 1, 0.33));
    context->beginPath();
    context->addArc(50.5, 50.5, 32, 0, 2 * std::numbers::pi, true);
    context->strokePath();
    context->setStrokeColor(cg::Color(0.15, 0.83, 0.92));
    context->setLineCap(cg::LineCap::Round);
    context->beginPath();
    context->addArc(50.5, 50.5, 32, -std::numbers::pi / 2, std::numbers::pi, true);
    context->strokePath();
    context->saveGState();
    // The picture's circle has radius 29 and the ring, 5 wide around radius 32, begins at 29.5,
    // which leaves a gap of half a point. The clip lasts until restoreGState; without that call
    // the grid, labels and chart line below would be cut to the circle.
    context->addClip(cg::Path::oval({21.5, 21.5, 58, 58}));
    context->drawImageInRect(picture, {21.5, 21.5, 58, 58});
    context->restoreGState();

    fnd::TextAttributes label = text;
    label.font = fnd::Font("Sans", 9, fnd::Font::kWeightMedium);
    const double left = 129.6, top = 25.5, width = 203.4, height = 104;
    cg::Path grid;
    for (int i = 0; i < 5; ++i) {
        // The five lines are 104 / 4 = 26 apart, from y 25.5 for the label 16 down to 129.5 for
        // the label 0.
        grid.moveTo({left, top + height / 4 * i});
        grid.lineTo({left + width, top + height / 4 * i});
        context->drawText(std::to_string(16 - 4 * i), fnd::Point{115, top + height / 4 * i},
                          label);
    }
    context->setStrokeColor(cg::Color(1, 1, 1, 0.33));
    context->stroke(grid);
    context->drawText("Jan", fnd::Point{left, 160}, label);
    context->drawText("Dec", fnd::Point{left + width - 18, 160}, label);
    cg::Path line;
    const double values[] = {10, 12, 5, 3, 16};
    for (int j = 0; j < 5; ++j) {
        // Places a value on a scale of 0 to 16: 10 gives 25.5 + 104 - 65 = 64.5, and 16 gives
        // 25.5, the top grid line. The points stand 203.4 / 4 = 50.85 apart, so the fifth falls on
        // the right edge.
        const fnd::Point point{left + width / 4 * j, top + height - values[j] * height / 16};
        j == 0 ? line.moveTo(point) : line.lineTo(point);
    }
    line.setLineWidth(4);
    line.setLineCapStyle(cg::LineCap::Round);
    line.setLineJoinStyle(cg::LineJoin::Round);
    context->setStrokeColor(cg::Color(0.15, 0.83, 0.92));
    context->stroke(line);
    // Handing over the finished image keeps the compiler from dropping the drawing as unused work.
    benchmark::DoNotOptimize(context->makeImage());
}

void BM_GoalsWidgetRender(benchmark::State& state) {
    (void)fnd::ExtensionBundle::useAsMainBundle("widgets");
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    fnd::testing::TemporaryFolder folder;
    // The root is moved before the suite is opened, so that the suite belongs to the temporary
    // folder.
    fnd::Sandbox::setRoot(folder.path());
    auto suite = fnd::UserDefaults::suiteNamed(kRenderBenchSuite);
    const fnd::Data pictureBytes = renderBenchPicture();
    const orv::GoalWidgetModel goal = renderBenchGoal(pictureBytes);
    using Keys = orv::GoalsWidgetSuiteKeys;
    const std::string json = orv::GoalWidgetJSON::encode(std::vector<orv::GoalWidgetModel>{goal}).valueOr({});
    suite->setObject(fnd::Value(fnd::Data::fromString(json)), Keys::kGoalsArrayKey);
    suite->setObject(fnd::Value(fnd::Value::Dictionary{{"PROFILE-1", fnd::Value(true)}}),
                     Keys::kProfilesPermissionKey);
    // The goal, the permission dictionary, the current profile and the intent have to name the
    // same profile, or the suite and the intent would describe different ones.
    suite->setObject(fnd::Value(std::string("PROFILE-1")), Keys::kCurrentProfileIdKey);
    if (!suite->synchronize()) {
        state.SkipWithError("the suite could not be written");
        return;
    }
    const wk::WidgetHost<orv::widgets::GoalsEntry, orv::widgets::SelectGoalIntent> host(
        std::make_shared<orv::widgets::GoalsTimelineProvider>(
            std::make_shared<orv::widgets::GoalsWidgetDataProvider>(suite)),
        orv::widgets::GoalsWidget::content);
    orv::widgets::SelectGoalIntent configured;
    auto intentGoal = std::make_shared<orv::widgets::GoalIntent>(goal.identifier, goal.name);
    intentGoal->setProfileId(goal.profileId);
    configured.setGoal(intentGoal);
    const auto picture = cg::Image::imageWithData(pictureBytes);
    if (!picture) {
        state.SkipWithError("the picture could not be made");
        return;
    }
    // Both sides do 20 rounds, so the ratio of the two times is also the ratio for a single
    // render.
    orv::bench::measureRatio(
        state,
        [&] {
            size_t drawn = 0;
            for (int i = 0; i < kRenderBenchRounds; ++i) {
                drawn += host.render(wk::WidgetRequest::timeline, configured,
                                     wk::WidgetFamily::systemMedium)
                             ? 1
                             : 0;
            }
            return drawn;
        },
        [&] {
            for (int i = 0; i < kRenderBenchRounds; ++i) {
                drawPlainWidget(*picture, goal);
            }
            return 0.0;
        });
}
BENCHMARK(BM_GoalsWidgetRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(goals_widget_render_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
