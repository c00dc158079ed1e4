/*
 * Drives a password field whose caption and eye button follow its text and its secure state. Setup
 * runs once and builds both parts; from then on an edit updates the caption before the owner's
 * handler is called, and a tap on the button flips secure entry. Whether the caption label is
 * hidden is the shared state: the text area reads it, so a change of visibility also asks for a
 * new layout. The intrinsic height does not depend on it.
 */
#include "app/features/account/signin/kit/OVPasswordField.h"

#include <cmath>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

namespace {

double lineHeightOf(const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->metricsForFont(font).lineHeight;
}

// A named picture at 24 × 24 points drawn in the tint; none when the assets lack it.
std::shared_ptr<const cg::Image> eyeImage(const char* name) {
    auto image = cg::Image::imageNamed(name);
    if (!image) return nullptr;
    auto scaled = UIImageExtensions::imageScaledToSize(
        image, fnd::Size(OVPasswordField::kButtonSize, OVPasswordField::kButtonSize));
    // If scaling fails, the picture is used at its own size. As a template it gives only its
    // shape, and the button's tint gives the colour.
    return (scaled ? scaled : image)->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
}

}  // namespace

void OVPasswordField::awakeFromNib() {
    ui::TextField::awakeFromNib();
    setupPasswordField();
}

void OVPasswordField::setupPasswordField() {
    // A field both made in code and loaded from a layout is set up once.
    if (setUp_) return;
    setUp_ = true;
    setFont(UIFontOrvane::titleCellFont());
    setAutocapitalizationType(0);
    setAutocorrectionType(1);
    setKeyboardType(0);
    // Must come before the button is made, because the button takes its first selected state from
    // it.
    setSecureTextEntry(true);
    // The field keeps this action, so a strong capture would make the field keep itself alive.
    std::weak_ptr<OVPasswordField> weakSelf = self<OVPasswordField>();
    addAction(ui::ControlEvent::EditingChanged, [weakSelf] {
        if (auto field = weakSelf.lock()) field->textDidChange();
    });
    setupShowOrHideButton();
    setupCaptionLabel();
    // The intrinsic height is worked out from the font, which was set above.
    invalidateIntrinsicContentSize();
}

void OVPasswordField::setupShowOrHideButton() {
    showOrHideButton_ = ui::create<ui::Button>(fnd::Rect(0, 0, kButtonSize, kButtonSize));
    showOrHideButton_->setAccessibilityIdentifier("password.showHide");
    showOrHideButton_->setImage(eyeImage("hidePassword"), ui::ControlStates::Normal);
    showOrHideButton_->setImage(eyeImage("showPassword"), ui::ControlStates::Selected);
    showOrHideButton_->setContentEdgeInsets(cg::EdgeInsets{0, 0, 0, 0});
    showOrHideButton_->setImageEdgeInsets(cg::EdgeInsets{1, 1, 1, 1});
    showOrHideButton_->setContentMode(ui::ContentMode::ScaleAspectFit);
    if (const auto& picture = showOrHideButton_->imageView()) picture->setContentMode(ui::ContentMode::ScaleAspectFit);
    showOrHideButton_->setBackgroundColor(cg::Color::clear());
    showOrHideButton_->setSelected(isSecureTextEntry());
    std::weak_ptr<OVPasswordField> weakSelf = self<OVPasswordField>();
    showOrHideButton_->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto field = weakSelf.lock()) field->showOrHidePassword();
    });
    setRightView(showOrHideButton_);
    setRightViewMode(ui::TextFieldViewMode::WhileEditing);
    // The button's place depends on the field's bounds, which may still change after setup, so
    // placing it is left to layoutSubviews().
    rigthViewNeedsLayout_ = true;
}

void OVPasswordField::setupCaptionLabel() {
    auto label = ui::create<ui::Label>();
    label->setHidden(true);
    label->setFont(UIFontOrvane::floatingLabelFont());
    label->setAdjustsFontSizeToFitWidth(true);
    // A long caption may shrink to three quarters of its font size before it is cut off.
    label->setMinimumScaleFactor(0.75);
    label->setNumberOfLines(1);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(label);
    label->leadingAnchor().constraintEqualToAnchor(leadingAnchor())->setActive(true);
    label->topAnchor().constraintEqualToAnchor(topAnchor())->setActive(true);
    // With the leading edge also pinned, this limits the caption to the field's width less 24
    // points.
    trailingAnchor().constraintEqualToAnchor(label->trailingAnchor(), kCaptionTrailingSpace)->setActive(true);
    // Held weakly, as addSubview() has made the field the label's owner. Before setup there is no
    // label, and the caption methods allow for that.
    captionLabel_ = label;
}

