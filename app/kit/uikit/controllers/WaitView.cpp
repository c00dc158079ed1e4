/*
 * Shows a dimmed wait overlay with a rounded box, a spinner and a localised text. The base class
 * turns a type number into a key and the key into a text, and lets a subtext take that text's
 * place. The subclass centres the box, places the spinner in it and paints the texts. Layout and
 * theme changes both reach through the spinner, so the base didInit has to create it before either
 * runs. Changes of type, subtext or box colour are stored with a redraw request, and draw reads
 * them afresh.
 */
#include "app/kit/uikit/controllers/WaitView.h"

#include <array>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/DrawingFunctions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace orv {

namespace {

// The position in this list is the type number, so reordering entries changes what each type says.
// An extra entry fails to compile, but a missing one would leave a null pointer at the end, from
// which keyForWaitViewType would build its string.
constexpr std::array<const char*, BaseWaitView::kWaitTypeCount> kWaitTypeKeys = {
    "WaitMessage",
    "WaitViewTypeLoadDataString",
    "WaitViewTypeLoadTransactionsString",
    "WaitViewTypeCalculateBalanceString",
    "WaitViewTypeGenerateBudgetString",
    "WaitViewTypeGenerateReportString",
    "WaitViewTypeLoadCurrencyRateString",
    "WaitViewTypeCreateBackupString",
    "WaitViewTypeRestoreBackupString",
    "WaitViewProcessingString",
    "WaitViewTypeImportString",
    "WaitViewTypeSaveToBaseString",
    "WaitViewTypeSearchString",
    "WaitViewTypeExportString",
    "WaitViewTypeSyncString",
    "WaitViewTypeLoadCurrencyString",
    "WaitViewUpdateDataString",
    "RepearedDatabaseWaitMessage",
    "WaitViewTransferingString",
    "WaitViewTransferString",
};

}  // namespace

// MARK: BaseWaitView

void BaseWaitView::didInit() {
    ui::View::didInit();
    type_ = 0;
    setBackgroundColor(cg::Color::clear());
    text_ = textForWaitViewType(0);
    // Assigned directly because setActiveRect is virtual: a call here would reach WaitView's
    // override, which uses the spinner that the next line creates.
    activeRect_ = fnd::Rect();
    indicator_ = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    if (isGrayIndicator()) {
        indicator_->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::Gray);
    }
    addSubview(indicator_);
    subText_.clear();
    UIViewThemeTarget::addThemeTarget(*this);
}

std::string BaseWaitView::keyForWaitViewType(int32_t type) {
    if (type < 0 || type >= kWaitTypeCount) {
        return {};
    }
    return kWaitTypeKeys[static_cast<size_t>(type)];
}

std::string BaseWaitView::textForWaitViewType(int32_t type) {
    const std::string key = keyForWaitViewType(type);
    return key.empty() ? std::string() : localizedText(key);
}

void BaseWaitView::setType(int32_t type) {
    type_ = type;
    text_ = textForWaitViewType(type);
    setNeedsDisplay();
}

void BaseWaitView::setSubText(const std::string& subText) {
    if (subText.empty()) {
        setType(type_);
    } else {
        // The earlier type is lost here: after type 14 and a subtext, an empty subtext brings back
        // the text of type 0. The clearing must follow setType, which has just filled the text
        // again.
        setType(0);
        text_.clear();
    }
    subText_ = subText;
    setNeedsDisplay();
}

void BaseWaitView::setActivityIndicator(bool animating) {
    if (animating) {
        indicator_->startAnimating();
    } else {
        indicator_->stopAnimating();
    }
}

bool BaseWaitView::isGrayIndicator() {
    const cg::Color color = UIColorOrvane::waitViewTextColor();
    // Alpha is ignored and the comparison is exact, so half-transparent black counts as black
    // while a blue of 0.004 does not.
    return color.red() == 0 && color.green() == 0 && color.blue() == 0;
}

