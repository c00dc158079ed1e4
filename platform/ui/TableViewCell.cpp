/*
 * Builds, lays out, measures and paints one table row. Setters store state and mark the row for
 * layout, redraw or both; layoutSubviews then turns that state into frames, and draw paints the
 * parts that are not views: highlight, editing control, accessory glyphs, reorder grip, swipe
 * buttons and separator. Both passes derive their geometry from the same accessory, editing and
 * swipe fields, so a change to the room reserved in contentRect has to be matched by what draw
 * puts there. buildParts must have run before layout or measuring, since both dereference the
 * content view and title label unchecked.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace ui {

namespace {

// Shared by the label margins, the accessory view, the drawn glyphs and the measuring width, so
// changing it moves them all together.
constexpr double kCellHorizontalInset = 16;
constexpr double kCellStandardHeight = 44;
// Applied once above and once below the labels when measuring, so it adds 22 to their height.
constexpr double kCellVerticalPadding = 11;
constexpr double kCellImageGap = 15;
const cg::Color kCellHighlightFill = cg::Color::white(0.85);
const cg::Color kReorderGripColor(0.78, 0.78, 0.8);
const cg::Color kCellDetailColor = cg::Color(0.56, 0.56, 0.58);

// There is no default case; the return after the switch catches a value outside the named
// enumerators, which the int64_t-backed enum can hold.
std::string cellAccessoryName(TableViewCellAccessoryType type) {
    switch (type) {
        case TableViewCellAccessoryType::None:
            return "none";
        case TableViewCellAccessoryType::DisclosureIndicator:
            return "disclosure";
        case TableViewCellAccessoryType::DetailDisclosureButton:
            return "detail-disclosure";
        case TableViewCellAccessoryType::Checkmark:
            return "checkmark";
        case TableViewCellAccessoryType::DetailButton:
            return "detail";
    }
    return "none";
}

}  // namespace

// Only records the style and identifier. The subviews come later from buildParts, which reads the
// style to decide whether a detail label exists.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}

// The base parts are built first, then the cell's own. An override in a subclass has to call this
// one before touching contentView_ or the labels, which are null until then.
void TableViewCell::buildParts() {
    View::buildParts();
    setBackgroundColor(cg::Color::white());
    contentView_ = create<View>(fnd::Rect(0, 0, frame().width(), frame().height()));
    // The content follows the cell's size at once, before the next layout pass places it
    // beside the accessory: a row built in code and sized there lays its parts out across
    // the width it is given.
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(contentView_);
    imageView_ = create<ImageView>();
    contentView_->addSubview(imageView_);
    textLabel_ = create<Label>();
    textLabel_->setFont(fnd::Font::systemFontOfSize(17));
    contentView_->addSubview(textLabel_);
    // For the Default style detailTextLabel_ stays null for the cell's whole life, as the style
    // has no setter. Code that uses the label therefore checks the pointer or the style first.
    if (style_ != TableViewCellStyle::Default) {
        detailTextLabel_ = create<Label>();
        const bool subtitle = style_ == TableViewCellStyle::Subtitle;
        detailTextLabel_->setFont(fnd::Font::systemFontOfSize(subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(subtitle ? cg::Color::black() : kCellDetailColor);
        if (style_ == TableViewCellStyle::Value1) {
            detailTextLabel_->setTextAlignment(fnd::TextAlignment::Right);
        }
        contentView_->addSubview(detailTextLabel_);
    }
}

// Needs both passes: layout because going to or from None changes the reserved trailing room,
// display because the glyph is painted in draw.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessoryType_ = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    // Setting the same view again leaves it attached, rather than taking it out of the subviews
    // and adding it back. Null is accepted and just removes the current view.
    if (accessoryView_ == view) {
        return;
    }
    if (accessoryView_) {
        accessoryView_->removeFromSuperview();
    }
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        addSubview(accessoryView_);
    }
    setNeedsLayout();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type) {
    editingAccessoryType_ = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateBackgrounds();
}

// The animated flag is ignored here, so the state and the backgrounds change at once. The
// one-argument overload in the header forwards to this virtual method, so a subclass override sees
// both kinds of call.
void TableViewCell::setSelected(bool selected, bool /*animated*/) {
    selected_ = selected;
    updateBackgrounds();
}

