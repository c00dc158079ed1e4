/*
 * Lays out and draws the title, icon and explanation shown in place of a goal. Texts are measured
 * first, since the stacks that place them need their sizes; the layout is relative to the box and
 * drawing shifts it by the box's origin. The link is worked out in a static method, so the medium
 * information view can use it without building this view.
 */
#include "extensions/widgets/views/GoalsSmallInfoView.h"

#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/data/GoalsWidgetInfoTypeRepresenter.h"
#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/WidgetLinks.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace orv::widgets {

namespace {

constexpr double kTitleGap = 16;
constexpr double kIconSide = 30;
// The explanation may wrap to seven lines, whereas the title is given a limit of one.
constexpr int64_t kInfoLineLimit = 7;
constexpr double kInfoMinimumScale = 0.5;

}  // namespace

// A vertical stack places the title, the gap and the row, then a horizontal stack splits the row
// into icon and text. The order of the children fixes the indices read from the results.
GoalsSmallInfoLayout GoalsSmallInfoView::layout(fnd::Size size) const {
    const WKColorFactory& palette = entry_.colorFactory();
    const fnd::Rect content(wk::kDefaultPadding, wk::kDefaultPadding,
                            size.width - 2 * wk::kDefaultPadding,
                            size.height - 2 * wk::kDefaultPadding);
    GoalsSmallInfoLayout out;
    out.title = wk::layoutText(
        entry_.localizationService().localizedString("GoalTitle"),
        {fnd::Font(fnd::Font::kSystemFamilyName, 14, fnd::Font::kWeightMedium),
         palette.textColor(), 1, 1},
        content.width());

    // The row under the gap: the icon, then the text in the width and height left to it.
    const double rowTop = out.title.size.height + wk::kDefaultSpacing + kTitleGap +
                          wk::kDefaultSpacing;
    const double textWidth = content.width() - kIconSide - wk::kDefaultSpacing;
    out.info = wk::layoutText(
        GoalsWidgetInfoTypeRepresenter::text(infoType_, entry_.localizationService()),
        {fnd::Font(fnd::Font::kSystemFamilyName, 14, fnd::Font::kWeightRegular),
         palette.textColor(), kInfoLineLimit, kInfoMinimumScale},
        textWidth, content.height() - rowTop);
    // The row is never lower than the icon: text 17 high gives a row of 30, text 51 high gives 51.
    const double rowHeight = std::max(kIconSide, out.info.size.height);

    // The closing spacer takes the height left over, which keeps the title and row at the top.
    const auto column = wk::layoutStack(
        wk::Axis::vertical, content,
        {wk::StackChild::fixed(out.title.size, wk::Axis::vertical),
         wk::StackChild::fixed({0, kTitleGap}, wk::Axis::vertical),
         wk::StackChild::fixed({content.width(), rowHeight}, wk::Axis::vertical),
         wk::StackChild::spacer()},
        wk::kDefaultSpacing, wk::Alignment::leading);
    out.titleOrigin = column[0].origin;
    // Index 2 is the row; index 1 is the empty gap, which is not drawn.
    const auto row = wk::layoutStack(
        wk::Axis::horizontal, column[2],
        {wk::StackChild::fixed({kIconSide, kIconSide}, wk::Axis::horizontal),
         wk::StackChild::fixed(out.info.size, wk::Axis::horizontal)},
        wk::kDefaultSpacing, wk::Alignment::leading);
    out.iconFrame = row[0];
    out.infoOrigin = row[1].origin;
    return out;
}

void GoalsSmallInfoView::draw(cg::Context& context, const fnd::Rect& bounds,
                              const wk::ViewEnvironment& environment) const {
    const bool placeholder = environment.isPlaceholder();
    const GoalsSmallInfoLayout layout = this->layout(bounds.size);
    const WKColorFactory& palette = entry_.colorFactory();
    context.saveGState();
    context.setFillColor(cg::Color(palette.backgroundColor()));
    context.fillRect(bounds);
    context.restoreGState();

    auto at = [&](fnd::Point p) { return fnd::Point{bounds.origin.x + p.x, bounds.origin.y + p.y}; };
    wk::drawText(context, layout.title, at(layout.titleOrigin), placeholder);
    // With no icon the text still stays in its place, because the layout reserves the icon's
    // square either way.
    if (const auto icon = goalsIcon()) {
        const fnd::Rect frame(bounds.origin.x + layout.iconFrame.origin.x,
                              bounds.origin.y + layout.iconFrame.origin.y,
                              layout.iconFrame.width(), layout.iconFrame.height());
        wk::drawImageAspectFill(context, *icon, frame, palette.textColor(), std::nullopt);
    }
    wk::drawText(context, layout.info, at(layout.infoOrigin), placeholder, layout.infoOpacity);
}

std::optional<std::string> GoalsSmallInfoView::infoLink(InfoType infoType,
                                                        const GoalsEntry& entry) {
    // Without a data provider the profile stays empty, and the link is still asked for with no
    // profile.
    std::optional<std::string> profileId;
    if (entry.dataProvider()) {
        profileId = entry.dataProvider()->currentProfileId();
    }
    return WidgetLinks::linkForInfoType(infoType, profileId);
}

std::optional<std::string> GoalsSmallInfoView::widgetURL() const {
    return infoLink(infoType_, entry_);
}

}  // namespace orv::widgets
