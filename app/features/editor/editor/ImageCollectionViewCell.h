#pragma once

#include <memory>

#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"

namespace ui {
class ImageView;
}

namespace orv {

// One picture of the editor's attachment strip: the picture fills the tile, its corners
// rounded (5) and clipped.
class ImageCollectionViewCell : public CollectionViewDraggableCell {
public:
    static constexpr const char* kClassName = "ImageCollectionViewCell";
    static constexpr double kCornerRadius = 5;
    static constexpr double kSide = 60;

    using CollectionViewDraggableCell::CollectionViewDraggableCell;

    // Registers the class and its layout.
    static void registerLayout();

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }

    void awakeFromNib() override;
    std::string className() const override { return kClassName; }

private:
    friend struct ImageCollectionViewCellLayout;

    std::weak_ptr<ui::ImageView> imageView_;
};

}  // namespace orv
