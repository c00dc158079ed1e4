#include "app/features/banking/base/OBBankTableCell.h"

#include <algorithm>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"

namespace orv {

namespace {

constexpr double kLogoLeading = 15;
constexpr double kLogoWidth = 45;
constexpr double kLogoHeight = 30;
constexpr double kTitleGap = 12;
constexpr double kTitleTop = 10;
constexpr double kDetailGap = 2;
constexpr double kTrailingInset = 8;

}  // namespace

void OBBankTableCell::buildParts(ui::LayoutContext& context) {
    setFrame({0, 0, 320, kRowHeight});
    auto& content = *contentView();
    // The parts are placed by the row itself (layoutParts), not by constraints: a row handed
    // another bank at every keystroke is laid out again each time, and placing three parts by
    // hand costs a small part of solving their constraints.
    auto logo = context.make<ui::ImageView>();
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    logo->setClipsToBounds(true);
    logo->layer()->setCornerRadius(3);
    content.addSubview(logo);

    auto title = context.make<ui::Label>();
    title->setFont(UIFontOrvane::titleCellFont());
    content.addSubview(title);

    auto detail = context.make<ui::Label>();
    detail->setFont(UIFontOrvane::floatingLabelFont());
    content.addSubview(detail);

    setTitleLabel(title);
    detailLabel_ = detail;
    customImageView_ = logo;
    applyTheme();
}

void OBBankTableCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    layoutParts();
}

void OBBankTableCell::layoutParts() {
    const auto& content = contentView();
    if (!content) {
        return;
    }
    const fnd::Rect bounds = content->bounds();
    // From the leading edge, which is the right one where the content lays out right to left.
    const bool rightToLeft = content->effectiveUserInterfaceLayoutDirection() ==
                             ui::UserInterfaceLayoutDirection::RightToLeft;
    const auto place = [&](ui::View& part, double leading, double top, double width, double height) {
        const double x = rightToLeft ? bounds.width() - leading - width : leading;
        const fnd::Rect frame(bounds.origin.x + x, bounds.origin.y + top, width, height);
        if (part.frame() != frame) {
            part.setFrame(frame);
        }
    };
    if (customImageView_) {
        place(*customImageView_, kLogoLeading, (bounds.height() - kLogoHeight) / 2, kLogoWidth,
              kLogoHeight);
    }
    // Each label as wide as its text, up to the trailing inset; as tall as its text.
    const double leading = kLogoLeading + kLogoWidth + kTitleGap;
    const double room = std::max(0.0, bounds.width() - kTrailingInset - leading);
    double top = kTitleTop;
    if (const auto title = titleLabel()) {
        const fnd::Size size = title->intrinsicContentSize();
        place(*title, leading, top, std::clamp(size.width, 0.0, room), std::max(0.0, size.height));
        top += std::max(0.0, size.height) + kDetailGap;
    }
    if (detailLabel_) {
        const fnd::Size size = detailLabel_->intrinsicContentSize();
        place(*detailLabel_, leading, top, std::clamp(size.width, 0.0, room),
              std::max(0.0, size.height));
    }
}

void OBBankTableCell::applyTheme() {
    BaseTableCell::applyTheme();
    // Both labels in the theme's tint; a list drawn in its own colours repaints them.
    const auto tint = UIColorOrvane::tintColor();
    if (!tint) {
        return;
    }
    if (const auto title = titleLabel()) {
        title->setTextColor(*tint);
    }
    if (detailLabel_) {
        detailLabel_->setTextColor(*tint);
    }
}

void OBBankTableCell::setTitle(const std::string& title, const std::string& detailTitle,
                               std::shared_ptr<const cg::Image> image) {
    // A reused row is given its new bank in place: a part that already shows what it is given
    // is left alone, so that it does not ask the row to be laid out again.
    bool changed = false;
    if (const auto label = titleLabel(); label && (label->text() != title || label->attributedText())) {
        label->setText(title);
        changed = true;
    }
    if (detailLabel_ && (detailLabel_->text() != detailTitle || detailLabel_->attributedText())) {
        detailLabel_->setText(detailTitle);
        changed = true;
    }
    if (customImageView_ && customImageView_->image() != image) {
        customImageView_->setImage(std::move(image));
    }
    // The row places its parts: a new text asks it to place them again.
    if (changed) {
        setNeedsLayout();
    }
}

}  // namespace orv
