// The pie and bar report screen's layout: the scene, the tablet's placement of the ring and the
// legend, and the fading edge of the bar list.

#include <algorithm>
#include <cmath>

#include "app/kit/charts/XYPieChart.h"
#include "app/features/reports/BarPieChartViewController.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportViews.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Environment.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {
namespace {

namespace sceneResize = ui::Autoresizing;

// The ring's hole holds the total view: a circle of this share of the ring's width.
constexpr double kTotalShare = 0.5;
// Larger than kTotalShare, so the round total view fits inside the hole with a rim to spare:
// across a 295-point ring the hole spans 177 points and the total 147.5. Raising the share above
// this ratio would make the total overlap the slices.
constexpr double kRingInnerRatio = 0.6;
constexpr double kPhoneRingMargin = 40;
constexpr double kPhoneRingTop = 12;

bool layoutOnPad() {
    return ui::Environment::current().isPad();
}

// Lays the views out at a fixed 375 by 667 and leaves the bars, the ring's container, the legend
// and the notice to stretch through their autoresizing masks. The order of adding decides the
// stacking: bars at the bottom, ring and legend over them in the same frame, the notice on top.
ui::Layouts::TopLevelObjects buildScene(ui::LayoutContext& context) {
    const double W = 375;
    const double H = 667;
    auto root = context.make<ui::View>(fnd::Rect(0, 0, W, H));
    BarPieChartViewController::Outlets outlets;

    auto bars = context.make<ui::View>(fnd::Rect(0, 0, W, H));
    bars->setAutoresizingMask(sceneResize::FlexibleWidth | sceneResize::FlexibleHeight);
    root->addSubview(bars);
    auto table = context.make<CustomTableView>(bars->bounds());
    table->setAutoresizingMask(sceneResize::FlexibleWidth | sceneResize::FlexibleHeight);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(cg::Color::clear());
    table->registerCellLayout(ReportFactTableViewCell::kClassName, "Cell");
    table->setAccessibilityIdentifier("report.bars");
    bars->addSubview(table);

    auto container = context.make<ui::View>(fnd::Rect(0, 0, W, H));
    container->setAutoresizingMask(sceneResize::FlexibleWidth | sceneResize::FlexibleHeight);
    root->addSubview(container);
    const double ring = W - 2 * kPhoneRingMargin;
    auto pie = context.make<XYPieChart>(fnd::Rect(kPhoneRingMargin, kPhoneRingTop, ring, ring));
    pie->setPieInnerRadiusRatio(kRingInnerRatio);
    pie->setAccessibilityIdentifier("report.ring");
    container->addSubview(pie);

    // With a 295-point ring the side is 147.5, and the offset of 73.75 on both axes centres the
    // circle in the ring.
    const double totalSide = ring * kTotalShare;
    auto total = context.make<ui::View>(fnd::Rect(kPhoneRingMargin + (ring - totalSide) / 2,
                                                  kPhoneRingTop + (ring - totalSide) / 2, totalSide,
                                                  totalSide));
    total->setAccessibilityIdentifier("report.total");
    container->addSubview(total);
    // The title ends 4 points above the circle's middle and the value starts 2 points below it.
    // installTabletConstraints repeats these offsets for its own circle size, so change both
    // places together.
    auto title = context.make<ui::Label>(fnd::Rect(8, totalSide / 2 - 24, totalSide - 16, 20));
    auto value = context.make<ui::Label>(fnd::Rect(8, totalSide / 2 + 2, totalSide - 16, 24));
    title->setFont(fnd::Font::systemFontOfSize(13));
    value->setFont(fnd::Font::boldSystemFontOfSize(17));
    value->setAdjustsFontSizeToFitWidth(true);
    value->setMinimumScaleFactor(0.5);
    title->setAdjustsFontSizeToFitWidth(true);
    title->setMinimumScaleFactor(0.5);
    for (const auto& label : {title, value}) {
        label->setTextAlignment(fnd::TextAlignment::Center);
        total->addSubview(label);
    }
    title->setAccessibilityIdentifier("report.total.title");
    value->setAccessibilityIdentifier("report.total.value");

    // 12 + 295 + 12 puts the legend at 319, which leaves it 348 of the 667 points.
    const double legendTop = kPhoneRingTop + ring + 12;
    auto legend = context.make<CustomTableView>(fnd::Rect(15, legendTop, W - 30, H - legendTop));
    legend->setAutoresizingMask(sceneResize::FlexibleWidth | sceneResize::FlexibleHeight);
    legend->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    legend->setBackgroundColor(cg::Color::clear());
    legend->registerCellLayout(PieChartLegendTableViewCell::kClassName, "Cell");
    legend->setAccessibilityIdentifier("report.legend");
    container->addSubview(legend);

    auto noData = ui::Layouts::firstOfClass<ReportNoDataView>(ReportNoDataView::kClassName);
    std::shared_ptr<ui::View> notice = noData;
    // Falls back to a plain empty view, so the outlet is set even when the layout yields no
    // notice.
    if (!notice) {
        notice = context.make<ui::View>(fnd::Rect(0, 0, W, H));
    }
    notice->setFrame(fnd::Rect(0, 0, W, H));
    notice->setAutoresizingMask(sceneResize::FlexibleWidth | sceneResize::FlexibleHeight);
    notice->setHidden(true);
    // The notice covers the whole screen as the topmost view; taking touches would block the ring,
    // legend and bars under it.
    notice->setUserInteractionEnabled(false);
    notice->setAccessibilityIdentifier("report.noData");
    root->addSubview(notice);

    outlets.tableView = table;
    outlets.pieChartView = pie;
    outlets.pieChartLegend = legend;
    outlets.noDataView = notice;
    outlets.pieChartTotalPlaceholder = total;
    outlets.pieChartTotalTitleLabel = title;
    outlets.pieChartTotalValueLabel = value;
    outlets.pieChartPlaceholder = container;
    outlets.tableViewPlaceholder = bars;
    // Without an owner of this class the views are still built, but no outlets are handed over and
    // the total gets no tap.
    if (auto owner = context.ownerAs<BarPieChartViewController>()) {
        owner->setOutlets(outlets);
        auto tap = ui::create<ui::TapGestureRecognizer>();
        // The screen holds its view, which holds the recognizer and this action; a strong capture
        // would close that circle and keep the screen alive forever.
        std::weak_ptr<BarPieChartViewController> weak = owner;
        tap->addAction([weak](ui::GestureRecognizer&) {
            if (auto screen = weak.lock()) {
                screen->totalViewClick();
            }
        });
        total->addGestureRecognizer(tap);
    }
    // The controller keeps the outlets in weak pointers, so this tree is what has to hold the
    // views.
    return {root};
}

}  // namespace

