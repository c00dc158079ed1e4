/*
 * Keeps a row of segments, lays them out across the control's bounds, draws them and turns the end
 * of a touch into a selection. No frames are stored: drawing and hit testing both ask for a
 * segment's rectangle, which is worked out afresh from the segment list and the current bounds, so
 * the two agree. Edits to the list also move the selected index so that it stays on the same
 * segment, or clear it when that segment goes. Changes to titles, images or widths invalidate the
 * natural size as well as the picture, while a new selection only redraws.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <numeric>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/TextStyling.h"
#include "platform/ui/Touch.h"

namespace ui {
namespace {

// Added on both sides of the content, so a title 30 wide asks for 30 + 2 * 12 = 54.
constexpr double kSegmentPadding = 12;
// Both measuring and drawing start from this font, so a title without attributes of its own is
// drawn at the size it was measured.
fnd::Font titleFont() {
    return fnd::Font::systemFontOfSize(13);
}

}  // namespace

SegmentedControl::SegmentedControl(const fnd::Rect& frame) : Control(frame) {}

std::shared_ptr<SegmentedControl> SegmentedControl::controlWithItems(
    const std::vector<std::string>& titles) {
    auto control = create<SegmentedControl>();
    for (const auto& title : titles) {
        control->insertSegmentWithTitle(title, control->numberOfSegments(), false);
    }
    // Sizing comes after the loop because the natural width depends on the segments already
    // inserted.
    control->sizeToFit();
    return control;
}

// Both public insert methods end here. An index past the end appends. A selection at or after the
// insertion point moves up by one to stay on its segment: with 1 selected, inserting at 0 makes it
// 2, while inserting at 2 leaves it at 1.
void SegmentedControl::insertSegment(Segment segment, size_t index) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index), std::move(segment));
    if (selected_ != kNoSegment && static_cast<size_t>(selected_) >= index) {
        ++selected_;
    }
    segmentsDidChange();
}

void SegmentedControl::insertSegmentWithTitle(std::string title, size_t index, bool /*animated*/) {
    Segment segment;
    segment.title = std::move(title);
    insertSegment(std::move(segment), index);
}

void SegmentedControl::insertSegmentWithImage(std::shared_ptr<const cg::Image> image, size_t index,
                                              bool /*animated*/) {
    Segment segment;
    segment.image = std::move(image);
    insertSegment(std::move(segment), index);
}

// An index out of range is ignored. Removing the selected segment clears the selection instead of
// passing it to a neighbour; removing an earlier one shifts it down, so 2 becomes 1. With nothing
// selected, the index of -1 matches neither branch and stays.
void SegmentedControl::removeSegmentAtIndex(size_t index, bool /*animated*/) {
    if (index >= segments_.size()) {
        return;
    }
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
    if (selected_ == static_cast<int64_t>(index)) {
        selected_ = kNoSegment;
    } else if (selected_ > static_cast<int64_t>(index)) {
        --selected_;
    }
    segmentsDidChange();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    segmentsDidChange();
}

// A segment shows either a title or an image, so setting one drops the other. That happens for an
// empty optional too, which leaves the segment with neither; it is then measured as an empty
// title.
void SegmentedControl::setTitle(std::optional<std::string> title, size_t segment) {
    if (segment < segments_.size()) {
        segments_[segment].title = std::move(title);
        segments_[segment].image.reset();
        segmentsDidChange();
    }
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].title : std::nullopt;
}

void SegmentedControl::setImage(std::shared_ptr<const cg::Image> image, size_t segment) {
    if (segment < segments_.size()) {
        segments_[segment].image = std::move(image);
        segments_[segment].title.reset();
        segmentsDidChange();
    }
}

std::shared_ptr<const cg::Image> SegmentedControl::imageForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].image : nullptr;
}

void SegmentedControl::setWidth(double width, size_t segment) {
    if (segment < segments_.size()) {
        // Zero means the segment has no width of its own, so a negative width also returns it to
        // sharing.
        segments_[segment].width = std::max(0.0, width);
        segmentsDidChange();
    }
}

double SegmentedControl::widthForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].width : 0;
}

// A redraw is enough because the enabled flag plays no part in the widths. The selection is left
// alone, so a selected segment can be disabled and stay selected.
void SegmentedControl::setEnabled(bool enabled, size_t segment) {
    if (segment < segments_.size()) {
        segments_[segment].enabled = enabled;
        setNeedsDisplay();
    }
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() && segments_[segment].enabled;
}

