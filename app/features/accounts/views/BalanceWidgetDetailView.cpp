/*
 * Lays out title and amount labels for assets, liabilities and net worth in two columns that share
 * one font. On a phone a layout pass first fits the font to the widest title and widest amount
 * side by side, then sets the colours, then places the labels; the title width found in the first
 * step sizes both columns in the last. On a tablet it stops after the base class's layout.
 * localize() fills the titles and hides the net worth labels.
 */
#include "app/features/accounts/views/BalanceWidgetDetailView.h"

#include <algorithm>

#include "app/core/foundation/text/OVStringFitting.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Environment.h"

namespace orv {

namespace {

double widthOf(const std::string& text, const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->widthOfString(text, font);
}

// The label's changes ask its superview for layout again, so a layout pass that sets the same
// values would never end: only changes are applied.
void setFontIfChanged(ui::Label& label, const fnd::Font& font) {
    if (!(label.font() == font)) {
        label.setFont(font);
    }
}

void setFrameIfChanged(ui::Label& label, const fnd::Rect& frame) {
    if (!(label.frame() == frame)) {
        label.setFrame(frame);
    }
}

void setTextColorIfChanged(ui::Label& label, const cg::Color& color) {
    if (!(label.textColor() == color)) {
        label.setTextColor(color);
    }
}

}  // namespace

void BalanceWidgetDetailView::localize() {
    auto assets = assetsTitleLabel();
    auto liabilities = liabilitiesTitleLabel();
    auto netWorth = netWorthTitleLabel();
    // The titles are set together or not at all, while hiding the net worth labels below does not
    // depend on the other labels.
    if (assets && liabilities && netWorth) {
        assets->setText(InterfaceLanguage::localizedString("AssetsTitle"));
        liabilities->setText(InterfaceLanguage::localizedString("LiabilitiesTitle"));
        netWorth->setText(InterfaceLanguage::localizedString("BalanceTotalTitle"));
        setNeedsDisplay();
    }
    for (const auto& label : {netWorthTitleLabel(), netWorthValueLabel()}) {
        if (label) {
            label->setHidden(true);
        }
    }
}

void BalanceWidgetDetailView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (ui::Environment::current().isPad()) {
        return;
    }
    // Must come before recalculateFrames(), which uses the maxTitleWidth_ measured in it.
    recalculateFontSize();
    if (auto label = liabilitiesValueLabel()) {
        setTextColorIfChanged(*label, UIColorOrvane::neutralValueColor());
    }
    if (auto label = assetsValueLabel()) {
        setTextColorIfChanged(*label, UIColorOrvane::positiveValueColor());
    }
    if (auto label = netWorthValueLabel()) {
        cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
        // Either side still being calculated is enough to dim the net worth.
        if (isCalculatingAssets_ || isCalculatingLiabilities_) {
            tint = tint.colorWithAlphaComponent(kCalculatingAlpha);
        }
        setTextColorIfChanged(*label, tint);
    }
    recalculateFrames();
}

void BalanceWidgetDetailView::recalculateFontSize() {
    auto assetsTitle = assetsTitleLabel();
    auto liabilitiesTitle = liabilitiesTitleLabel();
    if (!assetsTitle || !liabilitiesTitle) {
        return;
    }
    const fnd::Font current = assetsTitle->font();
    // Chosen at the first pass that finds a title text and kept after that, so later passes
    // measure the same string.
    if (maxTitleString_.empty()) {
        // The liabilities title wins a tie.
        maxTitleString_ = widthOf(assetsTitle->text(), current) >
                                  widthOf(liabilitiesTitle->text(), current)
                              ? assetsTitle->text()
                              : liabilitiesTitle->text();
    }
    std::string amount;
    auto assetsValue = assetsValueLabel();
    auto liabilitiesValue = liabilitiesValueLabel();
    const std::string assetsText = assetsValue ? assetsValue->text() : std::string();
    const std::string liabilitiesText = liabilitiesValue ? liabilitiesValue->text() : std::string();
    amount = widthOf(assetsText, current) > widthOf(liabilitiesText, current) ? assetsText
                                                                               : liabilitiesText;
    // The widest title and the widest amount may come from different rows; joined, they are the
    // worst case. Titles 60 and 80 wide with amounts 40 and 30 wide make a probe of about 120, so
    // a font that holds it suits both rows.
    const std::string probe = maxTitleString_ + amount;
    const fnd::Rect room(0, 0, bounds().size.width - kWidthInset,
                         assetsTitle->frame().size.height);
    fnd::Font fitted = OVStringFitting::getFontToFitInRect(
        probe, room, fnd::Font::systemFontOfSize(kMaximumFontSize), float(kMinimumFontSize));
    // The fitting steps one point past the minimum when nothing fits; the column stops at it.
    if (fitted.pointSize() < kMinimumFontSize) {
        fitted = fnd::Font::systemFontOfSize(kMinimumFontSize);
    }
    for (const auto& label : {assetsTitle, assetsValue, liabilitiesTitle, liabilitiesValue,
                              netWorthTitleLabel(), netWorthValueLabel()}) {
        if (label) {
            setFontIfChanged(*label, fitted);
        }
    }
    // Measured again in the fitted font, since the widths above were taken in the font the label
    // had before.
    maxTitleWidth_ = float(widthOf(maxTitleString_, fitted));
}

void BalanceWidgetDetailView::recalculateFrames() {
    auto assetsTitle = assetsTitleLabel();
    if (!assetsTitle) {
        return;
    }
    // The height is read from the title's frame and written back unchanged, so repeated passes
    // settle.
    const double lineHeight = assetsTitle->frame().size.height;
    const double viewWidth = bounds().size.width;
    const double titleWidth = maxTitleWidth_;
    // Centres two rows; the third lies below them. With a height of 60, lines of 20 and a
    // kRowSpacing of 4, the first would start at (60 - 40 - 4) / 2 = 8 and the others at 32 and
    // 56.
    const double firstTop = (bounds().size.height - 2 * lineHeight - kRowSpacing) / 2;
    const double rows[3] = {firstTop, firstTop + lineHeight + kRowSpacing,
                            firstTop + 2 * (lineHeight + kRowSpacing)};
    const std::shared_ptr<ui::Label> titles[3] = {assetsTitle, liabilitiesTitleLabel(),
                                                  netWorthTitleLabel()};
    const std::shared_ptr<ui::Label> values[3] = {assetsValueLabel(), liabilitiesValueLabel(),
                                                  netWorthValueLabel()};
    for (int i = 0; i < 3; ++i) {
        if (titles[i]) {
            setFrameIfChanged(*titles[i], fnd::Rect(0, rows[i], titleWidth, lineHeight));
        }
        if (values[i]) {
            // Amounts take the rest of the width: in a view of 200, titles of 80 and a
            // kAmountSpacing of 10 would leave 110, starting at 90.
            setFrameIfChanged(*values[i],
                              fnd::Rect(titleWidth + kAmountSpacing, rows[i],
                                        viewWidth - titleWidth - kAmountSpacing, lineHeight));
        }
    }
}

}  // namespace orv