void BarPieChartViewController::registerLayout(const std::string& name) {
    ui::Layouts::add(name, &buildScene);
}

// Works from its arguments alone, with no view or device lookup. The container height goes
// negative below a height of 105, so the caller clamps it.
BarPieChartViewController::TabletLayout BarPieChartViewController::tabletLayout(double width,
                                                                                double height,
                                                                                bool largeTablet) {
    TabletLayout layout;
    layout.containerHeight = height - 105;
    // Narrow stacks the legend under the ring, wide puts it beside. A width of 1024 is narrow on a
    // large tablet and wide on any other.
    layout.narrow = width <= 768 || (largeTablet && width <= 1024);
    if (layout.narrow) {
        layout.margin = width <= 500 ? 15 : 30;
        // The order of the tests matters, first match wins. Width 1024 on a large tablet gives
        // 700; width 480 leaves 450 between its margins, and the ring takes it all; width 600
        // leaves 540, too much for that case, and gets 420; width 768 gets 500.
        if (largeTablet && width > 1000) {
            layout.ringWidth = 700;
        } else if (width - 2 * layout.margin <= 500) {
            layout.ringWidth = width - 2 * layout.margin;
        } else if (width >= 700) {
            layout.ringWidth = 500;
        } else {
            layout.ringWidth = 420;
        }
        layout.legendWidth =
            (largeTablet && layout.ringWidth >= 700) ? layout.ringWidth - 200 : layout.ringWidth;
        layout.format = "V:|-" + std::to_string(static_cast<int>(layout.margin)) +
                        "-[pieChartView]-0-[pieChartLegend]-0-|";
    } else {
        layout.ringWidth = largeTablet ? 700 : 500;
        layout.format = largeTablet ? "H:|-80-[pieChartView]-65-[pieChartLegend]-73-|"
                                    : "H:|-30-[pieChartView]-30-[pieChartLegend]-40-|";
        // The legend takes what the horizontal chain leaves.
        const double leading = largeTablet ? 80 : 30;
        // These repeat the numbers in the format above and must change with them;
        // installTabletConstraints also has its own copy of the gap. At width 1024 on a smaller
        // tablet the legend gets 1024 - 30 - 500 - 30 - 40 = 424.
        const double gap = largeTablet ? 65 : 30;
        const double trailing = largeTablet ? 73 : 40;
        layout.legendWidth = std::max(0.0, width - leading - layout.ringWidth - gap - trailing);
        layout.margin = leading;
    }
    return layout;
}

