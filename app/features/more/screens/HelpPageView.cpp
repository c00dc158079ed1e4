/*
 * Draws one page of the guide: a picture, a title and a text, plus a detail line, an arrow and a
 * button over the picture on the notification page. didInit builds the views once, the setters
 * fill them, and layoutSubviews works out their frames from top to bottom. Text is styled with the
 * fonts held at the moment it is set, so setFonts belongs before setText or setAttributedText. The
 * arrow's animation state also feeds the layout, which places the arrow by it.
 */
#include "app/features/more/screens/HelpPageView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Font.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextView.h"

namespace orv {
namespace {

constexpr double kPhoneSideMargin = 20;
constexpr double kTitleHeight = 44;
constexpr double kTitleTextGap = 8;
constexpr double kDetailHeight = 40;
constexpr double kArrowSide = 30;

// Takes the longer side, so rotation does not change the answer: 320 by 480 is small, while 320 by
// 568 is not.
bool isSmallPhone() {
    const auto& environment = ui::Environment::current();
    const auto size = environment.screenSize;
    return !environment.isPad() && std::max(size.width, size.height) < 568;
}

// The arrow that points up at the system's question: a filled chevron on a stem.
class PermissionArrowView : public ui::ImageView {
public:
    void draw(cg::Context& context, const fnd::Rect& rect) override;
};

void PermissionArrowView::draw(cg::Context& context, const fnd::Rect& rect) {
    ui::ImageView::draw(context, rect);
    const fnd::Rect bounds = this->bounds();
    const double w = bounds.size.width;
    const double h = bounds.size.height;
    cg::Path head;
    head.moveTo({w * 0.5, 0});
    head.lineTo({w, h * 0.45});
    head.lineTo({0, h * 0.45});
    head.close();
    context.setFillColor(cg::Color(0.0, 0.48, 1.0, 1));
    context.fill(head);
    // The stem starts at 0.44 of the height and the head ends at 0.45, so they overlap and leave
    // no seam. At 30 by 30 the stem runs from 13.2 to 30 and the head's base lies at 13.5.
    context.fillRect(fnd::Rect(w * 0.38, h * 0.44, w * 0.24, h * 0.56));
}

}  // namespace

std::shared_ptr<HelpPageView> HelpPageView::loadFromNib() {
    return ui::create<HelpPageView>();
}

void HelpPageView::didInit() {
    ui::View::didInit();
    imageView_ = ui::create<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView_->layer()->setCornerRadius(kImageCornerRadius);
    imageView_->setClipsToBounds(true);
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    titleLabel_->setTextColor(cg::Color::black());
    // The title's frame has a fixed height, so a long title shrinks instead, to half size at the
    // least: 31 points down to 15.5.
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(0.5);
    titleLabel_->setFont(fnd::Font("HelveticaNeue-Light", 31));
    textLabel_ = ui::create<ui::TextView>();
    textLabel_->setEditable(false);
    textLabel_->setScrollEnabled(false);
    textLabel_->setBackgroundColor(cg::Color::clear());
    textLabel_->setTextColor(cg::Color(0.2, 0.2, 0.2, 1));
    textLabel_->setFont(fnd::Font("HelveticaNeue-Light", 20));
    detailTextLabel_ = ui::create<ui::Label>();
    detailTextLabel_->setNumberOfLines(0);
    detailTextLabel_->setTextAlignment(fnd::TextAlignment::Center);
    detailTextLabel_->setTextColor(cg::Color(0.4, 0.4, 0.4, 1));
    detailTextLabel_->setHidden(true);
    arrowView_ = ui::create<PermissionArrowView>();
    // Starts invisible, and startArrowAnimation fades it in. setShowPermissionContent does not
    // touch it.
    arrowView_->setAlpha(0);
    button_ = ui::create<ui::Button>();
    button_->setHidden(true);
    // Captures a plain this because the view holds the button, and a shared pointer back to the
    // view would form a cycle. The handler is looked up at each tap, so it can be set later.
    button_->addAction(ui::ControlEvent::TouchUpInside, [this] { buttonClick(); });
    // Nothing in the guide shows the iCloud switch.
    useICloudSwitch_ = ui::create<ui::Switch>();
    useICloudSwitch_->setHidden(true);
    // The button comes after the picture and the arrow so that it lies in front of them and
    // receives the taps.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             imageView_, titleLabel_, textLabel_, detailTextLabel_, arrowView_, button_,
             useICloudSwitch_}) {
        addSubview(view);
    }
}