// An index out of range clears the selection rather than being clamped to the nearest segment:
// with three segments, 7 gives kNoSegment. The segment's enabled flag is not checked here, only
// when a touch ends.
void SegmentedControl::setSelectedSegmentIndex(int64_t index) {
    if (index < kNoSegment || index >= static_cast<int64_t>(segments_.size())) {
        index = kNoSegment;
    }
    selected_ = index;
    setNeedsDisplay();
}

void SegmentedControl::setApportionsSegmentWidthsByContent(bool byContent) {
    byContent_ = byContent;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentTintColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "selectedSegmentTintColor");
    selectedTint_ = std::move(color);
    setNeedsDisplay();
}

void SegmentedControl::setTitleTextAttributes(std::optional<fnd::TextAttributes> attributes,
                                              ControlState state) {
    Appearance::noteExplicitValue(*this, "titleTextAttributes");
    if (attributes) {
        titleAttributes_[state] = *attributes;
    } else {
        // Without an entry the state falls back to the Normal attributes and the built-in ones.
        titleAttributes_.erase(state);
    }
    segmentsDidChange();
}

std::optional<fnd::TextAttributes> SegmentedControl::titleTextAttributesForState(
    ControlState state) const {
    auto found = titleAttributes_.find(state);
    if (found == titleAttributes_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Merges in order: the built-in font and colour, then the Normal attributes, then those of the
// state itself. A state therefore needs to name only what differs from Normal.
fnd::TextAttributes SegmentedControl::shownAttributes(ControlState state) const {
    fnd::TextAttributes shown =
        TextStyling::attributes(titleFont(), cg::Color::black(), fnd::TextAlignment::Center,
                                fnd::LineBreakMode::TruncatingTail);
    if (auto normal = titleTextAttributesForState(ControlStates::Normal)) {
        shown = shown.merging(*normal);
    }
    if (state != ControlStates::Normal) {
        if (auto own = titleTextAttributesForState(state)) {
            shown = shown.merging(*own);
        }
    }
    return shown;
}

// For changes that can alter a segment's width, which make the natural size stale as well as the
// picture.
void SegmentedControl::segmentsDidChange() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

double SegmentedControl::contentWidth(const Segment& segment) const {
    if (segment.image) {
        return segment.image->size().width + 2 * kSegmentPadding;
    }
    const std::string title = segment.title.value_or("");
    // Titles are measured with the Selected attributes whichever segment is selected, so moving
    // the selection never changes the widths.
    const fnd::AttributedString text(title, shownAttributes(ControlStates::Selected));
    return TextStyling::measure(text, 0, 1).width + 2 * kSegmentPadding;
}

// Works in passes: segments with their own width take it, and the rest divide what remains of the
// bounds. In a control 300 wide with one of three segments fixed at 60, the others get (300 - 60)
// / 2 = 120 each.
std::vector<double> SegmentedControl::segmentWidths() const {
    std::vector<double> widths(segments_.size(), 0);
    const double total = bounds().width();
    double fixed = 0;
    size_t flexible = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].width > 0) {
            widths[i] = segments_[i].width;
            fixed += widths[i];
        } else {
            ++flexible;
        }
    }
    // With every width fixed there is nothing to share out, and returning here avoids a division
    // by zero. The segments may then cover less or more than the bounds.
    if (flexible == 0) {
        return widths;
    }
    // Fixed widths can exceed the bounds; the flexible segments then get zero, not a negative
    // width.
    const double left = std::max(0.0, total - fixed);
    double content = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].width <= 0) {
            content += contentWidth(segments_[i]);
        }
    }
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].width > 0) {
            continue;
        }
        // By content, each takes a share in proportion to its measured width: with 240 left,
        // widths of 40 and 80 become 80 and 160. Otherwise the shares are equal.
        widths[i] = byContent_ && content > 0 ? left * contentWidth(segments_[i]) / content
                                              : left / static_cast<double>(flexible);
    }
    return widths;
}

fnd::Rect SegmentedControl::rectForSegmentAtIndex(size_t segment) const {
    const auto widths = segmentWidths();
    if (segment >= widths.size()) {
        return {};
    }
    // The left edge is the sum of the widths before this segment.
    const double x =
        std::accumulate(widths.begin(), widths.begin() + static_cast<long>(segment), 0.0);
    return fnd::Rect(x, 0, widths[segment], bounds().height());
}

int64_t SegmentedControl::segmentIndexAtPoint(const fnd::Point& point) const {
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (cg::contains(rectForSegmentAtIndex(i), point)) {
            return static_cast<int64_t>(i);
        }
    }
    return kNoSegment;
}