// Turns the numbers of tabletLayout into frames, and does nothing until the root, container, ring
// and legend all exist. The total is placed last because it follows the ring's new frame.
void BarPieChartViewController::installTabletConstraints() {
    auto root = view();
    auto container = pieChartPlaceholder();
    auto pie = pieChartView();
    auto legend = pieChartLegend();
    if (!root || !container || !pie || !legend) {
        return;
    }
    const double w = root->bounds().width();
    const double h = root->bounds().height();
    const TabletLayout layout = tabletLayout(w, h, UIViewControllerOrvane::isiPadPro());
    const bool rtl = UIViewLayer::isRightToLeftLayoutDirection(*root);
    fnd::Rect frame = container->frame();
    frame.size.height = std::max(0.0, layout.containerHeight);
    container->setFrame(frame);
    const double ch = frame.height();
    const double legendContent = legend->contentSize().height + legend->contentInset().top;
    // Both views are centred, so right-to-left needs no mirroring here. At width 768 the ring sits
    // at x 134, y 30, and the legend fills the container from 530 down.
    if (layout.narrow) {
        const double x = (w - layout.ringWidth) / 2;
        pie->setFrame(fnd::Rect(x, layout.margin, layout.ringWidth, layout.ringWidth));
        const double top = layout.margin + layout.ringWidth;
        legend->setFrame(fnd::Rect((w - layout.legendWidth) / 2, top, layout.legendWidth,
                                   std::max(0.0, ch - top)));
        legend->setScrollEnabled(true);
    } else {
        // Right-to-left swaps the sides: at width 1024 the ring starts at 494 and the legend at
        // 494 - 30 - 424 = 40, its outer margin in the mirrored chain.
        const double ringX = rtl ? w - layout.margin - layout.ringWidth : layout.margin;
        pie->setFrame(
            fnd::Rect(ringX, (ch - layout.ringWidth) / 2, layout.ringWidth, layout.ringWidth));
        // The legend is as tall as its content, but at least 50 points shorter than the container,
        // and is centred 15 points above the middle. In a 663-point container the cap is 613,
        // which starts it at 10.
        const double legendHeight = std::min(legendContent, ch - 50);
        const double gap = UIViewControllerOrvane::isiPadPro() ? 65 : 30;
        const double legendX =
            rtl ? ringX - gap - layout.legendWidth : ringX + layout.ringWidth + gap;
        legend->setFrame(fnd::Rect(legendX, ch / 2 - 15 - legendHeight / 2, layout.legendWidth,
                                   std::max(0.0, legendHeight)));
        // Scrolls only when the cap cut the content off.
        legend->setScrollEnabled(legendHeight < legendContent);
    }
    if (auto total = pieChartTotalPlaceholder()) {
        const fnd::Rect ring = pie->frame();
        const double side = ring.width() * kTotalShare;
        total->setFrame(
            fnd::Rect(cg::midX(ring) - side / 2, cg::midY(ring) - side / 2, side, side));
        // The title above the middle, the amount under it, whatever size the circle had.
        if (auto title = pieChartTotalTitleLabel()) {
            title->setFrame(fnd::Rect(8, side / 2 - 24, side - 16, title->frame().height()));
        }
        if (auto value = pieChartTotalValueLabel()) {
            value->setFrame(fnd::Rect(8, side / 2 + 2, side - 16, value->frame().height()));
        }
        total->layer()->setCornerRadius(side / 2);
    }
}