void HelpPageView::setShowPermissionContent(bool show) {
    showPermissionContent_ = show;
    detailTextLabel_->setHidden(!show);
    button_->setHidden(!show);
    // The flag changes the picture's size and pushes the text down, so the frames must be worked
    // out again.
    setNeedsLayout();
}

void HelpPageView::setImage(cg::ImagePtr image) {
    imageView_->setImage(std::move(image));
    // A page without a picture gives it no height, so setting or clearing one moves the title.
    setNeedsLayout();
}

void HelpPageView::setTitle(const std::string& title) {
    titleLabel_->setText(title);
}

// Small phones and tablets use the title's typeface at 15 or 17 points, whatever size setFonts
// gave the text. Other phones use the text view's own font.
fnd::Font HelpPageView::textFont() const {
    const fnd::Font& title = titleLabel_->font();
    if (isSmallPhone()) {
        return title.fontWithSize(15);
    }
    if (ui::Environment::current().isPad()) {
        return title.fontWithSize(17);
    }
    return textLabel_->font();
}

fnd::ParagraphStyle HelpPageView::paragraphFor(const std::string& text) const {
    fnd::ParagraphStyle style;
    style.paragraphSpacing = kParagraphSpacing;
    // A text without a line break is centred. One with several paragraphs, such as "a\nb", follows
    // the natural direction of its language.
    style.alignment = text.find('\n') == std::string::npos ? fnd::TextAlignment::Center
                                                           : fnd::TextAlignment::Natural;
    return style;
}

void HelpPageView::setText(const std::string& text) {
    fnd::TextAttributes attributes;
    attributes.font = textFont();
    attributes.paragraphStyle = paragraphFor(text);
    attributes.foregroundColor = textLabel_->textColor().rgba();
    textLabel_->setAttributedText(fnd::AttributedString(text, attributes));
}

void HelpPageView::setAttributedText(const fnd::AttributedString& text) {
    // Works on a copy, and lays the font and paragraph style over its whole length. Links get
    // their own attributes below, black in the same font.
    fnd::AttributedString styled = text;
    fnd::TextAttributes attributes;
    attributes.font = textFont();
    attributes.paragraphStyle = paragraphFor(text.string());
    styled.addAttributes(attributes, fnd::Range{0, styled.length()});
    fnd::TextAttributes links;
    links.font = textFont();
    links.foregroundColor = cg::Color::black().rgba();
    textLabel_->setLinkTextAttributes(links);
    textLabel_->setAttributedText(styled);
}

void HelpPageView::showPermissionArrow() {
    startArrowAnimation();
}

// Does nothing once stopArrowAnimation has set its flag, so a late call cannot restart a stopped
// bounce. Otherwise the state starts afresh, and the fade runs only while the arrow is still fully
// transparent.
void HelpPageView::startArrowAnimation() {
    if (stopedAnimation_) {
        return;
    }
    animation_ = ArrowAnimation{};
    if (arrowView_->alpha() == 0) {
        ui::View::animateWithDuration(0.5, [arrow = arrowView_] { arrow->setAlpha(1); });
    }
    setNeedsLayout();
}

// The arrow stays visible; the next layout puts it at its resting offset.
void HelpPageView::stopArrowAnimation() {
    stopedAnimation_ = true;
    animation_.reset();
}