void TableViewCell::setHighlighted(bool highlighted, bool /*animated*/) {
    highlighted_ = highlighted;
    updateBackgrounds();
}

// Editing affects the leading indent, the accessory shown, the accessory view's visibility and the
// reorder grip, hence both layout and redraw. The early return spares rows already in the
// requested state from that work.
void TableViewCell::setEditing(bool editing, bool /*animated*/) {
    if (editing_ == editing) {
        return;
    }
    editing_ = editing;
    setNeedsLayout();
    setNeedsDisplay();
}

// The inset only moves the painted line, so no layout is requested.
void TableViewCell::setSeparatorInset(const cg::EdgeInsets& insets) {
    separatorInset_ = insets;
    setNeedsDisplay();
}

void TableViewCell::setIndentationLevel(int64_t level) {
    // Negative levels become 0, so with the default width of 10 a level of -2 indents nothing and
    // a level of 2 indents by 20.
    indentationLevel_ = std::max<int64_t>(0, level);
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width) {
    indentationWidth_ = width;
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        // Index 0 puts the view beneath the other subviews. A selected background already at 0 is
        // pushed up to 1, so it stays above this one whichever of the two was set first.
        insertSubview(backgroundView_, 0);
    }
    updateBackgrounds();
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) {
        selectedBackgroundView_->removeFromSuperview();
    }
    selectedBackgroundView_ = std::move(view);
    if (selectedBackgroundView_) {
        // Goes just above the plain background when there is one and at the very bottom otherwise,
        // which keeps it under the content view in both cases.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    }
    // Gives the new view its hidden state straight away; without this a view set on an unselected
    // row would stay visible until the next state change.
    updateBackgrounds();
    setNeedsLayout();
}

void TableViewCell::setReorderControlImage(std::shared_ptr<cg::Image> image) {
    reorderControlImage_ = std::move(image);
    setNeedsDisplay();
}

void TableViewCell::setReorderControlTintColor(std::optional<cg::Color> color) {
    reorderControlTintColor_ = color;
    setNeedsDisplay();
}

// Selection style None suppresses the look of both states, though selected_ and highlighted_ keep
// their values. The other styles are not told apart here.
bool TableViewCell::showsHighlight() const {
    return (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
}

TableViewCellAccessoryType TableViewCell::shownAccessoryType() const {
    return editing_ ? editingAccessoryType_ : accessoryType_;
}

// A custom selected background is shown or hidden here, while the grey fill that stands in for it
// is painted by draw. The redraw request covers the second case.
void TableViewCell::updateBackgrounds() {
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setHidden(!showsHighlight());
    }
    setNeedsDisplay();
}

// Reserves room at both ends and gives the content what is left, before any swipe offset. In a 320
// wide row being edited with the Delete style, a reorder grip and no editing accessory, the
// content starts at 38 and is 320 - 38 - 38 = 244 wide. A very narrow row gets width 0, not a
// negative one.
fnd::Rect TableViewCell::contentRect() const {
    const fnd::Rect b = bounds();
    double leading =
        editing_ && editingStyle_ != TableViewCellEditingStyle::None ? kEditingIndent : 0;
    double trailing = 0;
    // An accessory view takes precedence over the accessory type, but only outside editing. During
    // editing the editing accessory type alone decides.
    if (accessoryView_ && !editing_) {
        trailing = accessoryView_->frame().width() + kCellHorizontalInset;
    } else if (shownAccessoryType() != TableViewCellAccessoryType::None) {
        trailing = kAccessoryWidth;
    }
    if (isShowingReorderControl()) {
        // The grip and a drawn accessory share one strip, so the larger of the two widths is
        // taken, not their sum.
        trailing = std::max(trailing, kAccessoryWidth);
    }
    return fnd::Rect(leading, 0, std::max(0.0, b.width() - leading - trailing), b.height());
}

