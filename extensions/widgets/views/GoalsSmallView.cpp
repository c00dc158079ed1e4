/*
 * Lays out and draws one goal as a progress ring above three lines of text. The layout measures
 * the texts and stacks them under the ring, relative to the box; drawing computes it once, shifts
 * each part by the box's origin and builds the ring separately. Layout, ring and link all read the
 * goal through a private accessor that dereferences it unchecked, so an entry without a goal must
 * not reach them. The medium goal view uses this class for its left part.
 */
#include "extensions/widgets/views/GoalsSmallView.h"

#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/WidgetLinks.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace orv::widgets {

namespace {

// Spacing handed to the stack, in place of the default spacing the information view uses.
constexpr double kStackSpacing = 2;
constexpr double kTextMinimumScale = 0.5;
constexpr double kReducedTotalOpacity = 0.75;

}  // namespace

GoalsSmallView::GoalsSmallView(GoalsEntry entry, fnd::Font titleFont, fnd::Font currentSumFont,
                               fnd::Font subtitleFont, double rootPadding)
    : entry_(std::move(entry)),
      titleFont_(std::move(titleFont)),
      currentSumFont_(std::move(currentSumFont)),
      subtitleFont_(std::move(subtitleFont)),
      rootPadding_(rootPadding) {}

// Delegates to the full constructor, so the widget's standard fonts and padding are set in this
// one place.
GoalsSmallView::GoalsSmallView(GoalsEntry entry)
    : GoalsSmallView(std::move(entry),
                     fnd::Font(fnd::Font::kSystemFamilyName, 17, fnd::Font::kWeightMedium),
                     fnd::Font(fnd::Font::kSystemFamilyName, 17, fnd::Font::kWeightSemibold),
                     fnd::Font(fnd::Font::kSystemFamilyName, 14, fnd::Font::kWeightRegular),
                     16) {}

GoalsSmallLayout GoalsSmallView::layout(fnd::Size size) const {
    const WKColorFactory& palette = entry_.colorFactory();
    const GoalWidgetModel& model = goal();
    const double contentWidth = size.width - 2 * rootPadding_;
    const double contentHeight = size.height - 2 * rootPadding_;
    // The ring's square takes half the height inside the padding: a box 170 high with padding 16
    // has 138 inside and a ring of 69. The width plays no part, so a box much narrower than it is
    // high could have a ring wider than its content.
    const double ringSide = contentHeight / 2;

    GoalsSmallLayout out;
    // The texts are measured before stacking because their sizes are the stack's fixed children.
    // Each gets the full content width, one line and the same minimum scale.
    out.name = wk::layoutText(model.name,
                              {titleFont_, palette.textColor(), 1, kTextMinimumScale},
                              contentWidth);
    out.currentSum = wk::layoutText(
        model.currentSumString,
        {currentSumFont_, palette.colorForType(static_cast<int64_t>(model.currentSumColorType)), 1,
         kTextMinimumScale},
        contentWidth);
    out.totalSum = wk::layoutText(model.totalSumString,
                                  {subtitleFont_, palette.textColor(), 1, kTextMinimumScale},
                                  contentWidth);
    // The total is dimmed to 0.75 for a goal of reducing expenses and drawn at full strength for
    // other types.
    out.totalSumOpacity = model.goalType == GoalTypeReduceExpenses ? kReducedTotalOpacity : 1;

    // The spacer between ring and name takes the free height, which holds the ring at the top and
    // pushes the three texts to the bottom.
    const auto frames = wk::layoutStack(
        wk::Axis::vertical, fnd::Rect(rootPadding_, rootPadding_, contentWidth, contentHeight),
        {wk::StackChild::fixed({ringSide, ringSide}, wk::Axis::vertical), wk::StackChild::spacer(0),
         wk::StackChild::fixed(out.name.size, wk::Axis::vertical),
         wk::StackChild::fixed(out.currentSum.size, wk::Axis::vertical),
         wk::StackChild::fixed(out.totalSum.size, wk::Axis::vertical)},
        kStackSpacing, wk::Alignment::leading);
    out.ringFrame = frames[0];
    // Index 1 is the spacer, so the texts start at 2; adding or moving a child above means
    // changing these indices too.
    out.nameOrigin = frames[2].origin;
    out.currentSumOrigin = frames[3].origin;
    out.totalSumOrigin = frames[4].origin;
    return out;
}

WKCircularProgressView GoalsSmallView::ring(fnd::Size size) const {
    const GoalWidgetModel& model = goal();
    // This repeats the ring side from the layout and must change together with it, or the ring
    // would no longer fill the frame reserved for it.
    const double side = (size.height - 2 * rootPadding_) / 2;
    WKCircularProgressView::Inputs inputs;
    inputs.frame = {side, side};
    inputs.progress = model.arcViewModel.percent();
    // Both pictures are handed over, the goal's own and the one for redacted drawing; the choice
    // is left to the ring, which gets the redaction reasons when drawn.
    inputs.uiImage = goalImage(model);
    inputs.redactedUIImage = goalsIcon();
    inputs.isStandardImage = model.isStandardImage;
    inputs.colorModel =
        WKCircularProgressColorModel::forGoal(model, entry_.colorFactory().colorTheme);
    inputs.fillBackground = model.arcViewModel.fillBackground();
    inputs.fillBorder = model.arcViewModel.fillBorder();
    inputs.clockwiseFill = model.arcViewModel.clockwiseFill();
    inputs.customBorderWidth = model.arcViewModel.customBorderWidth();
    return WKCircularProgressView(std::move(inputs));
}

void GoalsSmallView::draw(cg::Context& context, const fnd::Rect& bounds,
                          const wk::ViewEnvironment& environment) const {
    const bool placeholder = environment.isPlaceholder();
    const GoalsSmallLayout layout = this->layout(bounds.size);
    // Saving and restoring the state keeps the background's fill colour from carrying over into
    // the parts drawn next.
    context.saveGState();
    context.setFillColor(cg::Color(entry_.colorFactory().backgroundColor()));
    context.fillRect(bounds);
    context.restoreGState();

    const fnd::Point origin = bounds.origin;
    auto at = [&](fnd::Point p) { return fnd::Point{origin.x + p.x, origin.y + p.y}; };
    ring(bounds.size).draw(context, at(layout.ringFrame.origin), environment.redactionReasons);
    wk::drawText(context, layout.name, at(layout.nameOrigin), placeholder);
    wk::drawText(context, layout.currentSum, at(layout.currentSumOrigin), placeholder);
    wk::drawText(context, layout.totalSum, at(layout.totalSumOrigin), placeholder,
                 layout.totalSumOpacity);
}

std::optional<std::string> GoalsSmallView::widgetURL() const {
    return WidgetLinks::linkForGoal(goal().identifier);
}

}  // namespace orv::widgets