void HelpPageView::buttonClick() {
    if (buttonClickHandler_) {
        buttonClickHandler_();
    }
}

void HelpPageView::setFonts(const fnd::Font& titleFont, const fnd::Font& textFont) {
    titleLabel_->setFont(titleFont);
    textLabel_->setFont(textFont);
}

// Sizes the picture first, then places the title below it, then the detail line and the text,
// since each top depends on what lies above.
void HelpPageView::layoutSubviews() {
    ui::View::layoutSubviews();
    const fnd::Rect bounds = this->bounds();
    const bool pad = ui::Environment::current().isPad();
    const bool landscape = bounds.size.width > bounds.size.height;
    double margin = kPhoneSideMargin;
    double imageHeight = 0;
    double imageWidth = 0;
    if (showPermissionContent_) {
        imageWidth = kPermissionImageWidth;
        imageHeight = kPermissionImageHeight;
    } else if (pad) {
        imageHeight = landscape ? 349 : 273;
        // Keeps the picture at 750 to 625. In portrait 273 high gives 327.6 wide, so on a 768 wide
        // tablet the margin is 220.2, and the title and text share it.
        margin = std::max(kPhoneSideMargin, (bounds.size.width - imageHeight * 750 / 625) / 2);
        imageWidth = bounds.size.width - 2 * margin;
    } else {
        imageWidth = bounds.size.width - 2 * margin;
        // The same ratio from the width: a 375 wide phone leaves 335 for the picture, which makes
        // it about 279 high.
        imageHeight = imageWidth * 625 / 750;
    }
    double imageTop = 0;
    if (!imageView_->image()) {
        imageHeight = 0;
    }
    // The title and text sit below the picture; on a tablet the title has a fixed place. On the
    // notification page the arrow hangs below the picture, as far as its bounce's start, and the
    // title keeps clear of it.
    const double belowImage =
        showPermissionContent_ ? ArrowAnimation{}.fromOffset + kImageTextGap : kImageTextGap;
    double titleTop = padTitleTop_ ? *padTitleTop_ : imageTop + imageHeight + belowImage;
    // For example, with the title fixed at 260 and a gap of 20, a picture 273 high is cut to 240.
    // The width stays, and aspect fit keeps the picture undistorted.
    if (padTitleTop_ && imageTop + imageHeight + belowImage > titleTop) {
        // The picture shrinks to keep its gap above the text.
        imageHeight = std::max(0.0, titleTop - belowImage - imageTop);
    }
    imageView_->setFrame(fnd::Rect(std::round((bounds.size.width - imageWidth) / 2), imageTop,
                                   imageWidth, imageHeight));
    titleLabel_->setFrame(fnd::Rect(margin, titleTop, bounds.size.width - 2 * margin, kTitleHeight));
    double textTop = titleTop + kTitleHeight + kTitleTextGap;
    if (showPermissionContent_) {
        detailTextLabel_->setFrame(
            fnd::Rect(margin, textTop, bounds.size.width - 2 * margin, kDetailHeight));
        // The text starts 52 below the title's top on ordinary pages, and 92 below it here.
        textTop += kDetailHeight;
        const double arrowOffset = animation_ ? animation_->toOffset : 25;
        // The offset sets the arrow's bottom edge relative to the picture's: at rest, 25 puts the
        // bottom 25 below it and the tip 5 above it.
        arrowView_->setFrame(fnd::Rect((bounds.size.width - kArrowSide) / 2,
                                       imageTop + imageHeight + arrowOffset - kArrowSide,
                                       kArrowSide, kArrowSide));
        // Covers the picture exactly, so a tap on the picture runs the click handler.
        button_->setFrame(imageView_->frame());
    }
    // Takes the height that is left, or zero when the page is too short, so the frame is never
    // negative.
    textLabel_->setFrame(fnd::Rect(margin, textTop, bounds.size.width - 2 * margin,
                                   std::max(0.0, bounds.size.height - textTop)));
}

}  // namespace orv