void TableViewCell::layoutSubviews() {
    const fnd::Rect b = bounds();
    if (backgroundView_) {
        backgroundView_->setFrame(b);
    }
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setFrame(b);
    }
    if (accessoryView_) {
        const fnd::Size size = accessoryView_->frame().size;
        // The view keeps its own size and is only positioned. At 30 wide in a 320 wide row it
        // starts at 320 - 16 - 30 = 274, exactly where contentRect ends the content.
        accessoryView_->setFrame(fnd::Rect(b.width() - kCellHorizontalInset - size.width,
                                           std::round((b.height() - size.height) / 2), size.width,
                                           size.height));
        // contentRect stops reserving room for this view during editing, so leaving it visible
        // would put it over the content.
        accessoryView_->setHidden(editing_);
    }
    fnd::Rect content = contentRect();
    const double swipeWidth = static_cast<double>(swipeButtons_.size()) * kSwipeButtonWidth;
    // Swiping shifts the content without narrowing it, so the labels do not reflow. Two trailing
    // buttons move it by -148, two leading ones by +148. The background views stay in place.
    contentView_->setFrame(
        fnd::Rect(content.origin.x + (swipeFromTrailing_ ? -swipeWidth : swipeWidth),
                  content.origin.y, content.width(), content.height()));

    // The standard labels: placed only when they show something, so that a
    // cell class laying out its own subviews keeps them out of the way.
    double x = kCellHorizontalInset + static_cast<double>(indentationLevel_) * indentationWidth_;
    const double h = content.height();
    if (imageView_->image()) {
        const fnd::Size size = imageView_->image()->size();
        imageView_->setFrame(
            fnd::Rect(x, std::round((h - size.height) / 2), size.width, size.height));
        // Later positions start after the image: a 29 wide picture at 16 moves the title to 16 +
        // 29 + 15 = 60. Without an image the title starts at the inset itself.
        x += size.width + kCellImageGap;
    } else {
        imageView_->setFrame({});
    }
    const double right = content.width() - kCellHorizontalInset;
    // Deep indentation or a wide image can push x past the right margin; the clamp then hands the
    // labels a width of 0.
    const double available = std::max(0.0, right - x);
    // An empty detail counts as absent, so the title is centred alone and a value style gives it
    // the full width.
    const bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
    const double titleHeight = textLabel_->sizeThatFits({available, 0}).height;
    if (!hasDetail) {
        textLabel_->setFrame(
            fnd::Rect(x, std::round((h - titleHeight) / 2), available, titleHeight));
        if (detailTextLabel_) {
            detailTextLabel_->setFrame({});
        }
    } else if (style_ == TableViewCellStyle::Subtitle) {
        const double detailHeight = detailTextLabel_->sizeThatFits({available, 0}).height;
        // Centres the two labels as one block and rounds only its top, so the detail starts
        // exactly where the title ends. With h 44 and heights 21 and 15, the top is 4 and the
        // detail sits at 25.
        const double top = std::round((h - titleHeight - detailHeight) / 2);
        textLabel_->setFrame(fnd::Rect(x, top, available, titleHeight));
        detailTextLabel_->setFrame(fnd::Rect(x, top + titleHeight, available, detailHeight));
    } else {
        // Value styles: the title takes what it needs, the detail the rest.
        const double detailWidth =
            std::min(available, detailTextLabel_->sizeThatFits({available, 0}).width);
        // With 288 available from x 16 and a detail 80 wide, Value1 gives the title 288 - 80 - 8 =
        // 200 and puts the detail at 304 - 80 = 224. Value2 caps the title at 30 percent, 86.4,
        // and starts the detail at 110.4.
        const double titleWidth = style_ == TableViewCellStyle::Value2
                                      ? std::min(available * 0.3, available - detailWidth)
                                      : std::max(0.0, available - detailWidth - 8);
        const double detailHeight = detailTextLabel_->sizeThatFits({available, 0}).height;
        textLabel_->setFrame(
            fnd::Rect(x, std::round((h - titleHeight) / 2), titleWidth, titleHeight));
        const double detailX =
            style_ == TableViewCellStyle::Value2 ? x + titleWidth + 8 : right - detailWidth;
        // The width is trimmed again because the Value2 title width does not allow for the gap of
        // 8. A detail that fills all 288 leaves the title 0, starts at 24 and is cut to 280 to
        // stay inside the right margin.
        detailTextLabel_->setFrame(fnd::Rect(detailX, std::round((h - detailHeight) / 2),
                                             std::min(detailWidth, right - detailX), detailHeight));
    }
    View::layoutSubviews();
}