void BaseWaitView::applyTheme() {
    indicator_->setActivityIndicatorViewStyle(isGrayIndicator()
                                                  ? ui::ActivityIndicatorViewStyle::Gray
                                                  : ui::ActivityIndicatorViewStyle::White);
    setNeedsDisplay();
}

// MARK: WaitView

void WaitView::didInit() {
    BaseWaitView::didInit();
    setActiveRect(centredBox());
}

void WaitView::setLight(bool light) {
    light_ = light;
    setNeedsDisplay();
}

fnd::Rect WaitView::centredBox() const {
    const fnd::Size size = frame().size;
    return fnd::Rect((size.width - kBoxWidth) / 2, (size.height - kBoxHeight) / 2, kBoxWidth,
                     kBoxHeight);
}

void WaitView::recalculateActiveRect() {
    setActiveRect(centredBox());
    setNeedsDisplay();
}

void WaitView::setFrame(const fnd::Rect& frame) {
    // The new frame has to be stored first, since centredBox reads it back through frame().
    BaseWaitView::setFrame(frame);
    // The spinner is made in didInit, after the first frame was set.
    if (activityIndicator()) {
        recalculateActiveRect();
    }
}

void WaitView::setActiveRect(const fnd::Rect& rect) {
    BaseWaitView::setActiveRect(rect);
    const auto& indicator = activityIndicator();
    const fnd::Size size = indicator->frame().size;
    // Centres the spinner across the box and keeps its own size: in a box at x 60, a spinner 20
    // wide lands at 60 + (200 - 20) / 2 = 150.
    indicator->setFrame(fnd::Rect(rect.origin.x + (rect.width() - size.width) / 2,
                                  rect.origin.y + 10, size.width, size.height));
}

void WaitView::draw(cg::Context& context, const fnd::Rect& rect) {
    context.setFillColor(cg::Color(0, 0, 0, 0.25));
    context.fillRect(rect);

    const cg::Color boxColor =
        light_ ? UIColorOrvane::waitViewLightColor() : UIColorOrvane::waitViewColor();
    const fnd::Rect active = activeRect();
    fnd::Rect box = active;
    if (!subText().empty()) {
        // Only this local copy grows, downwards, so the spinner and the text keep their places
        // when a subtext appears.
        box.size.height += kSubTextExtraHeight;
    }
    // The saved state confines the shadow to the box; without the restore the texts below would be
    // drawn with it too.
    context.saveGState();
    context.setShadow(fnd::Size(2, -2), 2);
    context.setFillColor(boxColor);
    context.beginPath();
    addRoundedRectPath(context, 10, box);
    context.fillPath();
    context.restoreGState();

    const double indicatorHeight = activityIndicator()->frame().height();
    // The spinner's height moves the top down and shortens the rectangle equally, so it ends 10
    // points above the unextended box's bottom. With a box at y 185 and a spinner 20 high, it runs
    // from 245 to 285.
    const fnd::Rect textRect(active.origin.x + 8, active.origin.y + 40 + indicatorHeight,
                             active.width() - 16, active.height() - 50 - indicatorHeight);
    fnd::ParagraphStyle paragraph;
    paragraph.alignment = fnd::TextAlignment::Center;
    paragraph.lineBreakMode = fnd::LineBreakMode::WordWrapping;
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font::boldSystemFontOfSize(15);
    attributes.foregroundColor = UIColorOrvane::waitViewTextColor().rgba();
    attributes.paragraphStyle = paragraph;
    context.drawText(text(), textRect, attributes);
    if (!subText().empty()) {
        attributes.font = fnd::Font::systemFontOfSize(15);
        // Starts where the main text would, which setSubText has cleared. Its height of 60 reaches
        // past the normal box into the extra 30 points.
        context.drawText(subText(),
                         fnd::Rect(textRect.origin.x, textRect.origin.y, textRect.width(), 60),
                         attributes);
    }
}

}  // namespace orv
