// The Today extension's category grid drawn as views: 100 category cells with their budget rings
// and pictures rendered into an image context, against stroking and filling the same arcs and
// drawing the same pictures straight into an image context of the same size, in the same run
// (the counter "ratio", the goal is 2 or less). Before timing, the arcs and pictures of the floor
// are read from the cells' own drawn layers and picture views, so both sides draw the same.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "extensions/today/logic/TodayItems.h"
#include "extensions/today/views/BudgetArcView.h"
#include "extensions/today/views/CategoryCollectionViewCell.h"
#include "extensions/today/views/WidgetColors.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

using orv::bench::BenchClock;
using orv::bench::secondsFrom;
using orv::today::BudgetArcView;
using orv::today::CategoryCollectionViewCell;

// Ten columns of 60 by ten rows of 84 give a grid of 600 by 840, and both timed sides draw it at
// the same scale of 2.
constexpr int kTodayLookColumns = 10;
constexpr int kTodayLookRows = 10;
constexpr double kTodayLookCellWidth = 60;
constexpr double kTodayLookCellHeight = 84;
constexpr double kTodayLookScale = 2;

// One thing the floor draws: a path filled or stroked, or a picture in a rectangle.
struct TodayLookOp {
    // An entry holds either a path with its colours and offset or a picture with its rectangle.
    // The drawing code tests the picture first and reads the path only when there is none.
    std::optional<cg::Path> path;
    std::optional<cg::Color> fill;
    std::optional<cg::Color> stroke;
    // The path stays in its ring's coordinates and is moved by this offset, while pictureRect is
    // already in the grid's coordinates.
    fnd::Point offset;
    cg::ImagePtr picture;
    fnd::Rect pictureRect;
};

// Draws a two-coloured square and passes it through todayCircularImage at the requested side. The
// index shifts the green part so that the pictures differ: the grid's highest index here is 96,
// giving 0.3 + 0.672 = 0.972, still below 1.
cg::ImagePtr todayLookCustomPicture(double side, int index) {
    cg::ImageContextScope scope(fnd::Size(60, 60), true, 2);
    scope.context().setFillColor(cg::Color(0.9, 0.3 + 0.007 * index, 0.2, 1));
    scope.context().fillRect(fnd::Rect(0, 0, 60, 60));
    scope.context().setFillColor(cg::Color(0.15, 0.35, 0.6, 1));
    scope.context().fillRect(fnd::Rect(0, 30, 60, 30));
    return orv::todayCircularImage(scope.image(), fnd::Size(side, side));
}

// Needs the cell layout registered and the named image folders set beforehand, since it loads both
// by name.
std::shared_ptr<ui::View> makeTodayLookGrid() {
    auto grid = ui::create<ui::View>(fnd::Rect(0, 0, kTodayLookColumns * kTodayLookCellWidth,
                                               kTodayLookRows * kTodayLookCellHeight));
    grid->setBackgroundColor(orv::today::WidgetColors::backgroundColor(3, grid->bounds().width()));
    // Loaded once and shared by the 75 cells that don't get a custom picture.
    const auto builtIn = cg::Image::imageNamed("101");
    for (int i = 0; i < kTodayLookColumns * kTodayLookRows; ++i) {
        auto cell = ui::Layouts::firstOfClass<CategoryCollectionViewCell>(
            CategoryCollectionViewCell::kClassName);
        // Cells fill the grid row by row: cell 23 lands in column 3, row 2, at (180, 168).
        cell->setFrame(fnd::Rect((i % kTodayLookColumns) * kTodayLookCellWidth,
                                 (i / kTodayLookColumns) * kTodayLookCellHeight,
                                 kTodayLookCellWidth, kTodayLookCellHeight));
        // Layout comes before the ring is configured and its diametrImageBackground is read, so
        // both work with the cell at its final frame.
        cell->layoutIfNeeded();
        cell->contentView()->layoutIfNeeded();
        auto ring = cell->imageBackgroundView();
        // The varying arguments repeat every 3, 13 and 2 cells. These lengths share no factor, so
        // the 100 cells cover all 78 combinations. The third argument runs from 0 to 1.2, so
        // values above 1 are drawn too; cell 25 gets 1.2.
        ring->configureWithViewModel(
            orv::BudgetArcViewModel(i % 3 == 0, false, float(i % 13) / 10, i % 2 == 0, true, true));
        // Every fourth cell gets its own picture, sized to the side read from its ring, and the
        // constraint is set to the same side.
        if (i % 4 == 0) {
            const double side = ring->diametrImageBackground();
            cell->imageSizeConstraint()->setConstant(side);
            cell->iconImageView()->setImage(todayLookCustomPicture(side, i));
        } else {
            cell->imageSizeConstraint()->setConstant(cell->defaultImageSize() * 0.7);
            cell->iconImageView()->setImage(builtIn);
        }
        grid->addSubview(cell);
    }
    // The size constraints changed after each cell's own layout, so a second pass is needed before
    // the picture views' bounds are read or drawn.
    grid->layoutIfNeeded();
    return grid;
}