// The width is passed back as given; only the height is worked out.
fnd::Size TableViewCell::sizeThatFits(const fnd::Size& size) const {
    // A cell whose content is placed by constraints is as tall as they make
    // its content view; a standard one as its labels, never below 44.
    bool constrained = false;
    // One subview that opts into constraints is enough to switch the whole cell to constraint
    // sizing.
    for (const auto& subview : contentView_->subviews()) {
        if (!subview->translatesAutoresizingMaskIntoConstraints()) {
            constrained = true;
            break;
        }
    }
    double height = kCellStandardHeight;
    if (constrained) {
        // This replaces the standard height, so a constrained cell may come out lower than 44.
        height = contentView_->systemLayoutSizeFittingSize({size.width, 0}).height;
    } else {
        const double available = std::max(0.0, size.width - 2 * kCellHorizontalInset);
        double labels = textLabel_->sizeThatFits({available, 0}).height;
        // Only the subtitle style stacks its labels, so only there does the detail add height.
        if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_ &&
            !detailTextLabel_->text().empty()) {
            labels += detailTextLabel_->sizeThatFits({available, 0}).height;
        }
        // Labels 21 high give 43 and are raised to 44; labels 60 high give 82. Fractions round up
        // so that the text is not cut.
        height = std::max(height, std::ceil(labels + 2 * kCellVerticalPadding));
    }
    return {size.width, height};
}

