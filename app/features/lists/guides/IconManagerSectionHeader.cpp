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
    setBackgroundColor(UIColorOrvane::placeholderColor());
    if (!titleLabel_) {
        return;
    }
    titleLabel_->setFont(UIFontOrvane::reportTransactionHeaderFont());
    titleLabel_->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    titleLabel_->setTextAlignment(ui::Environment::current().isRightToLeft()
                                      ? fnd::TextAlignment::Right
                                      : fnd::TextAlignment::Natural);
}

}  // namespace orv