// The arcs and pictures the cells drew, in the grid's coordinates.
std::vector<TodayLookOp> todayLookFloor(ui::View& grid) {
    // Call this after the grid has been rendered once, because the paths come from the layers as
    // that drawing left them. The entries keep the painting order: for each cell the background,
    // border and border colour layers, then the picture on top.
    std::vector<TodayLookOp> ops;
    for (const auto& subview : grid.subviews()) {
        auto cell = std::dynamic_pointer_cast<CategoryCollectionViewCell>(subview);
        if (!cell) {
            continue;
        }
        auto ring = cell->imageBackgroundView();
        const fnd::Point origin = ring->convertPointToView({0, 0}, &grid);
        for (const auto& layer :
             {ring->backgroundLayer(), ring->borderLayer(), ring->borderColorLayer()}) {
            // A hidden layer or one without a path adds no entry, so a cell gives between one and
            // four.
            if (!layer || layer->isHidden() || !layer->path()) {
                continue;
            }
            TodayLookOp op;
            op.path = *layer->path();
            // The line width belongs to the layer, so it is copied onto the path, which is all
            // that the floor's stroke call receives besides the colour.
            op.path->setLineWidth(layer->lineWidth());
            op.fill = layer->fillColor();
            op.stroke = layer->strokeColor();
            op.offset = origin;
            ops.push_back(op);
        }
        auto icon = cell->iconImageView();
        TodayLookOp picture;
        picture.picture = std::const_pointer_cast<cg::Image>(icon->image());
        // Converting the bounds here places the picture straight in the grid, so drawing it needs
        // no translation.
        picture.pictureRect = icon->convertRectToView(icon->bounds(), &grid);
        ops.push_back(picture);
    }
    return ops;
}

// Replays the entries in list order over the grid's background colour. It does no view or layer
// work, which makes it the lower bound that the views are measured against.
void drawTodayLookFloor(cg::Context& context, const std::vector<TodayLookOp>& ops,
                        const cg::Color& background, fnd::Size size) {
    context.setFillColor(background);
    context.fillRect(fnd::Rect(0, 0, size.width, size.height));
    for (const TodayLookOp& op : ops) {
        if (op.picture) {
            op.picture->drawInRect(op.pictureRect);
            continue;
        }
        // Each path is drawn inside its own saved state. Without the restore the offsets would add
        // up: a ring at x 60 followed by one at x 120 would put the second at 180.
        context.saveGState();
        context.translateCTM(op.offset.x, op.offset.y);
        // A fully transparent fill is skipped. The fill goes before the stroke, so the line stays
        // visible over it.
        if (op.fill && op.fill->alpha() > 0) {
            context.setFillColor(*op.fill);
            context.fill(*op.path);
        }
        if (op.stroke) {
            context.setStrokeColor(*op.stroke);
            context.stroke(*op.path);
        }
        context.restoreGState();
    }
}

void BM_TodayCategoryGridDrawing(benchmark::State& state) {
    ui::testing::EnvironmentScope environment(ui::Environment::phone(),
                                              ui::testing::EnvironmentScope::Measurer::Drawing);
    const std::filesystem::path resources = fnd::Bundle::mainBundle().bundlePath();
    // The folder list outlives this function, so the previous one is kept and put back both on the
    // early return and after the timing.
    const auto previousFolders = cg::Image::namedImageFolders();
    cg::Image::setNamedImageFolders({resources / "Assets", resources.parent_path() / "extensions" /
                                                               "today" / "resources" / "Assets"});
    // The grid asks for its cells by class name, so the layout has to be registered before
    // makeTodayLookGrid runs.
    CategoryCollectionViewCell::registerLayout();
    if (!cg::Image::imageNamed("101")) {
        state.SkipWithError("the application's category pictures are missing");
        cg::Image::setNamedImageFolders(previousFolders);
        return;
    }
    auto grid = makeTodayLookGrid();
    const fnd::Size size = grid->bounds().size;
    const cg::Color background = *grid->backgroundColor();
    {
        // A first render draws the rings' layers; the floor copies what they hold.
        cg::ImageContextScope first(size, true, kTodayLookScale);
        ui::Renderer::drawViewHierarchy(*grid, first.context(), grid->bounds());
    }
    // Collected once before the loop, so reading the layers is not part of the floor's time.
    const std::vector<TodayLookOp> ops = todayLookFloor(*grid);
    double viewSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        // Each side creates its image context, draws and takes the image within its timed block,
        // so these shared costs weigh on both equally.
        BenchClock::time_point start = BenchClock::now();
        {
            cg::ImageContextScope scope(size, true, kTodayLookScale);
            ui::Renderer::drawViewHierarchy(*grid, scope.context(), grid->bounds());
            benchmark::DoNotOptimize(scope.image());
        }
        const double elapsed = secondsFrom(start);
        viewSeconds += elapsed;
        start = BenchClock::now();
        {
            cg::ImageContextScope scope(size, true, kTodayLookScale);
            drawTodayLookFloor(scope.context(), ops, background, size);
            benchmark::DoNotOptimize(scope.image());
        }
        floorSeconds += secondsFrom(start);
        // Only the views' time is reported as the iteration time; the floor's time enters through
        // the ratio alone.
        state.SetIterationTime(elapsed);
    }
    cg::Image::setNamedImageFolders(previousFolders);
    state.counters["drawn"] = static_cast<double>(ops.size());
    // The ratio compares the sums over all iterations: 0.30 s for the views and 0.20 s for the
    // floor give 1.5. A floor total of 0 gives 0 instead of a division by zero.
    state.counters["ratio"] = floorSeconds > 0 ? viewSeconds / floorSeconds : 0;
}
BENCHMARK(BM_TodayCategoryGridDrawing)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

ORVANE_BENCH_MAIN(today_look_bench) {
    // The main run loop is bound to this thread before the benchmark creates its views.
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
