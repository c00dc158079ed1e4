#pragma once

#include <memory>

#include "app/kit/common/ItemCell.h"

namespace orv {

// The category row of the transaction editor: the category's round icon and its full name
// ("Parent: Child" for a subcategory) in the tint colour, or the placeholder in the
// placeholder colour. The title starts 5 points after the icon, or where the icon would be.
class CategoryItemCell : public ItemCell {
public:
    static constexpr const char* kClassName = "CategoryItemCell";
    static constexpr double kTitleGap = 5;

    using ItemCell::ItemCell;

    std::shared_ptr<ui::ImageView> itemImageView() const { return itemImageView_.lock(); }
    void setItemImageView(const std::shared_ptr<ui::ImageView>& view) { itemImageView_ = view; }
    std::shared_ptr<ui::Label> itemTitleLabel() const { return itemTitleLabel_.lock(); }
    void setItemTitleLabel(const std::shared_ptr<ui::Label>& label) { itemTitleLabel_ = label; }
    ui::LayoutConstraintPtr titleLeadeingConstaint() const { return titleLeading_.lock(); }
    void setTitleLeadeingConstaint(const ui::LayoutConstraintPtr& c) { titleLeading_ = c; }

    // A category (Categories), or anything else for the placeholder.
    void setItem(Item item);
    // Copies of the icon and the title in window coordinates, for the transition animator (the
    // kit's transitionData answers a dictionary of values, so the views travel under this name).
    TransitionViews transitionViews() const;

    void awakeFromNib() override;
    void updateConstraints() override;
    std::string className() const override { return kClassName; }

private:
    std::weak_ptr<ui::ImageView> itemImageView_;
    std::weak_ptr<ui::Label> itemTitleLabel_;
    std::weak_ptr<ui::LayoutConstraint> titleLeading_;
};

}  // namespace orv