void TableViewCell::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    const fnd::Rect b = bounds();
    // Once a selected background view is set it carries the highlight alone, and the grey fill is
    // left out.
    if (showsHighlight() && !selectedBackgroundView_) {
        context.setFillColor(kCellHighlightFill);
        context.fillRect(b);
    }
    if (editing_ && editingStyle_ != TableViewCellEditingStyle::None) {
        // The editing control: a red minus or a green plus in a circle.
        const bool remove = editingStyle_ == TableViewCellEditingStyle::Delete;
        // Spans 12 to 34 across, inside the 38 that contentRect reserves at the leading edge.
        const fnd::Rect circle(kEditingIndent / 2 - 11 + 4, b.height() / 2 - 11, 22, 22);
        context.setFillColor(remove ? cg::Color(1, 0.23, 0.19) : cg::Color(0.2, 0.78, 0.35));
        context.fillEllipseInRect(circle);
        context.setFillColor(cg::Color::white());
        // The horizontal bar serves both signs; Insert adds the vertical one to make a plus.
        context.fillRect(fnd::Rect(cg::midX(circle) - 6, cg::midY(circle) - 1, 12, 2));
        if (!remove) {
            context.fillRect(fnd::Rect(cg::midX(circle) - 1, cg::midY(circle) - 6, 2, 12));
        }
    }
    const double midY = b.height() / 2;
    const double right = b.width() - kCellHorizontalInset;
    context.setLineWidth(2);
    // Follows the same precedence as contentRect: a custom accessory view replaces the glyph
    // outside editing, and during editing, when that view is hidden, the editing type is drawn.
    switch (accessoryView_ && !editing_ ? TableViewCellAccessoryType::None : shownAccessoryType()) {
        case TableViewCellAccessoryType::DisclosureIndicator: {
            cg::Path chevron;
            chevron.moveTo({right - 7, midY - 7});
            chevron.lineTo({right - 1, midY});
            chevron.lineTo({right - 7, midY + 7});
            context.setStrokeColor(cg::Color(0.78, 0.78, 0.8));
            context.stroke(chevron);
            break;
        }
        case TableViewCellAccessoryType::Checkmark: {
            cg::Path check;
            check.moveTo({right - 14, midY});
            check.lineTo({right - 9, midY + 5});
            check.lineTo({right, midY - 6});
            context.setStrokeColor(tintColor());
            context.stroke(check);
            break;
        }
        case TableViewCellAccessoryType::DetailButton:
        case TableViewCellAccessoryType::DetailDisclosureButton: {
            // Fills the reserved strip's inner part exactly: in a 320 wide row it runs from 282,
            // where the content ends, to 304.
            const fnd::Rect circle(right - 22, midY - 11, 22, 22);
            context.setLineWidth(1.5);
            context.setStrokeColor(tintColor());
            context.strokeEllipseInRect(circle);
            context.setFillColor(tintColor());
            context.fillRect(fnd::Rect(cg::midX(circle) - 1, cg::midY(circle) - 3, 2, 8));
            context.fillRect(fnd::Rect(cg::midX(circle) - 1, cg::midY(circle) - 7, 2, 2));
            break;
        }
        case TableViewCellAccessoryType::None:
            break;
    }
    if (isShowingReorderControl()) {
        const cg::Color tint = reorderControlTintColor_.value_or(kReorderGripColor);
        // The same trailing strip that contentRect keeps free while the control shows.
        const fnd::Rect area(b.width() - kAccessoryWidth, 0, kAccessoryWidth, b.height());
        if (reorderControlImage_) {
            const fnd::Size size = reorderControlImage_->size();
            context.drawImageInRect(*reorderControlImage_,
                                    fnd::Rect(std::round(cg::midX(area) - size.width / 2),
                                              std::round(midY - size.height / 2), size.width,
                                              size.height),
                                    tint);
        } else {
            context.setFillColor(tint);
            // Counting from -1 to 1 centres the grip on the row: at height 44 the lines start at
            // 16, 21 and 26.
            for (int line = -1; line <= 1; ++line) {
                context.fillRect(
                    fnd::Rect(cg::midX(area) - 9, midY + line * 5 - 1, 18, 2));
            }
        }
    }
    // Uncovered swipe buttons, from the swiped edge inwards.
    double buttonX = swipeFromTrailing_ ? b.width() : 0;
    // For trailing buttons the position moves before drawing, as it starts at the far edge: 320
    // gives areas at 246 and then 172. For leading buttons it moves after drawing, giving 0 and
    // then 74.
    for (const SwipeButton& button : swipeButtons_) {
        if (swipeFromTrailing_) {
            buttonX -= kSwipeButtonWidth;
        }
        const fnd::Rect area(buttonX, 0, kSwipeButtonWidth, b.height());
        context.setFillColor(button.color);
        context.fillRect(area);
        if (button.image) {
            // The picture at its own size in the button's middle, in its own colours.
            const fnd::Size size = button.image->size();
            context.drawImageInRect(*button.image,
                                    fnd::Rect(std::round(cg::midX(area) - size.width / 2),
                                              std::round(midY - size.height / 2), size.width,
                                              size.height));
            // The continue below skips the advance at the end of the loop, so it has to happen
            // here as well, or the next leading button would cover this one.
            if (!swipeFromTrailing_) {
                buttonX += kSwipeButtonWidth;
            }
            continue;
        }
        fnd::ParagraphStyle paragraph;
        paragraph.alignment = fnd::TextAlignment::Center;
        fnd::TextAttributes attributes;
        attributes.font = fnd::Font::systemFontOfSize(15);
        attributes.foregroundColor = cg::Color::white().rgba();
        attributes.paragraphStyle = paragraph;
        context.drawText(button.title, fnd::Rect(area.origin.x, midY - 9, area.width(), 18),
                         attributes, 1);
        if (!swipeFromTrailing_) {
            buttonX += kSwipeButtonWidth;
        }
    }
    // Painted last in this method, so the highlight and button fills do not cover it.
    if (drawsSeparator_) {
        context.setFillColor(separatorColor_);
        // A half-point line along the bottom edge. With the default left inset of 16 it is 304
        // wide in a 320 wide row, and insets wider than the row give width 0.
        context.fillRect(fnd::Rect(
            separatorInset_.left, b.height() - 0.5,
            std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), 0.5));
    }
}

// Adds to the base attributes only what departs from the plain state, so an absent key means the
// default. The accessory reported is the normal one, even while the row is being edited.
void TableViewCell::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (!reuseIdentifier_.empty()) {
        attributes.emplace_back("reuseIdentifier", reuseIdentifier_);
    }
    if (accessoryType_ != TableViewCellAccessoryType::None) {
        attributes.emplace_back("accessory", cellAccessoryName(accessoryType_));
    }
    if (selected_) {
        attributes.emplace_back("selected", "YES");
    }
    if (editing_) {
        attributes.emplace_back("editing", "YES");
    }
    if (!swipeButtons_.empty()) {
        attributes.emplace_back("swipeActions", "showing");
    }
}

}  // namespace ui