void BarPieChartViewController::viewWillLayoutSubviews() {
    ReportViewController::viewWillLayoutSubviews();
    if (!layoutOnPad()) {
        return;
    }
    installTabletConstraints();
    // Reloads only when the width differs from the last one seen, which starts at 0. The new width
    // is stored before the reload, so a layout pass caused by the reload finds them equal and
    // doesn't reload again.
    if (auto bars = tableView(); bars && bars->bounds().width() != tableViewWidth_) {
        tableViewWidth_ = bars->bounds().width();
        bars->reloadData();
    }
}

void BarPieChartViewController::viewDidLayoutSubviews() {
    ReportViewController::viewDidLayoutSubviews();
    if (auto total = pieChartTotalPlaceholder()) {
        // Half the width keeps the total a circle on phones too, where installTabletConstraints
        // doesn't run.
        total->layer()->setCornerRadius(total->bounds().width() / 2);
    }
    // Comes after layout because the mask is computed from the container's bounds and position.
    createMask();
}

// Builds a new mask on each call, replacing the former one, since its frame and stops are fixed
// for the size they were computed from.
void BarPieChartViewController::createMask() {
    auto container = tableViewPlaceholder();
    if (!container) {
        return;
    }
    const double height = container->bounds().height();
    // The stops below are divided by the height, so an unsized container gets no mask yet.
    if (height <= 0) {
        return;
    }
    // The fading edge is measured from the top of the screen's view: rows scrolled up fade out
    // under the bars above the list (the date range), and a list that starts below them fades
    // only what is left of the band, never the first row at rest.
    double below = 0;
    if (auto root = viewIfLoaded(); root && root.get() != container.get()) {
        below = std::max(0.0, container->convertRectToView(container->bounds(), root.get()).origin.y);
    }
    // A list at the top of the view fades between 40 and 55; one starting at 50 fades only over
    // its first 5 points; from 55 down both stops are 0 and the rows show in full.
    const double fadeStart = std::clamp(kMaskFadeStart - below, 0.0, height);
    const double fadeEnd = std::clamp(kMaskFadeEnd - below, 0.0, height);
    auto mask = ui::create<ui::GradientLayer>();
    mask->setFrame(container->bounds());
    const cg::Color white = cg::Color::white();
    // Only the alpha counts in a mask. Colours and locations pair up one to one: opacity climbs
    // from 0 to 0.3 at the fade's start, reaches 1 at its end and stays there.
    mask->setColors({white.colorWithAlphaComponent(0), white.colorWithAlphaComponent(0.3),
                     white.colorWithAlphaComponent(1), white.colorWithAlphaComponent(1),
                     white.colorWithAlphaComponent(1)});
    mask->setLocations({0, fadeStart / height, fadeEnd / height, fadeEnd / height, 1});
    mask->setStartPoint({0.5, 0});
    mask->setEndPoint({0.5, 1});
    // Set on the container, not on the table, so the fade stays in place while the rows scroll
    // through it.
    container->layer()->setMask(mask);
}

}  // namespace orv