// Equal shares must each fit the widest content, so flexible widths of 40, 50 and 60 ask for 3 *
// 60 = 180; by content they ask for 150.
fnd::Size SegmentedControl::intrinsicContentSize() const {
    double widest = 0;
    double fixed = 0;
    size_t flexible = 0;
    double content = 0;
    for (const auto& segment : segments_) {
        if (segment.width > 0) {
            fixed += segment.width;
            continue;
        }
        ++flexible;
        widest = std::max(widest, contentWidth(segment));
        content += contentWidth(segment);
    }
    const double flexibleWidth = byContent_ ? content : widest * static_cast<double>(flexible);
    return {fixed + flexibleWidth, kHeight};
}

fnd::Size SegmentedControl::sizeThatFits(const fnd::Size& /*size*/) const {
    return intrinsicContentSize();
}

// The segment under the touch when it ends decides, wherever the touch began. A release outside
// the segments or on a disabled one changes nothing.
void SegmentedControl::endTrackingWithTouch(const Touch& touch) {
    Control::endTrackingWithTouch(touch);
    const int64_t index = segmentIndexAtPoint(touch.locationInView(this));
    if (index == kNoSegment || !segments_[static_cast<size_t>(index)].enabled) {
        return;
    }
    // Tapping the selected segment again is silent, except in a momentary control.
    if (!momentary_ && index == selected_) {
        return;
    }
    // The selection is set before the event goes out, so a handler reads the new index, or
    // kNoSegment from a momentary control.
    setSelectedSegmentIndex(momentary_ ? kNoSegment : index);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void SegmentedControl::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    const fnd::Rect track = bounds();
    context.setFillColor(cg::Color(0.463, 0.463, 0.502, 0.12));
    context.fill(cg::Path::roundedRect(track, 8));
    for (size_t i = 0; i < segments_.size(); ++i) {
        const fnd::Rect frame = rectForSegmentAtIndex(i);
        const bool selected = static_cast<int64_t>(i) == selected_;
        if (selected) {
            // The saved state keeps the shadow from spreading to the dividers and titles drawn
            // afterwards.
            context.saveGState();
            context.setShadow({0, 1}, 2, cg::Color::black().colorWithAlphaComponent(0.15));
            context.setFillColor(selectedTint_.value_or(cg::Color::white()));
            context.fill(cg::Path::roundedRect(cg::insetBy(frame, 2, 2), 7));
            // A divider sits on a segment's left edge and is left out on both sides of the
            // selected one. With 1 of three selected, segment 1 takes the branch above and segment
            // 2 is skipped because its left neighbour is selected.
            context.restoreGState();
        } else if (i > 0 && static_cast<int64_t>(i) - 1 != selected_) {
            context.setFillColor(cg::Color(0.557, 0.557, 0.576, 0.3));
            context.fillRect(fnd::Rect(cg::minX(frame), cg::minY(frame) + 8, 1,
                                       std::max(0.0, frame.height() - 16)));
        }
        const Segment& segment = segments_[i];
        const bool dimmed = !segment.enabled || !isEnabled();
        if (segment.image) {
            const fnd::Size size = segment.image->size();
            context.drawImageInRect(*segment.image, fnd::Rect(cg::midX(frame) - size.width / 2,
                                                              cg::midY(frame) - size.height / 2,
                                                              size.width, size.height));
            continue;
        }
        // Disabled wins over selected, so a selected but disabled segment keeps its highlight
        // while its title takes the Disabled attributes.
        const ControlState state =
            dimmed ? ControlStates::Disabled
                   : (selected ? ControlStates::Selected : ControlStates::Normal);
        const fnd::TextAttributes attributes = shownAttributes(state);
        cg::Color color = attributes.foregroundColor ? cg::Color(*attributes.foregroundColor)
                                                     : cg::Color::black();
        if (dimmed) {
            // Scales the alpha the attributes gave instead of replacing it: 1 becomes 0.35 and 0.5
            // becomes 0.175.
            color = color.colorWithAlphaComponent(color.alpha() * 0.35);
        }
        TextStyling::drawLine(context, segment.title.value_or(""),
                              attributes.font.value_or(titleFont()), color,
                              cg::insetBy(frame, 4, 0));
    }
}

void SegmentedControl::describeForDump(DumpAttributes& attributes) const {
    Control::describeForDump(attributes);
    std::string titles;
    for (const auto& segment : segments_) {
        titles += titles.empty() ? "" : "|";
        titles += segment.title.value_or("<image>");
    }
    attributes.emplace_back("segments", "\"" + titles + "\"");
    attributes.emplace_back("selectedSegmentIndex", std::to_string(selected_));
}

}  // namespace ui
