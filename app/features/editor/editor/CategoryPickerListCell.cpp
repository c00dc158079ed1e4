/*
 * Builds the category row in code and fills it. registerLayout makes the class and its layout
 * known under one name, the builder creates the icon, the label and their constraints, and
 * configureForCategory sets the picture, name and indent for the category to show. The cell keeps
 * only weak pointers to these pieces, so each use locks one and skips its step if it is gone.
 */
#include "app/features/editor/editor/CategoryPickerListCell.h"

#include "app/core/model/Categories.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

// A friend of the cell, because it fills the cell's private pointers.
struct CategoryPickerListCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<CategoryPickerListCell>();
        cell->setFrame({0, 0, 320, 50});
        cell->contentView()->setFrame(cell->bounds());
        auto& content = *cell->contentView();
        auto icon = context.make<ui::ImageView>();
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        CellLayouts::addConstrained(content, icon);
        // This constraint is kept, unlike the others, because configureForCategory changes its
        // constant.
        auto leading = CellLayouts::activate(icon->leadingAnchor().constraintEqualToAnchor(
            content.leadingAnchor(), CategoryPickerListCell::kTopLevelIndent));
        CellLayouts::activate(
            icon->widthAnchor().constraintEqualToConstant(CategoryPickerListCell::kIconSide));
        CellLayouts::activate(
            icon->heightAnchor().constraintEqualToConstant(CategoryPickerListCell::kIconSide));
        CellLayouts::activate(
            icon->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        auto name = context.make<ui::Label>();
        CellLayouts::addConstrained(content, name);
        CellLayouts::activate(
            name->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 15));
        // Written from the content's edge to the label's, so the positive 15 is an inset. At a
        // width of 320 a top-level name starts at 15 + 24 + 15 = 54 and is 251 wide; a
        // subcategory's starts at 90 and is 215 wide.
        CellLayouts::activate(
            content.trailingAnchor().constraintEqualToAnchor(name->trailingAnchor(), 15));
        CellLayouts::activate(
            name->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        cell->categoryImageView_ = icon;
        cell->categoryName_ = name;
        cell->imageViewLeadingLayoutConstraint_ = leading;
        return {cell};
    }
};

void CategoryPickerListCell::registerLayout() {
    // The check lets registerLayout be called again without registering the class twice.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<CategoryPickerListCell, BaseTableCell>(kClassName);
    }
    ui::Layouts::add(kClassName, &CategoryPickerListCellLayout::build);
}

void CategoryPickerListCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (auto name = categoryName()) {
        name->setFont(UIFontOrvane::titleCellFont());
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            name->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
}

void CategoryPickerListCell::applyTheme() {
    BaseTableCell::applyTheme();
    // Without a tint colour the label keeps the colour it had.
    if (auto name = categoryName(); name && UIColorOrvane::tintColor()) {
        name->setTextColor(*UIColorOrvane::tintColor());
    }
}

void CategoryPickerListCell::configureForCategory(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    const fnd::Size side(kIconSide, kIconSide);
    cg::ImagePtr picture;
    // A standard image becomes a template, so the icon's tint colours it; the arc image is used as
    // it comes.
    if (category->isStandartImage()) {
        if (auto image = category->image()) {
            picture = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        }
    } else {
        picture = category->arcImageForSize(side);
    }
    // Reached from both branches: a standard category without an image and an arc image that could
    // not be had both fall back to the default for income or outcome.
    if (!picture) {
        auto fallback = category->isIncome() ? UIImageOrvane::defaultCategoryImageIn()
                                             : UIImageOrvane::defaultCategoryImageOut();
        if (fallback) {
            picture = fallback->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        }
    }
    if (auto icon = categoryImageView()) {
        // Set even when no picture was found, so a reused row does not keep the previous
        // category's icon.
        icon->setImage(picture);
        if (auto tint = UIColorOrvane::tintColor()) {
            icon->setTintColor(*tint);
        }
    }
    if (auto name = categoryName()) {
        name->setText(category->name());
    }
    if (auto leading = imageViewLeadingLayoutConstraint()) {
        // Both cases write the constant, since a reused row may carry the other indent.
        leading->setConstant(category->parentCategory() ? kSubcategoryIndent : kTopLevelIndent);
    }
    setNeedsLayout();
}

}  // namespace orv
