/*
 * Draws a text in white on a rounded shape and sizes itself to that text. The stored text drives
 * the layout: setText replaces it and sends the current frame through setFrame again, setFrame
 * asks width() for the new width, and draw fills the bounds that result. Measuring and drawing
 * share one font, so the two agree.
 */
#include "app/kit/uikit/views/BadgeViewing.h"

#include <algorithm>

#include "app/kit/uikit/views/DrawingFunctions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/ui/TextStyling.h"

namespace orv {

namespace {
const fnd::Font& badgeFont() {
    static const fnd::Font font = fnd::Font::systemFontOfSize(13);
    return font;
}
}  // namespace

BadgeViewing::BadgeViewing(std::string text) : text_(std::move(text)) {}

void BadgeViewing::didInit() {
    ui::View::didInit();
    setBackgroundColor(cg::Color::clear());
}

void BadgeViewing::setText(std::string text) {
    text_ = std::move(text);
    // Goes through the virtual setFrame so the new size applies at once. The redraw is asked for
    // separately, because a text of equal width leaves the frame as it was.
    setFrame(frame());
    setNeedsDisplay();
}

double BadgeViewing::width() const {
    if (text_.empty()) {
        return 0;
    }
    double textWidth = fnd::TextMeasurer::shared()->sizeOfString(text_, badgeFont()).width;
    // A text 6.5 wide gives 10 + 8 = 18, equal to the height, so the shape is a circle; one 20
    // wide gives 28.
    return std::max(textWidth, 10.0) + 8;
}

void BadgeViewing::setFrame(const fnd::Rect& frame) {
    if (text_.empty()) {
        ui::View::setFrame(frame);
        return;
    }
    ui::View::setFrame(fnd::Rect(frame.origin.x, frame.origin.y, width(), 18));
}

void BadgeViewing::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    fnd::Rect box = bounds();
    if (box.size.width <= 0 || box.size.height <= 0) {
        return;
    }
    context.setFillColor(UIColorOrvane::badgeBackgroundColor());
    context.beginPath();
    addRoundedRectPath(context, box.size.height / 2, box);
    context.fillPath();
    ui::TextStyling::drawLine(context, text_, badgeFont(), cg::Color::white(), box,
                              fnd::TextAlignment::Center);
}

void BadgeViewing::describeForDump(ui::DumpAttributes& attributes) const {
    ui::View::describeForDump(attributes);
    attributes.emplace_back("text", text_);
}

}  // namespace orv
