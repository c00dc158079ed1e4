#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv::today {

class BudgetArcView;

// The quick-add grid's category: a picture on a budget ring, the name below, shrinking a little
// while pressed. Loaded from the layout "CategoryCollectionViewCell"; the grid fills it.
class CategoryCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "CategoryCollectionViewCell";
    // The share of the layout's picture side and ring height the cell keeps.
    static constexpr double kLoadedSizePercent = 90;
    static constexpr double kPressDuration = 0.2;
    static constexpr double kPressedScale = 0.97;
    // How long after a release the cell asks for layout again.
    static constexpr double kRelayoutDelay = 0.01;

    using ui::CollectionViewCell::CollectionViewCell;

    std::shared_ptr<ui::ImageView> iconImageView() const { return iconImageView_.lock(); }
    void setIconImageView(std::weak_ptr<ui::ImageView> view) { iconImageView_ = std::move(view); }
    std::shared_ptr<BudgetArcView> imageBackgroundView() const {
        return imageBackgroundView_.lock();
    }
    void setImageBackgroundView(std::weak_ptr<BudgetArcView> view) {
        imageBackgroundView_ = std::move(view);
    }
    std::shared_ptr<ui::Label> label() const { return label_.lock(); }
    void setLabel(std::weak_ptr<ui::Label> label) { label_ = std::move(label); }
    // The picture's side.
    std::shared_ptr<ui::LayoutConstraint> imageSizeConstraint() const {
        return imageSizeConstraint_.lock();
    }
    void setImageSizeConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        imageSizeConstraint_ = std::move(constraint);
    }
    // The picture side after loading: 90 % of the layout's.
    double defaultImageSize() const { return defaultImageSize_; }
    void setDefaultImageSize(double size) { defaultImageSize_ = size; }
    // The ring's height.
    std::shared_ptr<ui::LayoutConstraint> imageBackgroundViewHeightConstraint() const {
        return imageBackgroundViewHeightConstraint_.lock();
    }
    void setImageBackgroundViewHeightConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        imageBackgroundViewHeightConstraint_ = std::move(constraint);
    }

    // Keeps 90 % of the layout's picture side and ring height.
    void awakeFromNib() override;
    void prepareForReuse() override;
    // No picture, an empty name in the category font, an empty ring without fills.
    void resetToDefaults();
    // A press shrinks the content in a 0.2-second spring; a release restores it at once.
    void setHighlighted(bool highlighted) override;
    // Pressed: the content at 0.97. Released: identity, and when it was not, a layout 10 ms on.
    void setHighlightedState(bool highlighted);

    std::string className() const override { return kClassName; }

    // The layout "CategoryCollectionViewCell": a 70 × 84 cell, a 50-point ring at the top
    // with a 40-point picture centred on it, and the name below.
    static void registerLayout();

private:
    std::weak_ptr<ui::ImageView> iconImageView_;
    std::weak_ptr<BudgetArcView> imageBackgroundView_;
    std::weak_ptr<ui::Label> label_;
    std::weak_ptr<ui::LayoutConstraint> imageSizeConstraint_;
    double defaultImageSize_ = 0;
    std::weak_ptr<ui::LayoutConstraint> imageBackgroundViewHeightConstraint_;
};

}  // namespace orv::today
