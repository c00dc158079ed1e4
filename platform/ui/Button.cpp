/*
 * Keeps a button's values per control state and shows those of the current state in a label and an
 * image view. The setters for title, title colour and image, as well as state and tint changes,
 * end in updateContent, which refreshes both parts and asks for new layout and drawing. The
 * background picture has no view of its own: draw paints it, so its setter only marks the button.
 * Measuring and layout share titleSize and imageSize. The parts exist only once buildParts has
 * run.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/Appearance.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"

namespace ui {

// The label and image view are not made here: both pointers stay null until buildParts.
Button::Button(const fnd::Rect& frame, ButtonType type) : Control(frame), type_(type) {}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    return create<Button>(fnd::Rect(), type);
}

void Button::buildParts() {
    Control::buildParts();
    // The image view is made before the label because updateContent tests only titleLabel_ and
    // then uses both parts.
    imageView_ = create<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    titleLabel_ = create<Label>();
    titleLabel_->setFont(fnd::Font::systemFontOfSize(type_ == ButtonType::System ? 15 : 18));
    titleLabel_->setLineBreakMode(fnd::LineBreakMode::TruncatingMiddle);
    // The title's colour is the button's (per state): label appearances of
    // the views around it leave it alone.
    Appearance::noteExplicitValue(*titleLabel_, "textColor");
    addSubview(imageView_);
    addSubview(titleLabel_);
    // With no title or image set, this leaves both parts hidden.
    updateContent();
}

// Looks for the whole state value, not its single flags: for Disabled | Selected it tries that
// very combination and then Normal, but not a value set for Disabled alone. None comes back when
// neither has an entry. An empty string is an entry like any other and stops the fallback.
template <typename T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& values, ControlState state) {
    auto found = values.find(state);
    if (found == values.end()) {
        found = values.find(ControlStates::Normal);
    }
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Passing none removes the state's own title, so the normal one shows again; an empty string is
// stored and shows no title in that state.
void Button::setTitle(std::optional<std::string> title, ControlState state) {
    if (title) {
        titles_[state] = std::move(*title);
    } else {
        titles_.erase(state);
    }
    updateContent();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
    return lookup(titles_, state);
}

void Button::setTitleColor(std::optional<cg::Color> color, ControlState state) {
    if (color) {
        titleColors_[state] = *color;
    } else {
        titleColors_.erase(state);
    }
    updateContent();
}

std::optional<cg::Color> Button::titleColorForState(ControlState state) const {
    return lookup(titleColors_, state);
}

// An attributed title found by the lookup beats a plain one, even when it comes from the fallback:
// one set for Normal is shown in the disabled state although that state has a plain title of its
// own.
void Button::setAttributedTitle(std::optional<fnd::AttributedString> title, ControlState state) {
    if (title) {
        attributedTitles_[state] = std::move(*title);
    } else {
        attributedTitles_.erase(state);
    }
    updateContent();
}

std::optional<fnd::AttributedString> Button::attributedTitleForState(ControlState state) const {
    return lookup(attributedTitles_, state);
}

// Null erases the entry, so the map holds no null pointers and a lookup can fall back to the
// normal image.
void Button::setImage(std::shared_ptr<const cg::Image> image, ControlState state) {
    if (image) {
        images_[state] = std::move(image);
    } else {
        images_.erase(state);
    }
    updateContent();
}

std::shared_ptr<const cg::Image> Button::imageForState(ControlState state) const {
    return lookup(images_, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<const cg::Image> image, ControlState state) {
    if (image) {
        backgroundImages_[state] = std::move(image);
    } else {
        backgroundImages_.erase(state);
    }
    // No part shows this picture, so updateContent is not needed; but the picture takes part in
    // the intrinsic size, which must be worked out again.
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

std::shared_ptr<const cg::Image> Button::backgroundImageForState(ControlState state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

cg::Color Button::currentTitleColor() const {
    // A colour set for Normal is found here for states without their own, so it also replaces the
    // dimmed defaults below.
    if (auto color = titleColorForState(state())) {
        return *color;
    }
    // The platform's defaults: system buttons in the tint, dimmed when
    // disabled or pressed; custom buttons in white.
    if (type_ == ButtonType::Custom) {
        return cg::Color::white();
    }
    const cg::Color tint = tintColor();
    // Tested before the highlight, so a button both disabled and pressed gets the disabled colour.
    if (!isEnabled()) {
        return cg::Color::white(0.5, 0.5);
    }
    // Scales the tint's own alpha: 1 becomes 0.2 and 0.5 becomes 0.1.
    return isHighlighted() ? tint.colorWithAlphaComponent(tint.alpha() * 0.2) : tint;
}

void Button::setContentEdgeInsets(const cg::EdgeInsets& insets) {
    contentEdgeInsets_ = insets;
    // Only the content insets are added to the intrinsic size; the title and image insets just
    // move things in layout, so their setters ask for layout alone.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const cg::EdgeInsets& insets) {
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const cg::EdgeInsets& insets) {
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

void Button::updateContent() {
    // A value set before the parts exist is only stored; the call at the end of buildParts then
    // shows it.
    if (!titleLabel_) {
        return;
    }
    // A state with the same plain title or image as the one shown (enabling a button, most
    // often) leaves the label's text and the image view's picture as they are; the button's
    // own marks below redo its layout and drawing.
    if (auto attributed = currentAttributedTitle()) {
        titleLabel_->setAttributedText(*attributed);
    } else {
        auto title = currentTitle();
        // This view points into title, so it must not be read once title has been moved from
        // below.
        const std::string_view shown = title ? std::string_view(*title) : std::string_view();
        // The words alone do not decide: after an attributed "Next", a plain "Next" must still be
        // set to get rid of the attributes.
        if (titleLabel_->attributedText() || titleLabel_->text() != shown) {
            titleLabel_->setText(title ? std::move(*title) : std::string());
        }
    }
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setHidden(titleLabel_->text().empty());
    auto image = currentImage();
    // Taken now because image may be moved from below and would then read as null.
    const bool hasImage = image != nullptr;
    if (imageView_->image() != image) {
        imageView_->setImage(std::move(image));
    }
    imageView_->setHidden(!hasImage);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::stateDidChange() {
    Control::stateDidChange();
    // The current values are looked up by state() at each call, so nothing else has to be switched
    // over. The display mark set there also brings in the new state's background.
    updateContent();
}

void Button::tintColorDidChange() {
    Control::tintColorDidChange();
    updateContent();
}

fnd::Size Button::titleSize() const {
    if (!titleLabel_ || titleLabel_->text().empty()) {
        return {};
    }
    return titleLabel_->intrinsicContentSize();
}

fnd::Size Button::imageSize() const {
    auto image = currentImage();
    return image ? image->size() : fnd::Size();
}

// A title of 36 by 18 beside an image of 20 by 20 gives 56 by 20; a background of 80 by 10 widens
// that to 80 by 20; a left content inset of 10 makes it 90 by 20, and a system button is raised to
// 30 high.
fnd::Size Button::intrinsicContentSize() const {
    const fnd::Size title = titleSize();
    const fnd::Size image = imageSize();
    fnd::Size size{title.width + image.width, std::max(title.height, image.height)};
    if (auto background = currentBackgroundImage()) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    size.width += contentEdgeInsets_.horizontal();
    size.height += contentEdgeInsets_.vertical();
    if (type_ == ButtonType::System) {
        // System buttons keep a usable height for a line of text.
        size.height = std::max(size.height, 30.0);
    }
    return size;
}

fnd::Size Button::sizeThatFits(const fnd::Size& /*size*/) const {
    return intrinsicContentSize();
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    const fnd::Rect content = contentEdgeInsets_.inset(bounds());
    const fnd::Size image = imageSize();
    // The title's insets take room from the space it may fill and then move it within the
    // content; they do not cut a title that fits into what is left.
    const cg::EdgeInsets& titleInsets = titleEdgeInsets_;
    fnd::Size title = titleSize();
    // With content 60 wide, no image and a right inset of 30, a 36 wide title is cut to 30. The
    // inner maximum keeps the width from going negative when the insets exceed the room.
    title.width = std::min(title.width, std::max(0.0, content.width() - image.width -
                                                          titleInsets.left - titleInsets.right));
    title.height = std::min(title.height,
                            std::max(0.0, content.height() - titleInsets.top - titleInsets.bottom));
    const double total = image.width + title.width;

    // Image and title are centred as one group: in 200, an image of 20 and a title of 36 start at
    // (200 - 56) / 2 = 72.
    double x = cg::minX(content) + (content.width() - total) / 2;
    // A centred title moves by half the difference of its insets, so a right inset of 22 moves it
    // 11 to the left. Aligned to an edge, it moves by that edge's whole inset.
    double titleShiftX = (titleInsets.left - titleInsets.right) / 2;
    switch (effectiveContentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left:
            x = cg::minX(content);
            titleShiftX = titleInsets.left;
            break;
        case ContentHorizontalAlignment::Right:
            x = cg::maxX(content) - total;
            titleShiftX = -titleInsets.right;
            break;
        default:
            break;
    }
    double titleShiftY = (titleInsets.top - titleInsets.bottom) / 2;
    switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top:
            titleShiftY = titleInsets.top;
            break;
        case ContentVerticalAlignment::Bottom:
            titleShiftY = -titleInsets.bottom;
            break;
        default:
            break;
    }
    // Image and title are each placed by their own height, so parts of unequal height are still
    // centred or aligned separately.
    auto yFor = [&](double height) {
        switch (contentVerticalAlignment()) {
            case ContentVerticalAlignment::Top:
                return cg::minY(content);
            case ContentVerticalAlignment::Bottom:
                return cg::maxY(content) - height;
            default:
                return cg::minY(content) + (content.height() - height) / 2;
        }
    };
    const bool rtl =
        effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
    // Right to left only swaps the two within the same span: from 72, the title starts at 72 and
    // the image at 108.
    fnd::Rect imageFrame(rtl ? x + title.width : x, yFor(image.height), image.width, image.height);
    fnd::Rect titleFrame(rtl ? x : x + image.width, yFor(title.height), title.width, title.height);
    // The image's insets change its frame itself, whereas the title's frame keeps its size and is
    // only shifted.
    imageView_->setFrame(imageEdgeInsets_.inset(imageFrame));
    titleLabel_->setFrame(cg::offsetBy(titleFrame, titleShiftX, titleShiftY));
}

void Button::draw(cg::Context& context, const fnd::Rect& rect) {
    if (auto background = currentBackgroundImage()) {
        context.drawImageInRect(*background, rect);
    }
}

void Button::describeForDump(DumpAttributes& attributes) const {
    Control::describeForDump(attributes);
    // Follows the same precedence as updateContent. An empty title is still written, as a pair of
    // quotes; with no title at all there is no entry.
    if (auto attributed = currentAttributedTitle()) {
        attributes.emplace_back("title", "\"" + attributed->string() + "\"");
    } else if (auto title = currentTitle()) {
        attributes.emplace_back("title", "\"" + *title + "\"");
    }
}

}  // namespace ui
