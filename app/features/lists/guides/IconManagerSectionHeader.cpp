#include "app/features/lists/guides/IconManagerSectionHeader.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// The title across the header, 15 points in from both sides.
ui::Layouts::TopLevelObjects buildIconManagerSectionHeader(ui::LayoutContext& context) {
    constexpr double kWidth = 375;
    constexpr double kInset = 15;
    auto header = context.make<IconManagerSectionHeader>(
        fnd::Rect(0, 0, kWidth, IconManagerSectionHeader::kHeight));
    auto title = context.make<ui::Label>(
        fnd::Rect(kInset, 0, kWidth - 2 * kInset, IconManagerSectionHeader::kHeight));
    title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    header->addSubview(title);
    header->setTitleLabel(title);
    return {header};
}

}  // namespace

void IconManagerSectionHeader::registerLayout() {
    ui::Layouts::add(kClassName, buildIconManagerSectionHeader);
}

void IconManagerSectionHeader::awakeFromNib() {
    ui::CollectionReusableView::awakeFromNib();
    UIViewThemeTarget::addThemeTarget(*this);
    applyTheme();
}

void IconManagerSectionHeader::applyTheme() {
    // The period bar's opaque band and text, which read on each other in every theme (the tint
    // on a see-through band of itself does not).
    const bool tinted = UIColorOrvane::tintColor().has_value();
    setBackgroundColor(UIColorOrvane::textBandColor());
    if (!titleLabel_) {
        return;
    }
    titleLabel_->setFont(UIFontOrvane::reportTransactionHeaderFont());
    titleLabel_->setTextColor(tinted ? UIColorOrvane::dateRangeTextColor() : cg::Color::black());
    titleLabel_->setTextAlignment(ui::Environment::current().isRightToLeft()
                                      ? fnd::TextAlignment::Right
                                      : fnd::TextAlignment::Natural);
}

}  // namespace orv
