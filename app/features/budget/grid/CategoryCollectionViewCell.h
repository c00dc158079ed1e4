#pragma once

#include <memory>

#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

class BudgetArcRing;

// The category tile of the draggable grids: an icon on a ring, a name, the
// delete button of its base, and a drop-target look (1.2 times larger,
// icon, name and delete button faded out, the ring kept) while another
// tile hovers over it.
class CategoryCollectionViewCell : public CollectionViewDraggableCell {
public:
    static constexpr const char* kClassName = "CategoryCollectionViewCell";
    static constexpr double kDropTargetScale = 1.2;
    static constexpr double kDropTargetDuration = 0.2;

    using CollectionViewDraggableCell::CollectionViewDraggableCell;

    std::shared_ptr<ui::ImageView> iconImageView() const { return iconImageView_.lock(); }
    void setIconImageView(std::weak_ptr<ui::ImageView> view) { iconImageView_ = std::move(view); }
    std::shared_ptr<BudgetArcRing> imageBackgroundView() const {
        return imageBackgroundView_.lock();
    }
    void setImageBackgroundView(std::weak_ptr<BudgetArcRing> view) {
        imageBackgroundView_ = std::move(view);
    }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    void setLabel(std::weak_ptr<ui::Label> label) { label_ = std::move(label); }
    // Width and height of the icon.
    std::shared_ptr<ui::LayoutConstraint> imageSizeConstraint() const {
        return imageSizeConstraint_.lock();
    }
    void setImageSizeConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        imageSizeConstraint_ = std::move(constraint);
    }
    // Height of the ring; set by the owning grids.
    std::shared_ptr<ui::LayoutConstraint> imageBackgroundViewHeightConstraint() const {
        return imageBackgroundViewHeightConstraint_.lock();
    }
    void setImageBackgroundViewHeightConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        imageBackgroundViewHeightConstraint_ = std::move(constraint);
    }
    double defaultImageSize() const { return defaultImageSize_; }
    bool isDropTarget() const { return dropTarget_; }
    void setIsDropTarget(bool dropTarget, bool animated);

    void awakeFromNib() override;
    void prepareForReuse() override;
    void resetToDefaults() override;
    void applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) override;
    void layoutSubviews() override;

    std::string className() const override { return kClassName; }

    // The tile's interface file: a ring, an icon centred on it and the name
    // below, in a 90 × 110 tile.
    static void registerLayout();

private:
    std::weak_ptr<ui::ImageView> iconImageView_;
    std::weak_ptr<BudgetArcRing> imageBackgroundView_;
    std::weak_ptr<ui::Label> label_;
    std::weak_ptr<ui::LayoutConstraint> imageSizeConstraint_;
    std::weak_ptr<ui::LayoutConstraint> imageBackgroundViewHeightConstraint_;
    double defaultImageSize_ = 0;
    bool dropTarget_ = false;
};

}  // namespace orv
