/*
 * Builds the header shown above a theme package and keeps a badge placed beside its title. The
 * layout builder hands the band and the title to the header as outlets; waking and reuse both run
 * initialize, which takes colours, fonts and alignment afresh. showPackage has to come after that,
 * since it puts the bold font over the one initialize sets, and its text and font decide where the
 * badge goes. Layout passes place the badge again, because its position is computed by hand while
 * the title stretches with the header.
 */
#include "app/features/settings/ThemeManagerPackageSectionView.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeView.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr double kThemeHeaderWidth = 320;
constexpr double kThemeHeaderHeight = 25;
constexpr double kThemeHeaderTitleInset = 15;

ui::Layouts::TopLevelObjects buildThemeHeaderLayout(ui::LayoutContext& context) {
    auto header = context.make<ThemeManagerPackageSectionView>();
    const fnd::Rect bounds(0, 0, kThemeHeaderWidth, kThemeHeaderHeight);
    header->setFrame(bounds);
    auto& content = *header->contentView();
    content.setFrame(bounds);

    // Added before the title, so the band is drawn beneath it.
    auto band = context.make<ui::View>(bounds);
    band->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content.addSubview(band);

    // The title starts 290 points wide (320 less 15 on either side). Only its width and height are
    // flexible, so the 15-point margins stay fixed when the header takes the table's real width.
    auto title = context.make<ui::Label>(fnd::Rect(kThemeHeaderTitleInset, 0,
                                                   kThemeHeaderWidth - 2 * kThemeHeaderTitleInset,
                                                   kThemeHeaderHeight));
    title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content.addSubview(title);

    header->setBackgroundColorView(band);
    header->setTitleLabel(title);
    return {header};
}

}  // namespace

void ThemeManagerPackageSectionView::registerLayout() {
    ui::registerClass<ThemeManagerPackageSectionView, ui::HeaderFooterView>(kClassName);
    ui::Layouts::add(kClassName, buildThemeHeaderLayout);
}

void ThemeManagerPackageSectionView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    // The system is always 14 or later here, where the header takes the clear background
    // configuration: a clear background.
    setBackgroundColor(cg::Color::clear());
    initialize();
}

// A badge from the previous package stays on through this step; the showBadge call inside the next
// showPackage removes it or places it for the new title.
void ThemeManagerPackageSectionView::prepareForReuse() {
    ui::HeaderFooterView::prepareForReuse();
    initialize();
}

void ThemeManagerPackageSectionView::initialize() {
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    const auto tint = UIColorOrvane::tintColor();
    setTintColor(tint);
    // The period bar's opaque band and text, which read on each other in every theme (the tint
    // on a see-through band of itself does not).
    if (titleLabel_) {
        // The tint only decides whether the label is recoloured; the colour itself is the period
        // bar's. Without a tint the label keeps the colour it has.
        if (tint) {
            titleLabel_->setTextColor(UIColorOrvane::dateRangeTextColor());
        }
        titleLabel_->setFont(UIFontOrvane::sectionHeaderFont());
    }
    if (backgroundColorView_) {
        backgroundColorView_->setBackgroundColor(UIColorOrvane::textBandColor());
        UIViewConstraints::updateRTLConstraintsIsNeed(*backgroundColorView_);
    }
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
    if (titleLabel_ && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        titleLabel_->setTextAlignment(fnd::TextAlignment::Right);
    }
}

// Text and font are set before showBadge, because placeBadge measures the title with both; the
// other way round the badge would be placed by the previous title's width.
void ThemeManagerPackageSectionView::showPackage(const std::string& title, bool badged) {
    if (titleLabel_) {
        titleLabel_->setText(fnd::UnicodeString::uppercase(title));
        titleLabel_->setFont(UIFontOrvane::sectionHeaderBoldFont());
    }
    showBadge(badged);
}

void ThemeManagerPackageSectionView::showBadge(bool show) {
    if (!show) {
        if (badgeView_) {
            badgeView_->removeFromSuperview();
            badgeView_.reset();
        }
        return;
    }
    // A badge already there is kept, so repeated calls never stack a second one. It is still
    // placed again, as the title may have changed since.
    if (!badgeView_) {
        badgeView_ = ui::create<BadgeView>(InterfaceLanguage::localizedString("NewTitle"));
        addSubview(badgeView_);
    }
    placeBadge();
}

void ThemeManagerPackageSectionView::layoutSubviews() {
    // The base class lays out first, so that placeBadge reads the title's frame for the new size.
    ui::HeaderFooterView::layoutSubviews();
    if (badgeView_) {
        placeBadge();
    }
}

void ThemeManagerPackageSectionView::placeBadge() {
    if (!badgeView_ || !titleLabel_) {
        return;
    }
    const fnd::Rect title = titleLabel_->frame();
    const double textWidth =
        BaseTableCell::measuredTextWidth(titleLabel_->text(), titleLabel_->font());
    const double badgeWidth = badgeView_->width();
    // The offset runs from the measured text, not from the label's edge, as the label spans the
    // whole row. With the title at 15, 290 wide, and text of 100, the badge starts at 15 + 100 +
    // 14 = 129. Right to left, a badge 30 wide starts at 305 - 100 - 14 - 30 = 161 and ends at
    // 191, 14 short of the text.
    const double x =
        UIViewLayer::isRightToLeftLayoutDirection(*this)
            ? title.origin.x + title.size.width - textWidth - kBadgeSpacing - badgeWidth
            : title.origin.x + textWidth + kBadgeSpacing;
    const double y = (contentView()->frame().height() - BadgeView::kHeight) / 2;
    // The badge sizes itself from its text; the size given here is only a start.
    badgeView_->setFrame(fnd::Rect(x, y, badgeWidth, BadgeView::kHeight));
}

}  // namespace orv