std::string OVPasswordField::captionText() const {
    auto label = captionLabel();
    return label ? label->text() : std::string();
}

void OVPasswordField::setCaptionText(const std::string& text) {
    if (auto label = captionLabel()) label->setText(text);
    // Needed here as well as after edits: a field that already has text must show a new caption at
    // once.
    updateCaptionLabelVisibility();
}

cg::Color OVPasswordField::captionTextColor() const {
    auto label = captionLabel();
    return label ? label->textColor() : cg::Color::black();
}

void OVPasswordField::setCaptionTextColor(const cg::Color& color) {
    if (auto label = captionLabel()) label->setTextColor(color);
}

void OVPasswordField::setPlaceholder(const std::string& placeholder) {
    ui::TextField::setPlaceholder(placeholder);
    fnd::TextAttributes attributes;
    // The shade is worked out from the tint at the time of the call.
    attributes.foregroundColor = UIColorOrvane::placeholderColorForColor(tintColor()).rgba();
    setAttributedPlaceholder(fnd::AttributedString(placeholder, attributes));
}

void OVPasswordField::showOrHidePassword() {
    setSecureTextEntry(!isSecureTextEntry());
    // Reads the state back after the flip, so the picture matches what the field really does.
    if (showOrHideButton_) showOrHideButton_->setSelected(isSecureTextEntry());
}

void OVPasswordField::textDidChange() {
    // Comes before the handler, which therefore finds the caption's visibility up to date and may
    // set a new caption itself.
    updateCaptionLabelVisibility();
    if (textDidChangeHandler_) textDidChangeHandler_(text());
}

bool OVPasswordField::isCaptionShown() const {
    auto label = captionLabel();
    return label && !label->isHidden();
}

void OVPasswordField::updateCaptionLabelVisibility() {
    auto label = captionLabel();
    if (!label) return;
    const bool hidden = label->text().empty() || text().empty();
    // Stops when nothing changes: typing "b" after "a" leaves the caption as it was and costs no
    // new layout.
    if (hidden == label->isHidden()) return;
    label->setHidden(hidden);
    invalidateIntrinsicContentSize();
    // The text area depends on the caption's visibility, so the text has to be placed again.
    setNeedsLayout();
}

void OVPasswordField::tintColorDidChange() {
    ui::TextField::tintColorDidChange();
    const cg::Color tint = tintColor();
    setTextColor(tint);
    if (const auto& right = rightView()) right->setTintColor(tint);
    if (auto label = captionLabel()) {
        label->setTintColor(tint);
        // Replaces any colour given through setCaptionTextColor(), so a caption colour of its own
        // must be set after the tint.
        label->setTextColor(tint);
    }
}

fnd::Size OVPasswordField::intrinsicContentSize() const {
    const fnd::Size base = ui::TextField::intrinsicContentSize();
    // Counts the caption's line even while it is hidden, so a row sized by this height does not
    // jump when the first character is typed.
    const double height = std::floor(lineHeightOf(font()) + lineHeightOf(UIFontOrvane::floatingLabelFont()));
    return fnd::Size(base.width, height);
}

fnd::Rect OVPasswordField::contentRectForBounds(const fnd::Rect& bounds) const {
    // With a caption line of 14, bounds of 290 × 40 at y 0 become 290 × 26 at y 14; without a
    // shown caption they pass through unchanged.
    if (text().empty() || !isCaptionShown()) return bounds;
    const double caption = lineHeightOf(UIFontOrvane::floatingLabelFont());
    fnd::Rect rect = bounds;
    rect.origin.y += caption;
    rect.size.height -= caption;
    return rect;
}

fnd::Rect OVPasswordField::textRectForBounds(const fnd::Rect& bounds) const {
    // The base class works from the lowered area, so its own adjustments still apply within it.
    return ui::TextField::textRectForBounds(contentRectForBounds(bounds));
}

void OVPasswordField::layoutSubviews() {
    // Runs on the first pass after setup that finds a right view; clearing the flag keeps later
    // passes from setting this frame again.
    if (rigthViewNeedsLayout_ && rightView()) {
        rigthViewNeedsLayout_ = false;
        rightView()->setFrame(rightViewRectForBounds(bounds()));
    }
    ui::TextField::layoutSubviews();
}

}  // namespace orv
