/*
 * Shows one category row and shifts its parts to suit the icon, the check mark and the indent.
 * Static looks are set once in awakeFromNib and colours in applyTheme, while
 * setTextImageCheckedIndented rewrites everything that differs between rows, which makes a reused
 * cell safe to fill again. The check mark's offset depends on the accessory, so both that method
 * and setAccessoryType refresh it.
 */
#include "app/features/lists/guides/FilterCategoryTableViewCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"

namespace orv {

void FilterCategoryTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (auto mark = checkmarkImageView()) {
        auto image = cg::Image::imageNamed("checkMark-left");
        // Template rendering lets the mark take the tint that applyTheme gives its view.
        mark->setImage(image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                             : nullptr);
        mark->setContentMode(ui::ContentMode::Center);
    }
    if (auto name = categoryNameLabel()) {
        if (ui::Environment::current().isRightToLeft()) {
            name->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    applyTheme();
}

void FilterCategoryTableViewCell::applyTheme() {
    const auto tint = UIColorOrvane::tintColor();
    setTintColor(tint);
    // The casts bring both image views to one type for the loop; an unset outlet stays null and is
    // skipped.
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(checkmarkImageView()),
          std::static_pointer_cast<ui::View>(categoryImageView())}) {
        if (view) {
            view->setTintColor(tint);
        }
    }
    if (auto name = categoryNameLabel()) {
        name->setTintColor(tint);
        // Without a theme tint the label keeps the text colour it had.
        if (tint) {
            name->setTextColor(*tint);
        }
    }
}

void FilterCategoryTableViewCell::setTextImageCheckedIndented(
    const std::string& text, std::shared_ptr<const cg::Image> image, bool checked, bool indented) {
    checked_ = checked;
    // Must be read before the image is moved into the view, since the pointer is empty afterwards.
    const bool hasImage = image != nullptr;
    if (auto name = categoryNameLabel()) {
        name->setText(text);
    }
    if (auto icon = categoryImageView()) {
        icon->setImage(std::move(image));
    }
    if (auto mark = checkmarkImageView()) {
        mark->setHidden(!checked);
    }
    if (categoryNameLabelRightLayoutConstaraint) {
        categoryNameLabelRightLayoutConstaraint->setConstant(checked ? kNameRightWithCheck
                                                                     : kNameRightWithoutCheck);
    }
    updateCheckmarkConstraint();
    const double indent = indented ? kIndent : 0;
    if (categoryNameLabelLeftLayoutConstraint) {
        // An indented row with an icon puts the icon at 32 + 18 = 50 and the name at 32 + 52 = 84.
        // Without an icon the name goes to 18, and the indent has no effect on it.
        categoryNameLabelLeftLayoutConstraint->setConstant(
            hasImage ? indent + kNameLeftAfterImage : kNameLeftWithoutImage);
    }
    if (categoryImageLeftLayoutConstraint) {
        categoryImageLeftLayoutConstraint->setConstant(indent + kImageLeft);
    }
    setNeedsLayout();
}

void FilterCategoryTableViewCell::setAccessoryType(ui::TableViewCellAccessoryType type) {
    // The base goes first because the update reads accessoryType() back.
    BaseTableCell::setAccessoryType(type);
    updateCheckmarkConstraint();
}

void FilterCategoryTableViewCell::updateCheckmarkConstraint() {
    if (checkmarkImageViewRightLayoutConstaraint) {
        checkmarkImageViewRightLayoutConstaraint->setConstant(
            accessoryType() == ui::TableViewCellAccessoryType::None ? kCheckRightWithoutAccessory
                                                                     : kCheckRightWithAccessory);
    }
}

}  // namespace orv
