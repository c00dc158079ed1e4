#include "app/features/banking/base/OBBankTableCell.h"

#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"

namespace orv {

void OBBankTableCell::buildParts(ui::LayoutContext& context) {
    setFrame({0, 0, 320, kRowHeight});
    auto& content = *contentView();
    auto logo = context.make<ui::ImageView>();
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    logo->setClipsToBounds(true);
    logo->layer()->setCornerRadius(3);
    CellLayouts::addConstrained(content, logo);
    CellLayouts::activate(logo->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    CellLayouts::activate(logo->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    CellLayouts::activate(logo->widthAnchor().constraintEqualToConstant(45));
    CellLayouts::activate(logo->heightAnchor().constraintEqualToConstant(30));

    auto title = context.make<ui::Label>();
    title->setFont(UIFontOrvane::titleCellFont());
    CellLayouts::addConstrained(content, title);
    auto leading = CellLayouts::activate(
        title->leadingAnchor().constraintEqualToAnchor(logo->trailingAnchor(), 12));
    CellLayouts::activate(title->topAnchor().constraintEqualToAnchor(content.topAnchor(), 10));
    CellLayouts::activate(
        content.trailingAnchor().constraintGreaterThanOrEqualToAnchor(title->trailingAnchor(), 8));

    auto detail = context.make<ui::Label>();
    detail->setFont(UIFontOrvane::floatingLabelFont());
    CellLayouts::addConstrained(content, detail);
    CellLayouts::activate(detail->leadingAnchor().constraintEqualToAnchor(title->leadingAnchor()));
    CellLayouts::activate(detail->topAnchor().constraintEqualToAnchor(title->bottomAnchor(), 2));
    CellLayouts::activate(
        content.trailingAnchor().constraintGreaterThanOrEqualToAnchor(detail->trailingAnchor(), 8));

    setTitleLabel(title);
    setTitleLeftConstraint(leading);
    detailLabel_ = detail;
    customImageView_ = logo;
    applyTheme();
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
    if (const auto label = titleLabel(); label && (label->text() != title || label->attributedText())) {
        label->setText(title);
    }
    if (detailLabel_ && (detailLabel_->text() != detailTitle || detailLabel_->attributedText())) {
        detailLabel_->setText(detailTitle);
    }
    if (customImageView_ && customImageView_->image() != image) {
        customImageView_->setImage(std::move(image));
    }
}

}  // namespace orv
