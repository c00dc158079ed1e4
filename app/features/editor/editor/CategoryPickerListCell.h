#pragma once

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

class Categories;

// One row of the category list: the category's 24 × 24 icon in the tint colour, then its name;
// subcategories stand further in (51 points) than top-level categories (15).
class CategoryPickerListCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "CategoryPickerListCell";
    static constexpr double kIconSide = 24;
    static constexpr double kTopLevelIndent = 15;
    static constexpr double kSubcategoryIndent = 51;

    using BaseTableCell::BaseTableCell;

    // Registers the class and its layout.
    static void registerLayout();

    std::shared_ptr<ui::ImageView> categoryImageView() const { return categoryImageView_.lock(); }
    std::shared_ptr<ui::Label> categoryName() const { return categoryName_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> imageViewLeadingLayoutConstraint() const {
        return imageViewLeadingLayoutConstraint_.lock();
    }

    void configureForCategory(const std::shared_ptr<Categories>& category);
    void awakeFromNib() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

private:
    friend struct CategoryPickerListCellLayout;

    std::weak_ptr<ui::ImageView> categoryImageView_;
    std::weak_ptr<ui::Label> categoryName_;
    std::weak_ptr<ui::LayoutConstraint> imageViewLeadingLayoutConstraint_;
};

}  // namespace orv
