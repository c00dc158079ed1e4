#pragma once

#include <cstdint>
#include <memory>

#include "app/kit/common/ItemCell.h"

namespace orv {

// An item row with an icon slot of adjustable size, for accounts and currencies: 20 points
// wide with 5 points before the title for an item with an icon or any account, a currency's
// picture as tall as the row less 4 points (rounded by 5), nothing for an item without icon.
// Accounts show their name, or "name: balance" in select types 1 and 2.
class CustomImageItemCell : public ItemCell {
public:
    static constexpr const char* kClassName = "CustomImageItemCell";
    static constexpr double kIconSide = 20;
    static constexpr double kLabelSpacing = 5;
    static constexpr double kCurrencyIconHeight = 30;

    using ItemCell::ItemCell;

    std::shared_ptr<ui::ImageView> customImageView() const { return customImageView_.lock(); }
    void setCustomImageView(const std::shared_ptr<ui::ImageView>& view) { customImageView_ = view; }
    ui::LayoutConstraintPtr imageViewWidthConstraint() const { return width_.lock(); }
    void setImageViewWidthConstraint(const ui::LayoutConstraintPtr& c) { width_ = c; }
    ui::LayoutConstraintPtr imageViewHeightConstraint() const { return height_.lock(); }
    void setImageViewHeightConstraint(const ui::LayoutConstraintPtr& c) { height_ = c; }
    const ui::LayoutConstraintPtr& labelLeftSpaceLayoutConstraint() const { return labelLeft_; }
    void setLabelLeftSpaceLayoutConstraint(ui::LayoutConstraintPtr c) { labelLeft_ = std::move(c); }
    int32_t selectType() const { return selectType_; }
    void setSelectType(int32_t type) { selectType_ = type; }

    void setItem(Item item);
    // Collapses (true) or restores the icon slot.
    void hideImage(bool hide);

    std::string className() const override { return kClassName; }

private:
    void setSlot(double width, double spacing);

    std::weak_ptr<ui::ImageView> customImageView_;
    std::weak_ptr<ui::LayoutConstraint> width_;
    std::weak_ptr<ui::LayoutConstraint> height_;
    ui::LayoutConstraintPtr labelLeft_;
    int32_t selectType_ = 0;
};

}  // namespace orv
